#pragma once
// The buffer uploader of vesk_services.h that the application's workloads, the
// display-list front end and the frame renderers upload through.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "sorvo/render_interface.h"
#include "vesk_dl/vesk_services.h"

namespace Vesk {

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
