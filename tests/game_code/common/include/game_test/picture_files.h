#pragma once
// The game's 2D pictures as its cartridge holds them: colour-indexed images
// (asset type 1: width, height, format 1, a spare word, one index byte per
// pixel row after row, then 256 RGBA5551 colours), which background layers
// show whole and sprites cut into parts, and sprite files (asset type 2: the
// frame count, up to four picture names, and frames of parts cut from them,
// which the game's 2D elements draw).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quellmar::test {

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> indices; // width x height, row after row
    std::array<uint16_t, 256> palette{};
};
std::vector<uint8_t> picture_file(const Picture& picture);

// Part of a sprite frame, as the 2D element drawing reads it: rows top to
// bottom (exclusive) and columns left to right (inclusive) of the picture,
// placed at (x, y) from the element's position.
struct SpritePart {
    int32_t top = 0, left = 0, right = 0, bottom = 0;
    int32_t x = 0, y = 0;
};
struct SpriteFrame {
    std::vector<SpritePart> parts;
    uint32_t picture = 0; // index into the sprite's picture names
};
struct SpriteFile {
    std::vector<std::string> pictures; // at most four
    std::vector<SpriteFrame> frames;
};
std::vector<uint8_t> sprite_file(const SpriteFile& sprite);

// A picture of one colour throughout (palette entry 1).
Picture plain_picture(uint32_t width, uint32_t height, uint16_t colour);

// A sprite whose every frame is one block of one colour: frame f is cut from
// its own place in a single picture (palette entry f + 1): at the given
// column and row, or else side by side in frame order along row 0 from
// column 1 (column 0 holds the colour the loader keys out).
struct BlockFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t colour = 0;
    uint32_t left = 0; // 0: the next free column of row 0
    uint32_t top = 0;
};
struct BlockSprite {
    Picture picture;
    SpriteFile sprite;
    // Each frame's first column in the picture (its part's left column).
    std::vector<uint32_t> lefts;
    std::vector<uint32_t> tops;
};
BlockSprite block_sprite(const std::string& picture_name, const std::vector<BlockFrame>& frames);

// An RGBA5551 colour from 8-bit channels, opaque.
constexpr uint16_t rgba5551(uint32_t red, uint32_t green, uint32_t blue) {
    return static_cast<uint16_t>((red >> 3) << 11 | (green >> 3) << 6 | (blue >> 3) << 1 | 1);
}

// Shade `step` of `steps` of an RGBA5551 colour: from the colour itself (step
// 0) down to half of it (the last step), its alpha bit kept. The shades of the
// cartridge's patterned textures and the gradients of its stage stripes.
constexpr uint16_t shade(uint16_t colour, uint32_t step, uint32_t steps) {
    const auto channel = [&](uint32_t at) {
        const uint32_t value = (colour >> at) & 31;
        return (value - (steps > 1 ? value * step / (2 * (steps - 1)) : 0)) << at;
    };
    return static_cast<uint16_t>(channel(11) | channel(6) | channel(1) | (colour & 1));
}

} // namespace quellmar::test
