#pragma once
// The "Game editor" window of the developer overlay: the renderer's user,
// emulator and enhancement configurations, texture packs and dumps, the
// draw-call debugger, and render statistics. Before the window it moves the
// free camera and turns a right click on the game image into a pick.
//
// Gfx Thread only, once per full sync (and per screen update while the
// debugger pauses), under the present queue's inspector mutex for the whole
// GUI frame. What it reads of the shared queue resources is copied before it
// takes that mutex, and its changes reach the workload and present threads
// only as copies made after the frame: the configuration lock comes before the
// inspector's in the queue threads' lock order.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "vesk_app/vesk_configuration.h"
#include "vesk_textures/vesk_filesystem.h"
#include "vesk_tools/vesk_camera_controller.h"
#include "vesk_tools/vesk_debugger_inspector.h"
#include "vesk_tools/vesk_preset_draw_call.h"

namespace Vesk {

class Application;
class State;
class TextureCache;

class GameEditor {
public:
    // The hand-over between the "Textures" tab's dialogs (main thread) and the
    // tab (Gfx Thread), every member under `mutex`.
    struct FileDialogResults {
        std::recursive_mutex mutex;
        std::filesystem::path loadPackPath;
        std::filesystem::path loadDirectoryPath;
        std::filesystem::path dumpDirectoryPath;
        // Chosen by "Load packs" / "Load directories", in order.
        std::vector<ReplacementDirectory> pendingDirectories;
        // Raised by "Load packs" / "Load directories" until a dialog of that
        // kind is cancelled.
        bool loadingPacks = false;
        bool loadingDirectories = false;
        // A dialog of the repeated requests has been asked and has not
        // answered yet: the next one waits for it.
        bool packDialogOutstanding = false;
    };

    // What the window reads of what the queue threads write, copied under the
    // configuration lock before the inspector lock: the workload thread may
    // hold the configuration lock while it waits for the present under way,
    // which waits for the inspector lock. Neither the swap chain nor the
    // application's user configuration is read for these: the present thread
    // resizes the swap chain under its own lock, and the game image is placed
    // by the scale and downsampling the queue threads were handed.
    struct SharedView {
        uint32_t swapChainWidth = 0;
        uint32_t swapChainHeight = 0;
        // 0 while the swap chain reports none.
        uint32_t swapChainRefreshRate = 0;
        hlsl::float2 resolutionScale = {1.0f, 1.0f};
        uint32_t downsampleMultiplier = 1;
        bool removeBlackBorders = false;
    };

    // What a frame of the window changed, applied once the frame is done.
    struct Changes {
        bool userConfig = false;
        // Resolution or aspect settings: the render targets are resized.
        bool resize = false;
        bool enhancement = false;
        bool emulator = false;
    };

    // The window for the state's current workload; nothing without an overlay.
    void inspect(State& state);

    // Where a click at `mouse` (window points) lands in the game's
    // framebuffer, in its pixels; the viewport is where the game image is
    // drawn, `scale` the resolution scale and `fbSize` the VI's framebuffer size.
    static hlsl::float2 pickPosition(hlsl::float2 mouse, const hlsl::float4& viewport, hlsl::float2 scale,
                                     hlsl::uint2 fbSize);

    // The tabs, each drawn into the open window.
    void drawConfiguration(State& state, Changes& changes);
    void drawTextures(State& state);
    void drawRender(State& state, const SharedView& shared);
    // After the window: the changed groups reach the shared copies.
    static void applyChanges(Application& app, const Changes& changes, uint32_t samplesBefore);

    // vesk_game_editor_textures.cpp: the repeated "Load packs" / "Load
    // directories" requests, one dialog at a time.
    void requestNextPack(const std::shared_ptr<FileDialogResults>& results);

    DebuggerInspector debugger;
    CameraController cameraController;
    PresetDrawCallLibraryInspector drawCallPresetInspector;
    std::shared_ptr<FileDialogResults> fileDialogResults = std::make_shared<FileDialogResults>();
    // The colour format the process started with: 3 until the tab is first drawn.
    int32_t configColorFormat = 3;
};

} // namespace Vesk
