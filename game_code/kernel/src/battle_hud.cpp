// The battle HUD's set-up: round markers, health bars, portraits, the option
// elements, the bar worker and the number displays, all UI elements of the
// HUD's folder.

#include <algorithm>

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "game_modes/memory_map.h"

using namespace quellmar;
using namespace quellmar::kernel;

namespace {

// Passed as the last argument of every create_ui_element call here, so all of the HUD's elements
// carry the same tag.
constexpr uint32_t hud_tag = 0xABAB;
// When modes::game_request equals this, func_80029630 stops after copying the layout and creates
// no element.
constexpr uint16_t practice_request = 40;
constexpr int16_t bar_worker_priority = 0x1000;
constexpr int16_t full_bar = 80;
// Player 1's bar part gets its left edge moved to right - 88, so 88 columns remain visible.
constexpr int32_t bar_columns = 88;
// Player 1's markers step by -8 along x and player 2's by +8.
constexpr int32_t marker_spacing = 8;
constexpr int16_t frame_spare = 11;
constexpr int16_t frame_marker_open = 12;
constexpr int16_t frame_marker_won = 13;
constexpr int16_t frame_bar_2 = 14;
constexpr int16_t frame_bar_1 = 15;
// A digit d shows frame 28 + d; for example, 7 shows frame 35.
constexpr int16_t frame_digits = 28;
constexpr uint32_t template_bytes = 20;
constexpr uint32_t position_bytes = 16;
// hud_digit_slots holds three position pointers per player, so player 1's slots start at index 3.
constexpr uint32_t digit_slots_per_player = 3;
constexpr uint32_t portrait_stride = 16;

// The stack copies of the four templates and nine positions.
struct Layout {
    uint32_t templates; // T1..T4
    uint32_t positions; // P1..P9
    // Both helpers are 1-based: t(1) is the first template and t(4) is templates + 60; p(9) is
    // positions + 128.
    uint32_t t(uint32_t n) const { return templates + template_bytes * (n - 1); }
    uint32_t p(uint32_t n) const { return positions + position_bytes * (n - 1); }
};

// The helpers below take a zero result to mean no element and skip it.
uint32_t element(uint8_t* rdram, morvex_context* ctx, uint32_t position, uint32_t element_template) {
    return call_game(rdram, ctx, create_ui_element, position, element_template, hud_tag);
}

// The shown frame is stored in the object's timer field.
void show_frame(uint8_t* rdram, uint32_t object, int16_t frame) {
    if (object != 0) {
        write(rdram, object, game_object::timer, frame);
    }
}

// Elements that only show their frame run no tasks.
void drop_tasks(uint8_t* rdram, morvex_context* ctx, uint32_t object) {
    if (object != 0) {
        // The task chain starting at first_task is cleared, and then the pointer is zeroed so the
        // object keeps no link to it.
        call_game(rdram, ctx, task_clear, read(rdram, object, game_object::first_task));
        write(rdram, object, game_object::first_task, 0);
    }
}

// The element is created, then given its frame, then stripped of its tasks; the result is the
// object or 0.
uint32_t still_element(uint8_t* rdram, morvex_context* ctx, uint32_t position, uint32_t element_template,
                       int16_t frame) {
    const uint32_t object = element(rdram, ctx, position, element_template);
    show_frame(rdram, object, frame);
    drop_tasks(rdram, ctx, object);
    return object;
}

// The first part of `frame` of the element's sprite (0 without one).
uint32_t first_part(uint8_t* rdram, uint32_t object, uint32_t frame) {
    const uint32_t sprite = object != 0 ? read(rdram, object, game_object::image) : 0;
    if (sprite == 0) {
        return 0;
    }
    // The frame index picks a sprite_frame record by its size, and that record's parts field is
    // returned.
    return read(rdram, read(rdram, sprite, models::sprite_file::frames) + sprite_frame::size * frame,
                sprite_frame::parts);
}

// One player's round markers, won rounds first, moving by `step` along x.
void markers(uint8_t* rdram, morvex_context* ctx, uint32_t position, uint32_t element_template, uint32_t player,
             GlobalArray<uint32_t, 10> stored, int32_t step) {
    const uint32_t settings = modes::player_settings.address + modes::player_settings_record::size * player;
    const int32_t won = read(rdram, settings, modes::player_settings_record::round_wins);
    // The won rounds' markers, then the open ones up to the option's count.
    const int32_t count = std::max(won, static_cast<int32_t>(read(rdram, modes::option_rounds)));
    for (int32_t i = 0; i < count; i++) {
        const uint32_t marker =
            still_element(rdram, ctx, position, element_template, i < won ? frame_marker_won : frame_marker_open);
        // The game keeps ten per player and writes on past them; the rest are
        // drawn but not kept.
        if (static_cast<uint32_t>(i) < stored.count) {
            write(rdram, stored[static_cast<uint32_t>(i)], marker);
        }
        // The position's first word is moved after each marker, so the markers of player 1 sit at
        // x, x-8, x-16 and so on. This changes the frame's copy, not hud_positions.
        write_s32(rdram, position, read_s32(rdram, position) + step);
    }
}

int16_t portrait_frame(int16_t character) {
    // Characters 0..4 map to frames 16..20, and 5 and up map to character + 15, so characters 4
    // and 5 both show frame 20.
    return static_cast<int16_t>(character < 5 ? character + 16 : character + 15);
}

// A number display: its label and up to three digits (a value of 1000 or more
// shows, and becomes, 1).
void number_display(uint8_t* rdram, morvex_context* ctx, uint32_t player) {
    const uint32_t settings = modes::player_settings.address + modes::player_settings_record::size * player;
    int32_t value = read(rdram, settings, modes::player_settings_record::match_streak);
    // A zero streak creates no label and no digits.
    if (value == 0) {
        return;
    }
    const uint32_t label =
        element(rdram, ctx, hud_label_positions.address + position_bytes * player, hud_label_template.address);
    // This is overwritten on each call, so after both players it holds player 2's label when one
    // was made.
    write(rdram, hud_number_label, label);
    // hud_digit_counter drops once for the label and once per digit; hud_label_counter drops only
    // for player 0.
    write(rdram, hud_digit_counter, read(rdram, hud_digit_counter) - 1);
    if (player == 0) {
        write(rdram, hud_label_counter, read(rdram, hud_label_counter) - 1);
    }
    if (value >= 1000) {
        value = 1;
        write(rdram, settings, modes::player_settings_record::match_streak, 1);
    }
    // The original value decides whether a tens digit is shown after the hundreds are taken off:
    // 105 gives frames 29, 28 and 33.
    const int32_t stored = value;
    int16_t digit_frames[3];
    uint32_t digits = 0;
    if (value > 99) {
        digit_frames[digits++] = static_cast<int16_t>(frame_digits + value / 100);
        value %= 100;
    }
    if (stored > 9) {
        digit_frames[digits++] = static_cast<int16_t>(frame_digits + value / 10);
        value %= 10;
    }
    digit_frames[digits++] = static_cast<int16_t>(frame_digits + value);
    for (uint32_t s = 0; s < digits; s++) {
        // Each slot holds the address of a position, not a position itself.
        const uint32_t position = read(rdram, hud_digit_slots[digit_slots_per_player * player + s]);
        const uint32_t digit = element(rdram, ctx, position, hud_digit_template.address);
        show_frame(rdram, digit, digit_frames[s]);
        write(rdram, hud_digit_counter, read(rdram, hud_digit_counter) - 1);
        drop_tasks(rdram, ctx, digit);
        if (label != 0) {
            // The label's kind words point to its digit objects in order.
            write(rdram, label, game_object::kind_words[s], digit);
        }
    }
    if (label != 0) {
        // The word after the last digit is zeroed, so with three digits kind_words[3] is cleared.
        write(rdram, label, game_object::kind_words[digits], 0);
    }
    drop_tasks(rdram, ctx, label);
}

} // namespace

