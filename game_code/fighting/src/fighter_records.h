#pragma once
// What every fighter routine shares: the way from a fighter object to its
// record, the other fighter, its settings and controller, its combat states,
// the object words fighters use, and the task vocabulary of the action
// callbacks (finish, wait, then).

#include <cstdint>

#include "game_common/call.h"
#include "game_common/numeric.h"
#include "game_fighting/functions.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "game_modes/memory_map.h"

namespace quellmar::fighting {

namespace game_object = kernel::game_object;
namespace object_task = kernel::object_task;

// Fighter object words.
inline constexpr Field<int32_t> vertical_acceleration{game_object::general.offset + 0x04}; // 16.16
inline constexpr Field<int32_t> vertical_velocity{game_object::general.offset + 0x14};     // 16.16
inline constexpr Field<int32_t> forward_factor{game_object::general.offset + 0x18};
inline constexpr Field<int32_t> height{game_object::position.offset + 4}; // 0 on the floor, up is negative
inline constexpr Field<uint32_t> fighter_record{game_object::kind_words.offset};
inline constexpr Field<int32_t> throw_damage{game_object::kind_words.offset + 0x08};
inline constexpr Field<int32_t> footstep_countdown{game_object::kind_words.offset + 0x0C};
inline constexpr Field<int16_t> frame{game_object::timer.offset};
inline constexpr Field<int16_t> yaw{game_object::angles.offset + 2};

// Task flag words.
inline constexpr uint32_t task_runs = 0x1;
inline constexpr uint32_t task_waits_for_frame = 0x4;
inline constexpr uint32_t task_pushes_call = 0x40;
inline constexpr uint32_t task_finished = 0x80;

// Game-object flag: the object pass removes the object.
inline constexpr uint32_t object_deleted = 0x10;
// A fully opaque alpha.
inline constexpr uint8_t opaque = 255;

// Player state flags (player_record::state_flags).
inline constexpr uint32_t guard_flag = 0x10;
inline constexpr uint32_t default_stance = 0x400;
inline constexpr uint32_t replay_drives = 0x800000;
inline constexpr uint32_t projectile_out = 0x2000000;

// Combat state flags.
inline constexpr uint32_t state_never_hit = 0x40000;
inline constexpr uint32_t state_attack = 0x100000;

// Stance bits of a combat state's flags.
inline constexpr uint32_t stance_one = 0x1;
inline constexpr uint32_t stance_upright = 0x4;

// game_request of practice mode.
inline constexpr int16_t practice_request = 40;

inline constexpr uint32_t player_count = 2;

inline uint32_t player_record_of(uint32_t index) { return player_records.address + player_record::size * index; }
inline uint32_t index_of(uint8_t* rdram, uint32_t p) { return read(rdram, p, player_record::player_index); }
// The other fighter's record.
inline uint32_t opponent_of(uint8_t* rdram, uint32_t p) { return player_record_of(1u - index_of(rdram, p)); }
inline uint32_t record_of(uint8_t* rdram, uint32_t object) { return read(rdram, object, fighter_record); }
inline uint32_t object_of(uint8_t* rdram, uint32_t p) { return read(rdram, p, player_record::object); }
inline uint32_t model_of(uint8_t* rdram, uint32_t object) { return read(rdram, object, game_object::model); }

inline uint32_t settings_of(uint32_t index) {
    return modes::player_settings.address + modes::player_settings_record::size * index;
}
inline uint32_t controller_of(uint32_t index) {
    return kernel::controller_records.address + kernel::controller_record::size * index;
}
inline bool is_computer(uint8_t* rdram, uint32_t index) {
    return read(rdram, settings_of(index), modes::player_settings_record::is_computer) != 0;
}

// Combat state `index` of the fighter's character data.
inline uint32_t combat_state_at(uint8_t* rdram, uint32_t p, int32_t index) {
    return read(rdram, p, player_record::combat_states) + combat_state_record::size * static_cast<uint32_t>(index);
}
// The state that is playing (it can lag `combat_state` while a change waits).
inline uint32_t playing_state(uint8_t* rdram, uint32_t p) { return read(rdram, p, player_record::combat_state_rec); }
inline uint32_t state_flags_of(uint8_t* rdram, uint32_t state) { return read(rdram, state, combat_state_record::flags); }

inline bool back_turned(uint8_t* rdram, uint32_t p) { return (read(rdram, p, player_record::state_flags) & 0x8) != 0; }

// The task vocabulary of the callbacks, on the task being run (object +0x1F4).
inline uint32_t running_task(uint8_t* rdram, uint32_t object) {
    return read(rdram, object, game_object::current_task);
}
inline void finish(uint8_t* rdram, uint32_t object) {
    set_bits(rdram, running_task(rdram, object), object_task::flags, task_finished);
}
inline void wait(uint8_t* rdram, uint32_t object, int16_t frames) {
    write(rdram, running_task(rdram, object), object_task::delay, frames);
}
inline void then(uint8_t* rdram, uint32_t object, uint32_t callback) {
    write(rdram, running_task(rdram, object), object_task::callback, callback);
}
// A task starts `callback` afresh: it runs at the task's next turn.
inline void restart(uint8_t* rdram, uint32_t task, uint32_t callback, int16_t delay = 0) {
    write(rdram, task, object_task::callback, callback);
    write(rdram, task, object_task::delay, delay);
    write(rdram, task, object_task::flags, task_runs);
}

} // namespace quellmar::fighting
