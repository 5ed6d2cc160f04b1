#pragma once
// The renderer's shared samplers: a linear and a nearest set, each with one
// sampler per pair of U and V addressing modes (the N64's wrap, mirror and
// clamp per axis) and one that clamps to an opaque black border.

#include <array>
#include <memory>

#include "sorvo/render_interface.h"

namespace Vesk {

struct SamplerSet {
    // Member order is destruction order reversed (borderBorder goes first).
    std::unique_ptr<sorvo::RenderSampler> wrapWrap;
    std::unique_ptr<sorvo::RenderSampler> wrapMirror;
    std::unique_ptr<sorvo::RenderSampler> wrapClamp;
    std::unique_ptr<sorvo::RenderSampler> mirrorWrap;
    std::unique_ptr<sorvo::RenderSampler> mirrorMirror;
    std::unique_ptr<sorvo::RenderSampler> mirrorClamp;
    std::unique_ptr<sorvo::RenderSampler> clampWrap;
    std::unique_ptr<sorvo::RenderSampler> clampMirror;
    std::unique_ptr<sorvo::RenderSampler> clampClamp;
    std::unique_ptr<sorvo::RenderSampler> borderBorder;

    // Creates the ten samplers in member order.
    void create(sorvo::RenderDevice* device, sorvo::RenderFilter filter);
    // The nine N64 addressing pairs in member order (wrapWrap to clampClamp),
    // the order of the raster programs' sampler bindings.
    std::array<const sorvo::RenderSampler*, 9> tileSamplers() const;
};

struct SamplerLibrary {
    SamplerSet linear;
    SamplerSet nearest;
};

} // namespace Vesk
