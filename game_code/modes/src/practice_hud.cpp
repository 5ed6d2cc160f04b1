// Practice mode's HUD, made at the trainee's spawn: the damage read-out, the
// icon row, the demonstration prompt; the trainee's move built into steps
// and icons, the trainer that lights them, and the demonstration that feeds
// the move's button codes into a controller.

#include <algorithm>

#include "practice_records.h"
#include "selection_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr int32_t first_cursor = 112;
constexpr uint32_t damage_template = 0x80052E4C;
constexpr uint32_t damage_label_position = 0x80052ED0;
constexpr int16_t damage_label_frame = 65;
constexpr uint32_t damage_digit_positions = 0x80052EE0; // five, 16 bytes apart
constexpr uint32_t damage_digits = 5;
constexpr uint32_t icon_template = 0x80052E38;
constexpr uint32_t icon_position = 0x80052FF0;
constexpr int32_t icon_spacing = 20;
constexpr uint32_t prompt_template = 0x80052DAC;
constexpr uint32_t prompt_position = 0x80053000;
constexpr int16_t prompt_frame = 76;
constexpr int32_t prompt_blink = 12; // the prompt flips every 13 calls
constexpr int16_t largest_hit = 99;
constexpr int16_t largest_combo = 999;
constexpr int16_t step_delay = 15;

uint32_t create(uint8_t* rdram, morvex_context* ctx, uint32_t position, uint32_t element_template) {
    return call_game(rdram, ctx, create_ui_element, position, element_template, practice_tag);
}

void show_digit(uint8_t* rdram, uint32_t index, int32_t digit) {
    const uint32_t element = read(rdram, practice_damage_digits[index]);
    if (element != 0) {
        set_frame(rdram, element, digit);
    }
}

// The steps and icons of move `move` of the fighter on `side`; nothing lit.
// The step list holds twelve steps; a longer move list keeps its first twelve.
void build_move(uint8_t* rdram, morvex_context* ctx, uint32_t side, int32_t move) {
    const uint32_t record = player_of(side);
    const int32_t slot = slot_of(read(rdram, record, player_record::character));
    const uint32_t lists = read(rdram, practice_move_lists[static_cast<uint32_t>(slot) % grid_slots]);
    // A character without move lists (no table, or no list for the index)
    // trains an empty move.
    const uint32_t list = lists != 0 ? read_u32(rdram, lists + 4 * static_cast<uint32_t>(move)) : 0;
    call_game(rdram, ctx, func_800335BC);
    write(rdram, practice_step, 0);
    write(rdram, practice_step_count, 0);
    const uint32_t move_table = read(rdram, record, player_record::move_table);
    const uint32_t transition_list = read(rdram, record, player_record::transition_list);
    uint32_t count = 0;
    for (uint32_t at = list; list != 0 && count < icon_slots; at += 2) {
        const int16_t number = static_cast<int16_t>(read_u16(rdram, at));
        if (number == 0) {
            break;
        }
        const int16_t transition =
            static_cast<int16_t>(read_u16(rdram, move_table + 2 * static_cast<uint32_t>(number)));
        const int16_t row =
            static_cast<int16_t>(read_u16(rdram, transition_list + 2 * static_cast<uint32_t>(transition)));
        write(rdram, practice_steps[count], row);
        count++;
        write(rdram, practice_step_count, static_cast<int16_t>(count));
        call_game(rdram, ctx, func_800336E4, row_button_code(rdram, transition_row(rdram, record, row)));
    }
    write(rdram, practice_icon_count, 0);
}

void demonstration_step(uint8_t* rdram, morvex_context* ctx) { call_game(rdram, ctx, func_80033C38); }

} // namespace

extern "C" void practice_init_hud(uint8_t* rdram, morvex_context* ctx) {
    write(rdram, practice_cursor, first_cursor);
    write(rdram, practice_user_mode, user_input_display);
    write(rdram, practice_dummy_mode, dummy_plain);
    write(rdram, practice_user_move, 0);
    write(rdram, practice_dummy_move, 0);
    call_game(rdram, ctx, func_800333F4);
    write(rdram, practice_idle_calls, 0);
    write(rdram, practice_demo_on, 0);
    const uint32_t dummy = player_of(dummy_side(rdram));
    set_bits(rdram, dummy, player_record::state_flags, dummy_practising);
    write(rdram, settings_of(dummy_side(rdram)), settings_record::is_computer, 0);
    const uint32_t label = create(rdram, ctx, damage_label_position, damage_template);
    if (label != 0) {
        set_frame(rdram, label, damage_label_frame);
        then(rdram, label, address_of::func_800332D0);
    }
    for (uint32_t i = 0; i < damage_digits; i++) {
        write(rdram, practice_damage_digits[i], create(rdram, ctx, damage_digit_positions + 16 * i, damage_template));
    }
    const uint32_t trainee = trainee_side(rdram);
    write(rdram, controller_of(trainee), controller_record::remap, 0);
    write(rdram, player_of(trainee), player_record::combo_damage, 0);
    write(rdram, player_of(trainee), player_record::last_hit_damage, 0);
}

