#pragma once
// The application's GPU lanes and buffer uploaders, as the display-list front
// end and the framebuffer layers use them through the interfaces of
// vesk_services.h.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sorvo/render_interface.h"
#include "vesk_dl/vesk_services.h"

namespace Vesk {

// vesk_render_worker.cpp
// A named lane of GPU work: one command queue, one command list and one fence,
// recorded and executed synchronously. Used by one thread at a time.
class DeviceRenderWorker : public RenderWorker {
public:
    DeviceRenderWorker(sorvo::RenderDevice* device, const std::string& name, sorvo::RenderCommandListType type);
    ~DeviceRenderWorker() override;
    DeviceRenderWorker(const DeviceRenderWorker&) = delete;
    DeviceRenderWorker& operator=(const DeviceRenderWorker&) = delete;

    sorvo::RenderCommandList* commandList() override { return commandList_.get(); }
    void begin() override { commandList_->begin(); }
    void end() override { commandList_->end(); }
    // Submits the list alone, no semaphores, signalling the fence.
    void execute() override;
    // Returns once the last executed list has completed.
    void wait() override;
    // Submits the list after the wait semaphore; signals the signal semaphore
    // and the fence when done (presenting to a swap chain).
    void execute(sorvo::RenderCommandSemaphore* waitSemaphore, sorvo::RenderCommandSemaphore* signalSemaphore);

    sorvo::RenderDevice* device() const { return device_; }
    sorvo::RenderCommandQueue* commandQueue() const { return commandQueue_.get(); }
    // For identification only; the hardware interface never sees it.
    const std::string& name() const { return name_; }

private:
    sorvo::RenderDevice* device_;
    std::string name_;
    std::unique_ptr<sorvo::RenderCommandQueue> commandQueue_;
    std::unique_ptr<sorvo::RenderCommandList> commandList_;
    std::unique_ptr<sorvo::RenderCommandFence> commandFence;
};

// vesk_buffer_uploader.cpp
// Moves the changed element ranges of CPU arrays into device-local buffers: the
// staging copy runs on the uploader's own "Vesk Buffer" thread while the caller
// records the staging-to-device copies. Call submit, the three recording steps
// and wait from the one thread that records into the worker.
class ThreadedBufferUploader : public BufferUploader {
public:
    explicit ThreadedBufferUploader(sorvo::RenderDevice* device);
    ~ThreadedBufferUploader() override;
    ThreadedBufferUploader(const ThreadedBufferUploader&) = delete;
    ThreadedBufferUploader& operator=(const ThreadedBufferUploader&) = delete;

    // Grows the pairs that need it (at 256 bytes at least, by half again, in
    // 256-byte steps), then wakes the copy thread. Waits while a previous copy
    // is still running.
    void submit(RenderWorker* worker, const std::vector<Upload>& uploads) override;
    void commandListBeforeBarriers(sorvo::RenderCommandList* commandList) override;
    void commandListCopyResources(sorvo::RenderCommandList* commandList) override;
    void commandListAfterBarriers(sorvo::RenderCommandList* commandList) override;
    // Returns once the copy thread has finished the last submission.
    void wait() override;

    // The byte size a pair grows to for `required` bytes.
    static uint64_t allocationSize(uint64_t required);

private:
    static bool isValid(const Upload& upload) { return upload.bytes != nullptr && upload.begin < upload.end; }
    void updateResources();
    void threadLoop();
    void threadUpload(const Upload& upload);

    sorvo::RenderDevice* device;
    // Caller thread writes (under uploadMutex) and reads while recording after
    // submit; the copy thread reads under uploadMutex.
    std::vector<Upload> uploads;
    // Written by the destructor, read by the copy thread.
    std::atomic<bool> running{true};
    // Set by submit under both mutexes; cleared by the copy thread under both;
    // read by the copy thread under uploadMutex and by wait under idleMutex.
    bool uploadPending = false;
    // Held by submit and by the copy thread for a whole copy.
    std::mutex uploadMutex;
    std::mutex idleMutex;
    // Wakes the copy thread.
    std::condition_variable uploadCondition;
    // Wakes wait().
    std::condition_variable idleCondition;
    std::thread thread;
};

} // namespace Vesk
