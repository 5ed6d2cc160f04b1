#pragma once
// The battle's effects on the synthetic cartridge: the footstep dust the game
// makes where a standing fighter has been moved, a 3D sprite ("DUST", in the
// battle folder) of one node per frame, each a flat square with a patterned
// texture in shades of one colour around the sprite's position, turned to
// face the camera; and the triangle lists of the fighters' motion trails.

#include <cstdint>
#include <vector>

#include "game_test/model_file_builder.h"
#include "game_test/picture_files.h"
#include "game_test/synthetic_cartridge.h"

namespace quellmar::test {

inline constexpr int16_t dust_half_size = 100;
inline constexpr uint16_t dust_colour = rgba5551(232, 216, 176);
// The dust fades out over ten frames of its sprite.
inline constexpr uint32_t dust_frames = 10;

// The dust sprite's model file.
ModelFile dust_model();

void install_battle_effects(SyntheticCartridge& cartridge);

// The segments of a fighter's trail 0, oldest first; those the frame drew
// (still alive once aged).
std::vector<uint32_t> trail_segments(uint8_t* rdram, uint32_t side);
std::vector<uint32_t> drawn_trail_segments(uint8_t* rdram, uint32_t side);

// The dust sprites that have been drawn: the run's 3D sprites past their
// first frame (a sprite draws its frame, then its task steps it).
std::vector<uint32_t> drawn_dust(uint8_t* rdram);

} // namespace quellmar::test
