/*
 * Works out the battle HUD's expected pixels from game memory and paints them into an
 * ExpectedFrame. paint_hud does the clock first, then for each side its health bar, round markers,
 * portrait and side element, and the first element last. Each piece is a block filled with the
 * colour its HUD sprite frame gives, under a shape with no colour slack. The bar's lost columns
 * get a see-through shape that keeps the colour already painted beneath, so anything that shows
 * through a bar must be painted before paint_hud runs.
 */
#include "hud_painting.h"

#include <algorithm>
#include <string>

#include "battle_record.h"
#include "game_common/memory.h"
#include "game_modes/memory_map.h"
#include "game_test/battle_hud.h"
#include "picture_rules.h"

namespace quellmar::test {

namespace {

const char* const player_names[2] = {"player 1's", "player 2's"};

// A negative `columns` means the sprite's full width; the bars pass a smaller count to crop
// themselves.
void block_at(ExpectedFrame& frame, const std::string& name, HudPlace at, uint32_t sprite_frame, int columns = -1) {
    const HudBlock block = hud_block(sprite_frame);
    const int width = columns < 0 ? static_cast<int>(block.width) : columns;
    frame.fill(at.x, at.y, width, static_cast<int>(block.height), frame.shape(name, plain, true),
               ColourRange::of(rgb_of_rgba16(block.colour)));
}

// Pixels of the frame that a shape leaves as they are, named for the check.
void see_through(ExpectedFrame& frame, const std::string& name, int left, int top, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const int shape = frame.shape(name, plain, true);
    // The place is clamped to the frame's pixels and then doubled, since each pixel spans two
    // samples each way.
    for (int sy = 2 * std::max(top, 0); sy < 2 * std::min(top + height, frame_height); sy++) {
        for (int sx = 2 * std::max(left, 0); sx < 2 * std::min(left + width, frame_width); sx++) {
            // Only samples that are already owned take the new shape, with their colour kept;
            // samples nothing painted stay unowned.
            if (frame.owner(sx, sy) >= 0) frame.paint(sx, sy, shape, frame.colour(sx, sy));
        }
    }
}

void paint_clock(ExpectedFrame& frame, uint8_t* rdram) {
    // The digits pick sprite frames directly: 47 seconds gives frame 4 for the tens and frame 7
    // for the units.
    const int seconds = clock_seconds(rdram);
    block_at(frame, "clock's tens digit", hud_clock_tens, static_cast<uint32_t>(seconds / 10));
    block_at(frame, "clock's units digit", hud_clock_units, static_cast<uint32_t>(seconds % 10));
}

// A bar shows health x bar_units / full health of its bar_units columns
// that can go: player 1's keeps its right edge, player 2's its left edge.
void paint_bar(ExpectedFrame& frame, uint8_t* rdram, uint32_t side) {
    const int full = full_health(rdram, side);
    const int health = std::min(health_of(rdram, side), full);
    // The kept columns are rounded down, so the lost ones round up: with 40 units, full 120 and
    // health 90, 40 - 3600 / 120 leaves 10 lost. A full health of zero shows the whole bar as
    // lost, and capping health at full keeps `lost` from going negative.
    const int lost = full > 0 ? hud_bar_units - health * hud_bar_units / full : hud_bar_units;
    const uint32_t sprite_frame = side == 0 ? hud_bar_1_frame : hud_bar_2_frame;
    const int width = static_cast<int>(hud_block(sprite_frame).width);
    const HudPlace at = hud_bars[side];
    // Player 1's bar loses columns on its left, so its left edge moves right by `lost`; player 2's
    // keeps `at.x` and shrinks from the right.
    const int left = at.x + (side == 0 ? lost : 0);
    const std::string name = std::string(player_names[side]) + " bar";
    block_at(frame, name, {left, at.y}, sprite_frame, width - lost);
    // The lost part uses the bar's rows rather than the sprite's height.
    see_through(frame, name + "'s lost part", side == 0 ? at.x : at.x + width - lost, at.y, lost,
                static_cast<int>(hud_bar_rows));
}

void paint_markers(ExpectedFrame& frame, uint8_t* rdram, uint32_t side) {
    const int wins = rounds_shown_won(side);
    // The won rounds' markers, then the open ones up to the match's rounds.
    const int rounds = std::max(wins, static_cast<int>(read(rdram, modes::option_rounds)));
    for (int k = 0; k < rounds; k++) {
        // Player 1's markers step left from the first marker and player 2's step right.
        const int x = hud_first_markers[side].x + (side == 0 ? -hud_marker_spacing : hud_marker_spacing) * k;
        const std::string name = std::string(player_names[side]) + " marker " + std::to_string(k + 1);
        // A won round uses the sprite frame after the open marker's.
        block_at(frame, name, {x, hud_first_markers[side].y}, hud_marker_frame + (k < wins ? 1 : 0));
    }
}

} // namespace

void paint_hud(ExpectedFrame& frame, uint8_t* rdram) {
    paint_clock(frame, rdram);
    for (uint32_t side = 0; side < 2; side++) {
        paint_bar(frame, rdram, side);
        paint_markers(frame, rdram, side);
        // Each side's character comes from its own player settings record and offsets the
        // portrait's sprite frame.
        const int character = read(rdram, modes::player_settings.address + side * modes::player_settings_record::size,
                                   modes::player_settings_record::character);
        block_at(frame, std::string(player_names[side]) + " portrait", hud_portraits[side],
                 hud_portrait_frame + static_cast<uint32_t>(character));
        block_at(frame, std::string(player_names[side]) + " side element", hud_side_elements[side],
                 hud_side_element_frame);
    }
    block_at(frame, "first element", hud_first_element, hud_first_element_frame);
}

} // namespace quellmar::test
