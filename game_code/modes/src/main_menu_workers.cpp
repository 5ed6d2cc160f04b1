// The title element that waits for a start press and brings in the menu
// model, the main menu's four items on that model (one player, versus,
// options, practice) with the games they request, and the attract demo that
// starts after a time without input.

#include "menu_input.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr int32_t title_blink_frames = 15;
constexpr int32_t title_frame_sum = 167; // the title's two frames add up to this
constexpr int32_t title_idle_frames = 900;
constexpr int16_t menu_model_delay = 30;
constexpr uint32_t menu_model_flags = 0x1000000;

constexpr int32_t menu_blink_frames = 4;
constexpr int32_t menu_idle_frames = 2400;
constexpr int32_t frames_per_item = 20;
constexpr int32_t highlight_frames = 2;
constexpr int32_t menu_items = 4;

constexpr int32_t item_one_player = 0;
constexpr int32_t item_versus = 1;
constexpr int32_t item_options = 2;
constexpr int32_t item_practice = 3;

constexpr uint16_t first_battle_mode = 18; // + fighter 0's character
constexpr uint16_t fixed_demo_mode = 29;
constexpr uint32_t demo_count = 8;
constexpr int16_t fixed_demo_character = 9;

void set_sides(uint8_t* rdram, uint8_t first_computer, uint8_t second_computer) {
    write(rdram, settings_of(0), settings_record::is_computer, first_computer);
    write(rdram, settings_of(1), settings_record::is_computer, second_computer);
}

// The demo's sides: fighter 0 owns the stage and is played by the game as if
// human; fighter 1 is the computer.
void demo_sides(uint8_t* rdram) {
    set_mode_flags(rdram, mode_leave);
    write(rdram, settings_of(0), settings_record::stage_owner, 1);
    write(rdram, settings_of(1), settings_record::stage_owner, 0);
    set_sides(rdram, 0, 1);
}

void request_game(uint8_t* rdram, morvex_context* ctx, int16_t request) {
    call_game(rdram, ctx, func_800194E0, static_cast<uint32_t>(static_cast<int32_t>(request)));
}

bool both_controllers_present(uint8_t* rdram) {
    return read(rdram, controller_of(0), controller_record::connected) != 0 &&
           read(rdram, controller_of(1), controller_record::connected) != 0;
}

void start_item(uint8_t* rdram, morvex_context* ctx, uint32_t menu, uint32_t player) {
    switch (read(rdram, menu, main_menu_model::item)) {
    case item_one_player:
        next_mode(rdram, player_selection_mode);
        write(rdram, settings_of(player), settings_record::is_computer, 0);
        write(rdram, settings_of(1 - player), settings_record::is_computer, 1);
        write(rdram, new_match_flag, 1);
        write(rdram, one_player_opponent, 1 - player);
        request_game(rdram, ctx, static_cast<int16_t>(request_one_player + player));
        for (uint32_t side = 0; side < side_count; side++) {
            write(rdram, settings_of(side), settings_record::round_wins, 0);
        }
        clear_ladder_progress(rdram);
        break;
    case item_versus:
        next_mode(rdram, player_selection_mode);
        set_sides(rdram, 0, 0);
        write(rdram, new_match_flag, 1);
        request_game(rdram, ctx, request_versus);
        break;
    case item_options: next_mode(rdram, options_screen_mode); break;
    case item_practice:
        set_sides(rdram, 0, 0);
        next_mode(rdram, player_selection_mode);
        write(rdram, new_match_flag, 1);
        request_game(rdram, ctx, request_practice);
        write(rdram, practice_player, static_cast<uint16_t>(player));
        break;
    default: break;
    }
    menu_sound(rdram, ctx, sound_confirm);
    set_mode_flags(rdram, mode_leave);
    finish(rdram, menu);
}

// Starts the turn to the next item in `direction`; with a controller missing
// the versus item is passed over (towards `instead_of_versus`).
void turn(uint8_t* rdram, morvex_context* ctx, uint32_t menu, int32_t direction, int32_t instead_of_versus) {
    const int32_t item = read(rdram, menu, main_menu_model::item);
    write(rdram, menu, main_menu_model::turn_end, frames_per_item * item + frames_per_item);
    int32_t next = (item + menu_items + direction) % menu_items;
    if (!both_controllers_present(rdram) && next == item_versus) {
        next = instead_of_versus;
    }
    write(rdram, menu, main_menu_model::item, next);
    then(rdram, menu, address_of::func_80019500);
    menu_sound(rdram, ctx, sound_move);
}

} // namespace

// func_800194E0(request): the kind of game, keeping the one before.
extern "C" void func_800194E0(uint8_t* rdram, morvex_context* ctx) {
    write(rdram, game_request_previous, read(rdram, game_request));
    write(rdram, game_request, static_cast<int16_t>(a0(ctx)));
}

