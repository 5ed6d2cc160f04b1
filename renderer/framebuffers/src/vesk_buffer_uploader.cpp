/*
 * Keeps GPU copies of CPU-side arrays current through one staging buffer per pair and one worker
 * thread. submit replaces the upload list and, under uploadMutex, grows any pair too small for its
 * range, then wakes the thread. The thread copies each valid upload's element range into its
 * staging buffer and then clears uploadPending. The command-list methods are recorded in order:
 * barriers before, copies from staging to the default buffer at the same offsets, then barriers
 * after. wait blocks until the thread has finished the current list, so the staging writes are
 * done before the recorded copies run.
 */
#include <cstring>

#include "vesk_framebuffers/vesk_buffer_uploader.h"
#include "vesk_base/vesk_timer.h"

namespace Vesk {

namespace {

// Reused from call to call on each recording thread, so recording allocates
// only when a list must grow.
thread_local std::vector<sorvo::RenderBufferBarrier> barrierScratch;

} // namespace

// The thread sleeps on uploadCondition until the first submit or until destruction.
ThreadedBufferUploader::ThreadedBufferUploader(sorvo::RenderDevice* device) : device(device) {
    thread = std::thread(&ThreadedBufferUploader::threadLoop, this);
}

ThreadedBufferUploader::~ThreadedBufferUploader() {
    {
        // running is cleared under uploadMutex so the thread cannot miss the wakeup between
        // checking its predicate and going to sleep.
        std::lock_guard lock(uploadMutex);
        running.store(false, std::memory_order_release);
    }
    uploadCondition.notify_all();
    thread.join();
}

// Grows to 1.5 times the need, at least 256 bytes, rounded up to a multiple of 256: required 1000
// gives 1500, rounded to 1536; required 100 gives 256.
uint64_t ThreadedBufferUploader::allocationSize(uint64_t required) {
    constexpr uint64_t step = 256;
    const uint64_t grown = std::max((3 * required) / 2, step);
    return (grown + step - 1) / step * step;
}

void ThreadedBufferUploader::submit(RenderWorker*, const std::vector<Upload>& list) {
    {
        std::lock_guard lock(uploadMutex);
        // The thread holds uploadMutex through its copies, so this blocks while the previous list
        // is still being copied and never swaps the list mid-copy.
        uploads = list;
        updateResources();
        // uploadPending is set with both locks held, so a wait() after submit returns blocks until
        // the thread has copied this list.
        std::lock_guard idleLock(idleMutex);
        uploadPending = true;
    }
    uploadCondition.notify_all();
}

void ThreadedBufferUploader::updateResources() {
    for (Upload& upload : uploads) {
        BufferPair& pair = *upload.bufferPair;
        const uint64_t required = upload.end * upload.stride;
        // A pair is reallocated only when it has no default buffer yet, or when a valid upload
        // needs more bytes than are allocated; a pair without buffers gets them even when its
        // upload is not valid.
        if (pair.defaultBuffer && (!isValid(upload) || pair.allocatedSize >= required)) {
            continue;
        }
        while (!pair.formattedViews.empty()) pair.formattedViews.pop_back();
        pair.allocatedSize = allocationSize(required);
        pair.uploadBuffer = device->createBuffer(sorvo::RenderBufferDesc::UploadBuffer(pair.allocatedSize));
        pair.defaultBuffer =
            device->createBuffer(sorvo::RenderBufferDesc::DefaultBuffer(pair.allocatedSize, upload.bufferFlags));
        for (sorvo::RenderFormat format : upload.formats) {
            pair.formattedViews.push_back(pair.defaultBuffer->createBufferFormattedView(format));
        }
        // The new buffers hold nothing yet: the whole prefix is copied.
        upload.begin = 0;
    }
}

void ThreadedBufferUploader::threadLoop() {
    Thread::setCurrentThreadName("Vesk Buffer");
    while (running.load(std::memory_order_acquire)) {
        std::unique_lock lock(uploadMutex);
        // Wakes for destruction or for a submitted list; the predicate also covers a notify that
        // came before the wait.
        uploadCondition.wait(lock, [this] { return !running.load(std::memory_order_acquire) || uploadPending; });
        if (!running.load(std::memory_order_acquire)) {
            break;
        }
        for (const Upload& upload : uploads) {
            if (isValid(upload)) {
                threadUpload(upload);
            }
        }
        {
            std::lock_guard idleLock(idleMutex);
            uploadPending = false;
        }
        idleCondition.notify_all();
    }
}

// Element offsets are the same in the CPU array and in the staging buffer.
void ThreadedBufferUploader::threadUpload(const Upload& upload) {
    sorvo::RenderBuffer* staging = upload.bufferPair->uploadBuffer.get();
    const uint64_t offset = upload.begin * upload.stride;
    const uint64_t bytes = (upload.end - upload.begin) * upload.stride;
    auto* mapped = static_cast<uint8_t*>(staging->map());
    // A failed map skips the copy, but unmap still runs with the computed written range.
    if (mapped != nullptr) {
        std::memcpy(mapped + offset, static_cast<const uint8_t*>(upload.bytes) + offset, bytes);
    }
    const sorvo::RenderRange written{offset, offset + bytes};
    staging->unmap(0, &written);
}

void ThreadedBufferUploader::commandListBeforeBarriers(sorvo::RenderCommandList* commandList) {
    barrierScratch.clear();
    // Only valid uploads get barriers and copies, the same set the thread copied into staging.
    for (const Upload& upload : uploads) {
        if (isValid(upload)) barrierScratch.push_back({upload.bufferPair->defaultBuffer.get(), 2});
    }
    if (!barrierScratch.empty()) {
        commandList->barriers(sorvo::RenderBarrierStage::COPY, barrierScratch.data(), uint32_t(barrierScratch.size()),
                              nullptr, 0);
    }
}

void ThreadedBufferUploader::commandListCopyResources(sorvo::RenderCommandList* commandList) {
    for (const Upload& upload : uploads) {
        if (!isValid(upload)) continue;
        const uint64_t offset = upload.begin * upload.stride;
        const uint64_t bytes = (upload.end - upload.begin) * upload.stride;
        // The same byte offset is used in both buffers: begin 10, end 20 and stride 16 copy bytes
        // 160 to 320, and after a reallocation (begin 0) the whole prefix is copied.
        commandList->copyBufferRegion(upload.bufferPair->defaultBuffer->at(offset),
                                      upload.bufferPair->uploadBuffer->at(offset), bytes);
    }
}

void ThreadedBufferUploader::commandListAfterBarriers(sorvo::RenderCommandList* commandList) {
    barrierScratch.clear();
    for (const Upload& upload : uploads) {
        if (isValid(upload)) barrierScratch.push_back({upload.bufferPair->defaultBuffer.get(), 1});
    }
    if (!barrierScratch.empty()) {
        commandList->barriers(sorvo::RenderBarrierStage::ALL, barrierScratch.data(), uint32_t(barrierScratch.size()),
                              nullptr, 0);
    }
}

void ThreadedBufferUploader::wait() {
    std::unique_lock lock(idleMutex);
    // Returns at once when no list is pending.
    idleCondition.wait(lock, [this] { return !uploadPending; });
}

} // namespace Vesk
