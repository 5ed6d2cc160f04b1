#pragma once
// Identity hash and CPU decoding of tiles in the emulated TMEM image.

#include <cstdint>
#include <vector>

#include "vesk_textures/vesk_tmem_layout.h"

namespace Vesk {

// vesk_tmem_hasher.cpp
struct TMEMHasher {
    // The version every new texture is hashed with. Packs made from older
    // dumps declare the version their hashes were computed with.
    static constexpr uint32_t CurrentHashVersion = 5;

    // XXH3-64 of the bytes a tile samples (its texel rows, the palette entries
    // they use and a trailer of the tile's size and format). Packs and dumps
    // are keyed by this value, so the hashed byte sequence of every version
    // must never change.
    static uint64_t hash(const uint8_t* TMEM, const LoadTile& loadTile, uint16_t width, uint16_t height, uint32_t tlut,
                         uint32_t version);
};

// vesk_tmem_decoder.cpp
struct TMEMDecoder {
    // Decodes width x height texels of the tile into R | G << 8 | B << 16 | A << 24
    // pixels, row after row. The vector is resized to width x height.
    static void decodeToRGBA32(const uint8_t* TMEM, const LoadTile& loadTile, uint32_t width, uint32_t height,
                               uint32_t tlut, std::vector<uint32_t>& rgba32);
};

} // namespace Vesk
