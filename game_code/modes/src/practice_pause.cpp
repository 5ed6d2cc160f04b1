// The practice pause menu: seven items over a dimmed screen and a worker
// that moves the cursor (112..118) and changes the trainee's and the dummy's
// modes and moves; leaving by the first item restores what the menu opened
// with.

#include <iterator>

#include "practice_records.h"
#include "selection_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

// Item k takes its template at item_templates + 20*k and its position at item_positions + 16*k.
// For example, item 3 uses template +60 and position +48.
constexpr uint32_t item_templates = 0x80052DAC; // 20 bytes apart
constexpr uint32_t item_positions = 0x80052E60; // 16 bytes apart
constexpr uint32_t item_count = 7;
constexpr uint32_t menu_worker_priority = 0x1064;
// practice_enter_pause keeps rendering frames until the task pool and the object pool each have at
// least this many free entries, and only then creates the seven items and the worker.
constexpr uint32_t tasks_needed = 10;
constexpr uint32_t objects_needed = 10;
constexpr uint32_t dim_alpha = 160;
// After the worker acts on input, it skips the next nine calls that bring input and acts again on
// the tenth. A call with no new input resets the countdown to 0, so a fresh press acts at once.
constexpr int32_t menu_repeat = 10;

// These are cursor values, one per item in menu order. Confirming 112 restores the settings saved
// when the menu opened. Confirming 113 to 116 keeps the changes.
constexpr int32_t item_resume_restored = 112;
constexpr int32_t item_user_mode = 113;
constexpr int32_t item_user_move = 114;
constexpr int32_t item_dummy_mode = 115;
constexpr int32_t item_dummy_move = 116;
constexpr int32_t item_player_selection = 117;
constexpr int32_t item_main_menu = 118;

// These flags are set just before next_mode switches to player selection or the main menu.
constexpr uint16_t leave_to_selection = 0x41;
constexpr uint16_t leave_to_menu = 0xC1;

// Highlight bytes: the cursor is on item 113, 115, 114, 116 respectively.
constexpr uint32_t highlight_user_mode = 0;
// Indices into practice_highlights. func_80032D2C clears them all and then sets the one that
// matches the cursor, and the mode and move items read it to pick their highlighted frame.
constexpr uint32_t highlight_dummy_mode = 1;
constexpr uint32_t highlight_user_move = 2;
constexpr uint32_t highlight_dummy_move = 3;

// The update routine of item k, in the same order as the templates and positions. Index 0 is the
// cursor, 1 and 2 are the modes, 3 and 4 are the portraits, and 5 and 6 are the move numbers.
constexpr uint32_t item_workers[item_count] = {
    address_of::func_80032D2C, address_of::func_80032E00, address_of::func_80032EDC, address_of::func_8003307C,
    address_of::func_80033124, address_of::func_800331D0, address_of::func_80033250};

// The five settings the menu can change, in the order of their saved copies.
constexpr Global<int32_t> menu_settings[] = {practice_user_mode, practice_dummy_mode, practice_cursor,
                                             practice_user_move, practice_dummy_move};

uint32_t free_count(uint8_t* rdram, uint32_t pool) { return read(rdram, pool, kernel::pool_descriptor::free_count); }

bool highlighted(uint8_t* rdram, uint32_t index) { return read(rdram, practice_highlights[index]) != 0; }

// The modulo keeps the table index in range for any stored character value.
int32_t move_count(uint8_t* rdram, uint32_t side) {
    const int16_t character = character_of(rdram, side);
    return static_cast<int32_t>(read(rdram, practice_move_counts[static_cast<uint32_t>(character) % character_count]));
}

// Wraps only to the opposite end, so it suits steps of one. Example: cycle(118, 1, 112, 118) gives
// 112, and cycle(112, -1, 112, 118) gives 118.
int32_t cycle(int32_t value, int32_t step, int32_t first, int32_t last) {
    value += step;
    if (value > last) {
        return first;
    }
    if (value < first) {
        return last;
    }
    return value;
}

// The next move index of `side`, wrapping over its character's moves.
void step_move(uint8_t* rdram, Global<int32_t> move, uint32_t side, int32_t step) {
    // Example with five moves: index 4 plus 1 becomes 0, and index 0 minus 1 becomes 4.
    const int32_t count = move_count(rdram, side);
    int32_t value = read(rdram, move) + step;
    if (value >= count) {
        value = 0;
    } else if (value < 0) {
        value = count - 1;
    }
    write(rdram, move, value);
}

