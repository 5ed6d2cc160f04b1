// Cheat codes on the title and the main menu: each player's new button
// presses are matched against the sequences of the cheat table; a complete
// sequence plays sound 9 and runs the action the table names.

#include "menu_input.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint16_t sequence_end = 0xFFFF;
constexpr uint16_t direction_bits = 0xF020; // direction-type inputs are not taken twice in a row
constexpr uint32_t sound_cheat = 9;
constexpr uint32_t player_states[] = {0x90, 0xB0}; // the two input states in the worker

uint16_t value_at(uint8_t* rdram, uint32_t sequence, uint32_t index) { return read_u16(rdram, sequence + 2 * index); }
uint32_t sequence_of(uint8_t* rdram, uint32_t entry) { return read(rdram, entry, cheat_entry::sequence); }

void clear_state(uint8_t* rdram, uint32_t state) {
    write(rdram, state, cheat_input_state::entry, 0);
    write(rdram, state, cheat_input_state::matched, 0);
    write(rdram, state, cheat_input_state::last_direction, 0);
}

void advance(uint8_t* rdram, morvex_context* ctx, uint32_t state, uint32_t player) {
    call_game(rdram, ctx, func_80020438, state, player);
}

// The first entry after `entry` whose sequence shares exactly the first
// `matched` values with `entry`'s and continues with `buttons`; 0 for none.
uint32_t later_entry(uint8_t* rdram, morvex_context* ctx, uint32_t entry, uint32_t matched, uint16_t buttons) {
    const uint32_t sequence = sequence_of(rdram, entry);
    for (uint32_t other = entry + cheat_entry::size; sequence_of(rdram, other) != 0; other += cheat_entry::size) {
        const uint32_t candidate = sequence_of(rdram, other);
        if (call_game(rdram, ctx, cheat_common_length, sequence, candidate) == matched &&
            value_at(rdram, candidate, matched) == buttons) {
            return other;
        }
    }
    return 0;
}

uint32_t first_entry_starting_with(uint8_t* rdram, uint16_t buttons) {
    for (uint32_t entry = cheat_table.address; sequence_of(rdram, entry) != 0; entry += cheat_entry::size) {
        if (value_at(rdram, sequence_of(rdram, entry), 0) == buttons) {
            return entry;
        }
    }
    return 0;
}

} // namespace

extern "C" void func_80020670(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    for (uint32_t player = 0; player < side_count; player++) {
        call_game(rdram, ctx, func_800204C0, worker + player_states[player], player);
    }
}

// func_800204C0(state, player): one new input of the player's unmapped
// buttons; an input that breaks a sequence is handed back to the menu.
extern "C" void func_800204C0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t state = a0(ctx);
    const uint32_t player = a1(ctx) & 1;
    const uint32_t controller = controller_of(player);
    if (read(rdram, controller, controller_record::changed) == 0) {
        return;
    }
    const uint16_t buttons = read(rdram, controller, controller_record::mapped);
    if (buttons == 0) {
        return;
    }
    write(rdram, controller, controller_record::changed, 0);
    if (buttons & direction_bits) {
        if (buttons == read(rdram, state, cheat_input_state::last_direction)) {
            return;
        }
        write(rdram, state, cheat_input_state::last_direction, buttons);
    }
    const uint32_t entry = read(rdram, state, cheat_input_state::entry);
    if (entry == 0) {
        const uint32_t first = first_entry_starting_with(rdram, buttons);
        if (first != 0) {
            write(rdram, state, cheat_input_state::entry, first);
            write(rdram, state, cheat_input_state::matched, 1);
        }
        return;
    }
    const uint32_t matched = read(rdram, state, cheat_input_state::matched);
    if (value_at(rdram, sequence_of(rdram, entry), matched) == buttons) {
        advance(rdram, ctx, state, player);
        return;
    }
    const uint32_t other = later_entry(rdram, ctx, entry, matched, buttons);
    if (other != 0) {
        write(rdram, state, cheat_input_state::entry, other);
        advance(rdram, ctx, state, player);
        return;
    }
    write(rdram, controller, controller_record::changed, 1);
    clear_state(rdram, state);
}

// func_80020438(state, player): one more value matched; the end of the
// sequence runs the cheat.
extern "C" void func_80020438(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t state = a0(ctx);
    const uint32_t player = a1(ctx);
    const uint32_t entry = read(rdram, state, cheat_input_state::entry);
    const uint32_t matched = read(rdram, state, cheat_input_state::matched) + 1;
    write(rdram, state, cheat_input_state::matched, matched);
    if (value_at(rdram, sequence_of(rdram, entry), matched) != sequence_end) {
        return;
    }
    menu_sound(rdram, ctx, sound_cheat);
    call_game(rdram, ctx, get_function(static_cast<int32_t>(read(rdram, entry, cheat_entry::action))), player,
              read(rdram, entry, cheat_entry::first), read(rdram, entry, cheat_entry::second));
    write(rdram, state, cheat_input_state::entry, 0);
    write(rdram, state, cheat_input_state::matched, 0);
}

// cheat_common_length(a, b): how many leading values the two sequences share.
extern "C" void cheat_common_length(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t first = a0(ctx);
    const uint32_t second = a1(ctx);
    uint32_t shared = 0;
    while (value_at(rdram, second, shared) != sequence_end &&
           value_at(rdram, first, shared) == value_at(rdram, second, shared)) {
        shared++;
    }
    return_u32(ctx, shared);
}
