#pragma once
// The battle HUD and announcements on the synthetic cartridge: the four
// element templates and nine places of the HUD, one sprite ("HUD", in the
// battle folder) whose frames are blocks of one colour each (digits 0 to 9,
// the first element, the side elements, the two round markers, the two
// health bars, the portraits), the clock and round-marker options, the drain
// quads' heights and colour, and the announcements (flat models facing the
// default view: the round calls from the battle folder, the winner's message
// from the fighters' folders).

#include <cstdint>

#include "game_test/model_file_builder.h"
#include "game_test/picture_files.h"
#include "game_test/synthetic_cartridge.h"

namespace quellmar::test {

struct HudPlace {
    int32_t x, y;
};

// Frames of the HUD sprite.
inline constexpr uint32_t hud_first_element_frame = 10;
inline constexpr uint32_t hud_side_element_frame = 11;
inline constexpr uint32_t hud_marker_frame = 12; // a round not yet won; 13 a round won
inline constexpr uint32_t hud_bar_2_frame = 14;
inline constexpr uint32_t hud_bar_1_frame = 15;
inline constexpr uint32_t hud_portrait_frame = 16; // + character, up to 25

struct HudBlock {
    uint32_t width, height;
    uint16_t colour;
};
// The block of a frame of the HUD sprite.
HudBlock hud_block(uint32_t frame);

// The HUD's places (P1 to P9 of the templates' positions) and the portraits'.
inline constexpr HudPlace hud_first_element{152, 40};
inline constexpr HudPlace hud_clock_tens{148, 16};
inline constexpr HudPlace hud_clock_units{157, 16};
inline constexpr HudPlace hud_side_elements[2] = {{4, 40}, {308, 40}};
inline constexpr HudPlace hud_first_markers[2] = {{110, 30}, {204, 30}}; // then 8 apart, outwards
// Player 1's bar keeps its right edge, player 2's its left edge; the drain
// quad of each lies along the edge that loses columns (quarter pixels, set
// by the game from the bar's part).
inline constexpr HudPlace hud_bars[2] = {{36, 4}, {217, 4}};
// A bar's rows, and the columns it loses as its fighter's health goes (the
// game's bar length of full health).
inline constexpr uint32_t hud_bar_rows = 8;
inline constexpr int hud_bar_units = 80;
// The round markers' spacing.
inline constexpr int hud_marker_spacing = 8;
inline constexpr HudPlace hud_portraits[2] = {{4, 18}, {304, 18}};
inline constexpr uint32_t clock_setting = 1;      // a 60-second clock
inline constexpr uint32_t markers_per_player = 2; // and two round wins for the match
// The drain quads: white at alpha 160 over the bars' rows.
inline constexpr uint8_t drain_colour[4] = {255, 255, 255, 160};

// The announcements: flat bands facing the default view, above the origin
// (the messages are made at the origin), clear of the fighters and the HUD.
inline constexpr int32_t message_half_width = 300;
inline constexpr int32_t message_top = -300;
inline constexpr int32_t message_bottom = -200;
inline constexpr uint16_t call_colour = rgba5551(240, 240, 240);
inline constexpr uint16_t win_colour = rgba5551(248, 200, 0);
// The files of the round's calls (in the battle folder) and of the winners'
// messages (in the fighters' folders).
inline constexpr const char* call_model_file = "MSGM";
inline constexpr const char* win_model_file = "WINM";

// An announcement's model file: a flat band facing the default view,
// textured in `colour`.
ModelFile announcement(uint16_t colour);

void install_battle_hud(SyntheticCartridge& cartridge);

} // namespace quellmar::test
