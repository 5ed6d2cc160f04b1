#pragma once
// The frame state every display-list handler receives: RDRAM and its bounds,
// the RSP and RDP, the open draw call with its changed attributes, draw-state
// loading and flushing, framebuffer-pair submission with the pending
// framebuffer operations, the settings of the extended command set, the return
// stack, the display-list counters and timer, and the hand-over to the current
// workload. The full sync and screen updates are added with their code.

#include <cstdint>
#include <memory>
#include <vector>

#include "vesk_base/vesk_timer.h"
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
class RasterShaderCache;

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
        RasterShaderCache* rasterShaderCache = nullptr;
        TextureCacheServices* textureCache = nullptr;
        FramebufferManagerServices* framebufferManager = nullptr;
        // The user, emulator and enhancement configuration switches.
        const ConfigurationServices* configuration = nullptr;
        ProfilingTimer* rspProfilingTimer = nullptr;
        ProfilingTimer* rdpProfilingTimer = nullptr;
        uint32_t graphicsAPI = 0;
    };

    // The framebuffer check at the start of a workload's first list; installed
    // by the code that owns the framebuffer manager.
    using RDRAMCheckFunction = void (*)(State* state);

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

    // RDRAM with its usable size; every read of guest data checks its range
    // here, as addresses come from game and mod lists.
    struct RDRAM {
        uint8_t* base = nullptr;
        uint64_t size = 0;
        bool contains(uint64_t address, uint64_t bytes) const { return address <= size && bytes <= size - address; }
    };

    explicit State(const Core& core);
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // vesk_state.cpp
    void setup(const External& external);
    void reset();
    void checkRDRAM();
    void setRDRAMCheck(RDRAMCheckFunction check) { rdramCheck = check; }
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

    uint8_t* rdram;
    // Usable bytes from `rdram`: the committed part of the reservation.
    uint64_t rdramSize;
    uint32_t* miInterruptRegister;
    void (*checkInterrupts)();
    std::unique_ptr<RSP> rsp;
    std::unique_ptr<RDP> rdp;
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
    uint32_t displayListAddress = 0;
    uint64_t displayListCounter = 0;
    bool rdramCheckPending = true;
    ProfilingTimer displayListTimer{120};
    ProfilingTimer screenUpdateTimer{120};
    ProfilingTimer viChangeTimer{120};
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
    RDRAMCheckFunction rdramCheck = nullptr;
    bool returnStackFullReported = false;
    bool ignoredReported[uint32_t(IgnoredCommand::Count)] = {};
};

} // namespace Vesk
