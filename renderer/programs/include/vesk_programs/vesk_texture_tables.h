#pragma once
// The raster programs' texture tables (set 1 the textures, set 2 the TMEM
// images) come in two forms, chosen once from the device's capabilities:
// - indexed: tables of up to 8192 entries, variable in count, that the programs
//   index with the tile's texture index (needs descriptor indexing);
// - bounded: every draw binds a small set holding exactly the textures its
//   tiles sample, one per tile at the tile's slot, and the tile's texture index
//   is that slot; the programs select a slot with constant indices, which every
//   device supports.
// Both forms draw the same pixels: only the way a tile finds its texture
// differs.

#include <cstdint>

#include "sorvo/render_records.h"

namespace Vesk {

enum class TextureTableMode : uint32_t {
    Indexed = 0,
    Bounded = 1,
};

// Entries of an indexed table.
constexpr uint32_t IndexedTextureTableSize = 8192;
// Slots of a bounded table: one per RDP tile descriptor a draw can use.
constexpr uint32_t BoundedTextureTableSize = 8;

TextureTableMode textureTableMode(const sorvo::RenderDeviceCapabilities& capabilities);
uint32_t textureTableSize(TextureTableMode mode);

} // namespace Vesk
