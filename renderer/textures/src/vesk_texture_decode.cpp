/*
 * Lays out a TMEM texture and a read-write RGBA32 texture, then creates the set.
 */
#include "vesk_textures/vesk_texture_decode.h"

namespace Vesk {

TextureDecodeDescriptorSet::TextureDecodeDescriptorSet(sorvo::RenderDevice* device) {
    builder.begin();
    TMEM = builder.addTexture(1);
    RGBA32 = builder.addReadWriteTexture(2);
    builder.end();
    create(device);
}

} // namespace Vesk
