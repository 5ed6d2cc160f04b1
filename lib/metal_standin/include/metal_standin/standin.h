#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "metal_standin/mtl_device.h"

// Configuring the stand-in: the system's GPUs and what each reports, failures
// to inject, and the GPU that runs committed command buffers.
namespace metal_standin {

struct GpuProfile {
    std::string name = "Stand-in GPU";
    MTL::DeviceLocation location = MTL::DeviceLocationBuiltIn;
    uint64_t registryID = 0x100000001ull;
    std::set<MTL::GPUFamily> families = {MTL::GPUFamilyApple1, MTL::GPUFamilyApple2, MTL::GPUFamilyApple3,
                                         MTL::GPUFamilyApple4, MTL::GPUFamilyApple5, MTL::GPUFamilyApple6,
                                         MTL::GPUFamilyApple7, MTL::GPUFamilyMetal3};
    uint64_t recommendedMaxWorkingSetSize = 8ull << 30;
    bool unifiedMemory = true;
    MTL::ArgumentBuffersTier argumentBuffersTier = MTL::ArgumentBuffersTier2;
    bool programmableSamplePositions = true;
    // Mask of the sample counts (1, 2, 4, ...) textures may have.
    uint32_t textureSampleCounts = 1 | 2 | 4 | 8;
    // Whether a counter set holds the timestamp counter.
    bool timestampCounters = true;
    std::set<MTL::CounterSamplingPoint> counterSamplingPoints = {MTL::CounterSamplingPointAtStageBoundary};
    // 0 reports no alignment.
    NS::UInteger minimumLinearTextureAlignment = 16;
    bool residencySets = true;
    // The registry: the service entry of the GPU sits under `registryDepth`
    // parent entries; the one `vendorIdDepth` levels above the service (1: its
    // parent) carries "vendor-id" as `vendorIdBytes` when that is not empty.
    uint32_t registryDepth = 3;
    uint32_t vendorIdDepth = 1;
    std::vector<uint8_t> vendorIdBytes;
    // Selector names the GPU does not answer ("supportsFamily:", ...), as on
    // an older system.
    std::set<std::string> unansweredSelectors;
};

struct SystemProfile {
    std::vector<GpuProfile> gpus = {GpuProfile()};
    // Index of the default GPU in gpus; -1 for a system without one.
    int defaultGpu = 0;
    long osMajorVersion = 15;
};

// Replaces the system: the previous GPUs are released (the stand-in's own
// reference), the new ones made. Call between tests, with no object of the
// old devices in use.
void setSystem(const SystemProfile& profile);
const SystemProfile& currentSystem();
// The system's GPU `index` (not retained); null past the end.
MTL::Device* systemDevice(size_t index);

// The next `count` calls of the named creation ("newBuffer", "newTexture",
// "newSamplerState", "newLibraryWithSource", "newLibraryWithData",
// "newFunction", "newComputePipelineState", "newRenderPipelineState",
// "newDepthStencilState", "newCommandQueue", "newFence", "newEvent",
// "newArgumentEncoder", "newCounterSampleBuffer", "newResidencySet",
// "newTextureView", "newTextureFromBuffer", "captureStart") fail, on any
// device and thread.
void failNext(const std::string& call, int count = 1);
// Consumes one injected failure of the call; true when it must fail.
bool takeFailure(const std::string& call);
void clearFailures();

// IOKit entries and CoreFoundation objects handed out and not yet released.
int openRegistryObjects();

// A library blob the stand-in's newLibrary(data) reads: one line per function,
// "<vertex|fragment|kernel> <name>".
std::vector<uint8_t> libraryBlob(const std::vector<std::pair<MTL::FunctionType, std::string>>& functions);

// Runs a device's committed command buffers. A command buffer runs once every
// earlier-enqueued buffer of its queue has run and every event it waits for
// has reached its value: its scheduled handlers run, its counter samples are
// taken from the GPU clock, its events are signalled, then its completed
// handlers run, on the thread that made it runnable (the committing thread, or
// the one calling completeNext while completions are held).
class Gpu {
public:
    ~Gpu();
    void submit(MTL::CommandBuffer* commandBuffer);
    // While held, committed buffers wait until completeNext runs them.
    void holdCompletions(bool hold);
    // Runs the first runnable buffer; false when none can run.
    bool completeNext();
    size_t pendingCount() const;
    // Every committed buffer, in commit order (retained until clearHistory).
    std::vector<MTL::CommandBuffer*> committed() const;
    void clearHistory();

private:
    bool runnable(const MTL::CommandBuffer* commandBuffer) const;
    void run(MTL::CommandBuffer* commandBuffer);
    void runReady();

    // Guards everything below; recursive because handlers may commit.
    mutable std::recursive_mutex mutex;
    bool held = false;
    uint64_t clock = 1000;
    std::vector<MTL::CommandBuffer*> pending;
    std::vector<MTL::CommandBuffer*> history;
};

} // namespace metal_standin