void move_cursor(uint8_t* rdram, int32_t step) {
    // The move items are skipped while hidden, one further step in the same direction. Example:
    // going down from 113 while the trainee is not training lands on 115, not 114.
    int32_t cursor = cycle(read(rdram, practice_cursor), step, item_resume_restored, item_main_menu);
    if (cursor == item_user_move && !user_training(rdram)) {
        cursor += step;
    } else if (cursor == item_dummy_move && read(rdram, practice_dummy_mode) != dummy_performs_move) {
        cursor += step;
    }
    write(rdram, practice_cursor, cursor);
}

// Right (+1) or left (-1) on the item under the cursor.
void change(uint8_t* rdram, int32_t step) {
    // Items 112, 117 and 118 have no value, so left and right do nothing on them.
    switch (read(rdram, practice_cursor)) {
    case item_user_mode:
        write(rdram, practice_user_mode,
              cycle(read(rdram, practice_user_mode), step, user_input_display, user_trains_move));
        break;
    case item_user_move: step_move(rdram, practice_user_move, trainee_side(rdram), step); break;
    case item_dummy_mode:
        write(rdram, practice_dummy_mode,
              cycle(read(rdram, practice_dummy_mode), step, dummy_plain, dummy_performs_move));
        break;
    case item_dummy_move: step_move(rdram, practice_dummy_move, dummy_side(rdram), step); break;
    default: break;
    }
}

void confirm(uint8_t* rdram, uint32_t worker) {
    switch (read(rdram, practice_cursor)) {
    case item_resume_restored:
        // Copies back all five saved settings, the cursor among them, so the cursor returns to
        // where it was when the menu opened.
        for (uint32_t i = 0; i < std::size(menu_settings); i++) {
            write(rdram, menu_settings[i], read(rdram, practice_saved[i]));
        }
        // pause_over makes func_80032CEC delete each item on its next update.
        set_mode_flags(rdram, pause_over);
        break;
    case item_player_selection:
        set_mode_flags(rdram, leave_to_selection);
        next_mode(rdram, player_selection_mode);
        break;
    case item_main_menu:
        set_mode_flags(rdram, leave_to_menu);
        next_mode(rdram, main_menu_mode);
        break;
    // Items 113 to 116 end the pause and keep whatever was changed.
    default: set_mode_flags(rdram, pause_over); break;
    }
    // The worker goes on any confirm, so menu input stops with it.
    delete_object(rdram, worker);
}

// A menu item: shown with `frame`, or hidden when `frame` is negative.
void show_item(uint8_t* rdram, uint32_t item, int32_t frame) {
    if (frame < 0) {
        hide(rdram, item);
        return;
    }
    show(rdram, item);
    set_frame(rdram, item, frame);
}

// Every item update ends here, so each item is drawn and deleted once the pause is over.
void end_item(uint8_t* rdram, morvex_context* ctx, uint32_t item) { call_game(rdram, ctx, func_80032CEC, item); }

// Example: character slot 3 shows frame 69.
constexpr int32_t first_portrait_frame = 66; // + the character's slot
constexpr int32_t first_move_frame = 1;      // + the move index; 11 when highlighted

int32_t character_frame(uint8_t* rdram, uint32_t side) {
    return first_portrait_frame + slot_of(character_of(rdram, side));
}
int32_t move_frame(uint8_t* rdram, Global<int32_t> move, uint32_t highlight) {
    // Example: move 2 shows frame 3, or frame 13 when highlighted.
    return (highlighted(rdram, highlight) ? first_move_frame + 10 : first_move_frame) + read(rdram, move);
}

} // namespace

