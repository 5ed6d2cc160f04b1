/*
 * Runs one frame of the in-game editor. It snapshots swap-chain and presentation settings under
 * the configuration mutex. Then, while holding the present ring's inspector mutex, it starts an
 * overlay frame, moves the debug camera or handles right-click picking, and draws the
 * Configuration, Textures, Debugger and Render tabs into a single window. The tabs record their
 * edits in a Changes value. That value is applied only after the mutex is released, along with a
 * check of the MSAA sample count against the count read before drawing.
 */
#include "vesk_tools/vesk_game_editor.h"

#include <imgui.h>

#include "vesk_app/vesk_application.h"
#include "vesk_app/vesk_present_ring.h"
#include "vesk_app/vesk_shared_queue_resources.h"
#include "vesk_app/vesk_vi_renderer.h"
#include "vesk_app/vesk_workload.h"
#include "vesk_app/vesk_workload_ring.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_framebuffers/vesk_framebuffer_manager.h"
#include "vesk_textures/vesk_texture_cache.h"
#include "vesk_tools/vesk_inspector.h"

namespace Vesk {

namespace {

// The workload the state is recording into, which a paused debugger repeats.
WorkloadSlot& currentWorkload(State& state) {
    return static_cast<WorkloadSlot&>(state.external.workloadQueue->workloadAt(state.lastWorkloadIndex));
}

// Copies the fields while holding the configuration mutex, so the rest of the frame reads one
// consistent snapshot without keeping the lock.
GameEditor::SharedView readShared(Application& app) {
    SharedQueueResources& shared = *app.sharedQueueResources;
    std::lock_guard lock(shared.configurationMutex);
    GameEditor::SharedView view;
    view.swapChainWidth = shared.swapChainWidth;
    view.swapChainHeight = shared.swapChainHeight;
    view.swapChainRefreshRate = shared.swapChainRefreshRate;
    view.resolutionScale = shared.resolutionScale;
    view.downsampleMultiplier = uint32_t(shared.userConfig.downsampleMultiplier);
    view.removeBlackBorders = shared.enhancementConfig.presentation.removeBlackBorders;
    return view;
}

// Builds the same viewport the VI renderer would use for this swap chain and VI state, then maps
// the current mouse position through pickPosition.
hlsl::float2 pickCursor(const State& state, const GameEditor::SharedView& shared) {
    sorvo::RenderViewport viewport;
    sorvo::RenderRect scissor;
    VIRenderer::getViewportAndScissor(shared.swapChainWidth, shared.swapChainHeight, state.lastVI,
                                      shared.resolutionScale, shared.downsampleMultiplier, shared.removeBlackBorders,
                                      viewport, scissor);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    return GameEditor::pickPosition({mouse.x, mouse.y}, {viewport.x, viewport.y, viewport.width, viewport.height},
                                    shared.resolutionScale, state.lastVI.fbSize());
}

} // namespace

// The mouse is normalized to -1..1 around the viewport's centre and then scaled to framebuffer
// pixels. Example: viewport 0,0,1280,960, scale (1,1) and framebuffer 320x240. Mouse (640,480)
// gives nx = ny = 0, which maps to (160,120). Mouse (1280,960) gives 1,1, which maps to (320,240).
// With scale (2,1), mouse x 960 gives (320/640)*2 = 1, which maps to 320.
hlsl::float2 GameEditor::pickPosition(hlsl::float2 mouse, const hlsl::float4& viewport, hlsl::float2 scale,
                                      hlsl::uint2 fbSize) {
    const float halfWidth = viewport.z / 2.0f;
    const float halfHeight = viewport.w / 2.0f;
    // The game image may be widened beyond the framebuffer's own aspect.
    const float nx = (mouse.x - (viewport.x + halfWidth)) / halfWidth * (scale.x / scale.y);
    const float ny = (mouse.y - (viewport.y + halfHeight)) / halfHeight;
    return {(nx + 1.0f) * float(fbSize.x) / 2.0f, (ny + 1.0f) * float(fbSize.y) / 2.0f};
}

void GameEditor::inspect(State& state) {
    Application& app = *state.external.app;
    PresentRing& presents = *app.presentQueue;
    Changes changes;
    uint32_t samplesBefore = 0;
    const SharedView shared = readShared(app);
    {
        std::lock_guard lock(presents.inspectorMutex);
        auto* overlay = dynamic_cast<Inspector*>(presents.inspector.get());
        // Without an Inspector overlay the frame draws nothing and no changes are applied.
        if (overlay == nullptr) {
            return;
        }
        app.sharedQueueResources->threadPoints.reach(ThreadPoint::EditorHoldsInspector);
        // Captured before any tab draws, so applyChanges can tell whether a tab changed the MSAA
        // sample count this frame.
        samplesBefore = app.userConfig.msaaSampleCount();
        overlay->setDisplaySize(shared.swapChainWidth, shared.swapChainHeight);
        overlay->newFrame(state.external.framebufferGraphicsWorker);
        WorkloadSlot& workload = currentWorkload(state);

        // On the first frame after opening, the camera is switched off and the flag cleared, so
        // camera movement only begins on a later frame.
        if (app.inspectorJustOpened) {
            debugger.camera.enabled = false;
            app.inspectorJustOpened = false;
        } else if (debugger.camera.enabled) {
            const ImGuiIO& io = ImGui::GetIO();
            cameraController.moveCursor(debugger.camera, {int32_t(io.MousePos.x), int32_t(io.MousePos.y)},
                                        {int32_t(io.DisplaySize.x), int32_t(io.DisplaySize.y)});
        }
        // Picks only when ImGui does not want the mouse, so right-clicks on editor windows do not
        // pick from the game image.
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Right, false) && !ImGui::GetIO().WantCaptureMouse) {
            debugger.rightClick(workload, pickCursor(state, shared));
        }
        // A pick made from the popup selects the Debugger tab through
        // ImGuiTabItemFlags_SetSelected below.
        const bool picked = debugger.checkPopup(workload);

