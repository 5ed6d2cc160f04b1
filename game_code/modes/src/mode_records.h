#pragma once
// What the mode code shares: the way to the two sides' settings, controllers
// and fighters, the mode and object flag bits it sets, and the task vocabulary
// of its workers and step machines.

#include <cstdint>

#include "game_audio/functions.h"
#include "game_audio/memory_map.h"
#include "game_common/call.h"
#include "game_fighting/functions.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_modes/functions.h"
#include "game_modes/memory_map.h"
#include "game_sdk/functions.h"

namespace quellmar::modes {

namespace game_object = kernel::game_object;
namespace object_task = kernel::object_task;
namespace controller_record = kernel::controller_record;
namespace player_record = fighting::player_record;
namespace settings_record = player_settings_record;

// mode_flags bits.
inline constexpr uint16_t mode_leave = 0x0001;
inline constexpr uint16_t mode_start_checks_off = 0x0004;
inline constexpr uint16_t mode_no_exit_fade = 0x0010;
inline constexpr uint16_t mode_objects_run_in_fade = 0x0020;
inline constexpr uint16_t pause_over = 0x0040; // the pause owner let go
inline constexpr uint16_t mode_keep_fade_level = 0x0080;
inline constexpr uint16_t mode_fade_in_done = 0x0100;
inline constexpr uint16_t mode_knock_out_slow_motion = 0x0200;
inline constexpr uint16_t mode_no_entry_fade = 0x0400;

// Modes the mode code leads to.
inline constexpr uint16_t main_menu_mode = 0;
inline constexpr uint16_t player_selection_mode = 5;
inline constexpr uint16_t scripted_scene_mode = 30;
inline constexpr uint16_t closing_text_mode = 36;

// game_request values: the game the menus asked for.
inline constexpr int16_t request_one_player = 10; // + the human's side
inline constexpr int16_t request_versus = 20;
inline constexpr int16_t request_demo = 30;
inline constexpr int16_t request_practice = 40;

// frame_options (the display flags) bits.
inline constexpr uint32_t display_scene = 0x4;
inline constexpr uint32_t display_screen = 0x20;
inline constexpr uint32_t display_logo = 0x40;

// Object flags.
inline constexpr uint32_t object_hidden = 0x4;
inline constexpr uint32_t object_delete = 0x10;
inline constexpr uint32_t object_unlit = 0x10000000; // skips the stage lighting of player models

// Task flags.
inline constexpr uint32_t task_runs = 0x1;
inline constexpr uint32_t task_finished = 0x80;

// The start button (and confirm) in a controller's button word.
inline constexpr uint16_t start_button = 0x0800;

// Sound channels: the system channel, and a number above 2 that the sound
// routines also take for it.
inline constexpr uint32_t system_sound_channel = 2;
inline constexpr uint32_t system_channel = 0x2000;

// Asset folder tags.
inline constexpr uint32_t battle_tag = 0xABAB;
inline constexpr uint32_t scene_tag = 0x3000;
inline constexpr uint32_t ending_tag = 0x4000;
inline constexpr uint32_t menu_tag = 0x2000;
inline constexpr uint32_t selection_tag = 0xEEFF; // the player selection's

// Priority of every worker and scene object the modes make.
inline constexpr uint32_t worker_priority = 0x1000;

inline constexpr uint32_t side_count = 2;

// A side's start health without a handicap.
inline constexpr int16_t starting_health = 400;

// A position record (x, y, z and a spare word) in the game's data.
inline constexpr uint32_t position_bytes = 16;
// Copies the position record at `from` to `to`.
inline void copy_position(uint8_t* rdram, uint32_t to, uint32_t from) {
    for (uint32_t i = 0; i < position_bytes; i += 4) {
        write_u32(rdram, to + i, read_u32(rdram, from + i));
    }
}

inline uint32_t settings_of(uint32_t side) { return player_settings.address + settings_record::size * side; }
inline uint32_t controller_of(uint32_t side) {
    return kernel::controller_records.address + controller_record::size * side;
}
inline uint32_t player_of(uint32_t side) { return fighting::player_records.address + player_record::size * side; }
inline uint32_t fighter_object(uint8_t* rdram, uint32_t side) {
    return read(rdram, player_of(side), player_record::object);
}
inline uint32_t model_of(uint8_t* rdram, uint32_t object) { return read(rdram, object, game_object::model); }
// The animation frame of an element or model object (+0x84).
inline int16_t frame_of(uint8_t* rdram, uint32_t object) { return read(rdram, object, game_object::timer); }

inline bool is_computer(uint8_t* rdram, uint32_t side) {
    return read(rdram, settings_of(side), settings_record::is_computer) != 0;
}
inline int16_t character_of(uint8_t* rdram, uint32_t side) {
    return read(rdram, settings_of(side), settings_record::character);
}
inline uint16_t buttons_of(uint8_t* rdram, uint32_t side) {
    return read(rdram, controller_of(side), controller_record::pressed);
}
inline bool start_pressed_by(uint8_t* rdram, uint32_t side) { return (buttons_of(rdram, side) & start_button) != 0; }
inline bool start_pressed_by_either(uint8_t* rdram) { return start_pressed_by(rdram, 0) || start_pressed_by(rdram, 1); }

inline void set_mode_flags(uint8_t* rdram, uint16_t bits) { set_bits(rdram, kernel::mode_flags, bits); }
inline void clear_mode_flags(uint8_t* rdram, uint16_t bits) { clear_bits(rdram, kernel::mode_flags, bits); }
inline void set_display_flags(uint8_t* rdram, uint32_t bits) { set_bits(rdram, kernel::frame_options, bits); }
// Both sides' one-player ladders start again.
inline void clear_ladder_progress(uint8_t* rdram) {
    for (uint32_t i = 0; i < fighting::ladder_progress.size; i++) {
        write_u8(rdram, fighting::ladder_progress.address + i, 0);
    }
}

// The mode the manager runs when this one ends.
inline void next_mode(uint8_t* rdram, uint16_t mode) { write(rdram, kernel::current_mode, mode); }

// Marks an object for removal by the object pass (nothing for a missing one).
inline void delete_object(uint8_t* rdram, uint32_t object) {
    if (object != 0) {
        set_bits(rdram, object, game_object::flags, object_delete);
    }
}

// The task being run (object +0x1F4), and the step-machine vocabulary on it.
inline uint32_t running_task(uint8_t* rdram, uint32_t object) { return read(rdram, object, game_object::current_task); }
// An object that was not made, or one made from a template that names no
// task, has no task to change: nothing is written (the game would write
// through address 0).
inline void finish(uint8_t* rdram, uint32_t object) {
    if (const uint32_t task = object != 0 ? running_task(rdram, object) : 0; task != 0) {
        set_bits(rdram, task, object_task::flags, task_finished);
    }
}
inline void then(uint8_t* rdram, uint32_t object, uint32_t step) {
    if (const uint32_t task = object != 0 ? running_task(rdram, object) : 0; task != 0) {
        write(rdram, task, object_task::callback, step);
    }
}
inline void wait(uint8_t* rdram, uint32_t object, int16_t frames) {
    if (const uint32_t task = object != 0 ? running_task(rdram, object) : 0; task != 0) {
        write(rdram, task, object_task::delay, frames);
    }
}
// The running task's flags word becomes just "runs" (a step started afresh).
inline void run_afresh(uint8_t* rdram, uint32_t object) {
    if (const uint32_t task = object != 0 ? running_task(rdram, object) : 0; task != 0) {
        write(rdram, task, object_task::flags, task_runs);
    }
}

// The built model (+4 of the asset-table entry) of `name` under `tag`, or 0
// when the asset is not loaded: the game indexes the table with the -1 that
// asset_find answers then.
uint32_t loaded_model(uint8_t* rdram, morvex_context* ctx, uint32_t name, uint32_t tag);

// A model instance (priority 0x1000) of the asset `name` under `tag`, whose
// first task runs `task` (0 for none); 0 when the asset is not loaded (nothing
// is made) or the pools are exhausted.
uint32_t create_named_model(uint8_t* rdram, morvex_context* ctx, uint32_t position, uint32_t task, uint32_t name,
                            uint32_t tag);

} // namespace quellmar::modes