// func_80019A9C (title element's task): blinks, brings in the menu model on a
// start press, starts the demo after 900 idle frames.
extern "C" void func_80019A9C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t title = a0(ctx);
    const int32_t blink = read(rdram, title, title_element::blink);
    write(rdram, title, title_element::blink, blink - 1);
    if (blink < 0) {
        write(rdram, title, title_element::blink, title_blink_frames);
        set_frame(rdram, title, title_frame_sum - frame_of(rdram, title));
    }
    if (start_pressed_by_either(rdram)) {
        menu_sound(rdram, ctx, sound_confirm);
        const uint32_t menu = create_named_model(rdram, ctx, kernel::default_position.address,
                                                 address_of::func_800199E0, menu_model_name.address, menu_tag);
        if (menu != 0) {
            wait(rdram, menu, menu_model_delay);
            set_frame(rdram, menu, 0);
            set_bits(rdram, menu, game_object::flags, menu_model_flags);
        }
        delete_object(rdram, title);
    }
    const int32_t idle = read(rdram, title, title_element::idle) + 1;
    write(rdram, title, title_element::idle, idle);
    if (idle > title_idle_frames) {
        call_game(rdram, ctx, func_80019940);
    }
}

// func_800199E0 (menu model's task): the selected item blinks; either pad
// drives the menu, player 1's first; 2401 idle frames start the demo.
extern "C" void func_800199E0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t menu = a0(ctx);
    const int32_t blink = read(rdram, menu, main_menu_model::blink);
    write(rdram, menu, main_menu_model::blink, blink - 1);
    if (blink < 1) {
        write(rdram, menu, main_menu_model::blink, menu_blink_frames);
        const int32_t item = read(rdram, menu, main_menu_model::item);
        set_frame(rdram, menu, 2 * frames_per_item * item - frame_of(rdram, menu) + highlight_frames);
    }
    const MenuPress press = first_press(rdram);
    if (press.buttons == 0) {
        write(rdram, menu, menu_input::last_buttons, 0);
    } else {
        call_game(rdram, ctx, func_8001954C, menu, press.buttons, press.player);
    }
    const int32_t idle = read(rdram, menu, main_menu_model::idle) + 1;
    write(rdram, menu, main_menu_model::idle, idle);
    if (idle > menu_idle_frames) {
        call_game(rdram, ctx, func_80019940);
    }
}

// func_8001954C(menu, buttons, player): any press resets the idle count,
// even one the repeat rule drops.
extern "C" void func_8001954C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t menu = a0(ctx);
    const uint16_t buttons = static_cast<uint16_t>(a1(ctx));
    const uint32_t player = a2(ctx) & 1;
    write(rdram, menu, main_menu_model::idle, 0);
    if (!take_buttons(rdram, menu, buttons)) {
        return;
    }
    if (buttons & start_button) {
        start_item(rdram, ctx, menu, player);
    } else if (buttons & button_left) {
        turn(rdram, ctx, menu, -1, item_one_player);
    } else if (buttons & button_right) {
        turn(rdram, ctx, menu, 1, item_options);
    }
}

// func_80019500 (menu model's task during a turn): the 20 frames after the
// old item's frame, whichever way the menu turns.
extern "C" void func_80019500(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t menu = a0(ctx);
    const int32_t frame = frame_of(rdram, menu) + 1;
    set_frame(rdram, menu, frame);
    if (frame >= read(rdram, menu, main_menu_model::turn_end)) {
        set_frame(rdram, menu, frames_per_item * read(rdram, menu, main_menu_model::item));
        then(rdram, menu, address_of::func_800199E0);
    }
}

// func_80019940: the next of the eight attract demos.
extern "C" void func_80019940(uint8_t* rdram, morvex_context*) {
    write(rdram, game_request, request_demo);
    const uint32_t demo = static_cast<uint32_t>(read(rdram, demo_index)) % demo_count;
    write(rdram, demo_index, static_cast<int16_t>(demo));
    write(rdram, settings_of(0), settings_record::character, read(rdram, demo_pairs[2 * demo]));
    write(rdram, settings_of(1), settings_record::character, read(rdram, demo_pairs[2 * demo + 1]));
    demo_sides(rdram);
    next_mode(rdram, static_cast<uint16_t>(first_battle_mode + character_of(rdram, 0)));
    write(rdram, demo_word, static_cast<int16_t>(demo));
    write(rdram, demo_index, static_cast<int16_t>(demo + 1));
    write(rdram, one_player_opponent, 1);
}

// func_800198D0_unused: a fixed demo of character 9 against itself.
extern "C" void func_800198D0_unused(uint8_t* rdram, morvex_context*) {
    write(rdram, game_request, request_demo);
    for (uint32_t side = 0; side < side_count; side++) {
        write(rdram, settings_of(side), settings_record::character, fixed_demo_character);
    }
    demo_sides(rdram);
    next_mode(rdram, fixed_demo_mode);
    write(rdram, demo_word, static_cast<int16_t>(read(rdram, demo_word) + 1));
}
