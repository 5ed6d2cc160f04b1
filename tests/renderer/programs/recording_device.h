#pragma once
// A hardware interface that creates nothing real: it keeps what the shader
// library asked for (programs, samplers, layouts, pipelines) so that tests can
// check the requests, and fails the programs it is told to fail.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "morvex_test/recording_command_list.h"
#include "sorvo/render_interface.h"
#include "vesk_dl/vesk_services.h"

namespace Vesk::test {

// Stores the arguments it was created with. data is the caller's pointer, not a copy, and
// createShader sets valid from the device's failingPrograms.
struct RecordedShader : sorvo::RenderShader {
    const void* data = nullptr;
    uint64_t size = 0;
    std::string entryPoint;
    sorvo::RenderShaderFormat format = sorvo::RenderShaderFormat::UNKNOWN;
    bool valid = true;

    // A no-op, so shader names are not recorded.
    void setName(const std::string&) override {}
    bool isValid() const override { return valid; }
};

struct RecordedSampler : sorvo::RenderSampler {
    sorvo::RenderSamplerDesc desc;
    bool isValid() const override { return true; }
};

// A descriptor range with its immutable samplers copied.
struct RecordedRange {
    sorvo::RenderDescriptorRangeType type = sorvo::RenderDescriptorRangeType::UNKNOWN;
    uint32_t count = 0;
    uint32_t binding = 0;
    // Holds exactly count pointers when the range had immutable samplers, and is empty otherwise.
    std::vector<const sorvo::RenderSampler*> immutableSamplers;
};

// A by-value copy of a pipeline layout description. sets and boundless are parallel, with one
// entry per descriptor set desc in the original order.
struct RecordedLayout : sorvo::RenderPipelineLayout {
    std::vector<sorvo::RenderPushConstantRange> pushConstants;
    // Per set: its ranges.
    std::vector<std::vector<RecordedRange>> sets;
    // boundless[i] is set i's lastRangeIsBoundless flag; std::vector<bool> packs bits, so read
    // values rather than take references.
    std::vector<bool> boundless;
    bool isValid() const override { return true; }
};

// What a pipeline was built from; its shader objects are gone once it exists.
struct ProgramUse {
    // Null data with UNKNOWN format means the stage had no shader; otherwise tests can compare
    // data against the blob they expect by address.
    const void* data = nullptr;
    uint64_t size = 0;
    std::string entryPoint;
    sorvo::RenderShaderFormat format = sorvo::RenderShaderFormat::UNKNOWN;
};

// Filled by exactly one of the two pipeline factories. From createComputePipeline, compute is true
// and computeProgram and threadGroupSize are set. From createGraphicsPipeline, vertexProgram,
// pixelProgram and graphics are set, with graphics' handle fields cleared.
struct RecordedPipeline : sorvo::RenderPipeline {
    // Creation order on its device: tells a replaced pipeline from the old one.
    uint32_t serial = 0;
    bool compute = false;
    const RecordedLayout* layout = nullptr;
    ProgramUse computeProgram;
    ProgramUse vertexProgram;
    ProgramUse pixelProgram;
    uint32_t threadGroupSize[3] = {};
    sorvo::RenderGraphicsPipelineDesc graphics;
    // Neither pipeline factory changes this, so isValid reports false only if a test clears it.
    bool valid = true;

    void setName(const std::string&) const override {}
    // Returns a default-constructed program for any name.
    sorvo::RenderPipelineProgram getProgram(const std::string&) const override { return {}; }
    bool isValid() const override { return valid; }
};

// Buffers keep their bytes in memory, so what the renderer maps can be read.
struct RecordedBuffer : sorvo::RenderBuffer {
    sorvo::RenderBufferDesc desc;
    // Sized to desc.size at creation. map ignores the subresource and range and always returns the
    // start of this storage, so writes through any mapping land here.
    std::vector<uint8_t> bytes;

