/*
 * Builds the test device's objects. Each create call makes a plain Recorded* object, copies from
 * the description only the fields tests inspect, and returns it. Raytracing pipelines, command
 * queues, acceleration structures, pools, fences, semaphores and query pools come back as nullptr.
 * Shader records keep the caller's bytecode pointer, and the device's failingPrograms set decides
 * whether each one is valid. Pipelines copy what they need from those shaders into ProgramUse
 * values, so the shader objects may be destroyed afterwards. Pipelines take serials from the
 * atomic pipelinesCreated counter, and samplers are appended to the device's samplers list as raw
 * pointers owned by the returned unique_ptr.
 */
#include "recording_device.h"

namespace Vesk::test {

namespace {

// Turns a shader handle into a ProgramUse by copying its data pointer, size, entry point and
// format. A null shader gives an all-default ProgramUse with null data and UNKNOWN format. The
// static_cast requires every non-null shader passed here to have come from
// RecordingDevice::createShader.
ProgramUse programUse(const sorvo::RenderShader* shader) {
    if (shader == nullptr) return {};
    const auto* recordedShader = static_cast<const RecordedShader*>(shader);
    return {recordedShader->data, recordedShader->size, recordedShader->entryPoint, recordedShader->format};
}

} // namespace

namespace {

// Views carry no state; they exist only so the caller gets a non-null view that reports valid.
struct RecordedView : sorvo::RenderTextureView {
    bool isValid() const override { return true; }
};

struct RecordedFormattedView : sorvo::RenderBufferFormattedView {
    bool isValid() const override { return true; }
};

} // namespace

// The format argument is ignored, so every formatted view is the same stateless object.
std::unique_ptr<sorvo::RenderBufferFormattedView> RecordedBuffer::createBufferFormattedView(sorvo::RenderFormat) {
    return std::make_unique<RecordedFormattedView>();
}

std::unique_ptr<sorvo::RenderTextureView> RecordedTexture::createTextureView(const sorvo::RenderTextureViewDesc&) {
    return std::make_unique<RecordedView>();
}

// The set description is ignored; bindings are captured later through RecordedDescriptorSet's
// setters.
std::unique_ptr<sorvo::RenderDescriptorSet>
RecordingDevice::createDescriptorSet(const sorvo::RenderDescriptorSetDesc&) {
    return std::make_unique<RecordedDescriptorSet>();
}

std::unique_ptr<sorvo::RenderShader> RecordingDevice::createShader(const void* data, uint64_t size,
                                                                   const char* entryPointName,
                                                                   sorvo::RenderShaderFormat format) {
    auto shader = std::make_unique<RecordedShader>();
    shader->data = data;
    shader->size = size;
    shader->entryPoint = entryPointName;
    shader->format = format;
    // Failure is decided by the identity of the data pointer, not by the bytes. Only a shader
    // built from an address placed in failingPrograms reports isValid false; a copy of the same
    // bytes at another address stays valid.
    shader->valid = failingPrograms.count(data) == 0;
    return shader;
}

std::unique_ptr<sorvo::RenderSampler> RecordingDevice::createSampler(const sorvo::RenderSamplerDesc& desc) {
    auto sampler = std::make_unique<RecordedSampler>();
    sampler->desc = desc;
    // Recorded in creation order before ownership moves to the caller.
    samplers.push_back(sampler.get());
    return sampler;
}

std::unique_ptr<sorvo::RenderPipeline>
RecordingDevice::createComputePipeline(const sorvo::RenderComputePipelineDesc& desc) {
    auto pipeline = std::make_unique<RecordedPipeline>();
    // Pre-increment makes the first serial 1, so a serial of 0 means a RecordedPipeline this
    // device did not create. The atomic increment keeps serials distinct when pipelines are built
    // on several threads.
    pipeline->serial = ++pipelinesCreated;
    pipeline->compute = true;
    // recorded() only casts, so the layout must come from createPipelineLayout on a
    // RecordingDevice, or be null.
    pipeline->layout = recorded(desc.pipelineLayout);
    pipeline->computeProgram = programUse(desc.computeShader);
    pipeline->threadGroupSize[0] = desc.threadGroupSizeX;
    pipeline->threadGroupSize[1] = desc.threadGroupSizeY;
    pipeline->threadGroupSize[2] = desc.threadGroupSizeZ;
    return pipeline;
}

std::unique_ptr<sorvo::RenderPipeline>
RecordingDevice::createGraphicsPipeline(const sorvo::RenderGraphicsPipelineDesc& desc) {
    auto pipeline = std::make_unique<RecordedPipeline>();
    pipeline->serial = ++pipelinesCreated;
    pipeline->layout = recorded(desc.pipelineLayout);
    pipeline->vertexProgram = programUse(desc.vertexShader);
    pipeline->pixelProgram = programUse(desc.pixelShader);
    // The whole description is copied first so every other field stays available to tests; the
    // handle fields are cleared right after.
    pipeline->graphics = desc;
    // Only the records above outlive the call.
    pipeline->graphics.vertexShader = nullptr;
    pipeline->graphics.pixelShader = nullptr;
    pipeline->graphics.pipelineLayout = nullptr;
    return pipeline;
}

std::unique_ptr<sorvo::RenderPipelineLayout>
RecordingDevice::createPipelineLayout(const sorvo::RenderPipelineLayoutDesc& desc) {
    auto layout = std::make_unique<RecordedLayout>();
    // Push constant ranges are copied by value, so the caller's array need not outlive the call; a
    // zero count gives an empty vector.
    layout->pushConstants.assign(desc.pushConstantRanges, desc.pushConstantRanges + desc.pushConstantRangesCount);
    for (uint32_t i = 0; i < desc.descriptorSetDescsCount; i++) {
        const sorvo::RenderDescriptorSetDesc& set = desc.descriptorSetDescs[i];
        // One inner vector per descriptor set, in the order of descriptorSetDescs, so sets[i] and
        // boundless[i] describe the same set.
        std::vector<RecordedRange>& ranges = layout->sets.emplace_back();
        for (uint32_t r = 0; r < set.descriptorRangesCount; r++) {
            const sorvo::RenderDescriptorRange& range = set.descriptorRanges[r];
            RecordedRange& copy = ranges.emplace_back(RecordedRange{range.type, range.count, range.binding, {}});
            if (range.immutableSampler != nullptr) {
                // When a sampler array is given, range.count pointers are read from it; for
                // example, a range with count 2 copies two pointers. The pointers are copied, not
                // the samplers.
                copy.immutableSamplers.assign(range.immutableSampler, range.immutableSampler + range.count);
            }
        }
        layout->boundless.push_back(set.lastRangeIsBoundless);
    }
    return layout;
}

// Unsupported object kinds return nullptr.
std::unique_ptr<sorvo::RenderPipeline>
RecordingDevice::createRaytracingPipeline(const sorvo::RenderRaytracingPipelineDesc&, const sorvo::RenderPipeline*) {
    return nullptr;
}

std::unique_ptr<sorvo::RenderCommandQueue> RecordingDevice::createCommandQueue(sorvo::RenderCommandListType) {
    return nullptr;
}

std::unique_ptr<sorvo::RenderBuffer> RecordingDevice::createBuffer(const sorvo::RenderBufferDesc& desc) {
    auto buffer = std::make_unique<RecordedBuffer>();
    buffer->desc = desc;
    // The byte store is sized to desc.size, so map hands out zero-initialised memory of the full
    // buffer length.
    buffer->bytes.resize(size_t(desc.size));
    return buffer;
}

std::unique_ptr<sorvo::RenderTexture> RecordingDevice::createTexture(const sorvo::RenderTextureDesc& desc) {
    auto texture = std::make_unique<RecordedTexture>();
    texture->desc = desc;
    return texture;
}

std::unique_ptr<sorvo::RenderAccelerationStructure>
RecordingDevice::createAccelerationStructure(const sorvo::RenderAccelerationStructureDesc&) {
    return nullptr;
}

std::unique_ptr<sorvo::RenderPool> RecordingDevice::createPool(const sorvo::RenderPoolDesc&) { return nullptr; }

std::unique_ptr<sorvo::RenderCommandFence> RecordingDevice::createCommandFence() { return nullptr; }

std::unique_ptr<sorvo::RenderCommandSemaphore> RecordingDevice::createCommandSemaphore() { return nullptr; }

std::unique_ptr<sorvo::RenderFramebuffer> RecordingDevice::createFramebuffer(const sorvo::RenderFramebufferDesc& desc) {
    auto framebuffer = std::make_unique<RecordedFramebuffer>();
    // Only the depth read-only flag is kept; attachments and sizes are dropped, matching
    // RecordedFramebuffer's zero width and height.
    framebuffer->depthReadOnly = desc.depthAttachmentReadOnly;
    return framebuffer;
}

std::unique_ptr<sorvo::RenderQueryPool> RecordingDevice::createQueryPool(uint32_t) { return nullptr; }

// Unchecked downcast: it is only meaningful for objects created by RecordingDevice, and a null
// argument gives null.
const RecordedPipeline* recorded(const sorvo::RenderPipeline* pipeline) {
    return static_cast<const RecordedPipeline*>(pipeline);
}

const RecordedLayout* recorded(const sorvo::RenderPipelineLayout* layout) {
    return static_cast<const RecordedLayout*>(layout);
}

} // namespace Vesk::test
