#pragma once
// The frame state every display-list handler receives: RDRAM and its bounds,
// the RSP and RDP, the open draw call with its changed attributes, draw-state
// loading and flushing, framebuffer-pair submission with the pending
// framebuffer operations, the settings of the extended command set, the return
// stack, the display-list counters and timer, and the hand-over to the current
// workload, the full sync that closes a workload and hands it over, screen
// updates from the VI, and the interrupts that tell the game a task finished.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "vesk_base/vesk_timer.h"
#include "vesk_base/vesk_vi.h"
#include "vesk_dl/vesk_display_list.h"
#include "vesk_dl/vesk_draw_call.h"
#include "vesk_dl/vesk_framebuffer_services.h"
#include "vesk_dl/vesk_rdp.h"
#include "vesk_dl/vesk_rsp.h"
#include "vesk_dl/vesk_services.h"

namespace sorvo {
struct RenderDevice;
struct RenderSwapChain;
} // namespace sorvo

namespace Vesk {

class Application;
class ApplicationWindow;
class Interpreter;
class ShaderLibrary;
class SharedQueueResources;

// Commands from game or mod lists that name something that does not exist.
// Each kind is reported once on standard error and the command is ignored.
enum class IgnoredCommand : uint32_t {
    SegmentIndex,
    LightIndex,
    LightCount,
    ClipRatioEdge,
    VertexNumber,
    EmptyVertexSlot,
    VertexSegmentIndex,
    OutsideRDRAM,
    Count,
};

// Used on the Gfx Thread only, one call after another; the workload records it
// fills reach other threads only when the full sync hands a workload over.
class State {
public:
    // What the application hands over; the State owns none of it.
    struct External {
        Application* app = nullptr;
        ApplicationWindow* appWindow = nullptr;
        Interpreter* interpreter = nullptr;
        sorvo::RenderDevice* device = nullptr;
        sorvo::RenderSwapChain* swapChain = nullptr;
        RenderWorker* framebufferGraphicsWorker = nullptr;
        ShaderLibrary* shaderLibrary = nullptr;
        BufferUploader* drawDataUploader = nullptr;
        BufferUploader* transformsUploader = nullptr;
        BufferUploader* tilesUploader = nullptr;
        WorkloadQueue* workloadQueue = nullptr;
        PresentQueue* presentQueue = nullptr;
        SharedQueueResources* sharedQueueResources = nullptr;
        RasterShaderCacheServices* rasterShaderCache = nullptr;
        TextureCacheServices* textureCache = nullptr;
        TextureManagerServices* textureManager = nullptr;
        FramebufferManagerServices* framebufferManager = nullptr;
        FrameRendererServices* frameRenderer = nullptr;
        // Null when the developer tools are not built in.
        DeveloperToolsServices* developerTools = nullptr;
        // The user, emulator and enhancement configuration switches.
        const ConfigurationServices* configuration = nullptr;
        ProfilingTimer* rspProfilingTimer = nullptr;
        ProfilingTimer* rdpProfilingTimer = nullptr;
        uint32_t graphicsAPI = 0;
    };

    // Deep enough for any real list nesting (the RSP's own stack holds a few
    // dozen at most); a list that calls itself stops growing here.
    static constexpr uint32_t MaxReturnDepth = 1024;

    // What the host hands over at construction: its memory and the interrupt
    // line the frame state raises. The State owns none of it. The renderer
    // knows nothing of how the host reserves RDRAM, so the usable size comes in
    // here too.
    struct Core {
        uint8_t* rdram = nullptr;
        // Usable bytes from `rdram`: the committed part of the host's reservation.
        uint64_t rdramSize = 0;
        uint32_t* miInterruptRegister = nullptr;
        void (*checkInterrupts)() = nullptr;
    };

    using RDRAM = RDRAMView;

    explicit State(const Core& core);
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // vesk_state.cpp
    // Copies what the application hands over, takes the shaders'
    // multisampling code from the render targets' sample count and begins the
    // first workload.
    void setup(const External& external);
    void reset();
    // At the start of a workload's first list: framebuffers the CPU wrote in
    // RDRAM become pending write operations (or discards).
    void checkRDRAM();
    void enableExtendedGBI(uint8_t opcode);
    void disableExtendedGBI();
    void setRefreshRate(uint16_t rate) { refreshRate = rate; }
    void setRenderToRAM(uint8_t mode) { renderToRAM = mode; }
    void setDitherNoiseStrength(float strength) { ditherNoiseStrength = strength; }
    void setExtendedRDRAM(bool enabled) { extendedRDRAM = enabled; }
    // 10.2 fixed point in, pixels out.
    void setTexcoordWrapPoint(int16_t s, int16_t t);
    // The extended command set's settings back to their defaults, with the
    // RSP's and RDP's extended state.
    void clearExtended();

