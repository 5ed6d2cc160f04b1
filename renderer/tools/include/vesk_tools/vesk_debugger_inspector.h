#pragma once
// The draw-call debugger: the "Debugger" tab of the game editor window. It
// shows one workload as a tree of framebuffer pairs, projections and game
// calls down to every recorded value of one call; it holds the frame, limits
// what the renderer draws, tints calls, starts the free camera, picks calls
// under a right click, and hands a call's key to the draw-call preset editor.
//
// Gfx Thread only: everything runs inside the game editor window's GUI frame.
// It writes its own members and the highlight colours of the workload it is
// given, before the frame state hands that workload over.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hlsl/vector.h"
#include "vesk_base/vesk_vi.h"
#include "vesk_base/vesk_command_warning.h"
#include "vesk_base/vesk_load_records.h"
#include "vesk_dl/vesk_debugger_records.h"
#include "vesk_textures/vesk_replacement_database.h"
#include "vesk_tools/vesk_preset_draw_call.h"

namespace Vesk {

class FramebufferManager;
class RenderWorker;
class TextureCache;
class WorkloadSlot;

class DebuggerInspector {
public:
    struct CallIndices {
        uint32_t framebufferPairIndex = 0;
        uint32_t projectionIndex = 0;
        uint32_t callIndex = 0;

        bool operator<(const CallIndices& other) const;
        bool operator==(const CallIndices& other) const = default;
    };

    // The hand-over between the debugger's file dialogs (their callbacks run
    // on the main thread) and the debugger (Gfx Thread); every member under
    // `mutex`. A request waits until the controls of its hash are drawn.
    struct FileDialogResults {
        std::recursive_mutex mutex;
        // The image chosen by "Replace" and the hash it was pressed for.
        std::filesystem::path replacePath;
        uint64_t replaceHash = 0;
        std::filesystem::path pngDumpPath;
        std::filesystem::path tmemDumpPath;
        // The tile "Dump PNG" was pressed for and its call's TLUT mode bits.
        LoadTile dumpTile;
        uint32_t dumpTlut = 0;
        // Shared by the PNG and TMEM requests.
        uint64_t dumpHash = 0;
    };

    // What the tint and count pass found.
    struct FrameStats {
        uint32_t drawCalls = 0;
        uint32_t triangles = 0;
        uint32_t rdramSynchronizations = 0;
    };

    // Packed RGBA8 tints of the game calls' highlight colours.
    static uint32_t highlightTint();

    DebuggerInspector();

    // Draws the debugger into the current ImGui window. On return
    // `createPreset` says whether `newPresetKey` should go to the draw-call
    // preset editor. `worker` is unused; the manager and cache may be null.
    void inspect(RenderWorker* worker, const VI& vi, WorkloadSlot& workload, FramebufferManager* framebufferManager,
                 TextureCache* textureCache, DrawCallKey& newPresetKey, bool& createPreset);
    // Moves the focus to the call that a warning's load operation, tile or
    // call belongs to; nothing when no call holds it.
    void focusOnWarning(const WorkloadSlot& workload, const CommandWarning& warning);

    // The free camera's checkbox turned on: every pair with a Perspective
    // projection starts the camera from its first one, so the last pair wins.
    void startFreeCamera(const WorkloadSlot& workload);
    // Starts the free camera from the matrices of that projection.
    void enableFreeCamera(const WorkloadSlot& workload, uint32_t pairIndex, uint32_t projectionIndex);
    static std::string framebufferPairName(uint32_t pairIndex);
    static std::string projectionName(const WorkloadSlot& workload, uint32_t pairIndex, uint32_t projectionIndex);
    static void highlightDrawCall(WorkloadSlot& workload, CallIndices call);

    // Rewrites every call's highlight colour (except the hovered one) for the
    // tint views, keeps `debuggerRenderer.framebufferAddress` on the viewed
    // pair, and counts calls, triangles and RDRAM synchronizations.
    FrameStats tintAndCount(WorkloadSlot& workload);

