// The "Configuration" tab: the renderer's user configuration (kept in its
// file), the emulator and enhancement configurations (for this run only).
// Every change marks the group whose shared copy must be refreshed after the
// frame; the few enhancement switches of no group are read live by the front
// end and reach the queue threads with the next change of the group.

#include <imgui.h>

#include "vesk_app/vesk_application.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_framebuffers/vesk_render_target.h"
#include "vesk_programs/vesk_shader_library.h"
#include "vesk_tools/vesk_game_editor.h"

namespace Vesk {

namespace {

using Config = UserConfiguration;
// Shown under both the graphics API combo and the color format combo, since neither choice takes
// effect in the running session.
constexpr const char* RestartText = "You must restart the application for this change to be applied.";

// Maps the enum to its int index for the combo and writes it back only when an entry is picked;
// the enum's values must run from 0 to N-1 in the order of names, and the return tells the caller
// to mark a change.
template <typename E, size_t N>
bool enumCombo(const char* label, E& value, const char* const (&names)[N]) {
    int index = int(value);
    if (!ImGui::Combo(label, &index, names, int(N))) {
        return false;
    }
    value = E(index);
    return true;
}

// Puts a blank line before each group, then its title between two separators.
void heading(const char* text) {
    ImGui::NewLine();
    ImGui::Separator();
    ImGui::TextUnformatted(text);
    ImGui::Separator();
}

// A step of zero shows no +/- buttons, so the value is edited only as text, with six decimals.
bool doubleInput(const char* label, double& value) { return ImGui::InputDouble(label, &value, 0.0, 0.0, "%.6f"); }

// Steps by 1 with the buttons and by 100 for the fast step.
bool intInput(const char* label, int32_t& value) { return ImGui::InputInt(label, &value, 1, 100); }

// The antialiasing choices the device can render with both target formats.
bool antialiasingCombo(Config& config, const sorvo::RenderDevice& device, bool usesHDR) {
    static const char* const names[] = {"None", "MSAA 2X", "MSAA 4X", "MSAA 8X"};
    // Only sample counts that both the color format (HDR or not) and the depth format support are
    // offered; an option whose count shares no bit with this mask is left out of the list.
    const uint32_t supported = device.getSampleCountsSupported(RenderTarget::colorBufferFormat(usesHDR)) &
                               device.getSampleCountsSupported(RenderTarget::depthBufferFormat());
    bool changed = false;
    // The combo is greyed out on devices without sample locations, but it is still drawn with the
    // current value.
    ImGui::BeginDisabled(!device.getCapabilities().sampleLocations);
    // The mask by 3 keeps the preview index within the four names.
    if (ImGui::BeginCombo("Antialiasing", names[int(config.antialiasing) & 3])) {
        for (int i = 0; i < 4; i++) {
            const Config::Antialiasing option = Config::Antialiasing(i);
            if ((supported & Config::msaaSampleCount(option)) == 0) {
                continue;
            }
            const bool current = option == config.antialiasing;
            if (ImGui::Selectable(names[i], current)) {
                // Picking the entry that is already chosen reports no change.
                changed = !current;
                config.antialiasing = option;
            }
            if (current) {
                ImGui::SetItemDefaultFocus();
            }
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    return changed;
}

} // namespace

void GameEditor::drawConfiguration(State& state, Changes& changes) {
    Application& app = *state.external.app;
    Config& user = app.userConfig;
    // A stored 3, past the three color formats, means none is recorded yet: the format in effect
    // at the first draw is kept, so choosing another one later shows the restart note.
    if (configColorFormat == 3) {
        configColorFormat = int32_t(user.internalColorFormat);
    }

    heading("User Configuration (persistent)");
    bool userChanged = false;
    bool resizeChanged = false;
    static const char* const apis[] = {"D3D12", "Vulkan", "Metal", "Automatic"};
    userChanged |= enumCombo("Graphics API", user.graphicsAPI, apis);
    // An API the platform lacks gets a warning; a supported one that resolves to an API other than
    // the running one needs a restart.
    if (!Config::isGraphicsAPISupported(user.graphicsAPI)) {
        ImGui::TextUnformatted("This API is not available on this platform!");
    } else if (Config::resolveGraphicsAPI(user.graphicsAPI) != app.chosenGraphicsAPI) {
        ImGui::TextUnformatted(RestartText);
    }
    static const char* const resolutions[] = {"Original", "Window Integer Scale", "Manual"};
    // The resolution and aspect ratio settings change the output size, so they go to resizeChanged
    // rather than userChanged.
    resizeChanged |= enumCombo("Resolution Mode", user.resolution, resolutions);
    if (user.resolution == Config::Resolution::Manual) {
        resizeChanged |= doubleInput("Resolution Multiplier", user.resolutionMultiplier);
    }
    userChanged |= intInput("Downsample Multiplier", user.downsampleMultiplier);
    // Without a shader library the combo checks the formats as if HDR were off.
    userChanged |= antialiasingCombo(user, *app.device, app.shaderLibrary != nullptr && app.shaderLibrary->usesHDR);
    static const char* const filterings[] = {"Nearest", "Linear", "Pixel Scaling"};
    userChanged |= enumCombo("Filtering", user.filtering, filterings);
    static const char* const aspects[] = {"Original", "Expand", "Manual"};
    resizeChanged |= enumCombo("Aspect Ratio Mode", user.aspectRatio, aspects);
    if (user.aspectRatio == Config::AspectRatio::Manual) {
        resizeChanged |= doubleInput("Aspect Ratio", user.aspectTarget);
    }
    // The extended aspect ratio counts as a plain user change and causes no resize.
    userChanged |= enumCombo("Extended GBI Aspect Ratio Mode", user.extAspectRatio, aspects);
    if (user.extAspectRatio == Config::AspectRatio::Manual) {
        userChanged |= doubleInput("Extended GBI Aspect Ratio", user.extAspectTarget);
    }
    static const char* const upscales[] = {"Original", "Scaled Only", "All"};
    userChanged |= enumCombo("Upscale 2D Mode", user.upscale2D, upscales);
    static const char* const refreshRates[] = {"Original", "Display", "Manual"};
    userChanged |= enumCombo("Refresh Rate Mode", user.refreshRate, refreshRates);
    if (user.refreshRate == Config::RefreshRate::Manual) {
        userChanged |= intInput("Refresh Rate Target", user.refreshRateTarget);
    }
    static const char* const colorFormats[] = {"Standard", "High", "Automatic"};
    userChanged |= enumCombo("Color Format", user.internalColorFormat, colorFormats);
    // Compares the choice with the format recorded at the first draw, not with the previous
    // frame's value.
    if (int32_t(user.internalColorFormat) != configColorFormat) {
        ImGui::TextUnformatted(RestartText);
    }
    static const char* const resolves[] = {"Disabled", "Enabled", "Automatic"};
    if (enumCombo("Hardware Resolve", user.hardwareResolve, resolves)) {
        userChanged = true;
        // The shader library's flag is set at once when the library exists; both Enabled and
        // Automatic turn it on.
        if (app.shaderLibrary != nullptr) {
            app.shaderLibrary->usesHardwareResolve.store(user.hardwareResolve != Config::HardwareResolve::Disabled,
                                                         std::memory_order_relaxed);
        }
    }
    userChanged |= ImGui::Checkbox("Three-Point Filtering", &user.threePointFiltering);
    userChanged |= ImGui::Checkbox("High Performance State", &user.idleWorkActive);
    // Any resize also counts as a user change, so the persistent copy is refreshed either way;
    // resize is marked only by the items that change the size.
    changes.userConfig |= userChanged || resizeChanged;
    changes.resize |= resizeChanged;

    heading("Emulator Configuration (not persistent)");
    EmulatorConfiguration& emulator = app.emulatorConfig;
    ImGui::TextUnformatted("Dither");
    ImGui::Indent();
    // Each checkbox ORs its own click into the emulator group, so one click in the frame is enough
    // to mark it.
    changes.emulator |= ImGui::Checkbox("Post Blend Noise", &emulator.dither.postBlendNoise);
    changes.emulator |= ImGui::Checkbox("Post Blend Noise Negative", &emulator.dither.postBlendNoiseNegative);
    ImGui::Unindent();
    ImGui::TextUnformatted("Framebuffer");
    ImGui::Indent();
    changes.emulator |= ImGui::Checkbox("Render to RAM", &emulator.framebuffer.renderToRAM);
    changes.emulator |= ImGui::Checkbox("Copy with GPU", &emulator.framebuffer.copyWithGPU);
    ImGui::Unindent();

    heading("Enhancement Configuration (not persistent)");
    EnhancementConfiguration& enhancement = app.enhancementConfig;
    // Opens an indented section; each one is closed with an explicit Unindent after its items.
    const auto section = [](const char* name) {
        ImGui::TextUnformatted(name);
        ImGui::Indent();
    };
    section("Framebuffer");
    ImGui::Checkbox("Reinterpretation Fix ULS", &enhancement.framebuffer.reinterpretFixULS);
    ImGui::Unindent();
    section("Presentation");
    static const char* const presentations[] = {"Console", "Skip Buffering", "Present Early"};
    // The "##Presentation" suffix keeps the shown label "Mode" while giving the combo its own
    // ImGui ID; the mode is stored directly as an int index from 0 to 2.
    changes.enhancement |= ImGui::Combo("Mode##Presentation", &enhancement.presentation.mode, presentations, 3);
    changes.enhancement |= ImGui::Checkbox("Remove Black Borders", &enhancement.presentation.removeBlackBorders);
    ImGui::Unindent();
    section("Rect");
    changes.enhancement |= ImGui::Checkbox("Fix LR with Scissor", &enhancement.rect.fixRectLR);
    ImGui::Unindent();
    section("F3DEX");
    ImGui::Checkbox("Force Branch", &enhancement.f3dex.forceBranch);
    ImGui::Unindent();
    section("S2DEX");
    ImGui::Checkbox("Fix Bilerp Mismatch", &enhancement.s2dex.fixBilerpMismatch);
    ImGui::Checkbox("Framebuffer Fast Path", &enhancement.s2dex.framebufferFastPath);
    ImGui::Unindent();
    section("Textures");
    changes.enhancement |= ImGui::Checkbox("Scale LOD", &enhancement.textures.scaleLOD);
    ImGui::Unindent();
}

} // namespace Vesk