    // False (with one line) when the stack is full: the call then does not
    // return, as if it were a branch.
    bool pushReturnAddress(DisplayList* dl);
    // Null when the stack is empty, which ends the task.
    DisplayList* popReturnAddress();
    void clearReturnAddresses();
    size_t returnDepth() const { return returnAddressStack.size(); }

    void listProcessBegin();
    void listProcessEnd();
    // The walk continues at the command at this RDRAM offset, or at the 8-byte
    // boundary below it, where the RSP's DMA fetches from: the pointer is
    // left one command before it. Pointers are formed in address arithmetic;
    // the interpreter checks every command it reads against RDRAM.
    void continueAt(DisplayList** dl, uint32_t address) const;
    // Moves the walk's pointer over `count` commands the same way.
    static void skipCommands(DisplayList** dl, uint32_t count) {
        *dl = reinterpret_cast<DisplayList*>(uintptr_t(*dl) + count * sizeof(DisplayList));
    }
    // Writes the console's 8 MiB of RDRAM, as it lies in memory, to the file;
    // false (with a line on standard error) when it cannot be written.
    bool dumpRDRAM(const std::filesystem::path& path) const;

    // Whether [p, p + bytes) lies inside the usable RDRAM.
    bool inRDRAM(const void* p, size_t bytes) const;
    RDRAM rdramView() const { return {rdram, rdramSize}; }
    // One line on standard error the first time a kind is seen.
    void reportIgnored(IgnoredCommand kind);
    // The workload in the workload queue's write slot.
    Workload& workload();
    const ConfigurationServices& configuration() const { return *external.configuration; }
    FramebufferManagerServices& framebufferManager() { return *external.framebufferManager; }
    TextureCacheServices& textureCache() { return *external.textureCache; }
    // The current microcode's record allows positional lights.
    bool pointLightingEnabled() const;

    // vesk_state_draw.cpp
    // The open draw call back to its reset values, every attribute changed.
    void resetDrawCall();
    void updateDrawStatusAttribute(DrawAttribute attribute) { drawStatus.setChanged(attribute); }
    // Closes the open call when an attribute changed; true when one had.
    bool checkDrawState();
    // Copies the changed RSP and RDP state into the open draw call.
    void loadDrawState();
    // Closes the open draw call into the current pair's last projection.
    void flush();
    // The texture use of the open call (on, first tile, level count). A change
    // closes the call first, so the triangles it holds keep their own, and
    // marks the texture attribute.
    void setCallTexture(uint8_t on, uint8_t tile, uint8_t levels);

    // Brackets the draw calls of one S2DEX command; the calls it made are
    // recorded in the workload when it ends.
    void startSpriteCommand(uint64_t command);
    void endSpriteCommand();

    // vesk_state_framebuffers.cpp
    // Closes the current pair once: its reason, pending operations, framebuffer
    // bookkeeping; the next draw opens a new pair.
    void submitFramebufferPair(FramebufferPair::FlushReason reason);
    // Moves the pending operations and discards into the pair.
    void flushFramebufferOperations(FramebufferPair& pair);
    bool hasFramebufferOperationsPending() const {
        return !pendingFramebufferOperations.empty() || !pendingDiscards.empty();
    }

    // vesk_state_full_sync.cpp
    // Closes the current workload, uploads and (with render-to-RAM) renders
    // it, hands it to the workload queue and begins the next one.
    void fullSync();
    // The VI showing the last drawn framebuffer that can be presented before
    // the frame ends, if any.
    std::optional<VI> earlyPresentVI(Workload& work) const;

    // vesk_state_pair_tiles.cpp
    // Per-tile checks before the workload's textures are resolved: warnings,
    // and tile copies or raw TMEM that cannot serve the sampled area.
    void checkWorkloadTiles(Workload& work);
    // Replays the TMEM loads of the pair's calls and uploads (or finds the
    // tile copy of) every tile they sample.
    void fullSyncFramebufferPairTiles(Workload& work, uint32_t pairIndex, uint32_t& loadCursor,
                                      uint32_t& tileCursor);