        // End is called whether or not Begin succeeded, as ImGui requires; EndTabBar runs only
        // when BeginTabBar succeeded.
        if (ImGui::Begin("Game editor") && ImGui::BeginTabBar("##tabs")) {
            if (ImGui::BeginTabItem("Configuration")) {
                drawConfiguration(state, changes);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Textures")) {
                drawTextures(state);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Debugger", nullptr, picked ? ImGuiTabItemFlags_SetSelected : 0)) {
                // Both are written by debugger.inspect; when createPreset comes back true, the key
                // seeds a new preset prompt.
                DrawCallKey key;
                bool createPreset = false;
                debugger.inspect(state.external.framebufferGraphicsWorker, state.lastVI, workload,
                                 dynamic_cast<FramebufferManager*>(state.external.framebufferManager),
                                 dynamic_cast<TextureCache*>(state.external.textureCache), key, createPreset);
                if (createPreset) {
                    drawCallPresetInspector.promptForNew(key);
                }
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Render")) {
                drawRender(state, shared);
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
        ImGui::End();
        // Ends the overlay frame while the inspector mutex is still held, which pairs it with
        // newFrame above.
        overlay->endFrame();
    }
    // Runs after the lock scope closes, so the configuration updates are made without the
    // inspector mutex.
    applyChanges(app, changes, samplesBefore);
}

void GameEditor::applyChanges(Application& app, const Changes& changes, uint32_t samplesBefore) {
    if (app.userConfig.msaaSampleCount() != samplesBefore) {
        app.updateMultisampling();
    }
    if (changes.userConfig) {
        // Saved once the workload thread reports the configuration applied.
        app.configurationSaveRequested = true;
        // The user configuration is validated before updateUserConfig applies it.
        app.userConfig.validate();
        app.updateUserConfig(changes.resize);
    }
    if (changes.enhancement) {
        app.updateEnhancementConfig();
    }
    if (changes.emulator) {
        app.updateEmulatorConfig();
    }
}

} // namespace Vesk
