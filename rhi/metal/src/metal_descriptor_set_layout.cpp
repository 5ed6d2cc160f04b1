/*
 * Translates an interface descriptor-set description into a Metal argument-buffer layout. The
 * constructor first records, for each descriptor in description order, the first index of its
 * range and the range's binding. It then walks the ranges sorted by binding, emitting one argument
 * per range and pointer fillers for the gaps. A boundless last range is appended with the largest
 * allowed array length. The argument list becomes an argument encoder. getBinding maps a binding
 * number back to its entry in bindings through the bindingPositions table.
 */
#include <algorithm>
#include <cstdio>

#include "metal_descriptors.h"
#include "metal_device.h"
#include "metal_resources.h"

namespace sorvo {

// Buffer-like ranges become pointers, and formatted buffers become textures, since the layout
// declares them as texture buffers.
MTL::DataType metalArgumentDataType(RenderDescriptorRangeType type) {
    switch (type) {
    case RenderDescriptorRangeType::CONSTANT_BUFFER:
    case RenderDescriptorRangeType::STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER: return MTL::DataTypePointer;
    case RenderDescriptorRangeType::FORMATTED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER:
    case RenderDescriptorRangeType::TEXTURE:
    case RenderDescriptorRangeType::READ_WRITE_TEXTURE: return MTL::DataTypeTexture;
    case RenderDescriptorRangeType::SAMPLER: return MTL::DataTypeSampler;
    case RenderDescriptorRangeType::ACCELERATION_STRUCTURE: return MTL::DataTypePrimitiveAccelerationStructure;
    default: return MTL::DataTypeNone;
    }
}

// Only the READ_WRITE types add write usage; every other type, including samplers and UNKNOWN,
// reports read.
MTL::ResourceUsage metalResourceUsage(RenderDescriptorRangeType type) {
    switch (type) {
    case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_TEXTURE:
    case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER:
        return static_cast<MTL::ResourceUsage>(MTL::ResourceUsageRead | MTL::ResourceUsageWrite);
    default: return MTL::ResourceUsageRead;
    }
}

namespace {

// The descriptor comes from alloc/init, so the caller owns it. Each one is stored in argumentList,
// and the destructor releases it there.
MTL::ArgumentDescriptor* makeArgument(MTL::DataType dataType, uint32_t index, uint32_t arrayLength) {
    MTL::ArgumentDescriptor* argument = MTL::ArgumentDescriptor::alloc()->init();
    argument->setDataType(dataType);
    argument->setIndex(index);
    argument->setArrayLength(arrayLength);
    return argument;
}

} // namespace

MetalDescriptorSetLayout::MetalDescriptorSetLayout(MetalDevice* device, const RenderDescriptorSetDesc& desc)
    : device(device) {
    AutoreleaseScope scope;
    // NoBinding marks bindings that were never declared, so getBinding can reject them.
    bindingPositions.fill(NoBinding);
    const std::vector<RenderDescriptorRange> ranges(desc.descriptorRanges,
                                                    desc.descriptorRanges + desc.descriptorRangesCount);
    // For example, counts 2 then 3 give rangeFirstIndex {0,0,2,2,2}, with rangeBinding repeating
    // each range's binding the same number of times.
    for (const RenderDescriptorRange& range : ranges) {
        const auto first = static_cast<uint32_t>(rangeFirstIndex.size());
        rangeFirstIndex.insert(rangeFirstIndex.end(), range.count, first);
        rangeBinding.insert(rangeBinding.end(), range.count, range.binding);
    }

    std::vector<RenderDescriptorRange> sorted = ranges;
    // stable_sort keeps description order among ranges that share a binding.
    std::stable_sort(sorted.begin(), sorted.end(), [](const RenderDescriptorRange& a, const RenderDescriptorRange& b) {
        return a.binding < b.binding;
    });
    // After sorting, the boundless range is taken to be the last one, the one with the highest
    // binding.
    const size_t regularCount = desc.lastRangeIsBoundless && !sorted.empty() ? sorted.size() - 1 : sorted.size();

    auto addBinding = [this](const RenderDescriptorRange& range) {
        // A binding of 128 or more is still stored and encoded, but getBinding can never find it.
        if (range.binding < MaxBindings) {
            bindingPositions[range.binding] = static_cast<uint32_t>(bindings.size());
        } else {
            fprintf(stderr, "Descriptor binding %u is past the %u bindings of a Metal descriptor set.\n", range.binding,
                    MaxBindings);
        }
        DescriptorSetLayoutBinding binding{range.binding, range.count, range.type, {}};
        // A range without immutable samplers leaves the vector empty. Otherwise the vector holds
        // exactly count states.
        for (uint32_t i = 0; range.immutableSampler != nullptr && i < range.count; i++) {
            binding.immutableSamplers.push_back(static_cast<const MetalSampler*>(range.immutableSampler[i])->state);
        }
        bindings.push_back(std::move(binding));
    };
    auto addArgument = [this](const RenderDescriptorRange& range, uint32_t arrayLength) {
        MTL::ArgumentDescriptor* argument = makeArgument(metalArgumentDataType(range.type), range.binding, arrayLength);
        // Formatted buffers are declared as texture buffers and plain TEXTURE as 2D. Read-write
        // textures keep the descriptor's default texture type.
        if (range.type == RenderDescriptorRangeType::FORMATTED_BUFFER ||
            range.type == RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER) {
            argument->setTextureType(MTL::TextureTypeTextureBuffer);
        } else if (range.type == RenderDescriptorRangeType::TEXTURE) {
            argument->setTextureType(MTL::TextureType2D);
        }
        argumentList.push_back(argument);
    };

    // The next argument index not yet taken. A range of several descriptors
    // takes one index per descriptor, so the next range's fillers start past
    // its last element (starting them one past its first would lay pointers
    // over the array).
    uint32_t next = 0;
    for (size_t r = 0; r < regularCount; r++) {
        const RenderDescriptorRange& range = sorted[r];
        addBinding(range);
        // Fills every unused index below this binding with a scalar pointer. For example, take
        // {binding 0, count 3} then {binding 5}. The first range takes index 0 with length 3 and
        // sets next to 3. Indices 3 and 4 become fillers, 5 is added, and next becomes 6.
        for (; next < range.binding; next++) {
            argumentList.push_back(makeArgument(MTL::DataTypePointer, next, 0));
        }
        // An array length of 0 declares a single argument, so one descriptor (or none) is not made
        // an array.
        addArgument(range, range.count >= 2 ? range.count : 0);
        // A range with count 0 still claims its own index, so a later filler cannot land on it.
        next = std::max(next, range.binding + std::max(range.count, 1u));
    }
    if (regularCount < sorted.size()) {
        // The boundless array takes as many elements as the largest texture
        // table the GPU allows, whatever the description allocated.
        const RenderDescriptorRange& range = sorted.back();
        addBinding(range);
        // The value is read from capabilities, which the device fills in its constructor.
        addArgument(range, static_cast<uint32_t>(device->capabilities.maxTextureSize));
    }

    std::vector<const NS::Object*> objects(argumentList.begin(), argumentList.end());
    // If this fails, the encoder stays null and any set built on this layout reports isValid()
    // false.
    argumentEncoder = device->mtl->newArgumentEncoder(NS::Array::array(objects.data(), objects.size()));
    if (argumentEncoder == nullptr) {
        printMetalFailure("MTLDevice newArgumentEncoderWithArguments:");
    }
}

// Releases the encoder and each argument descriptor, all of which the constructor created.
MetalDescriptorSetLayout::~MetalDescriptorSetLayout() {
    AutoreleaseScope scope;
    if (argumentEncoder != nullptr) {
        argumentEncoder->release();
    }
    for (MTL::ArgumentDescriptor* argument : argumentList) {
        argument->release();
    }
}

const MetalDescriptorSetLayout::DescriptorSetLayoutBinding*
MetalDescriptorSetLayout::getBinding(uint32_t binding, uint32_t arrayIndex) const {
    // Position is the index of the binding's entry in bindings. arrayIndex is added to it, and the
    // bounds check stops the result from running off the end.
    if (binding >= MaxBindings || bindingPositions[binding] == NoBinding) {
        return nullptr;
    }
    const size_t position = size_t(bindingPositions[binding]) + arrayIndex;
    return position < bindings.size() ? &bindings[position] : nullptr;
}

} // namespace sorvo