    // vesk_state_game_calls.cpp
    // Shader descriptions, render flags and parameter records of every game call.
    void buildGameCalls(Workload& work);
    // Material defaults and presets, and the lights they and the developer
    // tools add.
    void applyMaterials(Workload& work);

    // vesk_state_screen.cpp
    // Turns a VI update into a present when the shown image changed.
    void updateScreen(const VI& vi, bool force);
    void advanceWorkload(Workload& work, bool paused);
    void advancePresent(Present& present, bool repeat);
    void advanceFramebufferRenderer();
    void updateMultisampling();
    void updateRenderFlagSampleCount();
    // Raise the DP (0x20) or SP (0x01) bit of the MI interrupt register.
    void dpInterrupt();
    void spInterrupt();

    uint8_t* rdram;
    // Usable bytes from `rdram`: the committed part of the reservation.
    uint64_t rdramSize;
    uint32_t* miInterruptRegister;
    void (*checkInterrupts)();
    std::unique_ptr<RSP> rsp;
    std::unique_ptr<RDP> rdp;
    // Id of the next workload's begin and the frame of texture eviction.
    uint64_t submissionCounter = 0;
    std::vector<uint64_t> evictedHashes;
    DrawCall drawCall;
    DrawStatus drawStatus;
    uint32_t spriteFirstPair = 0;
    uint32_t spriteFirstProjection = 0;
    uint32_t spriteFirstCall = 0;
    uint32_t spriteCallCount = 0;
    uint64_t spriteCommand = 0;
    // The RSP had at least one light when the draw state was last loaded.
    bool lightsPending = false;
    std::vector<FramebufferOperation> pendingFramebufferOperations;
    std::vector<uint32_t> pendingDiscards;
    std::vector<DisplayList*> returnAddressStack;
    std::vector<FramebufferRecord*> changedFramebuffers;
    // The developer sun light and default diffuse mix.
    float sunLightIntensity = 1.5f;
    float sunLightDistance = 25000.0f;
    bool sunLightEnabled = false;
    bool rspLightDiffuseMixEnabled = false;
    float rspLightDiffuseMix = 1.0f;
    uint32_t displayListAddress = 0;
    uint64_t displayListCounter = 0;
    bool rdramCheckPending = true;
    uint32_t lastWorkloadIndex = 0;
    VI lastVI;
    // XXH3-64 of the displayed framebuffer's bytes at the last update.
    uint64_t displayedHash = 0;
    // Visible, unchanged VI updates since the last history factor.
    uint32_t viUpdateCount = 0;
    VIHistory viHistory;
    // Gfx thread: logged by the state, their histories copied by the developer overlay.
    ProfilingTimer displayListTimer{120};
    ProfilingTimer screenUpdateTimer{120};
    ProfilingTimer viChangeTimer{120};
    // The last ids given to a workload and to a present.
    uint64_t workloadCounter = 0;
    uint64_t presentCounter = 0;
    // Multisampling code of the shaders: 0 to 3 for 1, 2, 4 and 8 samples.
    uint32_t renderFlagSampleCount = 0;
    // The RDP half words of the half-word commands, read by texture
    // rectangles, conditional branches and microcode loads.
    uint32_t rdpHalf1 = 0;
    uint32_t rdpHalf2 = 0;
    External external;
    // S and T wrap point in pixels; 8092, not 8192, by default.
    float texcoordWrapPoint[2] = {8092.0f, 8092.0f};
    // 0xFFFF: no refresh rate requested.
    uint16_t refreshRate = 0xFFFF;
    // 0xFF: no render-to-RAM mode requested.
    uint8_t renderToRAM = 0xFF;
    bool vertexTestZActive = false;
    float ditherNoiseStrength = 1.0f;
    // Addresses with bit 31 set reach past the console's RDRAM (mods).
    bool extendedRDRAM = false;

private:
    // Scratch of the screen update: framebuffers discarded by a CPU write.
    std::vector<uint32_t> presentDiscards;
    bool returnStackFullReported = false;
    bool ignoredReported[uint32_t(IgnoredCommand::Count)] = {};
};

} // namespace Vesk