// func_800333F4: the twelve icons, 20 pixels apart and hidden, and the
// demonstration prompt.
extern "C" void func_800333F4(uint8_t* rdram, morvex_context* ctx) {
    for (uint32_t i = 0; i < icon_slots; i++) {
        const uint32_t icon = create_shifted(rdram, ctx, icon_position, icon_spacing * static_cast<int32_t>(i),
                                             icon_template, practice_tag);
        write(rdram, practice_icons[i], icon);
        if (icon != 0) {
            hide(rdram, icon);
            write(rdram, icon, practice_icon::index, static_cast<int32_t>(i));
            write(rdram, icon, game_object::update, address_of::func_80033FB0);
        }
    }
    write(rdram, practice_icon_count, 0);
    const uint32_t prompt = create(rdram, ctx, prompt_position, prompt_template);
    write(rdram, practice_prompt, prompt);
    if (prompt != 0) {
        set_frame(rdram, prompt, prompt_frame);
        then(rdram, prompt, address_of::func_80033E94);
    }
}

// func_800332D0 (the damage label's task): the last hit (at most 99) and the
// combo (at most 999).
extern "C" void func_800332D0(uint8_t* rdram, morvex_context*) {
    const uint32_t trainee = player_of(trainee_side(rdram));
    const int32_t hit = std::min(read(rdram, trainee, player_record::last_hit_damage), largest_hit);
    const int32_t combo = std::min(read(rdram, trainee, player_record::combo_damage), largest_combo);
    show_digit(rdram, 0, hit % 10);
    show_digit(rdram, 1, hit / 10);
    show_digit(rdram, 2, combo % 10);
    show_digit(rdram, 3, combo % 100 / 10);
    show_digit(rdram, 4, combo / 100);
}

extern "C" void func_80033958(uint8_t* rdram, morvex_context* ctx) {
    build_move(rdram, ctx, trainee_side(rdram), read(rdram, practice_user_move));
}

extern "C" void func_80033AB0(uint8_t* rdram, morvex_context* ctx) {
    build_move(rdram, ctx, dummy_side(rdram), read(rdram, practice_dummy_move));
}

// func_80033D64 (trainer, from each fighter's update): the next step lights
// when the trained fighter reaches its row; leaving the move starts it over.
extern "C" void func_80033D64(uint8_t* rdram, morvex_context* ctx) {
    if (read(rdram, practice_demo_on) != 0) {
        demonstration_step(rdram, ctx);
    }
    const uint32_t record = player_of(trained_side(rdram));
    const int16_t step = read(rdram, practice_step);
    const int16_t row = read(rdram, record, player_record::row_index);
    const auto step_row = [&](int32_t k) { return read(rdram, practice_steps[static_cast<uint32_t>(k) % icon_slots]); };
    if (step < static_cast<int16_t>(icon_slots) && row == step_row(step)) {
        call_game(rdram, ctx, func_800337C8, row_button_code(rdram, read(rdram, record, player_record::row)));
        write(rdram, practice_step, static_cast<int16_t>(step + 1));
        if (read(rdram, practice_demo_on) != 0) {
            demonstration_step(rdram, ctx);
        }
        write(rdram, practice_demo_delay, step_delay);
    } else if (step != 0 && row != step_row(step - 1)) {
        call_game(rdram, ctx, func_80033868);
    }
}

// func_80033C38 (demonstration step): after the delay, the next step's button
// code goes into the trained side's controller; after the last, the
// trainee's pad is read again.
extern "C" void func_80033C38(uint8_t* rdram, morvex_context*) {
    const int16_t delay = static_cast<int16_t>(read(rdram, practice_demo_delay) - 1);
    write(rdram, practice_demo_delay, delay);
    if (delay > 0) {
        return;
    }
    const int16_t step = read(rdram, practice_step);
    if (step < read(rdram, practice_step_count) && step < static_cast<int16_t>(icon_slots)) {
        const uint32_t side = trained_side(rdram);
        const uint16_t code = row_button_code(
            rdram, transition_row(rdram, player_of(side), read(rdram, practice_steps[static_cast<uint32_t>(step)])));
        write(rdram, controller_of(side), controller_record::pressed, code);
        write(rdram, controller_of(side), controller_record::changed, 1);
        return;
    }
    write(rdram, practice_demo_on, 0);
    write(rdram, controller_of(trainee_side(rdram)), controller_record::enabled, 1);
    clear_mode_flags(rdram, no_start_pause);
}

// func_80033E94 (the prompt's task): shown while a move is trained, blinking
// until the trainee's demonstration button starts a demonstration.
extern "C" void func_80033E94(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t prompt = a0(ctx);
    if (!user_training(rdram) && read(rdram, practice_dummy_mode) != dummy_performs_move) {
        hide(rdram, prompt);
        return;
    }
    if (read(rdram, practice_demo_on) != 0) {
        show(rdram, prompt);
    } else {
        const int32_t countdown = read(rdram, prompt, practice_prompt_element::blink) - 1;
        write(rdram, prompt, practice_prompt_element::blink, countdown);
        if (countdown < 0) {
            write(rdram, prompt, practice_prompt_element::blink, prompt_blink);
            write(rdram, prompt, game_object::flags, read(rdram, prompt, game_object::flags) ^ object_hidden);
        }
    }
    const uint32_t trainee = trainee_side(rdram);
    if (buttons_of(rdram, trainee) != demo_button) {
        return;
    }
    write(rdram, practice_demo_on, 1);
    write(rdram, practice_demo_delay, 0);
    set_mode_flags(rdram, no_start_pause);
    const uint32_t paused_pad = user_training(rdram) ? trainee : 1 - trainee;
    write(rdram, controller_of(paused_pad), controller_record::enabled, 0);
}
