/*
 * Builds an immutable Metal sampler state from a backend sampler description, mapping each field
 * through the toMTL helpers and releasing the descriptor once the state has been requested.
 */
#include "metal_device.h"
#include "metal_resources.h"

namespace sorvo {

// mipLODBias, anisotropyEnabled and comparisonEnabled have no Metal
// counterpart here: maxAnisotropy and the compare function always apply.
MetalSampler::MetalSampler(MetalDevice* device, const RenderSamplerDesc& desc) {
    AutoreleaseScope scope;
    MTL::SamplerDescriptor* descriptor = MTL::SamplerDescriptor::alloc()->init();
    // Required because descriptor sets reach shaders through argument buffers, as the pipeline
    // layout's binding shows.
    descriptor->setSupportArgumentBuffers(true);
    descriptor->setMinFilter(toMTL(desc.minFilter));
    descriptor->setMagFilter(toMTL(desc.magFilter));
    descriptor->setMipFilter(toMTL(desc.mipmapMode));
    descriptor->setSAddressMode(toMTL(desc.addressU));
    descriptor->setTAddressMode(toMTL(desc.addressV));
    descriptor->setRAddressMode(toMTL(desc.addressW));
    descriptor->setMaxAnisotropy(desc.maxAnisotropy);
    descriptor->setCompareFunction(toMTL(desc.comparisonFunc));
    descriptor->setLodMinClamp(desc.minLOD);
    descriptor->setLodMaxClamp(desc.maxLOD);
    descriptor->setBorderColor(toMTL(desc.borderColor));
    state = device->mtl->newSamplerState(descriptor);
    // The descriptor came from alloc/init (+1), so it is released here, whether or not the state
    // was created.
    descriptor->release();
    // A null state leaves isValid false, and the destructor then skips the release.
    if (state == nullptr) {
        printMetalFailure("MTLDevice newSamplerStateWithDescriptor:");
    }
}

MetalSampler::~MetalSampler() {
    if (state != nullptr) {
        AutoreleaseScope scope;
        state->release();
    }
}

} // namespace sorvo
