// The round-start reset of a fighter (also at replay start): position, flags,
// task callbacks, arena words, health and the opening move, with everything
// loaded at spawn kept.

#include "fighter_records.h"
#include "round_start.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

namespace settings_record = modes::player_settings_record;

constexpr uint32_t object_flags_kept = 0x2000;
constexpr uint32_t object_flags_set = 0x1;

// Puts each of the five tasks back at the callback add_tasks gives it at spawn. restart leaves no
// delay and only the run flag, and depth 0 drops any pushed call frames, so nothing from the last
// round resumes.
void restart_tasks(uint8_t* rdram, uint32_t p) {
    const std::pair<Field<uint32_t>, uint32_t> tasks[] = {
        {player_record::animation_task, kernel::address_of::task_end},
        {player_record::state_task, kernel::address_of::task_end},
        {player_record::sound_task, address_of::player_play_sounds},
        {player_record::camera_task, kernel::address_of::task_end},
        {player_record::tracking_task, address_of::func_8003184C},
    };
    for (const auto& [field, callback] : tasks) {
        const uint32_t task = read(rdram, p, field);
        restart(rdram, task, callback);
        write(rdram, task, object_task::depth, 0);
    }
}

} // namespace

// replay_respawn_player (player index).
extern "C" void replay_respawn_player(uint8_t* rdram, morvex_context* ctx) {
    // Only the low 16 bits of a0 are used. The index picks the settings, the record and the start
    // tables, and opponent_of's 1 - index needs it to be 0 or 1.
    const uint32_t index = static_cast<uint16_t>(a0(ctx));
    const uint32_t settings = settings_of(index);
    const uint32_t p = player_record_of(index);
    const uint32_t object = object_of(rdram, p);

    write(rdram, p, player_record::player_index, static_cast<uint16_t>(index));
    // Both state flag words are cleared here, which also drops not_practising and the back-turned
    // bit until player_update sets them again.
    write(rdram, p, player_record::state_flags, 0);
    write(rdram, p, player_record::state_flags2, 0);
    write(rdram, p, player_record::character, read(rdram, settings, settings_record::character));

    // The heading comes from round_start_headings, not the spawn_headings copy that spawn_player
    // uses.
    write(rdram, object, yaw, static_cast<int16_t>(0xC00 - read(rdram, round_start_headings[index])));
    const uint32_t start = round_start_positions.address + position_block::size * index;
    for (uint32_t i = 0; i < 3; i++) {
        write(rdram, object, game_object::position[i], read(rdram, start, position_block::position[i]));
    }
    write(rdram, object, game_object::update, address_of::player_update);
    write(rdram, object, fighter_record, p);

    restart_tasks(rdram, p);
    reset_arena(rdram);
    // Of the old object flags only 0x2000 survives, and 0x1 is set on top.
    write(rdram, object, game_object::flags,
          (read(rdram, object, game_object::flags) & object_flags_kept) | object_flags_set);
    make_opening_move(rdram, ctx, p, index);

    // Derived from combat_state after make_opening_move, so playing_state starts out equal to the
    // opening state.
    write(rdram, p, player_record::combat_state_rec, combat_state_at(rdram, p, read(rdram, p, player_record::combat_state)));
    write(rdram, object, game_object::health, read(rdram, settings, settings_record::start_health));
    if (index == 0) {
        write(rdram, controller_of(0), kernel::controller_record::mirror, 1);
    }
    // With input_ready at 0, choose_next_transition ignores the controller until player_update
    // sets it to 1 at the end of its first unfrozen frame.
    write(rdram, p, player_record::input_ready, 0);
}
