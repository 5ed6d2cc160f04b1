#pragma once
// What the GPU decoding of TMEM into RGBA textures shares between the texture
// cache, which dispatches it, and the shader library, which builds its
// pipeline from the TextureDecodeCS program: the push-constant block, the
// descriptor set (set 0) and the pipeline handed to the cache.

#include <cstdint>

#include "hlsl/interop.h"
#include "sorvo/render_interface.h"
#include "vesk_base/vesk_descriptor_set.h"

namespace interop {

// Push constants of TextureDecodeCS. Addresses and strides are TMEM bytes.
struct TextureDecodeCB {
    uint2 Resolution;
    uint32_t fmt = 0;
    uint32_t siz = 0;
    uint32_t address = 0;
    uint32_t stride = 0;
    uint32_t tlut = 0;
    uint32_t palette = 0;
};

static_assert(sizeof(TextureDecodeCB) == 32);

} // namespace interop

namespace Vesk {

// Set 0 of TextureDecodeCS: the TMEM bytes as a one-dimensional 8-bit
// unsigned-integer texture and the RGBA8 storage image written.
struct TextureDecodeDescriptorSet : DescriptorSetRecord {
    uint32_t TMEM = 0;
    uint32_t RGBA32 = 0;
    // Without a device only the description exists (for pipeline layouts).
    explicit TextureDecodeDescriptorSet(sorvo::RenderDevice* device);
};

// The decoding pipeline and its layout, owned by the shader library. Null when
// the library could not build it; the cache then creates decoded textures but
// cannot fill them.
struct TextureDecodePipeline {
    const sorvo::RenderPipeline* pipeline = nullptr;
    const sorvo::RenderPipelineLayout* pipelineLayout = nullptr;
};

} // namespace Vesk
