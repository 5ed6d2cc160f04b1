// Stream threads: replacement files whose operation is stream or preload are
// read and decoded here, newest request first, each thread on its own copy
// lane, and handed to the upload thread. They read files through the pack's
// shared file system and never touch the pack tables.
#include "vesk_base/vesk_timer.h"
#include "vesk_textures/vesk_texture_cache.h"

namespace Vesk {

// Builds a copy-queue worker on the device of the cache's direct worker, then starts the thread in
// the body, after worker and textureCache are set, because loop reads both at once.
TextureCache::StreamThread::StreamThread(TextureCache* textureCache)
    : worker(textureCache->directWorker->device(), "Vesk Stream Worker", sorvo::RenderCommandListType::COPY),
      textureCache(textureCache) {
    thread = std::thread(&StreamThread::loop, this);
}

TextureCache::StreamThread::~StreamThread() {
    {
        // running is cleared under streamRequestMutex, so a thread between testing the wait
        // predicate and blocking cannot miss the notify that follows.
        std::lock_guard lock(textureCache->streamRequestMutex);
        running.store(false, std::memory_order_release);
    }
    textureCache->streamRequestWake.notify_all();
    // Joined before uploadBuffer is reset, because loop passes that buffer to
    // loadTextureFromBytes.
    thread.join();
    uploadBuffer.reset();
}

void TextureCache::StreamThread::loop() {
    Thread::setCurrentThreadName("Vesk Stream");
    Thread::setCurrentThreadPriority(Thread::Priority::Low);
    std::vector<uint8_t> bytes;
    TextureCache& cache = *textureCache;
    while (running.load(std::memory_order_acquire)) {
        StreamDescription request;
        {
            std::unique_lock lock(cache.streamRequestMutex);
            // A thread counts as busy except while it waits here; waitForAllStreamThreads treats
            // busyStreamThreads == 0 with an empty queue as all work finished.
            cache.busyStreamThreads--;
            cache.streamRequestWake.wait(lock, [&] {
                return !running.load(std::memory_order_acquire) || !cache.streamRequests.empty();
            });
            cache.busyStreamThreads++;
            if (!cache.streamRequests.empty()) {
                // Taken from the back, so the newest request is served first.
                request = std::move(cache.streamRequests.back());
                cache.streamRequests.pop_back();
            }
        }
        // An empty path means no request was taken, which happens when the wake was for shutdown.
        if (request.relativePath.empty()) {
            continue;
        }

        // Reading is timed, decoding is not; a failed read counts too.
        ElapsedTimer timer;
        const size_t size = request.fileSystem->getSize(request.relativePath);
        // A size of 0 is treated as a failed read and nothing is decoded.
        bool read = size != 0;
        if (read) {
            bytes.resize(size);
            read = request.fileSystem->load(request.relativePath, bytes.data(), size);
        }
        cache.addStreamLoadTime(uint64_t(timer.elapsedMicroseconds()));
        if (!read) {
            continue;
        }

        worker.begin();
        std::unique_ptr<Texture> texture =
            loadTextureFromBytes(worker.device(), worker.commandList(), bytes, uploadBuffer, nullptr, nullptr);
        worker.end();
        if (texture == nullptr) {
            continue;
        }
        // Executed and waited here, so the upload thread receives a texture whose copy work is
        // already finished. A null texture skips execution of the recorded list.
        worker.execute();
        worker.wait();
        {
            std::lock_guard lock(cache.uploadMutex);
            cache.streamResults.push_back({std::move(texture), request.directoryIndex, request.relativePath,
                                           request.fromPreload, request.packGeneration});
        }
        cache.uploadWake.notify_all();
    }
}

// Polls every millisecond until the queue is empty and no thread is busy. With clearQueue, queued
// requests are dropped, but requests a thread already took still finish and reach streamResults.
void TextureCache::waitForAllStreamThreads(bool clearQueue) {
    if (clearQueue) {
        std::lock_guard lock(streamRequestMutex);
        streamRequests.clear();
    }
    for (;;) {
        {
            std::lock_guard lock(streamRequestMutex);
            if (streamRequests.empty() && busyStreamThreads == 0) {
                return;
            }
        }
        Thread::sleepMilliseconds(1);
    }
}

// Appends the batch under the lock, so the batch's last request is taken first, then empties the
// caller's vector.
void TextureCache::pushStreamRequests(std::vector<StreamDescription>& requests) {
    if (requests.empty()) {
        return;
    }
    {
        std::lock_guard lock(streamRequestMutex);
        for (StreamDescription& request : requests) {
            streamRequests.push_back(std::move(request));
        }
    }
    requests.clear();
    streamRequestWake.notify_all();
}

void TextureCache::addStreamLoadTime(uint64_t microseconds) {
    std::lock_guard lock(streamStatsMutex);
    streamLoadMicroseconds += microseconds;
    streamLoadCount++;
}

uint64_t TextureCache::getAverageStreamLoadTime() {
    std::lock_guard lock(streamStatsMutex);
    // A nonzero total implies at least one addStreamLoadTime call, so the division never sees a
    // zero count. For example, loads of 100, 200 and 300 µs give 200.
    return streamLoadMicroseconds == 0 ? 0 : streamLoadMicroseconds / streamLoadCount;
}

void TextureCache::resetStreamPerformanceCounters() {
    std::lock_guard lock(streamStatsMutex);
    streamLoadMicroseconds = 0;
    streamLoadCount = 0;
}

} // namespace Vesk