    void* map(uint32_t, const sorvo::RenderRange*) override { return bytes.data(); }
    void unmap(uint32_t, const sorvo::RenderRange*) override {}
    std::unique_ptr<sorvo::RenderBufferFormattedView> createBufferFormattedView(sorvo::RenderFormat) override;
    void setName(const std::string&) override {}
    // Device addresses are always 0.
    uint64_t getDeviceAddress() const override { return 0; }
    bool isValid() const override { return true; }
};

// Keeps only the description and the last name given, so tests can check a texture's format and
// label.
struct RecordedTexture : sorvo::RenderTexture {
    sorvo::RenderTextureDesc desc;
    std::string name;

    std::unique_ptr<sorvo::RenderTextureView> createTextureView(const sorvo::RenderTextureViewDesc&) override;
    void setName(const std::string& value) override { name = value; }
    bool isValid() const override { return true; }
};

// What each descriptor of a set was last given.
struct RecordedDescriptorSet : sorvo::RenderDescriptorSet {
    // Keyed by descriptor index, so a later call for the same index replaces the entry. Offsets,
    // views and layouts are dropped.
    std::map<uint32_t, const sorvo::RenderBuffer*> buffers;
    std::map<uint32_t, const sorvo::RenderTexture*> textures;

    void setBuffer(uint32_t index, const sorvo::RenderBuffer* buffer, uint64_t,
                   const sorvo::RenderBufferStructuredView*, const sorvo::RenderBufferFormattedView*) override {
        buffers[index] = buffer;
    }
    void setTexture(uint32_t index, const sorvo::RenderTexture* texture, sorvo::RenderTextureLayout,
                    const sorvo::RenderTextureView*) override {
        textures[index] = texture;
    }
    // Samplers and acceleration structures are accepted but not recorded.
    void setSampler(uint32_t, const sorvo::RenderSampler*) override {}
    void setAccelerationStructure(uint32_t, const sorvo::RenderAccelerationStructure*) override {}
    bool isValid() const override { return true; }
};

struct RecordedFramebuffer : sorvo::RenderFramebuffer {
    bool depthReadOnly = false;
    // Width and height report 0 whatever the attachments are.
    uint32_t getWidth() const override { return 0; }
    uint32_t getHeight() const override { return 0; }
    bool isValid() const override { return true; }
};

class RecordingDevice : public sorvo::RenderDevice {
public:
    // Plain public members that tests fill before use; getCapabilities and getDescription return
    // references to them.
    sorvo::RenderDeviceCapabilities capabilities;
    sorvo::RenderDeviceDescription description;
    // Programs whose data starts at one of these come out invalid.
    std::set<const void*> failingPrograms;
    // Every sampler created, in order.
    std::vector<const RecordedSampler*> samplers;
    // Pipelines may be created on several threads at once.
    std::atomic<uint32_t> pipelinesCreated{0};