// func_80029630: builds the battle HUD (nothing in practice).
extern "C" void func_80029630(uint8_t* rdram, morvex_context* ctx) {
    // The frame holds 0x20 bytes, then the templates' copy, then the positions' copy.
    GuestFrame frame(ctx, 0x20 + hud_templates.size + hud_positions.size);
    const Layout layout{frame.local(0x20), frame.local(0x20 + hud_templates.size)};
    // The data is copied so that markers can move positions in the frame without changing
    // hud_positions.
    for (uint32_t i = 0; i < hud_templates.size; i += 4) {
        write_u32(rdram, layout.templates + i, read_u32(rdram, hud_templates.address + i));
    }
    for (uint32_t i = 0; i < hud_positions.size; i += 4) {
        write_u32(rdram, layout.positions + i, read_u32(rdram, hud_positions.address + i));
    }
    if (read(rdram, modes::game_request) == practice_request) {
        return;
    }
    element(rdram, ctx, layout.p(1), layout.t(2));
    const int16_t option = read(rdram, modes::option_timer);
    // For options 1 and 2, the element y points to x and gets timer 6 or 9.
    if (option == 1 || option == 2) {
        const uint32_t x = element(rdram, ctx, layout.p(3), layout.t(3));
        const uint32_t y = element(rdram, ctx, layout.p(2), layout.t(4));
        if (y != 0) {
            write(rdram, y, game_object::kind_words[0], x);
            write(rdram, y, game_object::timer, static_cast<int16_t>(3 * option + 3));
        }
        // This is written even when y is 0; for other options it is left unchanged.
        write(rdram, hud_option_element, y);
    }
    still_element(rdram, ctx, layout.p(4), layout.t(1), frame_spare);
    still_element(rdram, ctx, layout.p(5), layout.t(1), frame_spare);
    // Player 0's markers are kept in hud_markers_1 and player 1's in hud_markers_2.
    markers(rdram, ctx, layout.p(6), layout.t(1), 0, hud_markers_1, -marker_spacing);
    markers(rdram, ctx, layout.p(7), layout.t(1), 1, hud_markers_2, marker_spacing);

    // Player 1's bar keeps its right edge and shows 88 columns; player 2's
    // keeps its left edge and shows 80.
    const uint32_t bar_1 = element(rdram, ctx, layout.p(8), layout.t(1));
    show_frame(rdram, bar_1, frame_bar_1);
    const uint32_t part_1 = first_part(rdram, bar_1, frame_bar_1);
    write(rdram, hud_bar_parts[0], part_1);
    if (part_1 != 0) {
        const int32_t right = read(rdram, part_1, sprite_part::right);
        const int32_t left = read(rdram, part_1, sprite_part::left);
        // With right 100 and left 0, the left edge becomes 12 and x_offset grows by 12, so columns
        // 12..100 are drawn 12 further right and the right edge stays in place.
        write(rdram, part_1, sprite_part::x_offset,
              read(rdram, part_1, sprite_part::x_offset) + (right - bar_columns) - left);
        write(rdram, part_1, sprite_part::left, right - bar_columns);
    }
    const uint32_t bar_2 = element(rdram, ctx, layout.p(9), layout.t(1));
    show_frame(rdram, bar_2, frame_bar_2);
    const uint32_t part_2 = first_part(rdram, bar_2, frame_bar_2);
    write(rdram, hud_bar_parts[1], part_2);
    if (part_2 != 0) {
        // Only the right edge changes, to left + 80, so the left edge stays put.
        write(rdram, part_2, sprite_part::right, read(rdram, part_2, sprite_part::left) + full_bar);
    }

    for (uint32_t player = 0; player < 2; player++) {
        const uint32_t settings = modes::player_settings.address + modes::player_settings_record::size * player;
        const int16_t character = read(rdram, settings, modes::player_settings_record::character);
        const uint32_t portraits = player == 0 ? hud_portraits_1.address : hud_portraits_2.address;
        // The portrait position is chosen by character, 16 bytes per character, from each player's
        // own table.
        still_element(rdram, ctx, portraits + portrait_stride * static_cast<uint32_t>(character), layout.t(1),
                      portrait_frame(character));
    }
    write(rdram, hud_bar_lengths[0], full_bar);
    write(rdram, hud_bar_lengths[1], full_bar);
    // A worker running func_80028AE4 at priority 0x1000 is created; its handle, or whatever
    // create_worker returns, is stored.
    write(rdram, hud_bar_worker, call_game(rdram, ctx, create_worker, address_of::func_80028AE4, bar_worker_priority));
    call_game(rdram, ctx, func_80029130);
}

// func_80029130: both players' number displays; 0x8013C248 ends up holding
// the last label made.
extern "C" void func_80029130(uint8_t* rdram, morvex_context* ctx) {
    GuestFrame frame(ctx, 24);
    // Cleared first so that it stays 0 when neither player has a streak.
    write(rdram, hud_number_label, 0);
    number_display(rdram, ctx, 0);
    number_display(rdram, ctx, 1);
}
