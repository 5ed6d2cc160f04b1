#pragma once
// Specialized raster pipelines built in the background and handed out by
// shader description. The frame state submits every draw's description at
// each full sync; "Vesk Shader" threads build a RasterShader for each one not
// seen before; drawing threads ask for it and fall back to the ubershader
// (owned here too) until it is there. Nothing is kept on disk.
//
// Threads: submit, waitForAll, destroyAll and setup on the Gfx Thread;
// getGPUShader on the Gfx and workload threads; the compilation threads.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "sorvo/render_interface.h"
#include "vesk_dl/vesk_services.h"
#include "vesk_programs/vesk_raster_shader.h"
#include "vesk_programs/vesk_raster_shader_uber.h"

namespace Vesk {

class ShaderLibrary;

class RasterShaderCache : public RasterShaderCacheServices {
public:
    // One "Vesk Shader" thread; it starts in the constructor and runs until
    // the record is destroyed.
    class CompilationThread {
    public:
        explicit CompilationThread(RasterShaderCache* cache);
        ~CompilationThread();
        CompilationThread(const CompilationThread&) = delete;
        CompilationThread& operator=(const CompilationThread&) = delete;

        RasterShaderCache* cache;
        std::thread thread;
        // Cleared by the destructor, read by the thread.
        std::atomic<bool> running{true};

    private:
        void loop();
    };

    // The compilation threads start at once and wait for work.
    RasterShaderCache(uint32_t threadCount, uint32_t ubershaderThreadCount);
    ~RasterShaderCache() override;
    RasterShaderCache(const RasterShaderCache&) = delete;
    RasterShaderCache& operator=(const RasterShaderCache&) = delete;

    // After the device and the shader library exist, and again after a
    // multisampling change: a new ubershader (the old one waits for its
    // threads), the programs parsed for respecialization. Waits for the
    // compilations in progress first.
    void setup(sorvo::RenderDevice* device, sorvo::RenderShaderFormat shaderFormat, const ShaderLibrary* library,
               const sorvo::RenderMultisampling& multisampling);
    // Queues a description never submitted before (until destroyAll).
    void submit(const ShaderDescription& description) override;
    void waitForPipelineCreation() override;
    // The finished shader, or null while it is not built.
    RasterShader* getGPUShader(const ShaderDescription& description);
    RasterShaderUber* getGPUShaderUber() const { return shaderUber.get(); }
    // Drops the queued descriptions (they stay submitted) and waits until no
    // thread compiles.
    void waitForAll();
    // Forgets every compiled shader and every submission.
    void destroyAll();
    uint32_t shaderCount();

private:
    // Written by setup while no thread compiles; read by the compilation
    // threads after they took a description (descriptionMutex orders both).
    sorvo::RenderDevice* device = nullptr;
    std::unique_ptr<RasterShaderUber> shaderUber;
    OptimizerCacheSPIRV optimizerCache;
    sorvo::RenderShaderFormat shaderFormat = sorvo::RenderShaderFormat::UNKNOWN;
    sorvo::RenderMultisampling multisampling;
    bool usesHDR = false;

    // Guards submittedHashes.
    std::mutex submissionMutex;
    std::unordered_map<uint64_t, bool> submittedHashes;
    // Guards descriptionQueue and activeThreadCount; descriptionCondition
    // wakes the threads for work, idleCondition wakes waitForAll.
    std::mutex descriptionMutex;
    std::condition_variable descriptionCondition;
    std::condition_variable idleCondition;
    std::deque<ShaderDescription> descriptionQueue;
    // Threads not waiting for work.
    int32_t activeThreadCount = 0;
    // Guards shaderMap.
    std::mutex shaderMapMutex;
    std::unordered_map<uint64_t, std::unique_ptr<RasterShader>> shaderMap;

    uint32_t threadCount;
    uint32_t ubershaderThreadCount;
    // Last member: the threads go before the state they read.
    std::list<std::unique_ptr<CompilationThread>> compilationThreads;
};

} // namespace Vesk