// practice_enter_pause(player): the menu over the battle; tasks stop until it
// is left.
extern "C" void practice_enter_pause(uint8_t* rdram, morvex_context* ctx) {
    // Only the low bit is kept, so the player is 0 or 1, and the worker later reads that
    // controller.
    const uint32_t player = a0(ctx) & 1;
    // Rendering frames here lets the pools regain free entries before anything is created.
    while (free_count(rdram, kernel::task_pool.address) < tasks_needed ||
           free_count(rdram, kernel::object_pool.address) < objects_needed) {
        call_game(rdram, ctx, render_frame);
    }
    for (uint32_t k = 0; k < item_count; k++) {
        const uint32_t item =
            call_game(rdram, ctx, create_ui_element, item_positions + 16 * k, item_templates + 20 * k, practice_tag);
        write(rdram, practice_menu_items[k], item);
        if (item != 0) {
            write(rdram, item, game_object::update, item_workers[k]);
        }
    }
    // The worker reads the stored player to know whose pad drives the menu.
    const uint32_t worker = call_game(rdram, ctx, create_worker, address_of::func_800327D8, menu_worker_priority);
    if (worker != 0) {
        write(rdram, worker, practice_menu::player, static_cast<int32_t>(player));
    }
    // Saved after the items are made and before any menu input, so confirming item 112 returns
    // exactly these values.
    for (uint32_t i = 0; i < std::size(menu_settings); i++) {
        write(rdram, practice_saved[i], read(rdram, menu_settings[i]));
    }
    for (uint32_t i = 0; i < practice_highlights.count; i++) {
        write(rdram, practice_highlights[i], 0);
    }
    // Setting task_freeze is what stops the battle's tasks while the menu is up.
    write(rdram, kernel::task_freeze, 1);
    hide(rdram, read(rdram, practice_prompt));
}

// func_800327D8 (the menu worker): the pausing player's new inputs, taken at
// most every 10 frames.
extern "C" void func_800327D8(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    // The dim is redrawn on every worker call at alpha 160.
    call_game(rdram, ctx, draw_translucent_quad, dim_alpha, 0);
    const uint32_t controller = controller_of(static_cast<uint32_t>(read(rdram, worker, practice_menu::player)) & 1);
    uint16_t buttons = 0;
    // Clearing changed means a press is read on one call only. Calls without a change see no
    // buttons.
    if (read(rdram, controller, controller_record::changed) != 0) {
        write(rdram, controller, controller_record::changed, 0);
        buttons = read(rdram, controller, controller_record::mapped);
    }
    if (buttons == 0) {
        write(rdram, worker, practice_menu::repeat, 0);
        return;
    }
    const int32_t countdown = read(rdram, worker, practice_menu::repeat) - 1;
    write(rdram, worker, practice_menu::repeat, countdown);
    if (countdown > 0) {
        return;
    }
    write(rdram, worker, practice_menu::repeat, menu_repeat);
    // Down, up and right exclude one another. Left is tested on its own, so it can act in the same
    // call as down or up.
    if (buttons & button_down) {
        move_cursor(rdram, 1);
    } else if (buttons & button_up) {
        move_cursor(rdram, -1);
    } else if (buttons & button_right) {
        change(rdram, 1);
    }
    if (buttons & button_left) {
        change(rdram, -1);
    }
    // Start is handled last, so a change made in the same call is already written when confirm
    // reads the cursor.
    if (buttons & start_button) {
        confirm(rdram, worker);
    }
}

// func_80032CEC(item): the items go when the pause ends; each is drawn.
extern "C" void func_80032CEC(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t item = a0(ctx);
    // An item whose pause has ended is deleted here and then still passed to func_80015724.
    if (read(rdram, kernel::mode_flags) & pause_over) {
        delete_object(rdram, item);
    }
    call_game(rdram, ctx, func_80015724, item);
}

// func_80032D2C (item 0): the cursor's look, and which item is highlighted.
extern "C" void func_80032D2C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t item = a0(ctx);
    for (uint32_t i = 0; i < practice_highlights.count; i++) {
        write(rdram, practice_highlights[i], 0);
    }
    // Frames 28, 29 and 30 mark the three leaving items. The four setting items share frame 77 and
    // differ by the highlight they set.
    switch (read(rdram, practice_cursor)) {
    case item_resume_restored: set_frame(rdram, item, 28); break;
    case item_player_selection: set_frame(rdram, item, 29); break;
    case item_main_menu: set_frame(rdram, item, 30); break;
    case item_user_mode:
        set_frame(rdram, item, 77);
        write(rdram, practice_highlights[highlight_user_mode], 1);
        break;
    case item_user_move:
        set_frame(rdram, item, 77);
        write(rdram, practice_highlights[highlight_user_move], 1);
        break;
    case item_dummy_mode:
        set_frame(rdram, item, 77);
        write(rdram, practice_highlights[highlight_dummy_mode], 1);
        break;
    case item_dummy_move:
        set_frame(rdram, item, 77);
        write(rdram, practice_highlights[highlight_dummy_move], 1);
        break;
    default: break;
    }
    end_item(rdram, ctx, item);
}

