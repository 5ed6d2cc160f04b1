#pragma once
// The battle's data on the synthetic cartridge: the battle runners in the
// mode table (mode 6 + character), the battle folder, the stage's two
// background pictures and its tile grid (in the stage owner's folder), the
// stage projection, the hit and block sparks.

#include <cstdint>

#include "game_test/model_file_builder.h"
#include "game_test/picture_files.h"
#include "game_test/synthetic_cartridge.h"

namespace quellmar::test {

// A stage picture: vertical stripes of two colours, each stripe a gradient
// from its colour at its left edge down to half of it at its right, placed at
// a screen row and scrolled with the camera by its parallax factor (16.16).
struct StagePicture {
    uint32_t width;
    uint32_t height;
    uint32_t stripe;
    uint16_t colours[2];
    int32_t y;
    int32_t x_parallax;
};
// The stage of the run's character: the front picture is created last, so it
// heads the layer list and is drawn first; the back picture loses its last
// 16 rows to the battle runner, and its top-left pixel's colour is keyed out.
inline constexpr StagePicture stage_front{512, 60, 32, {rgba5551(80, 160, 240), rgba5551(40, 100, 200)}, 0, 0x1000};
inline constexpr StagePicture stage_back{512, 152, 64, {rgba5551(200, 120, 56), rgba5551(152, 80, 40)}, 52, 0x2000};
inline constexpr int32_t stage_back_trim = 16;
// The colour of a column of a stage picture.
constexpr uint16_t stripe_colour(const StagePicture& picture, uint32_t column) {
    return shade(picture.colours[(column / picture.stripe) % 2], column % picture.stripe, picture.stripe);
}
// The colour below the pictures: the battle modes' fog colour.
inline constexpr uint8_t battle_fog[3] = {48, 96, 48};
// The tile grid: one cell of 4000 x 4000 units on the ground (y = 0) around
// the origin, textured in shades of one colour.
inline constexpr int32_t floor_half_extent = 2000;
inline constexpr uint16_t floor_colour = rgba5551(96, 144, 64);

// The sparks of hits and blocks: a flat square facing the camera, around the
// hit point.
inline constexpr int16_t spark_half_size = 60;
inline constexpr uint16_t spark_colour = rgba5551(255, 255, 128);

// The model files of the grid's cell and of the sparks (format 2 the hit
// spark's, format 1 the block spark's).
ModelFile floor_cell();
ModelFile spark_model(uint32_t format);

void install_battle_stage(SyntheticCartridge& cartridge);

} // namespace quellmar::test
