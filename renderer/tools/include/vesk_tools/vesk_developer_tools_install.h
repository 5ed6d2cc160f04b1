#pragma once
// Installing the renderer's developer tools into the renderer application:
// the overlay host it creates on F1, the native file dialogs on the host's
// main-thread queue, and the tools the frame state asks each frame (the game
// editor window, the debugger's pause, limits and camera, the preset lights
// and materials). The host calls installDeveloperTools once, in developer
// mode, before it builds the application.

#include <functional>
#include <vector>

#include "vesk_dl/vesk_services.h"
#include "vesk_tools/vesk_game_editor.h"
#include "vesk_tools/vesk_preset_draw_call.h"
#include "vesk_tools/vesk_preset_light.h"
#include "vesk_tools/vesk_preset_material.h"
#include "vesk_tools/vesk_preset_scene.h"

namespace Vesk {

// The tools as the frame state uses them; Gfx Thread only.
class DeveloperToolsRuntime : public DeveloperToolsServices {
public:
    void inspect(State* state) override;
    bool paused() const override;
    int32_t viewedFramebufferIndex() const override;
    uint32_t viewedFramebufferAddress() const override;
    DebuggerCamera debuggerCamera() const override;
    DebuggerRenderer debuggerRenderer() const override;
    void presetLights(std::vector<interop::PointLight>& lights) const override;
    void findMaterials(const DrawCall& call, const DrawData& data, std::vector<MaterialMatch>& matches) override;

    GameEditor editor;
    // Start empty; no window of the tools edits them yet, so no file is read.
    PresetSceneLibrary scenes;
    PresetLightsLibrary lights;
    PresetMaterialLibrary materials;
    PresetDrawCallLibrary drawCalls;
};

// `dispatch` queues a task on the main thread and returns at once.
void installDeveloperTools(std::function<void(std::function<void()>)> dispatch);
// The one set of tools installDeveloperTools hands to the application.
DeveloperToolsRuntime& developerToolsRuntime();

} // namespace Vesk
