#pragma once
// The records of a TMEM load: the texture image and tile descriptor as the RDP
// load commands leave them, and one recorded load. The display-list side
// captures them per workload; the texture side replays them into its TMEM
// image for hashing and decoding. Plain values with no operations of their own.

#include <cstdint>

namespace Vesk {

struct LoadTexture {
    uint32_t address = 0;
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t width = 0;
};

static_assert(sizeof(LoadTexture) == 8);

// A tile descriptor. Sizes are 10.2 fixed point; a block load keeps dxt in lrt.
struct LoadTile {
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t line = 0;
    uint16_t tmem = 0;
    uint8_t palette = 0;
    uint8_t cms = 0;
    uint8_t cmt = 0;
    uint8_t masks = 0;
    uint8_t maskt = 0;
    uint8_t shifts = 0;
    uint8_t shiftt = 0;
    uint16_t uls = 0;
    uint16_t ult = 0;
    uint16_t lrs = 0;
    uint16_t lrt = 0;
};

static_assert(sizeof(LoadTile) == 22);

struct LoadOperation {
    enum class Type : uint32_t {
        Tile = 0,
        Block = 1,
        TLUT = 2,
    };

    Type type = Type::Tile;
    LoadTile tile;
    LoadTexture texture;
    // The load command's own operands.
    uint8_t tileIndex = 0;
    uint16_t uls = 0;
    uint16_t ult = 0;
    uint16_t lrs = 0;
    // dxt for a block load.
    uint16_t lrt = 0;
};

} // namespace Vesk