    std::unique_ptr<sorvo::RenderDescriptorSet> createDescriptorSet(const sorvo::RenderDescriptorSetDesc&) override;
    std::unique_ptr<sorvo::RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                                      sorvo::RenderShaderFormat format) override;
    std::unique_ptr<sorvo::RenderSampler> createSampler(const sorvo::RenderSamplerDesc& desc) override;
    std::unique_ptr<sorvo::RenderPipeline> createComputePipeline(const sorvo::RenderComputePipelineDesc& desc) override;
    std::unique_ptr<sorvo::RenderPipeline>
    createGraphicsPipeline(const sorvo::RenderGraphicsPipelineDesc& desc) override;
    std::unique_ptr<sorvo::RenderPipeline> createRaytracingPipeline(const sorvo::RenderRaytracingPipelineDesc&,
                                                                    const sorvo::RenderPipeline*) override;
    std::unique_ptr<sorvo::RenderCommandQueue> createCommandQueue(sorvo::RenderCommandListType) override;
    std::unique_ptr<sorvo::RenderBuffer> createBuffer(const sorvo::RenderBufferDesc&) override;
    std::unique_ptr<sorvo::RenderTexture> createTexture(const sorvo::RenderTextureDesc&) override;
    std::unique_ptr<sorvo::RenderAccelerationStructure>
    createAccelerationStructure(const sorvo::RenderAccelerationStructureDesc&) override;
    std::unique_ptr<sorvo::RenderPool> createPool(const sorvo::RenderPoolDesc&) override;
    std::unique_ptr<sorvo::RenderPipelineLayout>
    createPipelineLayout(const sorvo::RenderPipelineLayoutDesc& desc) override;
    std::unique_ptr<sorvo::RenderCommandFence> createCommandFence() override;
    std::unique_ptr<sorvo::RenderCommandSemaphore> createCommandSemaphore() override;
    std::unique_ptr<sorvo::RenderFramebuffer> createFramebuffer(const sorvo::RenderFramebufferDesc&) override;
    std::unique_ptr<sorvo::RenderQueryPool> createQueryPool(uint32_t) override;
    // The raytracing build-info setters leave their output structures untouched.
    void setBottomLevelASBuildInfo(sorvo::RenderBottomLevelASBuildInfo&, const sorvo::RenderBottomLevelASMesh*,
                                   uint32_t, bool, bool) override {}
    void setTopLevelASBuildInfo(sorvo::RenderTopLevelASBuildInfo&, const sorvo::RenderTopLevelASInstance*, uint32_t,
                                bool, bool) override {}
    void setShaderBindingTableInfo(sorvo::RenderShaderBindingTableInfo&, const sorvo::RenderShaderBindingGroups&,
                                   const sorvo::RenderPipeline*, sorvo::RenderDescriptorSet**, uint32_t) override {}
    const sorvo::RenderDeviceCapabilities& getCapabilities() const override { return capabilities; }
    const sorvo::RenderDeviceDescription& getDescription() const override { return description; }
    // Every format reports sample counts 1, 2, 4 and 8 as a bit mask, giving 15.
    uint32_t getSampleCountsSupported(sorvo::RenderFormat) const override { return 1 | 2 | 4 | 8; }
    // Captures never start; both calls return false.
    bool beginCapture() override { return false; }
    bool endCapture() override { return false; }
};

class RecordingInterface : public sorvo::RenderInterface {
public:
    // Creates no devices and lists no names; the only input is the shader format, reported through
    // getCapabilities.
    explicit RecordingInterface(sorvo::RenderShaderFormat format) { capabilities.shaderFormat = format; }

    std::unique_ptr<sorvo::RenderDevice> createDevice(const std::string&) override { return nullptr; }
    const std::vector<std::string>& getDeviceNames() const override { return names; }
    const sorvo::RenderInterfaceCapabilities& getCapabilities() const override { return capabilities; }

private:
    sorvo::RenderInterfaceCapabilities capabilities;
    std::vector<std::string> names;
};

// A render worker over a device that records: its list only records.
class RecordingWorker : public RenderWorker {
public:
    // The device is borrowed, not owned, and must outlive the worker.
    explicit RecordingWorker(sorvo::RenderDevice* device) : device_(device) {}
    sorvo::RenderDevice* device() const override { return device_; }
    // Always returns the same member list, so tests can read the recorded commands from list after
    // the code under test has run.
    sorvo::RenderCommandList* commandList() override { return &list; }
    void begin() override {}
    void end() override {}
    void execute() override {}
    void wait() override {}

    RecordingCommandList list;

private:
    sorvo::RenderDevice* device_;
};

// The record as the pipeline it holds.
const RecordedPipeline* recorded(const sorvo::RenderPipeline* pipeline);
// Overload for layouts, with the same unchecked static_cast as the pipeline version.
const RecordedLayout* recorded(const sorvo::RenderPipelineLayout* layout);

} // namespace Vesk::test
