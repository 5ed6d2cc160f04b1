#pragma once
// How much of TMEM a tile can sample, shared by draw-state loading and the
// full sync's tile checks.

#include <algorithm>
#include <cstdint>

#include "vesk_base/vesk_load_records.h"

namespace Vesk::tiles {

// Texture-coordinate scale of each tile shift value: right shifts 0 to 10,
// then left shifts 5 down to 1.
constexpr float ShiftScaleMap[16] = {1.0f,         1.0f / 2,   1.0f / 4,   1.0f / 8, 1.0f / 16, 1.0f / 32,
                                     1.0f / 64,    1.0f / 128, 1.0f / 256, 1.0f / 512, 1.0f / 1024, 32.0f,
                                     16.0f,        8.0f,       4.0f,       2.0f};

// The clamp bit of an address mode (cms, cmt).
constexpr uint32_t ClampBit = 2;

inline bool isRGBA32(const LoadTile& tile) { return tile.fmt == 0 && tile.siz == 3; }

// An axis clamps when its mode has the clamp bit or it has no mask.
inline bool clamps(uint8_t mask, uint8_t mode) { return mask == 0 || (mode & ClampBit) != 0; }

// Whether a tile sampling this many texels reads more bytes than TMEM holds
// for its kind: 2048 for 32-bit RGBA or with a palette, else 4096.
inline bool exceedsTMEM(const LoadTile& tile, uint32_t tlut, uint16_t sampleWidth, uint16_t sampleHeight) {
    const uint32_t sizShift = std::min<uint32_t>(tile.siz, 2);
    const uint64_t bytes =
        (uint64_t(sampleHeight) * 8 - 8) * tile.line + ((uint64_t(sampleWidth) << sizShift) / 2);
    return bytes > ((isRGBA32(tile) || tlut != 0) ? 2048u : 4096u);
}

} // namespace Vesk::tiles
