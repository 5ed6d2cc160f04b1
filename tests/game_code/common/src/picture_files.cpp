/*
 * Builds the big-endian byte images of indexed pictures and sprite files for the test archive,
 * plus two helpers that make a one-colour picture and a sprite whose frames are coloured blocks.
 * picture_file writes a four-word header, the index bytes, then the 16-bit palette. sprite_file
 * writes a header with the frame count and up to four picture names, a frame table whose offset
 * sits at 0x48, and the parts each frame lists. block_sprite returns a picture and a sprite that
 * names it, so callers store the picture file under that name.
 */
#include "game_test/picture_files.h"

#include <algorithm>
#include <cassert>

#include "game_test/wad_builder.h"

namespace quellmar::test {

namespace {

constexpr uint32_t indexed_8bit = 1;
// Each name slot in the sprite header; names are asserted shorter than this, so a zero byte from
// the zero-filled buffer always ends them.
constexpr uint32_t name_bytes = 16;
// Four name slots at 8 + 16 * k end exactly here (8 + 64 = 0x48), and the header is one word
// longer, so the frame table starts at 0x4C.
constexpr uint32_t frame_table = 0x48;
constexpr uint32_t frame_bytes = 16;
constexpr uint32_t part_bytes = 24;

// Writes high byte first, e.g. 0x7C1F becomes 0x7C, 0x1F; unlike put_word it never grows the
// vector, so the bytes must already exist.
void put_half(std::vector<uint8_t>& bytes, uint32_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value >> 8);
    bytes[offset + 1] = static_cast<uint8_t>(value);
}

} // namespace

// The palette follows the indices with no padding, so it starts at 16 + width * height; a 3 by 2
// picture puts it at offset 22.
std::vector<uint8_t> picture_file(const Picture& picture) {
    assert(picture.indices.size() == size_t(picture.width) * picture.height);
    std::vector<uint8_t> bytes = words({picture.width, picture.height, indexed_8bit, 0});
    bytes.insert(bytes.end(), picture.indices.begin(), picture.indices.end());
    const uint32_t palette = static_cast<uint32_t>(bytes.size());
    bytes.resize(palette + 2 * picture.palette.size());
    for (uint32_t i = 0; i < picture.palette.size(); i++) put_half(bytes, palette + 2 * i, picture.palette[i]);
    return bytes;
}

// Offsets are from the file's start. For two frames with one part in the first, the table is at
// 0x4C, parts start at 0x4C + 32 = 0x6C, and frame 1 points to 0x6C + 24 = 0x84.
std::vector<uint8_t> sprite_file(const SpriteFile& sprite) {
    assert(sprite.pictures.size() <= 4);
    std::vector<uint8_t> bytes(frame_table + 4, 0);
    put_word(bytes, 4, static_cast<uint32_t>(sprite.frames.size()));
    for (uint32_t k = 0; k < sprite.pictures.size(); k++) {
        assert(sprite.pictures[k].size() < name_bytes);
        for (uint32_t c = 0; c < sprite.pictures[k].size(); c++) bytes[8 + name_bytes * k + c] = sprite.pictures[k][c];
    }
    const uint32_t frames = static_cast<uint32_t>(bytes.size());
    put_word(bytes, frame_table, frames);
    // Each part is written as soon as its frame is, past the whole frame table; put_word grows the
    // vector as needed.
    uint32_t parts = frames + frame_bytes * static_cast<uint32_t>(sprite.frames.size());
    for (uint32_t f = 0; f < sprite.frames.size(); f++) {
        const SpriteFrame& frame = sprite.frames[f];
        const uint32_t record = frames + frame_bytes * f;
        put_word(bytes, record, static_cast<uint32_t>(frame.parts.size()));
        put_word(bytes, record + 4, parts);
        put_word(bytes, record + 8, frame.picture);
        put_word(bytes, record + 12, 0); // the picture's address, filled when loaded
        for (const SpritePart& part : frame.parts) {
            const int32_t values[] = {part.top, part.left, part.right, part.bottom, part.x, part.y};
            // Negative coordinates are stored as their two's-complement words.
            for (uint32_t i = 0; i < 6; i++) put_word(bytes, parts + 4 * i, static_cast<uint32_t>(values[i]));
            parts += part_bytes;
        }
    }
    bytes.resize(parts, 0);
    return bytes;
}

// Every index is 1, so palette entry 1 alone carries the colour.
Picture plain_picture(uint32_t width, uint32_t height, uint16_t colour) {
    Picture picture{width, height, std::vector<uint8_t>(width * height, 1), {}};
    picture.palette[1] = colour;
    return picture;
}

// Frames with a non-zero left keep their place; the others are packed side by side from column 1.
// For unplaced blocks 8x8 and 4x4, lefts are 1 and 9 and the picture is 13 wide and 8 high. Frame
// f paints with palette index f + 1.
BlockSprite block_sprite(const std::string& picture_name, const std::vector<BlockFrame>& frames) {
    // Keeps f + 1 within 1..255, so no block uses index 0 and each index fits a byte.
    assert(frames.size() < 256);
    BlockSprite out;
    // The loader keys out the colour of the picture's first pixel: column 0
    // holds colour 0, which no block uses.
    uint32_t next = 1;
    uint32_t width = 1;
    uint32_t height = 0;
    for (const BlockFrame& frame : frames) {
        // A left of 0 means unplaced, so a block can never be pinned to column 0.
        const bool placed = frame.left != 0;
        out.lefts.push_back(placed ? frame.left : next);
        out.tops.push_back(placed ? frame.top : 0);
        if (!placed) next += frame.width;
        width = std::max(width, out.lefts.back() + frame.width);
        height = std::max(height, out.tops.back() + frame.height);
    }
    out.picture = {width, height, std::vector<uint8_t>(width * height, 0), {}};
    out.sprite.pictures = {picture_name};
    for (uint32_t f = 0; f < frames.size(); f++) {
        const BlockFrame& frame = frames[f];
        const uint8_t index = static_cast<uint8_t>(f + 1);
        out.picture.palette[index] = frame.colour;
        for (uint32_t y = 0; y < frame.height; y++) {
            for (uint32_t x = 0; x < frame.width; x++) {
                out.picture.indices[(out.tops[f] + y) * width + out.lefts[f] + x] = index;
            }
        }
        const int32_t left = static_cast<int32_t>(out.lefts[f]);
        const int32_t top = static_cast<int32_t>(out.tops[f]);
        // One part per frame at picture 0: top, left, left + width - 1, top + height, then 0, 0;
        // an 8x8 block at column 1 gives {0, 1, 8, 8, 0, 0}.
        out.sprite.frames.push_back({{{top, left, left + static_cast<int32_t>(frame.width) - 1,
                                       top + static_cast<int32_t>(frame.height), 0, 0}},
                                     0});
    }
    return out;
}

} // namespace quellmar::test
