// The logo worker's stages: a wait, a fade up to the second picture, a fade
// back down, a wait, then the title (mode 32). In the attract loop a start
// press returns to the main menu.

#include "menu_input.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr int32_t logo_wait_frames = 180;
constexpr int32_t fade_step = 8;
constexpr int32_t opaque = 255;
constexpr uint16_t title_mode = 32;
constexpr uint32_t logo_quad_bytes = 64;
// Flags 1 is layer_keeps_palette, so the picture's top-left colour is drawn rather than made
// transparent.
constexpr Layer second_picture{logo_second_picture.address, 0, 60, 0, 180, 1, menu_tag};

int32_t fade(uint8_t* rdram) { return static_cast<int32_t>(read(rdram, kernel::fade_level)); }
void set_fade(uint8_t* rdram, int32_t level) { write(rdram, kernel::fade_level, static_cast<uint32_t>(level)); }

void draw_fade(uint8_t* rdram, morvex_context* ctx) {
    // There is one quad per framebuffer, 64 bytes apart; for example, index 1 draws the quad at
    // logo_quads + 64.
    const uint32_t quad = logo_quads.address + logo_quad_bytes * read(rdram, kernel::framebuffer_index);
    call_game(rdram, ctx, draw_translucent_quad, read(rdram, kernel::fade_level), quad);
}

// Counts the worker's frames; answers whether the wait is over.
bool waited(uint8_t* rdram, uint32_t worker) {
    // waited never resets the count, so each caller zeroes it when a wait ends. With the test
    // below, the wait ends on the 181st call.
    const int32_t frames = read(rdram, worker, logo_worker::frames) + 1;
    write(rdram, worker, logo_worker::frames, frames);
    return frames > logo_wait_frames;
}

void end_logo(uint8_t* rdram, uint32_t worker, uint16_t mode) {
    set_mode_flags(rdram, mode_leave);
    next_mode(rdram, mode);
    delete_object(rdram, worker);
    finish(rdram, worker);
}

void skip_check(uint8_t* rdram, morvex_context* ctx, uint32_t worker) { call_game(rdram, ctx, func_80019BD0, worker); }

} // namespace

extern "C" void func_80019DE4(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    if (waited(rdram, worker)) {
        // The count is zeroed here so the last wait, in func_80019C48, counts its 180 frames from
        // the start.
        write(rdram, worker, logo_worker::frames, 0);
        write(rdram, worker, game_object::update, address_of::func_80019D2C);
    }
    // Only the two waits check for a skip; a start press during either fade is ignored.
    skip_check(rdram, ctx, worker);
}

extern "C" void func_80019D2C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    // The fade only rises while the result stays below 255. Starting from 0 it goes 8, 16, …, 248;
    // then 248 + 8 = 256 fails the test, so the level stays at 248 and the picture is swapped.
    if (fade(rdram) + fade_step < opaque) {
        set_fade(rdram, fade(rdram) + fade_step);
    } else {
        replace_head_layer(rdram, ctx, second_picture);
        write(rdram, worker, game_object::update, address_of::func_80019CC0);
    }
    // The quad is drawn every frame, including the frame on which the stage changes.
    draw_fade(rdram, ctx);
}

extern "C" void func_80019CC0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    // The floor is read as a signed 16-bit value, and the fade stops before it would pass below
    // it. With a floor of 0, a fade at 248 steps down to 0; then 0 − 8 < 0 moves on to the wait.
    if (fade(rdram) - fade_step < static_cast<int16_t>(read(rdram, kernel::fade_floor))) {
        write(rdram, worker, game_object::update, address_of::func_80019C48);
    } else {
        set_fade(rdram, fade(rdram) - fade_step);
    }
    draw_fade(rdram, ctx);
}

extern "C" void func_80019C48(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    if (waited(rdram, worker)) {
        // The fade is cleared before the title is entered.
        set_fade(rdram, 0);
        end_logo(rdram, worker, title_mode);
    }
    skip_check(rdram, ctx, worker);
}

// func_80019BD0: the skip works only in the attract loop.
extern "C" void func_80019BD0(uint8_t* rdram, morvex_context* ctx) {
    if (read(rdram, game_request) == request_demo && start_pressed_by_either(rdram)) {
        end_logo(rdram, a0(ctx), main_menu_mode);
    }
}
