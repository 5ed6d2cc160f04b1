/*
 * Builds the texture samplers. Each SamplerSet uses a single filter and holds one sampler for
 * every pairing of wrap, mirror and clamp across U and V, plus one with border on both axes.
 * tileSamplers returns the nine non-border samplers as an array.
 */
#include <limits>

#include "vesk_programs/vesk_sampler_library.h"

namespace Vesk {

namespace {

using sorvo::RenderTextureAddressMode;

std::unique_ptr<sorvo::RenderSampler> createSampler(sorvo::RenderDevice* device, sorvo::RenderFilter filter,
                                                    RenderTextureAddressMode u, RenderTextureAddressMode v) {
    sorvo::RenderSamplerDesc desc;
    desc.minFilter = filter;
    desc.magFilter = filter;
    desc.mipmapMode = sorvo::RenderMipmapMode::LINEAR;
    desc.addressU = u;
    desc.addressV = v;
    desc.addressW = RenderTextureAddressMode::CLAMP;
    // A negative bias moves mip selection toward more detailed levels.
    desc.mipLODBias = -0.25f;
    desc.maxAnisotropy = 16;
    // Anisotropy is enabled only for linear filtering; nearest sets leave it off.
    desc.anisotropyEnabled = filter == sorvo::RenderFilter::LINEAR;
    desc.comparisonFunc = sorvo::RenderComparisonFunction::NEVER;
    desc.comparisonEnabled = false;
    desc.borderColor = sorvo::RenderBorderColor::OPAQUE_BLACK;
    desc.minLOD = 0.0f;
    // Using the float maximum leaves the mip range unclamped at the top.
    desc.maxLOD = std::numeric_limits<float>::max();
    return device->createSampler(desc);
}

} // namespace

void SamplerSet::create(sorvo::RenderDevice* device, sorvo::RenderFilter filter) {
    const auto wrap = RenderTextureAddressMode::WRAP;
    const auto mirror = RenderTextureAddressMode::MIRROR;
    const auto clamp = RenderTextureAddressMode::CLAMP;
    const auto border = RenderTextureAddressMode::BORDER;
    wrapWrap = createSampler(device, filter, wrap, wrap);
    wrapMirror = createSampler(device, filter, wrap, mirror);
    wrapClamp = createSampler(device, filter, wrap, clamp);
    mirrorWrap = createSampler(device, filter, mirror, wrap);
    mirrorMirror = createSampler(device, filter, mirror, mirror);
    mirrorClamp = createSampler(device, filter, mirror, clamp);
    clampWrap = createSampler(device, filter, clamp, wrap);
    clampMirror = createSampler(device, filter, clamp, mirror);
    clampClamp = createSampler(device, filter, clamp, clamp);
    borderBorder = createSampler(device, filter, border, border);
}

std::array<const sorvo::RenderSampler*, 9> SamplerSet::tileSamplers() const {
    // U is the outer order and V the inner, so the index is u * 3 + v, with wrap 0, mirror 1 and
    // clamp 2. For example, clamp U with mirror V gives 7, which is clampMirror. borderBorder is
    // not in the array.
    return {wrapWrap.get(),    wrapMirror.get(), wrapClamp.get(),   mirrorWrap.get(), mirrorMirror.get(),
            mirrorClamp.get(), clampWrap.get(),  clampMirror.get(), clampClamp.get()};
}

} // namespace Vesk
