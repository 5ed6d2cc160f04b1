/*
 * Builders that assemble descriptor set and pipeline layout descriptions in storage they own, so
 * the pointer-based descriptions stay valid after the caller's arrays are gone. Each builder is
 * reset by begin(), filled by its add calls and finished by end(), which points the description at
 * the builder's vectors. Those pointers are set only in end() because adding may reallocate the
 * vectors, and they hold until the builder is changed or begun again. RenderDescriptorSetBase
 * creates a device set from its builder's finished description.
 */
#include "sorvo/render_builders.h"

namespace sorvo {

namespace {

RenderDescriptorRange makeRange(RenderDescriptorRangeType type, uint32_t binding, uint32_t count) {
    RenderDescriptorRange range;
    range.type = type;
    range.count = count;
    range.binding = binding;
    return range;
}

} // namespace

// RenderDescriptorSetBuilder

void RenderDescriptorSetBuilder::begin() {
    // Clears everything the previous build stored, copied sampler arrays included, so descriptor
    // indices restart at 0.
    descriptorRanges.clear();
    samplerPointerStorage.clear();
    descriptorSetDesc = RenderDescriptorSetDesc();
    descriptorIndex = 0;
    open = true;
}

uint32_t RenderDescriptorSetBuilder::addConstantBuffer(uint32_t binding, uint32_t count) {
    return addRange(makeRange(RenderDescriptorRangeType::CONSTANT_BUFFER, binding, count));
}

uint32_t RenderDescriptorSetBuilder::addFormattedBuffer(uint32_t binding, uint32_t count) {
    return addRange(makeRange(RenderDescriptorRangeType::FORMATTED_BUFFER, binding, count));
}

uint32_t RenderDescriptorSetBuilder::addReadWriteFormattedBuffer(uint32_t binding, uint32_t count) {
    return addRange(makeRange(RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER, binding, count));
}

uint32_t RenderDescriptorSetBuilder::addTexture(uint32_t binding, uint32_t count) {
    return addRange(makeRange(RenderDescriptorRangeType::TEXTURE, binding, count));
}

uint32_t RenderDescriptorSetBuilder::addReadWriteTexture(uint32_t binding, uint32_t count) {
    return addRange(makeRange(RenderDescriptorRangeType::READ_WRITE_TEXTURE, binding, count));
}

uint32_t RenderDescriptorSetBuilder::addSampler(uint32_t binding, uint32_t count) {
    return addRange(makeRange(RenderDescriptorRangeType::SAMPLER, binding, count));
}

uint32_t RenderDescriptorSetBuilder::addImmutableSampler(uint32_t binding, const RenderSampler* immutableSampler) {
    // Passes the address of its own parameter; addRange copies that one pointer before returning,
    // so the address is not kept.
    return addImmutableSampler(binding, &immutableSampler, 1);
}

uint32_t RenderDescriptorSetBuilder::addImmutableSampler(uint32_t binding, const RenderSampler** immutableSamplers,
                                                         uint32_t count) {
    // Immutable samplers are SAMPLER ranges with a sampler array, and count must equal the array
    // length, since that many pointers are copied.
    RenderDescriptorRange range = makeRange(RenderDescriptorRangeType::SAMPLER, binding, count);
    range.immutableSampler = immutableSamplers;
    return addRange(range);
}

uint32_t RenderDescriptorSetBuilder::addStructuredBuffer(uint32_t binding, uint32_t count) {
    return addRange(makeRange(RenderDescriptorRangeType::STRUCTURED_BUFFER, binding, count));
}

uint32_t RenderDescriptorSetBuilder::addReadWriteStructuredBuffer(uint32_t binding, uint32_t count) {
    return addRange(makeRange(RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, binding, count));
}

uint32_t RenderDescriptorSetBuilder::addByteAddressBuffer(uint32_t binding, uint32_t count) {
    return addRange(makeRange(RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER, binding, count));
}

uint32_t RenderDescriptorSetBuilder::addReadWriteByteAddressBuffer(uint32_t binding, uint32_t count) {
    return addRange(makeRange(RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER, binding, count));
}

uint32_t RenderDescriptorSetBuilder::addAccelerationStructure(uint32_t binding, uint32_t count) {
    return addRange(makeRange(RenderDescriptorRangeType::ACCELERATION_STRUCTURE, binding, count));
}

uint32_t RenderDescriptorSetBuilder::addRange(const RenderDescriptorRange& range) {
    RenderDescriptorRange stored = range;
    // Copies the caller's sampler pointer array into builder storage and points the stored range
    // at the copy.
    if (range.immutableSampler != nullptr) {
        samplerPointerStorage.emplace_back(range.immutableSampler, range.immutableSampler + range.count);
        stored.immutableSampler = samplerPointerStorage.back().data();
    }

    descriptorRanges.push_back(stored);
    // Returns this range's first descriptor index; indices continue across ranges. Example:
    // addConstantBuffer(0, 2) returns 0, addTexture(1, 3) then returns 2, and the next range
    // starts at 5.
    const uint32_t firstIndex = descriptorIndex;
    descriptorIndex += range.count;
    return firstIndex;
}

void RenderDescriptorSetBuilder::end(bool lastRangeIsBoundless, uint32_t boundlessRangeSize) {
    // An empty builder yields a null range pointer with count 0.
    descriptorSetDesc.descriptorRanges = descriptorRanges.empty() ? nullptr : descriptorRanges.data();
    descriptorSetDesc.descriptorRangesCount = static_cast<uint32_t>(descriptorRanges.size());
    descriptorSetDesc.lastRangeIsBoundless = lastRangeIsBoundless;
    descriptorSetDesc.boundlessRangeSize = boundlessRangeSize;
    open = false;
}

// RenderDescriptorSetBase

RenderDescriptorSetBase::~RenderDescriptorSetBase() {
    // The set refers to the builder's description; release it first.
    descriptorSet.reset();
}

void RenderDescriptorSetBase::create(RenderDevice* device) {
    if (device != nullptr) {
        // A null device leaves any existing set in place.
        descriptorSet = device->createDescriptorSet(builder.getDescriptorSetDesc());
    }
}

// RenderPipelineLayoutBuilder

void RenderPipelineLayoutBuilder::begin() {
    pushConstantRanges.clear();
    descriptorSetDescs.clear();
    descriptorRanges.clear();
    samplerPointerStorage.clear();
    pipelineLayoutDesc = RenderPipelineLayoutDesc();
}

void RenderPipelineLayoutBuilder::addPushConstant(uint32_t size, uint32_t stageFlags) {
    RenderPushConstantRange range;
    range.size = size;
    range.stageFlags = stageFlags;
    pushConstantRanges.push_back(range);
}

uint32_t RenderPipelineLayoutBuilder::addDescriptorSet(const RenderDescriptorSetDesc& descriptorSetDesc) {
    // Copies the set's ranges, so the caller's description need not outlive the builder.
    std::vector<RenderDescriptorRange> ranges(descriptorSetDesc.descriptorRanges,
                                              descriptorSetDesc.descriptorRanges +
                                                  descriptorSetDesc.descriptorRangesCount);
    for (RenderDescriptorRange& range : ranges) {
        if (range.immutableSampler != nullptr) {
            samplerPointerStorage.emplace_back(range.immutableSampler, range.immutableSampler + range.count);
            range.immutableSampler = samplerPointerStorage.back().data();
        }
    }

    // descriptorRanges and descriptorSetDescs grow in step, so end() pairs entry i of one with
    // entry i of the other.
    descriptorRanges.push_back(std::move(ranges));
    descriptorSetDescs.push_back(descriptorSetDesc);
    // Returns the set's index in the layout: the first set added is 0 and the third is 2.
    return static_cast<uint32_t>(descriptorSetDescs.size() - 1);
}

void RenderPipelineLayoutBuilder::end() {
    // The stored descriptions may have moved while sets were added, so their
    // range pointers are fixed up only now.
    for (size_t i = 0; i < descriptorSetDescs.size(); i++) {
        descriptorSetDescs[i].descriptorRanges = descriptorRanges[i].empty() ? nullptr : descriptorRanges[i].data();
        descriptorSetDescs[i].descriptorRangesCount = static_cast<uint32_t>(descriptorRanges[i].size());
    }

    // Empty lists become null pointers with count 0.
    pipelineLayoutDesc.pushConstantRanges = pushConstantRanges.empty() ? nullptr : pushConstantRanges.data();
    pipelineLayoutDesc.pushConstantRangesCount = static_cast<uint32_t>(pushConstantRanges.size());
    pipelineLayoutDesc.descriptorSetDescs = descriptorSetDescs.empty() ? nullptr : descriptorSetDescs.data();
    pipelineLayoutDesc.descriptorSetDescsCount = static_cast<uint32_t>(descriptorSetDescs.size());
}

} // namespace sorvo