    // vesk_debugger_texture_tools.cpp: what the texture buttons do. Dialogs
    // answer into fileDialogResults; the controls of the matching hash act on
    // the answer when they are next drawn.
    // "Replace": the refusal popup to open, or null once the image dialog is asked.
    const char* requestReplacement(TextureCache& cache, uint64_t hash);
    void requestPngDump(const DrawCall& call, const DrawCallTile& tile);
    void requestTmemDump(const DrawCallTile& tile);
    // The dialog's callback writes the generated shader text itself.
    void requestShaderDump(const GameCall& call, bool pixelShader);

    // vesk_debugger_picking.cpp
    // The calls covering `cursor` (framebuffer pixels), nearest first, each once.
    static std::vector<CallIndices> callsAt(const WorkloadSlot& workload, hlsl::float2 cursor);
    // Fills the pick popup and opens it when anything was hit.
    void rightClick(const WorkloadSlot& workload, hlsl::float2 cursor);
    // The popup's entries and their labels, without those the workload no
    // longer has.
    std::vector<std::pair<CallIndices, std::string>> popupEntries(const WorkloadSlot& workload) const;
    // Draws the pick popup while it is open; true while a chosen call waits
    // for the debugger to open it.
    bool checkPopup(WorkloadSlot& workload);

    // Workload-wide indices of the load operation and tile to open on the next
    // focus; -1 none.
    int32_t selectedLoadOperation = -1;
    int32_t selectedTile = -1;
    CallIndices focusedCall;
    // The pick popup's entry under the mouse this frame.
    std::optional<CallIndices> hoveredCall;
    // Asks the next inspect to open the tree along focusedCall.
    bool focusRequested = false;
    std::vector<CallIndices> popupCalls;
    std::shared_ptr<FileDialogResults> fileDialogResults = std::make_shared<FileDialogResults>();
    bool paused = false;
    DebuggerRenderer debuggerRenderer;
    DebuggerCamera camera;
    bool viewTransformGroups = false;
    bool viewNativeSamplers = false;

private:
    struct TreeContext;

    void drawWarnings(WorkloadSlot& workload);
    void drawSpriteCommands(WorkloadSlot& workload, TextureCache* textureCache);
    static void drawDrawDataLists(const WorkloadSlot& workload);
    // vesk_debugger_tree.cpp
    static void drawVI(const VI& vi);
    void drawPairTree(TreeContext& context);
    void drawProjectionTree(TreeContext& context, uint32_t pairIndex, bool pairHovered, bool pairForced);
    // vesk_debugger_call_view.cpp
    void drawCallView(TreeContext& context, uint32_t pairIndex, uint32_t projectionIndex, uint32_t callIndex);
    void drawTextureTile(TreeContext& context, const DrawCall& call, const DrawCallTile& tile);
    // A tree node that a focus opens when `selected` (and scrolls to), and
    // closes otherwise; true while open (then TreePop follows).
    bool focusableNode(const char* id, const char* labelFormat, uint32_t index, bool selected);
    // vesk_debugger_texture_tools.cpp
    // Point-sampled and copy-mode calls take no shift; others shift by the pack.
    static ReplacementShift tileReplacementShift(const DrawCall& call);
    void drawReplacementControls(TextureCache* cache, uint64_t hash, ReplacementShift shift);
    void drawDumpControls(TreeContext& context, const DrawCall& call, const DrawCallTile& tile);
    void drawShaderDumpControls(const GameCall& call);
};

// vesk_debugger_texture_tools.cpp
// The image's path inside the pack folder, with links and dot segments
// resolved; empty when the image lies outside the folder.
std::filesystem::path replacementPathInPack(const std::filesystem::path& image,
                                            const std::filesystem::path& packDirectory);

} // namespace Vesk
