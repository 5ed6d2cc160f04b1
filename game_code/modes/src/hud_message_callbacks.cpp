// The task callbacks the message templates name: appear after a delay and
// hold; appear, animate, hold and fade; hold and fade; and the continue
// countdown that the loser's stick hurries.

#include "round_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr int32_t no_sound = -1;
constexpr uint16_t directions = 0xF000;
constexpr int16_t skipped_frames = 30;

void advance(uint8_t* rdram, uint32_t message, int16_t frames) {
    write(rdram, message, game_object::timer, static_cast<int16_t>(frame_of(rdram, message) + frames));
}

// Shown; on its first frame the message's sound plays.
void appear(uint8_t* rdram, morvex_context* ctx, uint32_t message) {
    clear_bits(rdram, message, game_object::flags, object_hidden);
    const int32_t sound = read(rdram, message, message_sound);
    if (frame_of(rdram, message) == 0 && sound != no_sound) {
        call_game(rdram, ctx, sound_play, system_sound_channel, sound);
    }
}

// The display countdown one frame further; true once it has run out.
bool held_long_enough(uint8_t* rdram, uint32_t message) {
    const int32_t left = read(rdram, message, message_countdown) - 1;
    write(rdram, message, message_countdown, left);
    return left <= 0;
}

} // namespace

namespace quellmar::modes {

bool fade_out(uint8_t* rdram, uint32_t message) {
    const int32_t step = read(rdram, message, message_fade_step);
    const uint8_t alpha = read(rdram, message, game_object::alpha);
    if (step < alpha) {
        write(rdram, message, game_object::alpha, static_cast<uint8_t>(alpha - step));
        return false;
    }
    write(rdram, message, game_object::alpha, 0);
    return true;
}

void fade_message(uint8_t* rdram, uint32_t message) {
    if (fade_out(rdram, message)) {
        finish(rdram, message);
        delete_object(rdram, message);
    }
}

} // namespace quellmar::modes

// func_80015CD8: appears once its delay is over and stays on its last frame.
extern "C" void func_80015CD8(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t message = a0(ctx);
    if (!held_long_enough(rdram, message)) {
        return;
    }
    appear(rdram, ctx, message);
    if (frame_of(rdram, message) < animation_length(rdram, message) - 1) {
        advance(rdram, message, 1);
    }
}

// func_80015D60: appears, plays its animation, holds, fades away.
extern "C" void func_80015D60(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t message = a0(ctx);
    appear(rdram, ctx, message);
    if (frame_of(rdram, message) < animation_length(rdram, message)) {
        advance(rdram, message, 1);
    } else if (held_long_enough(rdram, message)) {
        fade_message(rdram, message);
    }
}

// func_80015E24: holds, then fades away.
extern "C" void func_80015E24(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t message = a0(ctx);
    if (held_long_enough(rdram, message)) {
        fade_message(rdram, message);
    }
}

// func_80016144: the continue countdown. A push of the loser's stick skips 30
// frames of it and of the prompt; the countdown word keeps this frame's
// buttons, so the next skip needs the stick released first. After the
// animation the message fades, pausing while a direction is held.
extern "C" void func_80016144(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t message = a0(ctx);
    const uint32_t loser = loser_side(rdram);
    clear_bits(rdram, message, game_object::flags, object_hidden);
    const int32_t length = animation_length(rdram, message);
    if ((buttons_of(rdram, loser) & directions) != 0 && read(rdram, message, message_countdown) == 0) {
        if (frame_of(rdram, message) < length) {
            advance(rdram, message, skipped_frames);
        }
        const uint32_t worker = read(rdram, round_worker);
        const uint32_t prompt = worker != 0 ? read(rdram, worker, prompt_message) : 0;
        if (prompt != 0) {
            write(rdram, prompt, message_countdown, read(rdram, prompt, message_countdown) - skipped_frames);
        }
    }
    const int32_t buttons = buttons_of(rdram, loser);
    write(rdram, message, message_countdown, buttons);
    if (frame_of(rdram, message) < length) {
        advance(rdram, message, 1);
        return;
    }
    write(rdram, message, message_countdown, buttons - 1);
    if (buttons - 1 <= 0) {
        fade_message(rdram, message);
    }
}
