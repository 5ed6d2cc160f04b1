#pragma once

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "metal_standin/dispatch.h"
#include "metal_standin/mtl_commands.h"

// The GPU: what it reports and every object it makes. Its answers come from
// the metal_standin::GpuProfile it was configured with. Committed command
// buffers run on the stand-in GPU (metal_standin/standin.h): in order per
// queue, once the events they wait for have reached their values.
namespace metal_standin {
struct GpuProfile;
class Gpu;
} // namespace metal_standin

namespace MTL {

class ComputePipelineReflection;
using AutoreleasedComputePipelineReflection = ComputePipelineReflection*;

class Device : public NS::Referencing<Device> {
public:
    NS::String* name() const { return deviceName; }
    DeviceLocation location() const;
    uint64_t registryID() const;
    uint64_t recommendedMaxWorkingSetSize() const;
    bool hasUnifiedMemory() const;
    bool supportsFamily(GPUFamily family) const;
    bool programmableSamplePositionsSupported() const;
    ArgumentBuffersTier argumentBuffersSupport() const;
    bool supportsTextureSampleCount(NS::UInteger sampleCount) const;
    bool supportsCounterSampling(CounterSamplingPoint samplingPoint) const;
    // Not owned by the caller.
    NS::Array* counterSets() const { return counterSetList; }
    NS::UInteger minimumLinearTextureAlignmentForPixelFormat(PixelFormat format) const;
    bool respondsToSelector(SEL selector) const override;

    Library* newLibrary(const NS::String* source, const CompileOptions* options, NS::Error** error);
    Library* newLibrary(dispatch_data_t data, NS::Error** error);
    ComputePipelineState* newComputePipelineState(const Function* function, NS::Error** error);
    ComputePipelineState* newComputePipelineState(const ComputePipelineDescriptor* descriptor, PipelineOption options,
                                                  AutoreleasedComputePipelineReflection* reflection, NS::Error** error);
    RenderPipelineState* newRenderPipelineState(const RenderPipelineDescriptor* descriptor, NS::Error** error);
    DepthStencilState* newDepthStencilState(const DepthStencilDescriptor* descriptor);
    Buffer* newBuffer(NS::UInteger length, ResourceOptions options);
    Texture* newTexture(const TextureDescriptor* descriptor);
    SamplerState* newSamplerState(const SamplerDescriptor* descriptor);
    CommandQueue* newCommandQueue();
    Fence* newFence();
    Event* newEvent();
    ArgumentEncoder* newArgumentEncoder(const NS::Array* arguments);
    CounterSampleBuffer* newCounterSampleBuffer(const CounterSampleBufferDescriptor* descriptor, NS::Error** error);
    ResidencySet* newResidencySet(const ResidencySetDescriptor* descriptor, NS::Error** error);

    // Stand-in construction (by the configured system) and read-back.
    Device(const metal_standin::GpuProfile& profile);
    ~Device() override;
    const metal_standin::GpuProfile& profile() const { return *gpuProfile; }
    metal_standin::Gpu& gpu() { return *commandProcessor; }
    // Resource ids and GPU addresses: unique per device.
    uint64_t nextResourceID();
    // Calls that made something (newBuffer, newRenderPipelineState, ...).
    metal_standin::Recorder& recorder() { return calls; }

private:
    std::unique_ptr<metal_standin::GpuProfile> gpuProfile;
    std::unique_ptr<metal_standin::Gpu> commandProcessor;
    NS::String* deviceName = nullptr;
    NS::Array* counterSetList = nullptr;
    std::atomic<uint64_t> resourceCounter{0};
    metal_standin::Recorder calls;
};

// Every GPU of the system (+1 array).
NS::Array* CopyAllDevices();
// The system's default GPU (+1), or null when it has none.
Device* CreateSystemDefaultDevice();

class CaptureDescriptor : public NS::Referencing<CaptureDescriptor> {
public:
    static CaptureDescriptor* alloc();
    CaptureDescriptor* init() { return this; }
    void setCaptureObject(NS::Object* object) { target = object; }
    NS::Object* captureObject() const { return target; }

private:
    CaptureDescriptor() = default;
    NS::Object* target = nullptr;
};

class CaptureManager : public NS::Referencing<CaptureManager> {
public:
    // The one manager of the process (not owned by the caller).
    static CaptureManager* sharedCaptureManager();
    bool startCapture(const CaptureDescriptor* descriptor, NS::Error** error);
    void stopCapture();

    bool isCapturing() const;
    const NS::Object* capturedObject() const;

private:
    CaptureManager() = default;
    mutable std::mutex mutex;
    const NS::Object* target = nullptr;
    bool capturing = false;
};

} // namespace MTL
