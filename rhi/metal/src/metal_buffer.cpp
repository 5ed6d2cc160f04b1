/*
 * Wraps a Metal buffer behind the render buffer interface and builds texture views over it for
 * formatted access. The constructor creates the buffer with storage options taken from the heap
 * type and registers it with the device's resource tracking, passing whether it is always
 * resident. The destructor undoes that registration with the same flag before releasing the
 * buffer. A failed allocation leaves mtl null, and every method checks for that and returns null,
 * zero or nothing. A formatted view makes a linear texture that shares the buffer's memory,
 * counted in whole elements, with a row pitch rounded up to the device's alignment.
 */
#include "metal_device.h"
#include "metal_resources.h"

namespace sorvo {

MetalBuffer::MetalBuffer(MetalDevice* device, MetalPool* pool, const RenderBufferDesc& desc)
    : pool(pool), device(device), desc(desc) {
    AutoreleaseScope scope;
    mtl = device->mtl->newBuffer(desc.size, toMTLResourceOptions(desc.heapType));
    if (mtl == nullptr) {
        printMetalFailure("MTLDevice newBufferWithLength:options:");
        return;
    }
    // Stored so the destructor removes the resource with the same residency flag it was added
    // with.
    alwaysResident = (desc.flags & RenderBufferFlag::ALWAYS_RESIDENT) != 0;
    device->addResource(mtl, alwaysResident);
}

MetalBuffer::~MetalBuffer() {
    if (mtl == nullptr) {
        return;
    }
    AutoreleaseScope scope;
    device->removeResource(mtl, alwaysResident);
    mtl->release();
}

// Both arguments are ignored; the pointer is always the start of the buffer, whatever range is
// asked for.
void* MetalBuffer::map(uint32_t, const RenderRange*) { return mtl != nullptr ? mtl->contents() : nullptr; }

void MetalBuffer::unmap(uint32_t, const RenderRange* writtenRange) {
    // Only managed storage needs telling; this backend makes shared and
    // private buffers, whose writes need nothing.
    if (mtl == nullptr || mtl->storageMode() != MTL::StorageModeManaged) {
        return;
    }
    AutoreleaseScope scope;
    if (writtenRange != nullptr) {
        // The end-exclusive range becomes a start and a length: begin 64 and end 192 give length
        // 128.
        mtl->didModifyRange(NS::Range::Make(writtenRange->begin, writtenRange->end - writtenRange->begin));
    } else {
        mtl->didModifyRange(NS::Range::Make(0, mtl->length()));
    }
}

std::unique_ptr<RenderBufferFormattedView> MetalBuffer::createBufferFormattedView(RenderFormat format) {
    return std::make_unique<MetalBufferFormattedView>(this, format);
}

void MetalBuffer::setName(const std::string& name) {
    if (mtl != nullptr) {
        AutoreleaseScope scope;
        mtl->setLabel(metalString(name));
    }
}

// Gives 0 when the buffer failed to allocate.
uint64_t MetalBuffer::getDeviceAddress() const { return mtl != nullptr ? mtl->gpuAddress() : 0; }

uint32_t metalLinearTextureAlignment(const MetalDevice* device, MTL::PixelFormat format) {
    const auto alignment = uint32_t(device->mtl->minimumLinearTextureAlignmentForPixelFormat(format));
    if (alignment != 0) {
        return alignment;
    }
    // When the device reports no alignment for the format, the fallback is 16 on Apple3-family
    // GPUs and 256 on others.
    return metalSupportsFamily(device->mtl, MTL::GPUFamilyApple3) ? 16 : 256;
}

MetalBufferFormattedView::MetalBufferFormattedView(const MetalBuffer* buffer, RenderFormat format) : buffer(buffer) {
    if (buffer->mtl == nullptr) {
        printMetalFailure("MTLBuffer newTextureWithDescriptor:offset:bytesPerRow: (no buffer)");
        return;
    }
    AutoreleaseScope scope;
    const uint32_t elementSize = RenderFormatSize(format);
    const MTL::PixelFormat pixelFormat = toMTL(format);
    const uint64_t alignment = metalLinearTextureAlignment(buffer->device, pixelFormat);
    const uint64_t size = buffer->desc.size;
    uint32_t usage = MTL::TextureUsageShaderRead;
    if ((buffer->desc.flags & RenderBufferFlag::UNORDERED_ACCESS) != 0) {
        usage |= MTL::TextureUsageShaderWrite;
    }
    // The width counts whole elements only: a 1000-byte buffer of a 16-byte format gives 62, and
    // the last 8 bytes are unreachable. A format of size 0 gives width 0.
    MTL::TextureDescriptor* descriptor = MTL::TextureDescriptor::textureBufferDescriptor(
        pixelFormat, elementSize != 0 ? size / elementSize : 0, buffer->mtl->resourceOptions(),
        static_cast<MTL::TextureUsage>(usage));
    // Rounds the buffer size up to the alignment: size 1000 with alignment 256 gives 1024.
    const uint64_t bytesPerRow = (size + alignment - 1) / alignment * alignment;
    texture = buffer->mtl->newTexture(descriptor, 0, bytesPerRow);
    if (texture == nullptr) {
        printMetalFailure("MTLBuffer newTextureWithDescriptor:offset:bytesPerRow:");
    }
}

MetalBufferFormattedView::~MetalBufferFormattedView() {
    if (texture != nullptr) {
        AutoreleaseScope scope;
        texture->release();
    }
}

} // namespace sorvo
