// The start button during a mode: in a one-player game the computer side's
// pad brings in a challenger, in practice it opens the practice menu,
// otherwise it shows the pause message. While something is shown the game
// sits in a pause loop (fighters' channels silent, music stopped at its
// place, frames still drawn) until its owner sets mode_flags bit 0x40.

#include "menu_input.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint32_t display_paused = 0x10;
constexpr uint32_t tasks_needed = 10; // free tasks before anything is made
constexpr uint32_t models_needed = 1; // free model slots likewise
constexpr int frames_after_nothing = 5;
constexpr uint32_t pause_volume = 1800;
constexpr uint32_t fighter_channels[] = {0, 1};
constexpr uint32_t challenge_message = 1;
constexpr uint32_t message_sound = 0x98; // the message's sound id
constexpr uint16_t start_with_0x100 = 0x900; // held through a soft reset

bool one_player_game(uint8_t* rdram) {
    const int16_t request = read(rdram, game_request);
    return request == 10 || request == 11;
}

void render(uint8_t* rdram, morvex_context* ctx) { call_game(rdram, ctx, render_frame); }

uint32_t free_count(uint8_t* rdram, uint32_t pool) { return read(rdram, pool, kernel::pool_descriptor::free_count); }

// Shows what the press means; answers whether the game is to pause.
bool show_pause(uint8_t* rdram, morvex_context* ctx, uint32_t player) {
    if (one_player_game(rdram) && is_computer(rdram, player)) {
        if (call_game(rdram, ctx, create_challenge_pause) == 0) {
            return false;
        }
        write(rdram, controller_of(player), controller_record::enabled, 0);
        return true;
    }
    if (read(rdram, game_request) == request_practice) {
        call_game(rdram, ctx, practice_enter_pause, player);
        return true;
    }
    const uint32_t message = call_game(rdram, ctx, create_hud_message, pause_message_template.address, battle_tag);
    if (message == 0) {
        return false;
    }
    write(rdram, message, game_object::kind_words[0], player);
    return true;
}

uint32_t low_half(int32_t volume) { return static_cast<uint16_t>(volume); }

void silence(uint8_t* rdram, morvex_context* ctx) {
    for (uint32_t channel : fighter_channels) {
        call_game(rdram, ctx, sound_set_volume, channel, 0);
    }
    call_game(rdram, ctx, music_set_volume, pause_volume);
    render(rdram, ctx);
    call_game(rdram, ctx, alSeqpStop, read(rdram, audio::music_player_ptr));
}

void restore_sound(uint8_t* rdram, morvex_context* ctx) {
    call_game(rdram, ctx, alSeqSetLoc, read(rdram, audio::music_seq_ptr), audio::music_loop_start.address);
    call_game(rdram, ctx, alSeqpPlay, read(rdram, audio::music_player_ptr));
    call_game(rdram, ctx, music_set_volume, low_half(read(rdram, audio::music_volume_default)));
    for (uint32_t channel : fighter_channels) {
        call_game(rdram, ctx, sound_set_volume, channel, low_half(read(rdram, audio::sound_volume_default)));
    }
}

void pause_loop(uint8_t* rdram, morvex_context* ctx, uint32_t player) {
    silence(rdram, ctx);
    const bool was_paused_display = (read(rdram, kernel::frame_options) & display_paused) != 0;
    set_display_flags(rdram, display_paused);
    uint8_t mirrors[side_count];
    for (uint32_t side = 0; side < side_count; side++) {
        mirrors[side] = read(rdram, controller_of(side), controller_record::mirror);
    }
    while ((read(rdram, kernel::mode_flags) & pause_over) == 0) {
        if (read(rdram, game_request) != request_practice) {
            for (uint32_t side = 0; side < side_count; side++) {
                write(rdram, controller_of(side), controller_record::mirror, 0);
            }
        }
        render(rdram, ctx);
    }
    if (!was_paused_display) {
        clear_bits(rdram, kernel::frame_options, display_paused);
    }
    for (uint32_t side = 0; side < side_count; side++) {
        write(rdram, controller_of(side), controller_record::mirror, mirrors[side]);
    }
    write(rdram, controller_of(player), controller_record::changed, 0);
    write(rdram, kernel::task_freeze, 0);
    clear_mode_flags(rdram, pause_over);
    restore_sound(rdram, ctx);
}

} // namespace

// handle_start_button_press(player): the main loop's call when a player
// presses start alone.
extern "C" void handle_start_button_press(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx) & 1;
    write(rdram, controller_of(player), controller_record::changed, 0);
    while (free_count(rdram, kernel::task_pool.address) < tasks_needed ||
           free_count(rdram, kernel::model_pool.address) < models_needed) {
        render(rdram, ctx);
    }
    if (!show_pause(rdram, ctx, player)) {
        for (int i = 0; i < frames_after_nothing; i++) {
            render(rdram, ctx);
        }
        return;
    }
    pause_loop(rdram, ctx, player);
}

// create_challenge_pause: the challenge message, whose worker sends the game
// to a challenger's player selection when it ends; tasks stop meanwhile.
extern "C" void create_challenge_pause(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t message = call_game(rdram, ctx, func_80015FB4, challenge_message);
    if (message != 0) {
        write(rdram, message, game_object::update, address_of::func_80015C58);
        menu_sound(rdram, ctx, read_u32(rdram, message + message_sound));
        write(rdram, kernel::task_freeze, 1);
        write(rdram, kernel::fade_level, 0);
    }
    return_u32(ctx, message);
}

// reset_to_main_menu: fades the game out and returns to the main menu once
// start and 0x100 are no longer held together.
extern "C" void reset_to_main_menu(uint8_t* rdram, morvex_context* ctx) {
    write(rdram, kernel::mode_flags, 0);
    write(rdram, kernel::task_freeze, 1);
    write(rdram, audio::music_volume, static_cast<int32_t>(pause_volume));
    write(rdram, audio::sound_volume, static_cast<int32_t>(pause_volume));
    call_game(rdram, ctx, create_worker, kernel::address_of::start_exit_fade, worker_priority);
    while ((read(rdram, kernel::mode_flags) & mode_leave) == 0) {
        render(rdram, ctx);
    }
    write(rdram, kernel::task_freeze, 0);
    while (buttons_of(rdram, 0) == start_with_0x100 || buttons_of(rdram, 1) == start_with_0x100) {
        render(rdram, ctx);
    }
    next_mode(rdram, main_menu_mode);
    call_game(rdram, ctx, sync_scheduler_tasks);
    call_game(rdram, ctx, sched_wait_vretrace, 0);
}
