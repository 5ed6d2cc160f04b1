/*
 * Gives each descriptor set its own argument buffer, laid out by a MetalDescriptorSetLayout that
 * the set creates from the same description and owns. setBuffer, setTexture and setSampler turn an
 * interface object into a Descriptor and pass it to setDescriptor. setDescriptor finds the
 * argument index, writes the slot and keeps a retained reference in entries, releasing whatever
 * the slot held before. A slot is written in one of two ways: as a raw 8-byte value through
 * contents() when the device supports it, or through the layout's argument encoder. Immutable
 * samplers are written once, at construction.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "metal_descriptors.h"
#include "metal_device.h"
#include "metal_resources.h"

namespace sorvo {

MetalDescriptorSet::MetalDescriptorSet(MetalDevice* device, const RenderDescriptorSetDesc& desc)
    : device(device), setLayout(std::make_unique<MetalDescriptorSetLayout>(device, desc)) {
    AutoreleaseScope scope;
    argumentEncoder = setLayout->argumentEncoder;
    // entries is sized to the descriptor count before any failure check, so it matches
    // descriptorCount() even when the encoder or buffer could not be made.
    entries.resize(setLayout->rangeBinding.size());
    if (argumentEncoder == nullptr) {
        return;
    }
    // Whole 256-byte blocks, at least one: a set without descriptors is still
    // a buffer that can be bound.
    const uint64_t length = std::max<uint64_t>((argumentEncoder->encodedLength() + 255) / 256 * 256, 256);
    // Shared storage is what lets writeSlot store values straight through contents() from the CPU.
    // For example, an encodedLength of 300 rounds to 512, and 0 gives 256.
    argumentBuffer = device->mtl->newBuffer(length, MTL::ResourceStorageModeShared);
    if (argumentBuffer == nullptr) {
        printMetalFailure("MTLDevice newBufferWithLength:options: (argument buffer)");
        return;
    }
    // Only the path without Metal 3 encodes buffers through the encoder, so only there does it
    // need this buffer attached. Metal 3 implies tier 2, and under tier 2 every kind of slot goes
    // through writeSlot.
    if (!device->metal3) {
        argumentEncoder->setArgumentBuffer(argumentBuffer, argumentOffset);
    }
    // This runs after the encoder is attached, because on tier 1 writeSampler goes through that
    // encoder.
    bindImmutableSamplers();
}

// Releases the retains that setDescriptor took, one for each buffer or texture still referenced.
MetalDescriptorSet::~MetalDescriptorSet() {
    AutoreleaseScope scope;
    for (Entry& entry : entries) {
        if (entry.resource != nullptr) {
            entry.resource->release();
        }
    }
    if (argumentBuffer != nullptr) {
        argumentBuffer->release();
    }
}

// Each argument is one 8-byte slot, found by its index from argumentOffset. For example, index 3
// starts 24 bytes in. The caller must make sure argumentBuffer exists.
void MetalDescriptorSet::writeSlot(uint32_t argumentIndex, uint64_t value) const {
    auto* contents = static_cast<uint8_t*>(argumentBuffer->contents());
    memcpy(contents + argumentOffset + 8 * size_t(argumentIndex), &value, sizeof(value));
}

// Under tier 2 the sampler's resource id is stored raw; otherwise the encoder writes it.
void MetalDescriptorSet::writeSampler(uint32_t argumentIndex, MTL::SamplerState* sampler) const {
    if (device->argumentBuffersTier2) {
        writeSlot(argumentIndex, sampler->gpuResourceID()._impl);
    } else {
        argumentEncoder->setSamplerState(sampler, argumentIndex);
    }
}

// Immutable sampler i of a binding goes to argument binding.binding + i, matching the
// one-index-per-element rule the layout uses. Null entries leave their slot untouched.
void MetalDescriptorSet::bindImmutableSamplers() const {
    if (argumentBuffer == nullptr) {
        return;
    }
    for (const MetalDescriptorSetLayout::DescriptorSetLayoutBinding& binding : setLayout->bindings) {
        for (uint32_t i = 0; i < binding.immutableSamplers.size(); i++) {
            if (binding.immutableSamplers[i] != nullptr) {
                writeSampler(binding.binding + i, binding.immutableSamplers[i]);
            }
        }
    }
}

// Looks only at array element 0 of the binding. A binding at or past MaxBindings, or one never
// declared, gives UNKNOWN. metalArgumentDataType maps that to none, so setDescriptor writes
// nothing for it.
RenderDescriptorRangeType MetalDescriptorSet::getDescriptorType(uint32_t binding) const {
    const MetalDescriptorSetLayout::DescriptorSetLayoutBinding* found = setLayout->getBinding(binding, 0);
    return found != nullptr ? found->descriptorType : RenderDescriptorRangeType::UNKNOWN;
}

void MetalDescriptorSet::setDescriptor(uint32_t descriptorIndex, const Descriptor* descriptor) {
    if (descriptorIndex >= setLayout->descriptorCount()) {
        fprintf(stderr, "Descriptor index %u is outside the set's %u descriptors.\n", descriptorIndex,
                setLayout->descriptorCount());
        return;
    }
    if (argumentBuffer == nullptr) {
        return;
    }
    AutoreleaseScope scope;
    // Descriptor indices follow description order, while argument indices follow bindings. For
    // example, take ranges {binding 4, count 2} then {binding 0, count 1}. Descriptor 1 maps to 4
    // + 1 - 0 = 5, and descriptor 2 maps to 0.
    const uint32_t argument = setLayout->argumentIndex(descriptorIndex);
    const RenderDescriptorRangeType type = getDescriptorType(setLayout->rangeBinding[descriptorIndex]);
    MTL::Resource* resource = nullptr;
    // With a null descriptor or object the switch is skipped. resource stays null, so the old
    // reference is dropped below while the slot keeps its old bits.
    if (descriptor != nullptr && descriptor->object != nullptr) {
        switch (metalArgumentDataType(type)) {
        case MTL::DataTypePointer: {
            auto* buffer = static_cast<MTL::Buffer*>(descriptor->object);
            if (device->metal3) {
                // Metal 3 stores the buffer's GPU address with the offset already added. For
                // example, an offset of 160 points 160 bytes into the buffer.
                writeSlot(argument, buffer->gpuAddress() + descriptor->offset);
            } else {
                argumentEncoder->setBuffer(buffer, descriptor->offset, argument);
            }
            resource = buffer->retain();
            break;
        }
        case MTL::DataTypeSampler: writeSampler(argument, static_cast<MTL::SamplerState*>(descriptor->object)); break;
        case MTL::DataTypeTexture: {
            auto* texture = static_cast<MTL::Texture*>(descriptor->object);
            if (device->argumentBuffersTier2) {
                writeSlot(argument, texture->gpuResourceID()._impl);
            } else {
                argumentEncoder->setTexture(texture, argument);
            }
            resource = texture->retain();
            break;
        }
        default: break;
        }
    }
    // A managed buffer has to be told that the CPU changed it. The whole region from
    // argumentOffset to the end is flagged, not just the slot that was written.
    if (argumentBuffer->storageMode() == MTL::StorageModeManaged) {
        argumentBuffer->didModifyRange(NS::Range::Make(argumentOffset, argumentBuffer->length() - argumentOffset));
    }
    // The new resource was retained before the old one is released. Rebinding the object a slot
    // already holds therefore never drops it to zero in between.
    Entry& entry = entries[descriptorIndex];
    if (entry.resource != nullptr) {
        entry.resource->release();
    }
    // The type is recorded even when the entry is cleared. The comment on Entry says the command
    // list reads these entries for residency.
    entry = {resource, type};
}

void MetalDescriptorSet::setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t,
                                   const RenderBufferStructuredView* bufferStructuredView,
                                   const RenderBufferFormattedView* bufferFormattedView) {
    if (buffer == nullptr) {
        setDescriptor(descriptorIndex, nullptr);
        return;
    }
    // A formatted view binds its texture, which the layout declares as a texture-buffer argument.
    // Otherwise the raw buffer is bound, starting at the structured view's first element: a stride
    // of 16 with firstElement 10 gives offset 160.
    Descriptor descriptor;
    if (bufferFormattedView != nullptr) {
        descriptor.object = static_cast<const MetalBufferFormattedView*>(bufferFormattedView)->texture;
    } else {
        descriptor.object = static_cast<const MetalBuffer*>(buffer)->mtl;
        if (bufferStructuredView != nullptr) {
            descriptor.offset = bufferStructuredView->structureByteStride * bufferStructuredView->firstElement;
        }
    }
    setDescriptor(descriptorIndex, &descriptor);
}

void MetalDescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout,
                                    const RenderTextureView* textureView) {
    if (texture == nullptr) {
        setDescriptor(descriptorIndex, nullptr);
        return;
    }
    Descriptor descriptor;
    // A view's own Metal texture takes precedence over the texture it was made from.
    if (textureView != nullptr) {
        descriptor.object = static_cast<const MetalTextureView*>(textureView)->mtl;
    } else {
        descriptor.object = static_cast<const ExtendedRenderTexture*>(texture)->getTexture();
    }
    setDescriptor(descriptorIndex, &descriptor);
}

void MetalDescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) {
    if (sampler == nullptr) {
        setDescriptor(descriptorIndex, nullptr);
        return;
    }
    Descriptor descriptor;
    // A sampler has no resource to retain, so its entry ends up with a null resource.
    descriptor.object = static_cast<const MetalSampler*>(sampler)->state;
    setDescriptor(descriptorIndex, &descriptor);
}

void MetalDescriptorSet::setAccelerationStructure(uint32_t, const RenderAccelerationStructure*) {}

} // namespace sorvo
