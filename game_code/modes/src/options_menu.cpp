// The options screen (mode 1): a controller element that moves the cursor
// over ten items and records left/right requests, six items that show and
// write a setting, and four that open other screens.

#include "menu_input.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

// Ten cursor positions: indexes 0 to 5 are the value items below and 6 to 9 the screen items, and
// the cursor wraps between 0 and 9.
constexpr int32_t option_items = 10;
// A value item's distance from its base frame times this gives the stored volume, so the ten music
// or sound values 0 to 9 give 0 to 32760.
constexpr int32_t volume_step = 3640;  // one of the ten volume levels
constexpr int32_t quietest_volume = 1; // a volume of 0 is stored as 1

// A value item: its normal frames run from `normal` and its highlighted
// frames from `base`, `count` of each; the value is the highlighted frame's
// distance from `base`.
struct ValueItem {
    // The cursor position that selects this item.
    int32_t index;
    int32_t normal;
    int32_t base;
    int32_t count;
};

// Difficulty: a normal frame of 200 becomes 203 under the cursor (shift 3), and a stored value of
// 1.
constexpr ValueItem difficulty_item{0, 199, 202, 3};
constexpr ValueItem timer_item{1, 51, 54, 3};
constexpr ValueItem rounds_item{2, 12, 22, 5};
constexpr ValueItem audio_item{3, 7, 9, 2};
// Music and sound use the same frames, so each item's value is read only from its own object's
// frame.
constexpr ValueItem music_item{4, 11, 21, 10};
constexpr ValueItem sound_item{5, 11, 21, 10};

// The rounds values 0 to 4 (frames 22 to 26) are stored as 1 to 5 rounds.
constexpr int32_t first_round_count = 1; // rounds frame 22 is one round

uint32_t control_of(uint8_t* rdram, uint32_t item) { return read(rdram, item, options_item::control); }
bool under_cursor(uint8_t* rdram, uint32_t item, int32_t index) {
    return read(rdram, control_of(rdram, item), options_control::cursor) == index;
}

bool within(int32_t frame, int32_t first, int32_t count) { return frame >= first && frame < first + count; }

// Highlights the item under the cursor, applies a pending left/right request
// to it; answers whether the value changed (the frame then holds it).
bool step_value_item(uint8_t* rdram, uint32_t item, const ValueItem& v) {
    // The control element is shared by every item, so its cursor and pending request are seen by
    // all ten.
    const uint32_t control = control_of(rdram, item);
    const bool selected = read(rdram, control, options_control::cursor) == v.index;
    const int32_t shift = v.base - v.normal;
    int32_t frame = frame_of(rdram, item);
    // The frame is moved only when it lies wholly in the other range, so a frame already in the
    // right range is left alone.
    if (selected && within(frame, v.normal, v.count)) {
        frame += shift;
    } else if (!selected && within(frame, v.base, v.count)) {
        frame -= shift;
    }
    set_frame(rdram, item, frame);
    const int32_t request = read(rdram, control, options_control::request);
    // A request is handled only by the selected item, which clears it; up and down also clear it,
    // so a request does not carry to the next item.
    if (!selected || request == 0) {
        return false;
    }
    // Example: difficulty at frame 202 (value 0) with request -1 gives (0 - 1) % 3 = -1, raised to
    // 2, so frame 204; C++ % keeps the sign, which is why the correction is needed.
    int32_t value = (frame - v.base + request) % v.count;
    if (value < 0) {
        value += v.count;
    }
    set_frame(rdram, item, v.base + value);
    write(rdram, control, options_control::request, 0);
    return true;
}

int32_t value_of(uint8_t* rdram, uint32_t item, const ValueItem& v) { return frame_of(rdram, item) - v.base; }

int32_t volume_of(uint8_t* rdram, uint32_t item, const ValueItem& v) {
    const int32_t volume = value_of(rdram, item, v) * volume_step;
    return volume == 0 ? quietest_volume : volume;
}

// The four items that open a screen on a start press.
void step_screen_item(uint8_t* rdram, morvex_context* ctx, uint32_t item, int32_t index, uint16_t mode) {
    if (!under_cursor(rdram, item, index)) {
        hide(rdram, item);
        return;
    }
    show(rdram, item);
    if (start_alone_by_either(rdram)) {
        leave_for(rdram, item, mode);
        menu_sound(rdram, ctx, sound_confirm);
    }
}

} // namespace

