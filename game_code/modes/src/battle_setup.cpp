// The one-time battle globals, the match and round set-up, the preload every
// battle runner starts with, and its clean-up.

#include "battle_setup.h"

#include "mode_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint32_t stats_entries = 11;
constexpr uint32_t fighter_folder_tags[] = {0x5000, 0x5001};

// Strings of the game's data.
constexpr uint32_t hit_spark_name = 0x80053EC0;
constexpr uint32_t block_spark_name = 0x80053ECC;
constexpr uint32_t battle_folder = 0x80053EEC;
constexpr uint32_t practice_folder = 0x80053EF8;

struct StartingSettings {
    int16_t character;
    uint8_t stage_owner;
};
constexpr StartingSettings starting_settings[] = {{4, 1}, {0, 0}};
constexpr uint16_t starting_ai_level = 7;

void clear_round_wins(uint8_t* rdram) {
    for (uint32_t side = 0; side < side_count; side++) {
        write(rdram, settings_of(side), settings_record::round_wins, 0);
    }
}

} // namespace

namespace quellmar::modes {

void reset_fight_controls(uint8_t* rdram) {
    for (uint32_t side = 0; side < side_count; side++) {
        write(rdram, controller_of(side), controller_record::held, 0);
    }
    if (read(rdram, game_request) == request_practice) {
        const uint32_t idle = 1u - read(rdram, practice_player);
        write(rdram, controller_of(idle), controller_record::enabled, 0);
        return;
    }
    for (uint32_t side = 0; side < side_count; side++) {
        write(rdram, controller_of(side), controller_record::enabled, 1);
    }
}

void clear_battle_hud_words(uint8_t* rdram) {
    write(rdram, kernel::hud_drain_timers[1], 0);
    write(rdram, kernel::hud_drain_timers[0], 0);
    write(rdram, kernel::hud_drain_width_2, 0);
    write(rdram, kernel::hud_drain_width_1, 0);
}

void mark_fighters(uint8_t* rdram, uint32_t bits) {
    for (uint32_t side = 0; side < side_count; side++) {
        set_bits(rdram, player_of(side), player_record::state_flags, bits);
    }
}

void choose_intro_camera(uint8_t* rdram) {
    constexpr int32_t intro_cameras = 5;
    write(rdram, models::intro_camera_choice,
          static_cast<int16_t>(static_cast<int32_t>(read(rdram, kernel::frame_counter)) % intro_cameras));
    write(rdram, intro_camera_spare, 0);
}

void restart_camera_intro(uint8_t* rdram) {
    const uint32_t task = running_task(rdram, read(rdram, models::camera_object));
    write(rdram, task, object_task::delay, 0);
    write(rdram, task, object_task::flags, task_runs);
    write(rdram, task, object_task::callback, models::address_of::camera_intro_start);
    write(rdram, task, object_task::depth, 0);
}

} // namespace quellmar::modes

// initialize_battle_globals: the settings a new game starts with.
extern "C" void initialize_battle_globals(uint8_t* rdram, morvex_context*) {
    write(rdram, battle_start_word, 0);
    write(rdram, game_request, request_versus);
    write(rdram, game_request_previous, read(rdram, game_request));
    for (uint32_t side = 0; side < side_count; side++) {
        const uint32_t settings = settings_of(side);
        write(rdram, settings, settings_record::character, starting_settings[side].character);
        write(rdram, settings, settings_record::is_computer, 0);
        write(rdram, settings, settings_record::ai_level, starting_ai_level);
        write(rdram, settings, settings_record::stage_owner, starting_settings[side].stage_owner);
        write(rdram, settings, settings_record::round_wins, 0);
        write(rdram, settings, settings_record::start_health, starting_health);
        write(rdram, settings, settings_record::second_file, 0);
        write(rdram, settings, settings_record::apply_ai_level, 1);
        write(rdram, settings, settings_record::alternative_model, 0);
    }
    write(rdram, new_match_flag, 1);
    clear_ladder_progress(rdram);
    for (uint32_t c = 0; c < stats_entries; c++) {
        const uint32_t entry = character_stats.address + character_stats_entry::size * c;
        write(rdram, entry, character_stats_entry::lost, 0);
        write(rdram, entry, character_stats_entry::won, 0);
    }
    write(rdram, practice_player, 0);
}

// battle_match_init: a new match: no round won yet, controls on, fighters held.
extern "C" void battle_match_init(uint8_t* rdram, morvex_context*) {
    clear_round_wins(rdram);
    reset_fight_controls(rdram);
    write(rdram, round_end_flag, 0);
    mark_fighters(rdram, fighter_frozen);
    write(rdram, new_match_flag, 0);
    clear_battle_hud_words(rdram);
}

// battle_round_init: the spark models of this battle's folder, controls on,
// fighters held, hits counting again. A spark the folder lacks leaves its
// model 0 (the game would store a word from before the asset table).
extern "C" void battle_round_init(uint8_t* rdram, morvex_context* ctx) {
    write(rdram, fighting::hit_spark_model, loaded_model(rdram, ctx, hit_spark_name, battle_tag));
    write(rdram, fighting::block_spark_model, loaded_model(rdram, ctx, block_spark_name, battle_tag));
    reset_fight_controls(rdram);
    write(rdram, round_end_flag, 0);
    clear_battle_hud_words(rdram);
    mark_fighters(rdram, fighter_frozen);
    write(rdram, models::replay_flag, 0);
}

// battle_preload: the intro camera's choice, the wait screen unless coming
// from the player selection, the battle folder, both fighters, the match or
// round set-up, and a black screen until the entry fade.
extern "C" void battle_preload(uint8_t* rdram, morvex_context* ctx) {
    choose_intro_camera(rdram);
    write(rdram, preload_byte, 0);
    for (uint32_t side = 0; side < side_count; side++) {
        write(rdram, settings_of(side), settings_record::alternative_model, 0);
    }
    if (read(rdram, kernel::previous_mode) != player_selection_mode) {
        call_game(rdram, ctx, wait_screen);
    }
    const bool practice = read(rdram, game_request) == request_practice;
    call_game(rdram, ctx, asset_open_folder, practice ? practice_folder : battle_folder, battle_tag);
    call_game(rdram, ctx, spawn_player, 0);
    call_game(rdram, ctx, spawn_player, 1);
    if (read(rdram, new_match_flag) != 0) {
        call_game(rdram, ctx, battle_match_init);
    } else {
        call_game(rdram, ctx, battle_round_init);
    }
    call_game(rdram, ctx, osViBlack_morvex, 1);
}

// battle_cleanup: unloads the battle folder and both fighters' folders.
extern "C" void battle_cleanup(uint8_t* rdram, morvex_context* ctx) {
    call_game(rdram, ctx, func_8002630C, battle_tag);
    for (uint32_t tag : fighter_folder_tags) {
        call_game(rdram, ctx, func_8002630C, tag);
    }
}
