/*
 * Chooses an indexed texture table when the device supports descriptor indexing and a bounded one
 * otherwise, and gives each mode's table size.
 */
#include "vesk_programs/vesk_texture_tables.h"

namespace Vesk {

TextureTableMode textureTableMode(const sorvo::RenderDeviceCapabilities& capabilities) {
    return capabilities.descriptorIndexing ? TextureTableMode::Indexed : TextureTableMode::Bounded;
}

uint32_t textureTableSize(TextureTableMode mode) {
    return mode == TextureTableMode::Indexed ? IndexedTextureTableSize : BoundedTextureTableSize;
}

} // namespace Vesk
