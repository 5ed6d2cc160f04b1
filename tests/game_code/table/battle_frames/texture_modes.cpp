/*
 * Follows the texture state a display list sets, one command at a time. It keeps the high
 * other-mode word, the tile the texture command names, and the eight tiles' addressing and sizes.
 * follow decodes each command's two words into that state, and commands it does not know leave the
 * state as it was. sampling reads the state as the commands so far have left it, so it must be
 * called after the commands that come before the draw.
 */
#include "texture_modes.h"

namespace quellmar::test {

namespace {

constexpr uint32_t set_othermode_high_command = 0xBA; // F3D: shift and length of the field, then its bits
constexpr uint32_t set_othermode_command = 0xEF;      // both words whole
constexpr uint32_t texture_command = 0xBB;
constexpr uint32_t set_tile_command = 0xF5;
constexpr uint32_t set_tile_size_command = 0xF2;
constexpr uint32_t load_tile_command = 0xF4; // sets its tile's size as it loads

constexpr uint32_t cycle_copy = 2;
constexpr uint32_t filter_three_point = 2;
constexpr uint32_t filter_average = 3;

uint32_t bits(uint32_t word, int shift, int length) { return (word >> shift) & ((1u << length) - 1); }

// An axis's addressing from its four set-tile bits of mode, mask and shift.
void address(TileAxis& axis, uint32_t mode, uint32_t mask, uint32_t shift) {
    axis.mirror = (mode & 1) != 0;
    axis.clamp = (mode & 2) != 0;
    axis.mask = static_cast<int>(mask);
    axis.shift = static_cast<int>(shift);
}

} // namespace

void TextureModes::follow(uint32_t w0, uint32_t w1) {
    switch (w0 >> 24) {
    case set_othermode_high_command: {
        // The command's field is `length` bits starting at bit `shift`. For 0xBA001402 that is
        // length 2 at shift 0x14, so bits 20–21 (the cycle type). For 0xBA000C02 it is bits 12–13
        // (the filter). Bits of the word outside the field keep their old values.
        const uint32_t field = ((1u << bits(w0, 0, 8)) - 1) << bits(w0, 8, 8);
        othermode_high = (othermode_high & ~field) | (w1 & field);
        break;
    }
    case set_othermode_command: othermode_high = w0 & 0xFFFFFF; break;
    case texture_command: tile = bits(w0, 8, 3); break;
    case set_tile_command: {
        // Set-tile sets only the mode, mask and shift of each axis. The size stays as the last
        // set-tile-size or load-tile left it.
        Tile& set = tiles[bits(w1, 24, 3)];
        address(set.s, bits(w1, 8, 2), bits(w1, 4, 4), bits(w1, 0, 4));
        address(set.t, bits(w1, 18, 2), bits(w1, 14, 4), bits(w1, 10, 4));
        break;
    }
    case set_tile_size_command:
    case load_tile_command: {
        // Coordinates in 10.2 fixed point.
        Tile& sized = tiles[bits(w1, 24, 3)];
        // For example, 5 in bits 12–23 of w0 gives an s origin of 1.25 texels.
        sized.s.origin = bits(w0, 12, 12) / 4.0;
        sized.t.origin = bits(w0, 0, 12) / 4.0;
        sized.s.last = bits(w1, 12, 12) / 4.0;
        sized.t.last = bits(w1, 0, 12) / 4.0;
        break;
    }
    default: break;
    }
}

std::optional<TextureSampling> TextureModes::sampling() const {
    const uint32_t filter = bits(othermode_high, 12, 2);
    // In copy mode the filter bits are ignored. Such a tile is point-sampled, even under the
    // average filter.
    const bool copy = bits(othermode_high, 20, 2) == cycle_copy;
    if (filter == filter_average && !copy) return std::nullopt;
    return TextureSampling{filter == filter_three_point && !copy, tiles[tile].s, tiles[tile].t};
}

} // namespace quellmar::test