// options_update (controller element): player 2's pad counts only when
// player 1 pressed nothing this frame.
extern "C" void options_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t control = a0(ctx);
    const MenuPress press = first_press(rdram);
    // With no button pressed, the last-buttons record is cleared, so the next press counts as new.
    if (press.buttons == 0) {
        write(rdram, control, menu_input::last_buttons, 0);
        return;
    }
    call_game(rdram, ctx, options_update_buttons, control, press.buttons, press.player);
}

extern "C" void options_update_buttons(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t control = a0(ctx);
    const uint16_t buttons = static_cast<uint16_t>(a1(ctx));
    if (!take_buttons(rdram, control, buttons)) {
        return;
    }
    // Up is checked first, then down, left and right, so only one of them acts per press.
    const int32_t cursor = read(rdram, control, options_control::cursor);
    if (buttons & button_up) {
        write(rdram, control, options_control::request, 0);
        // Adding option_items - 1 keeps the value from going negative: from 0, up gives 9.
        write(rdram, control, options_control::cursor, (cursor + option_items - 1) % option_items);
    } else if (buttons & button_down) {
        write(rdram, control, options_control::request, 0);
        write(rdram, control, options_control::cursor, (cursor + 1) % option_items);
    } else if (buttons & button_left) {
        write(rdram, control, options_control::request, -1);
    } else if (buttons & button_right) {
        write(rdram, control, options_control::request, 1);
    } else {
        // Buttons that are none of the four make no sound.
        return;
    }
    menu_sound(rdram, ctx, sound_move);
}

extern "C" void options_difficulty_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t item = a0(ctx);
    if (step_value_item(rdram, item, difficulty_item)) {
        write(rdram, option_difficulty, static_cast<int16_t>(value_of(rdram, item, difficulty_item)));
    }
}

extern "C" void options_timer_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t item = a0(ctx);
    if (step_value_item(rdram, item, timer_item)) {
        write(rdram, option_timer, static_cast<int16_t>(value_of(rdram, item, timer_item)));
    }
}

extern "C" void options_rounds_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t item = a0(ctx);
    if (step_value_item(rdram, item, rounds_item)) {
        write(rdram, option_rounds, static_cast<int16_t>(value_of(rdram, item, rounds_item) + first_round_count));
    }
}

extern "C" void options_audio_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t item = a0(ctx);
    if (step_value_item(rdram, item, audio_item)) {
        write(rdram, audio::pan_disabled, static_cast<uint8_t>(value_of(rdram, item, audio_item)));
    }
}

extern "C" void options_music_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t item = a0(ctx);
    if (!step_value_item(rdram, item, music_item)) {
        return;
    }
    const int32_t volume = volume_of(rdram, item, music_item);
    // The game's volume routine is called only on a change, but both stored volumes are written
    // each time a value changes.
    if (volume != read(rdram, audio::music_volume_default)) {
        call_game(rdram, ctx, music_set_volume, volume);
    }
    write(rdram, audio::music_volume_default, volume);
    write(rdram, audio::music_volume, volume);
}

extern "C" void options_sfx_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t item = a0(ctx);
    if (!step_value_item(rdram, item, sound_item)) {
        return;
    }
    const int32_t volume = volume_of(rdram, item, sound_item);
    if (volume != read(rdram, audio::sound_volume_default)) {
        call_game(rdram, ctx, sound_set_volume, system_sound_channel, volume);
    }
    write(rdram, audio::sound_volume_default, volume);
    write(rdram, audio::sound_volume, volume);
}

extern "C" void options_controls_update(uint8_t* rdram, morvex_context* ctx) {
    // Index 6 and mode 2; the three items below use indexes 7 to 9.
    step_screen_item(rdram, ctx, a0(ctx), 6, 2);
}
extern "C" void options_rankings_update(uint8_t* rdram, morvex_context* ctx) {
    step_screen_item(rdram, ctx, a0(ctx), 7, 3);
}
extern "C" void options_stats_update(uint8_t* rdram, morvex_context* ctx) {
    step_screen_item(rdram, ctx, a0(ctx), 8, 4);
}
extern "C" void options_exit_update(uint8_t* rdram, morvex_context* ctx) {
    step_screen_item(rdram, ctx, a0(ctx), 9, main_menu_mode);
}
