/*
 * Buffers and textures are created directly on the device and only record this pool as their
 * owner, with a warning printed each time a pool is constructed. The acceleration structure
 * constructor only keeps the device and the kind.
 */
#include <cstdio>

#include "metal_device.h"
#include "metal_resources.h"

namespace sorvo {

MetalPool::MetalPool(MetalDevice* device, const RenderPoolDesc&) : device(device) {
    fprintf(stderr, "RenderPool in Metal is not implemented currently. Resources are created directly on device.\n");
}

std::unique_ptr<RenderBuffer> MetalPool::createBuffer(const RenderBufferDesc& desc) {
    return std::make_unique<MetalBuffer>(device, this, desc);
}

std::unique_ptr<RenderTexture> MetalPool::createTexture(const RenderTextureDesc& desc) {
    return std::make_unique<MetalTexture>(device, this, desc);
}

MetalAccelerationStructure::MetalAccelerationStructure(MetalDevice* device, const RenderAccelerationStructureDesc& desc)
    : device(device), type(desc.type) {}

} // namespace sorvo
