// The fades every mode begins and ends with: workers whose update callback is
// the current step, each drawing a full-screen quad at the fade level.

#include "game_audio/functions.h"
#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "kernel_flags.h"
#include "tessavarine/sdk_entry_points.h"

using namespace quellmar;
using namespace quellmar::kernel;

namespace {

constexpr uint16_t flag_fade_from_level = 0x0080;
constexpr uint16_t flag_fade_in_done = 0x0100;
constexpr uint16_t flag_no_black_entry = 0x0400;
constexpr uint32_t flag_step_done = 0x10; // the worker's: step finished, or delete
constexpr uint32_t black = 255;
constexpr int32_t fade_step = 8;
constexpr int32_t countdown_frames = 6;
constexpr int32_t solid_frames = 4;

// The worker's words: the step counter and whether START checks were off
// before the entry began.
constexpr Field<int32_t> step_counter{game_object::kind_words.offset};
constexpr Field<uint32_t> checks_were_off{game_object::kind_words.offset + 0x10};

void set_mode_flags(uint8_t* rdram, uint16_t set, uint16_t clear = 0) {
    write(rdram, mode_flags, static_cast<uint16_t>((read(rdram, mode_flags) & ~clear) | set));
}
bool mode_flag(uint8_t* rdram, uint16_t flag) { return (read(rdram, mode_flags) & flag) != 0; }

void set_options(uint8_t* rdram, uint32_t set, uint32_t clear = 0) {
    write(rdram, frame_options, (read(rdram, frame_options) & ~clear) | set);
}

void step_to(uint8_t* rdram, uint32_t worker, uint32_t step) { write(rdram, worker, game_object::update, step); }

void quad(uint8_t* rdram, morvex_context* ctx, morvex_func_t* routine, uint32_t alpha) {
    call_game(rdram, ctx, routine, alpha, 0);
}

void music(uint8_t* rdram, morvex_context* ctx, uint32_t worker) { call_game(rdram, ctx, music_play, worker, 0); }

// One frame of the exit fade's rise: by 8 while that stays below black, then
// by 1, then the switch to the solid wait.
void raise_level(uint8_t* rdram, morvex_context* ctx, uint32_t worker) {
    const uint32_t level = read(rdram, fade_level);
    if (level + fade_step < black) {
        write(rdram, fade_level, level + fade_step);
        quad(rdram, ctx, draw_translucent_quad, level + fade_step);
    } else if (level + 1 < black) {
        write(rdram, fade_level, level + 1);
        quad(rdram, ctx, draw_translucent_quad, level + 1);
    } else {
        step_to(rdram, worker, address_of::exit_fade_wait);
        if (!mode_flag(rdram, flag_keep_screen)) {
            call_game(rdram, ctx, osViBlack_morvex, 1);
        }
        quad(rdram, ctx, draw_solid_quad, read(rdram, fade_level));
        write(rdram, worker, step_counter, 0);
    }
}

} // namespace

// Entry: black until music_play marks the worker done.
extern "C" void enter_black_screen(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    GuestFrame frame(ctx, 24);
    music(rdram, ctx, worker);
    if (mode_flag(rdram, flag_no_black_entry)) {
        set_mode_flags(rdram, flag_entry_over);
        return;
    }
    set_options(rdram, option_dark);
    call_game(rdram, ctx, osViBlack_morvex, 1);
    set_mode_flags(rdram, 0, flag_entry_over);
    music(rdram, ctx, worker);
    if (mode_flag(rdram, flag_start_checks_off)) {
        write(rdram, worker, checks_were_off, 1);
    }
    set_mode_flags(rdram, flag_start_checks_off);
    const uint32_t flags = read(rdram, worker, game_object::flags);
    if ((flags & flag_step_done) != 0) {
        write(rdram, worker, game_object::flags, flags & ~flag_step_done);
        step_to(rdram, worker, address_of::enter_black_countdown);
    }
    quad(rdram, ctx, draw_translucent_quad, black);
}

// Entry: black until the shared counter passes 6, then the screen comes on
// under a black quad.
extern "C" void enter_black_countdown(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    GuestFrame frame(ctx, 24);
    const int32_t counter = read(rdram, worker, step_counter) + 1;
    write(rdram, worker, step_counter, counter);
    if (counter > countdown_frames) {
        call_game(rdram, ctx, osViBlack_morvex, 0);
        write(rdram, fade_level, black);
        step_to(rdram, worker, address_of::enter_fade_in);
    }
    quad(rdram, ctx, draw_translucent_quad, black);
}

// Entry: the level falls by 8 a frame until it would pass the fade floor; that
// frame draws nothing and ends the entry.
extern "C" void enter_fade_in(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    GuestFrame frame(ctx, 24);
    const int32_t next = static_cast<int32_t>(read(rdram, fade_level)) - fade_step;
    if (next < static_cast<int16_t>(read(rdram, fade_floor))) {
        set_options(rdram, 0, option_dark);
        set_bits(rdram, worker, game_object::flags, flag_step_done);
        set_mode_flags(rdram, flag_fade_in_done);
        if (read(rdram, worker, checks_were_off) == 0) {
            set_mode_flags(rdram, 0, flag_start_checks_off);
        }
        set_mode_flags(rdram, flag_entry_over);
        return;
    }
    write(rdram, fade_level, static_cast<uint32_t>(next));
    quad(rdram, ctx, draw_translucent_quad, static_cast<uint32_t>(next));
}

// Exit, first frame: from level 0 unless asked to start where the level is.
extern "C" void start_exit_fade(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    GuestFrame frame(ctx, 24);
    if (!mode_flag(rdram, flag_fade_from_level)) {
        write(rdram, fade_level, 0);
    }
    set_mode_flags(rdram, 0, flag_fade_from_level);
    step_to(rdram, worker, address_of::exit_fade_active);
    quad(rdram, ctx, draw_translucent_quad, read(rdram, fade_level));
}

// Exit: the level rises while the audio fades out.
extern "C" void exit_fade_active(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    GuestFrame frame(ctx, 24);
    set_options(rdram, option_dark);
    call_game(rdram, ctx, audio_fade_out_all, worker, 0);
    // The audio fade replaces the callback when it has finished.
    if (read(rdram, worker, game_object::update) != address_of::exit_fade_active) {
        step_to(rdram, worker, address_of::exit_fade_active_no_audio);
    }
    raise_level(rdram, ctx, worker);
}

// Exit: the level rises after the audio fade has finished.
extern "C" void exit_fade_active_no_audio(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    GuestFrame frame(ctx, 24);
    raise_level(rdram, ctx, worker);
}

// Exit: five frames of a solid quad, then the mode's end.
extern "C" void exit_fade_wait(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    GuestFrame frame(ctx, 24);
    quad(rdram, ctx, draw_solid_quad, read(rdram, fade_level));
    const int32_t counter = read(rdram, worker, step_counter) + 1;
    write(rdram, worker, step_counter, counter);
    if (counter > solid_frames) {
        set_mode_flags(rdram, flag_end_requested);
        set_bits(rdram, worker, game_object::flags, flag_step_done);
    }
}
