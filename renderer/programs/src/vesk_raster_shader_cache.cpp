/*
 * Compiles raster shaders in the background and hands them out by description hash. submit drops
 * any hash it has seen before and queues the rest; each CompilationThread pops one description at
 * a time, builds a RasterShader outside the queue lock and stores it in shaderMap, where
 * getGPUShader looks it up. activeThreadCount counts the threads that are not waiting on the
 * queue, so waitForAll can empty the queue and then block until every thread is idle. setup must
 * run before anything is queued, because compilation reads the device, the formats and the
 * ubershader's pipeline layout that setup installs.
 */
#include "vesk_programs/vesk_raster_shader_cache.h"

#include "vesk_base/vesk_timer.h"
#include "vesk_programs/vesk_shader_library.h"

namespace Vesk {

RasterShaderCache::CompilationThread::CompilationThread(RasterShaderCache* cache) : cache(cache) {
    thread = std::thread(&CompilationThread::loop, this);
}

RasterShaderCache::CompilationThread::~CompilationThread() {
    {
        // Clearing the flag under the queue mutex means a worker either sees it in its wait
        // predicate or is already waiting and gets the notify below. Without the lock the wakeup
        // could be missed and join would hang.
        std::lock_guard lock(cache->descriptionMutex);
        running.store(false, std::memory_order_release);
    }
    cache->descriptionCondition.notify_all();
    thread.join();
}

void RasterShaderCache::CompilationThread::loop() {
    Thread::setCurrentThreadName("Vesk Shader");
    Thread::setCurrentThreadPriority(Thread::Priority::Idle);
    while (running.load(std::memory_order_acquire)) {
        ShaderDescription description;
        {
            std::unique_lock lock(cache->descriptionMutex);
            // The constructor starts the count at threadCount, so it reaches zero only when every
            // thread is in this wait. With two threads, for example, the count drops from 2 to 0
            // and idleCondition fires.
            cache->activeThreadCount--;
            if (cache->activeThreadCount <= 0) cache->idleCondition.notify_all();
            cache->descriptionCondition.wait(
                lock, [this] { return !running.load(std::memory_order_acquire) || !cache->descriptionQueue.empty(); });
            cache->activeThreadCount++;
            // The queue can only be empty here when stopping; continue goes back to the loop test,
            // which then exits.
            if (cache->descriptionQueue.empty()) continue;
            description = cache->descriptionQueue.front();
            cache->descriptionQueue.pop_front();
        }
        // Compiling without descriptionMutex held lets the other threads dequeue and compile at
        // the same time.
        auto shader =
            std::make_unique<RasterShader>(cache->device, description, cache->shaderUber->pipelineLayout.get(),
                                           cache->shaderFormat, cache->multisampling, &cache->optimizerCache);
        const uint64_t hash = description.hash();
        std::lock_guard lock(cache->shaderMapMutex);
        cache->shaderMap[hash] = std::move(shader);
    }
}

RasterShaderCache::RasterShaderCache(uint32_t threadCount, uint32_t ubershaderThreadCount)
    : activeThreadCount(int32_t(threadCount)), threadCount(threadCount), ubershaderThreadCount(ubershaderThreadCount) {
    for (uint32_t i = 0; i < threadCount; i++) {
        compilationThreads.push_back(std::make_unique<CompilationThread>(this));
    }
}

RasterShaderCache::~RasterShaderCache() {
    // The threads are joined first, so no worker writes into the map or queue after they are
    // cleared.
    compilationThreads.clear();
    shaderMap.clear();
    descriptionQueue.clear();
    shaderUber.reset();
}

void RasterShaderCache::setup(sorvo::RenderDevice* newDevice, sorvo::RenderShaderFormat format,
                              const ShaderLibrary* library, const sorvo::RenderMultisampling& newMultisampling) {
    waitForAll();
    std::lock_guard lock(descriptionMutex);
    device = newDevice;
    shaderFormat = format;
    multisampling = newMultisampling;
    shaderUber.reset();
    shaderUber = std::make_unique<RasterShaderUber>(device, format, multisampling, library, ubershaderThreadCount);
    usesHDR = library->usesHDR;
    if (format == sorvo::RenderShaderFormat::SPIRV) {
        optimizerCache.initialize(textureTableMode(device->getCapabilities()));
    }
}

void RasterShaderCache::submit(const ShaderDescription& description) {
    const uint64_t hash = description.hash();
    {
        std::lock_guard lock(submissionMutex);
        bool& submitted = submittedHashes[hash];
        if (submitted) return;
        submitted = true;
    }
    {
        std::lock_guard lock(descriptionMutex);
        descriptionQueue.push_back(description);
    }
    descriptionCondition.notify_all();
}

void RasterShaderCache::waitForPipelineCreation() {
    if (shaderUber != nullptr) shaderUber->waitForPipelineCreation();
}

RasterShader* RasterShaderCache::getGPUShader(const ShaderDescription& description) {
    const uint64_t hash = description.hash();
    std::lock_guard lock(shaderMapMutex);
    auto it = shaderMap.find(hash);
    return it != shaderMap.end() ? it->second.get() : nullptr;
}

void RasterShaderCache::waitForAll() {
    std::unique_lock lock(descriptionMutex);
    std::deque<ShaderDescription>().swap(descriptionQueue);
    idleCondition.wait(lock, [this] { return activeThreadCount <= 0; });
}

void RasterShaderCache::destroyAll() {
    {
        std::lock_guard lock(shaderMapMutex);
        shaderMap.clear();
    }
    std::lock_guard lock(submissionMutex);
    submittedHashes.clear();
}

uint32_t RasterShaderCache::shaderCount() {
    std::lock_guard lock(shaderMapMutex);
    return uint32_t(shaderMap.size());
}

} // namespace Vesk
