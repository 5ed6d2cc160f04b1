#pragma once
// Expected words of a colour-indexed texture load, as both model builders
// write it: the palette's part (left out with the skip-palette flag) and the
// texels' part with the block word, drawing tile and tile size of one texture.

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace quellmar::test {

using Commands = std::vector<std::pair<uint32_t, uint32_t>>;

inline Commands palette_load(uint32_t palette, bool sixteen_colours) {
    return {{0xFD100000, palette},
            {0xE8000000, 0},
            {0xF5000100, 0x07000000},
            {0xF0000000, sixteen_colours ? 0x0703C000u : 0x073FC000u},
            {0xE7000000, 0}};
}

inline Commands texel_load(uint32_t texels, uint32_t block, uint32_t draw_tile, uint32_t tile_size) {
    return {{0xFD500000, texels}, {0xF5500000, 0x07080200}, {0xE6000000, 0},        {0xF3000000, block},
            {0xE7000000, 0},      {draw_tile, 0x00080200},  {0xF2000000, tile_size}};
}

inline Commands joined(std::initializer_list<Commands> parts) {
    Commands out;
    for (const Commands& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

} // namespace quellmar::test
