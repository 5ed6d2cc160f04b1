// The cartridge's patterned textures tell texel order apart: each fault of
// texel order the frames' checks look for changes what the texture shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "game_test/battle_effects.h"
#include "game_test/battle_fighters.h"
#include "game_test/battle_hud.h"
#include "game_test/battle_stage.h"
#include "game_test/model_file_builder.h"

namespace quellmar::test {
namespace {

constexpr uint32_t kind_4bit = 4;
constexpr uint32_t kind_8bit = 8;

// The texture's palette indices, row after row (the first of two 4-bit texels
// in the byte's high half).
std::vector<uint8_t> indices_of(const FileTexture& texture) {
    if (texture.kind != kind_4bit) return texture.texels;
    std::vector<uint8_t> indices;
    for (uint8_t byte : texture.texels) {
        indices.push_back(byte >> 4);
        indices.push_back(byte & 15);
    }
    return indices;
}

// Rows in which `faulty` shows another index than `texture` somewhere.
uint32_t rows_changed(const FileTexture& texture, const std::vector<uint8_t>& faulty) {
    const std::vector<uint8_t> right = indices_of(texture);
    uint32_t rows = 0;
    for (uint32_t y = 0; y < texture.height; y++) {
        bool changed = false;
        for (uint32_t x = 0; x < texture.width; x++) {
            changed = changed || right[y * texture.width + x] != faulty[y * texture.width + x];
        }
        rows += changed ? 1 : 0;
    }
    return rows;
}

// Texels read one texel over in s (clamped at the last column).
std::vector<uint8_t> shifted_in_s(const FileTexture& texture) {
    const std::vector<uint8_t> right = indices_of(texture);
    std::vector<uint8_t> faulty(right.size());
    for (uint32_t y = 0; y < texture.height; y++) {
        for (uint32_t x = 0; x < texture.width; x++) {
            faulty[y * texture.width + x] = right[y * texture.width + std::min(x + 1, texture.width - 1)];
        }
    }
    return faulty;
}

TEST(PatternedTexture, EveryTexelOrderFaultChangesEveryRow) {
    for (const uint32_t kind : {kind_4bit, kind_8bit}) {
        SCOPED_TRACE(kind);
        const FileTexture texture = patterned_texture(kind);
        ASSERT_EQ(indices_of(texture).size(), size_t(texture.width) * texture.height);
        // The two texels of each 4-bit byte, or of each 8-bit pair, swapped.
        std::vector<uint8_t> swapped = indices_of(texture);
        for (uint32_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
        EXPECT_EQ(rows_changed(texture, swapped), texture.height);
        EXPECT_EQ(rows_changed(texture, shifted_in_s(texture)), texture.height);
        // One texel over in t: the next row's texels.
        std::vector<uint8_t> next_row = indices_of(texture);
        next_row.erase(next_row.begin(), next_row.begin() + texture.width);
        next_row.resize(indices_of(texture).size(), next_row.back());
        EXPECT_GE(rows_changed(texture, next_row), texture.height / 4);
    }
}

// The largest difference of two RGBA5551 colours in one channel, in steps of
// the colour image's five bits.
int channel_step(uint16_t a, uint16_t b) {
    int most = 0;
    for (const int at : {11, 6, 1}) most = std::max(most, std::abs(((a >> at) & 31) - ((b >> at) & 31)));
    return most;
}

// Neighbouring shades of every textured model's colour lie more than the
// frames' dither (one step) apart.
TEST(PatternedTexture, ItsShadesStandApartInTheColourImage) {
    const uint16_t colours[] = {floor_colour, fighter_colours[0], fighter_colours[1], spark_colour,
                                dust_colour,  call_colour,        win_colour};
    for (const uint32_t kind : {kind_4bit, kind_8bit}) {
        SCOPED_TRACE(kind);
        for (const uint16_t colour : colours) {
            const std::vector<uint16_t> palette = texture_palette(kind, colour);
            std::set<uint8_t> used;
            for (uint8_t index : indices_of(patterned_texture(kind))) used.insert(index);
            EXPECT_EQ(used.size(), palette.size() - 1);
            for (size_t k = 2; k < palette.size(); k++) {
                EXPECT_GE(channel_step(palette[k - 1], palette[k]), 2) << std::hex << colour << " shade " << k;
            }
        }
    }
}

} // namespace
} // namespace quellmar::test
