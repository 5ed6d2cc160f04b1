/*
 * Wires the developer tools into the application and answers its per-frame queries.
 * installDeveloperTools hands the host's dispatch function to the file dialogs, then fills a
 * DeveloperTools table with the inspector factory, the file dialog hooks and a pointer to the one
 * static runtime, and registers that table. The runtime reads its answers from the editor's
 * debugger state: pause, viewed framebuffer, camera and renderer settings. It also gathers point
 * lights from the light presets, and material matches from the material cache for a given draw
 * call.
 */
#include "vesk_tools/vesk_developer_tools_install.h"

#include "vesk_app/vesk_developer_tools.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_tools/vesk_file_dialog.h"
#include "vesk_tools/vesk_inspector.h"

namespace Vesk {

namespace {

std::unique_ptr<DeveloperInspector> createInspector(sorvo::RenderDevice* device, sorvo::RenderSwapChain* swapChain,
                                                    UserConfiguration::GraphicsAPI graphicsAPI, SDL_Window* window) {
    return std::make_unique<Inspector>(device, swapChain, graphicsAPI, window);
}

// Appends only the lights whose own enabled flag is set, in the map's iteration order;
// presetLights also checks the preset's enabled flag before calling this, while findMaterials does
// not.
void appendEnabledLights(const PresetLights& preset, std::vector<interop::PointLight>& lights) {
    for (const auto& [name, light] : preset.lights) {
        if (light.enabled) {
            lights.push_back(light.description);
        }
    }
}

} // namespace

void DeveloperToolsRuntime::inspect(State* state) { editor.inspect(*state); }

bool DeveloperToolsRuntime::paused() const { return editor.debugger.paused; }

// Reports the debugger renderer's framebufferPairLimit as the viewed framebuffer index.
int32_t DeveloperToolsRuntime::viewedFramebufferIndex() const {
    return editor.debugger.debuggerRenderer.framebufferPairLimit;
}

uint32_t DeveloperToolsRuntime::viewedFramebufferAddress() const {
    return editor.debugger.debuggerRenderer.framebufferAddress;
}

DebuggerCamera DeveloperToolsRuntime::debuggerCamera() const { return editor.debugger.camera; }

DebuggerRenderer DeveloperToolsRuntime::debuggerRenderer() const { return editor.debugger.debuggerRenderer; }

// Appends to out without clearing it, so entries already in the vector stay in front of the preset
// lights.
void DeveloperToolsRuntime::presetLights(std::vector<interop::PointLight>& out) const {
    for (const auto& [name, preset] : lights.presetMap) {
        if (preset.enabled) {
            appendEnabledLights(preset, out);
        }
    }
}

// The vector is cleared first, then gets one match per cache index returned by
// findMaterialsInCache, in that order. Each match copies the material's light tint, attenuation
// and scale settings and stores interpolationEnabled as 1 or 0. If lightPresetName names no preset
// in the map, that match keeps an empty light list.
void DeveloperToolsRuntime::findMaterials(const DrawCall& call, const DrawData& data,
                                          std::vector<MaterialMatch>& matches) {
    matches.clear();
    const DrawCallKey key = DrawCallKey::fromDrawCall(call, data);
    for (uint32_t index : drawCalls.findMaterialsInCache(key, materials)) {
        const PresetMaterial& material = drawCalls.materialCache[index];
        MaterialMatch match;
        match.params = material.description;
        match.interpolationEnabled = material.interpolationEnabled ? 1 : 0;
        match.lightPrimColorTint = material.lightPrimColorTint;
        match.lightPrimAlphaAttenuation = material.lightPrimAlphaAttenuation;
        match.lightEnvColorTint = material.lightEnvColorTint;
        match.lightEnvAlphaAttenuation = material.lightEnvAlphaAttenuation;
        match.lightScale = material.lightScale;
        const auto preset = lights.presetMap.find(material.lightPresetName);
        if (preset != lights.presetMap.end()) {
            appendEnabledLights(preset->second, match.lights);
        }
        matches.push_back(std::move(match));
    }
}

// The runtime is a function-local static, built on the first call and returned by reference, so
// installDeveloperTools and all later callers share one object.
DeveloperToolsRuntime& developerToolsRuntime() {
    // The application reaches it through a plain pointer for as long as it runs.
    static DeveloperToolsRuntime runtime;
    return runtime;
}

// The dispatcher is stored before the tools are registered, so file dialog requests made through
// the registered hooks find a queue.
void installDeveloperTools(std::function<void(std::function<void()>)> dispatch) {
    FileDialog::setDispatcher(std::move(dispatch));
    DeveloperTools tools;
    tools.createInspector = createInspector;
    tools.initializeFileDialogs = FileDialog::initialize;
    tools.finishFileDialogs = FileDialog::finish;
    tools.fileDialogOpen = FileDialog::isOpen;
    // Points at the static runtime, which outlives the table.
    tools.frameStateTools = &developerToolsRuntime();
    SetDeveloperTools(tools);
}

} // namespace Vesk
