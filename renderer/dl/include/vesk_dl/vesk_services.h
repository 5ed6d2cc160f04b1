#pragma once
// What the display-list front end relies on of the renderer application's
// workers, workloads and queues, as interfaces. The application implements
// them; the front end's tests use recording fakes.

#include <cstdint>
#include <mutex>
#include <vector>

#include "vesk_base/vesk_command_warning.h"
#include "vesk_base/vesk_gpu_buffers.h"
#include "vesk_base/vesk_vi.h"
#include "vesk_dl/vesk_draw_data.h"
#include "vesk_dl/vesk_framebuffer_pair.h"

namespace Vesk {

// A GPU lane: one command queue, one command list and one fence.
class RenderWorker {
public:
    virtual ~RenderWorker() = default;
    virtual sorvo::RenderCommandList* commandList() = 0;
    virtual void begin() = 0;
    virtual void end() = 0;
    // Executes the command list with no semaphores and signals the fence.
    virtual void execute() = 0;
    // Waits for the fence.
    virtual void wait() = 0;
};

// Begins the worker's command list; at the end of the scope ends it, executes
// it and waits for it.
class RenderWorkerExecution {
public:
    explicit RenderWorkerExecution(RenderWorker* worker) : worker(worker) { worker->begin(); }
    ~RenderWorkerExecution() {
        worker->end();
        worker->execute();
        worker->wait();
    }
    RenderWorkerExecution(const RenderWorkerExecution&) = delete;
    RenderWorkerExecution& operator=(const RenderWorkerExecution&) = delete;

private:
    RenderWorker* worker;
};

// Copies the changed part of CPU arrays into device-local buffers, growing the
// buffers when an array outgrew them. Callers submit, record the three steps
// into a command list, and wait before that list executes.
class BufferUploader {
public:
    // One array; elements [begin, end) changed since its last upload. Valid when
    // bytes is set and begin < end; an invalid upload still allocates a pair
    // that never was, so that its views can always be bound.
    struct Upload {
        const void* bytes = nullptr;
        uint64_t begin = 0;
        uint64_t end = 0;
        // Bytes per element.
        uint64_t stride = 0;
        // sorvo::RenderBufferFlag bits of the device-local buffer.
        uint32_t bufferFlags = 0;
        // One formatted view per entry.
        std::vector<sorvo::RenderFormat> formats;
        BufferPair* bufferPair = nullptr;
    };

    virtual ~BufferUploader() = default;
    virtual void submit(RenderWorker* worker, const std::vector<Upload>& uploads) = 0;
    virtual void commandListBeforeBarriers(sorvo::RenderCommandList* commandList) = 0;
    virtual void commandListCopyResources(sorvo::RenderCommandList* commandList) = 0;
    virtual void commandListAfterBarriers(sorvo::RenderCommandList* commandList) = 0;
    // Blocks until the submitted uploads are done.
    virtual void wait() = 0;
};

// A sprite command drawn by the S2DEX background path: where its first call
// landed and how many calls it made.
struct SpriteCommandRecord {
    uint32_t pairIndex = 0;
    uint32_t projectionIndex = 0;
    uint32_t callIndex = 0;
    uint32_t callCount = 0;
    uint64_t command = 0;
};

// The work recorded between two full syncs.
class Workload {
public:
    virtual ~Workload() = default;

    // Reuses the last pair when it is empty, else appends one (reserving twice
    // the count when short); the pair is reset and gets the images. True when
    // a pair was appended.
    virtual bool addFramebufferPair(uint32_t colorAddress, uint8_t fmt, uint8_t siz, uint16_t width,
                                    uint32_t depthAddress) = 0;
    // The pair being recorded: count - 1, or 0 when there is none.
    virtual uint32_t currentFramebufferPairIndex() const = 0;
    virtual uint32_t framebufferPairCount() const = 0;
    virtual FramebufferPair& framebufferPair(uint32_t index) = 0;
    virtual uint32_t submittedFramebufferPairCount() const = 0;
    // Counts one more pair as submitted.
    virtual void markFramebufferPairSubmitted() = 0;
    // The draw-call counter: returns its value and increments it.
    virtual uint32_t nextCallIndex() = 0;
    virtual void addVertexTestZCount(uint32_t vertices) = 0;
    virtual void addSpriteCommand(const SpriteCommandRecord& record) = 0;
    virtual void addCommandWarning(const CommandWarning& warning) = 0;
    // The draw-data arrays the RSP and RDP append to.
    virtual DrawData& drawData() = 0;

    // Starts recording with this submission id.
    virtual void begin(uint64_t submissionId) = 0;
    virtual void updateDrawDataRanges() = 0;
    virtual void uploadDrawData(RenderWorker* worker, BufferUploader* uploader) = 0;
    virtual void updateOutputBuffers(RenderWorker* worker) = 0;
    virtual void nextDrawDataRanges() = 0;
};

// The switches of the application's user, emulator and enhancement
// configurations that the front end reads. Answered live: the developer
// inspector edits the records in place.
class ConfigurationServices {
public:
    virtual ~ConfigurationServices() = default;
    // Developer diagnostics (command warnings) are recorded only when on.
    virtual bool developerMode() const = 0;
    // "framebuffer.copyWithGPU": TMEM loads look for framebuffer tile copies
    // and TMEM regions only when on.
    virtual bool copyWithGPU() const = 0;
    // "rect.fixRectLR": rectangles snap their lower-right edge onto the
    // scissor's when within one pixel.
    virtual bool fixRectLR() const = 0;
    // "f3dex.forceBranch": every depth and w branch is taken.
    virtual bool forceBranch() const = 0;
};

// What the front end asks of the texture cache.
class TextureCacheServices {
public:
    virtual ~TextureCacheServices() = default;
    // Whether a loaded texture pack holds a replacement for the hash.
    virtual bool hasReplacement(uint64_t hash) const = 0;
};

// A ring of four workloads; the front end records into the write slot.
class WorkloadQueue {
public:
    virtual ~WorkloadQueue() = default;
    virtual Workload& writeWorkload() = 0;
    virtual Workload& workloadAt(uint32_t slot) = 0;
    virtual uint32_t writeCursor() const = 0;
    // Hands the write slot to the workload thread; waits while the ring is full.
    virtual void advanceToNextWorkload() = 0;
    virtual uint32_t previousWriteCursor() const = 0;
    virtual void repeatLastWorkload() = 0;
    // Blocks until that id was processed or the queue stops.
    virtual void waitForWorkloadId(uint64_t id) = 0;
    virtual void waitForIdle() = 0;
};

// One queued VI presentation.
struct Present {
    VI vi;
    std::vector<uint8_t> storage;
    std::vector<FramebufferOperation> fbOperations;
    uint32_t debuggerFramebufferAddress = 0;
    bool debuggerFramebufferEnabled = false;
    bool repeat = false;
    uint64_t presentId = 0;
    uint64_t workloadId = 0;
};

// A ring of four presents shared with the present thread under `mutex()`.
class PresentQueue {
public:
    virtual ~PresentQueue() = default;
    virtual Present& writePresent() = 0;
    virtual Present& presentAt(uint32_t slot) = 0;
    virtual std::mutex& mutex() = 0;
    // The F3 developer switch: present straight from RDRAM.
    virtual bool presentFromRDRAM() const = 0;
    virtual void advanceToNextPresent() = 0;
    virtual uint32_t previousWriteCursor() const = 0;
    virtual void repeatLastPresent() = 0;
    virtual void waitForPresentId(uint64_t id) = 0;
    virtual void waitForIdle() = 0;
};

} // namespace Vesk
