// The player selection's labels: a player's label flashing after a confirm,
// and practice's blinking label that passes from the trainee to the
// computer's side.

#include "selection_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr int32_t label_frames_sum = 171; // + 4 per side: the two frames of a flashing label
constexpr int32_t label_frame_factor = 3; // the countdown after a switch: 3 x frame - 6 x side - 254
constexpr int32_t label_countdown_base = 254;
constexpr int32_t label_rest_frame = 86; // + 2 per side
constexpr int32_t blink_frames = 15;
constexpr int32_t computer_label_frame = 26; // - 2 per side
constexpr int32_t computer_label_sum = 53;   // - 4 per side
constexpr int32_t computer_label_x = 245;    // - 167 per side
constexpr int32_t developer_repeat = 10;
constexpr uint16_t developer_slow = 0x100;

uint32_t label_side(uint8_t* rdram, uint32_t label) {
    return static_cast<uint32_t>(read(rdram, label, player_label::player)) & 1;
}

// Swaps the blinking label's frame every 17 frames.
void blink(uint8_t* rdram, uint32_t label) {
    const int32_t countdown = read(rdram, label, player_label::blink);
    write(rdram, label, player_label::blink, countdown - 1);
    if (countdown < 0) {
        write(rdram, label, player_label::blink, blink_frames);
        set_frame(rdram, label, read(rdram, label, player_label::frame_sum) - frame_of(rdram, label));
    }
}

} // namespace

// plyrsel_player_label_update: after a confirm the label flashes between its
// two frames (5 and 2 frames long) for 20 frames.
extern "C" void plyrsel_player_label_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t label = a0(ctx);
    const int32_t flash = read(rdram, label, player_label::flash);
    if (flash == 0) {
        return;
    }
    const int32_t side = static_cast<int32_t>(label_side(rdram, label));
    const int32_t countdown = read(rdram, label, player_label::flash_countdown);
    write(rdram, label, player_label::flash_countdown, countdown - 1);
    if (countdown == 0) {
        const int32_t frame = label_frames_sum + 4 * side - frame_of(rdram, label);
        set_frame(rdram, label, frame);
        write(rdram, label, player_label::flash_countdown,
              label_frame_factor * frame - 6 * side - label_countdown_base);
    }
    write(rdram, label, player_label::flash, flash - 1);
    if (flash - 1 == 0) {
        set_frame(rdram, label, label_rest_frame + 2 * side);
        finish(rdram, label);
    }
}

// plyrsel_practice_cpu_update: the computer side's blinking label, gone once
// its player's label flashes.
extern "C" void plyrsel_practice_cpu_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t label = a0(ctx);
    blink(rdram, label);
    const uint32_t player_label_element = read(rdram, portrait_of(rdram, label_side(rdram, label)), portrait::label);
    if (read(rdram, player_label_element, player_label::flash) != 0) {
        delete_object(rdram, label);
    }
}

// plyrsel_practice_user_update: the trainee's blinking label; once the
// trainee confirms it becomes the computer side's label.
extern "C" void plyrsel_practice_user_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t label = a0(ctx);
    blink(rdram, label);
    const int32_t side = static_cast<int32_t>(label_side(rdram, label));
    if (!start_pressed_by(rdram, static_cast<uint32_t>(side))) {
        return;
    }
    set_frame(rdram, label, computer_label_frame - 2 * side);
    write(rdram, label, player_label::frame_sum, computer_label_sum - 4 * side);
    write(rdram, label, game_object::position[0], computer_label_x - 167 * side);
    write(rdram, label, player_label::player, 1 - side);
    then(rdram, label, address_of::plyrsel_practice_cpu_update);
}

// func_8001DE10: a developer's worker that moves and changes an element with
// pad +0x90: start held acts every 11th call, 0x100 held only on a change.
extern "C" void func_8001DE10(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t element = a0(ctx);
    const uint16_t buttons = buttons_of(rdram, read(rdram, element, game_object::kind_words[0]) & 1);
    const int32_t previous = read(rdram, element, menu_input::last_buttons);
    const int32_t countdown = read(rdram, element, menu_input::repeat);
    write(rdram, element, menu_input::last_buttons, static_cast<int32_t>(static_cast<int16_t>(buttons)));
    write(rdram, element, menu_input::repeat, countdown - 1);
    if (buttons & start_button) {
        if (countdown > 0) {
            return;
        }
        write(rdram, element, menu_input::repeat, developer_repeat);
    } else if (buttons & developer_slow) {
        if (countdown > 0 && static_cast<int16_t>(buttons) == previous) {
            return;
        }
        write(rdram, element, menu_input::repeat, developer_repeat);
    }
    const auto move = [&](Field<int32_t> field, uint16_t less, uint16_t more, int32_t by) {
        if (buttons & less) write(rdram, element, field, read(rdram, element, field) - by);
        if (buttons & more) write(rdram, element, field, read(rdram, element, field) + by);
    };
    move(game_object::position[0], button_left, button_right, 1);
    move(game_object::position[1], button_up, button_down, 1);
    move(game_object::position[2], 0x4, 0x1, 1);
    move(game_object::scale[0], 0x80, 0x20, 16);
    move(game_object::scale[1], 0x40, 0x10, 16);
    const uint32_t frames = read_u32(rdram, read(rdram, element, game_object::image) + 4);
    if (frames != 0 && (buttons & (0x8 | 0x2))) {
        const int32_t step = (buttons & 0x8) ? -1 : 1;
        set_frame(rdram, element,
                  (frame_of(rdram, element) + step + static_cast<int32_t>(frames)) % static_cast<int32_t>(frames));
    }
}
