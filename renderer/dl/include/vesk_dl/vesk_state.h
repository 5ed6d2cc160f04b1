#pragma once
// The frame state every display-list handler receives, as far as the
// interpreter, recognition, draw calls, framebuffer pairs and the light manager
// reach it: RDRAM and its bounds, the RSP and RDP, the open draw call with its
// changed attributes, the return stack, the display-list counters and timer,
// and the hand-over to the current workload. Draw-state loading, pair
// submission, the full sync and screen updates are added with their code.

#include <cstdint>
#include <memory>
#include <vector>

#include "vesk_base/vesk_timer.h"
#include "vesk_dl/vesk_display_list.h"
#include "vesk_dl/vesk_draw_call.h"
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
class TextureCache;
struct EmulatorConfiguration;
struct EnhancementConfiguration;
struct UserConfiguration;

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
        TextureCache* textureCache = nullptr;
        EmulatorConfiguration* emulatorConfig = nullptr;
        EnhancementConfiguration* enhancementConfig = nullptr;
        UserConfiguration* userConfig = nullptr;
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

    explicit State(const Core& core);
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void setup(const External& external);
    void reset();
    // The open draw call back to its reset values, every attribute changed.
    void resetDrawCall();
    void updateDrawStatusAttribute(DrawAttribute attribute);
    // Closes the open draw call into the current pair's last projection.
    void flush();
    void checkRDRAM();
    void setRDRAMCheck(RDRAMCheckFunction check) { rdramCheck = check; }
    void enableExtendedGBI(uint8_t opcode);
    void disableExtendedGBI();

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
    // The workload in the workload queue's write slot.
    Workload& workload();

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
    bool lightsPending = false;
    std::vector<DisplayList*> returnAddressStack;
    uint32_t displayListAddress = 0;
    uint64_t displayListCounter = 0;
    bool rdramCheckPending = true;
    bool vertexTestZActive = false;
    ProfilingTimer displayListTimer{120};
    ProfilingTimer screenUpdateTimer{120};
    ProfilingTimer viChangeTimer{120};
    External external;

private:
    RDRAMCheckFunction rdramCheck = nullptr;
    bool returnStackFullReported = false;
};

} // namespace Vesk