// func_80032E00 (item 1): the trainee's mode; training a move sends the
// dummy back to plain (unless its mode is under the cursor) and builds the
// move's icons.
extern "C" void func_80032E00(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t item = a0(ctx);
    const int32_t mode = read(rdram, practice_user_mode);
    constexpr int32_t first_frame = 31; // 16, 17, 18 show 31, 32, 33; +3 highlighted
    // Example: a mode of 18 with its highlight on shows frame 31 + 2 + 3 = 36.
    set_frame(rdram, item, first_frame + mode - user_input_display + (highlighted(rdram, highlight_user_mode) ? 3 : 0));
    if (mode == user_trains_move) {
        // While the cursor is on the dummy's mode, the dummy keeps its mode and item 2 resets the
        // trainee instead. So with both set, the mode under the cursor wins.
        if (read(rdram, practice_cursor) != item_dummy_mode) {
            write(rdram, practice_dummy_mode, dummy_plain);
        }
        // The move's steps and icons are rebuilt on every update of this item, so they follow the
        // move index as it changes.
        call_game(rdram, ctx, func_80033958);
    } else {
        // Any other mode empties the icon row on each update.
        call_game(rdram, ctx, func_800335BC);
    }
    end_item(rdram, ctx, item);
}

// func_80032EDC (item 2): the dummy's mode; performing a move sends the
// trainee's training back to the input display and builds the dummy's move.
extern "C" void func_80032EDC(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t item = a0(ctx);
    const int32_t mode = read(rdram, practice_dummy_mode);
    constexpr int32_t first_frame = 32; // 65, 66 show 32, 33; +3 highlighted
    // Example: a mode of 66 with its highlight on shows frame 32 + 1 + 3 = 36.
    set_frame(rdram, item, first_frame + mode - dummy_plain + (highlighted(rdram, highlight_dummy_mode) ? 3 : 0));
    const uint32_t dummy = player_of(dummy_side(rdram));
    // dummy_practising is set again on every update, whatever the mode.
    set_bits(rdram, dummy, player_record::state_flags, dummy_practising);
    if (mode == dummy_performs_move) {
        if (user_training(rdram)) {
            write(rdram, practice_user_mode, user_input_display);
        }
        call_game(rdram, ctx, func_80033AB0);
    }
    end_item(rdram, ctx, item);
}

extern "C" void func_8003307C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t item = a0(ctx);
    // The trainee's portrait shows only while training a move; otherwise the item is hidden.
    show_item(rdram, item, user_training(rdram) ? character_frame(rdram, trainee_side(rdram)) : -1);
    end_item(rdram, ctx, item);
}

extern "C" void func_80033124(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t item = a0(ctx);
    const bool performs = read(rdram, practice_dummy_mode) == dummy_performs_move;
    // The dummy's portrait shows only while it performs a move.
    show_item(rdram, item, performs ? character_frame(rdram, dummy_side(rdram)) : -1);
    end_item(rdram, ctx, item);
}

extern "C" void func_800331D0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t item = a0(ctx);
    // The trainee's move number follows the same rule as its portrait and is highlighted through
    // highlight_user_move.
    show_item(rdram, item, user_training(rdram) ? move_frame(rdram, practice_user_move, highlight_user_move) : -1);
    end_item(rdram, ctx, item);
}

extern "C" void func_80033250(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t item = a0(ctx);
    const bool performs = read(rdram, practice_dummy_mode) == dummy_performs_move;
    // The dummy's move number is shown only while it performs a move.
    show_item(rdram, item, performs ? move_frame(rdram, practice_dummy_move, highlight_dummy_move) : -1);
    end_item(rdram, ctx, item);
}

// func_80032750: a developer's routine moving an element with pad 1.
extern "C" void func_80032750(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t element = a0(ctx);
    // Pad 0's buttons are read on every call, and each held direction moves the element one unit
    // per call.
    const uint16_t buttons = buttons_of(rdram, 0);
    const auto move = [&](Field<int32_t> field, int32_t by) {
        write(rdram, element, field, read(rdram, element, field) + by);
    };
    if (buttons & button_left) move(game_object::position[0], 1);
    if (buttons & button_right) move(game_object::position[0], -1);
    if (buttons & button_up) move(game_object::position[1], -1);
    if (buttons & button_down) move(game_object::position[1], 1);
}
