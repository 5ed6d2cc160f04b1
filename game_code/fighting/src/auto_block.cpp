// The computer opponent's automatic block: an attack seen before its first
// active frame is blocked standing or crouched, and the computer opponent's
// step then waits for the block to end.

#include "fighter_records.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr uint32_t state_no_block = 0x4000;
constexpr uint32_t attacker_crouched = 0x1;
constexpr uint16_t crouch_block_move = 39;
constexpr uint16_t stand_block_move = 59;
constexpr int16_t block_frames = 60;

} // namespace

// action_damaged (fighter object).
extern "C" void action_damaged(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const uint32_t q = opponent_of(rdram, p);
    const uint32_t mine = combat_state_at(rdram, p, read(rdram, p, player_record::combat_state));
    const uint32_t attack = playing_state(rdram, q);
    if ((state_flags_of(rdram, mine) & state_no_block) != 0 || !is_computer(rdram, index_of(rdram, p)) ||
        (state_flags_of(rdram, attack) & state_attack) == 0 ||
        read(rdram, object_of(rdram, q), frame) >= read(rdram, attack, combat_state_record::active_first)) {
        return;
    }
    const bool crouched = (read(rdram, q, player_record::state_flags) & attacker_crouched) != 0;
    call_game(rdram, ctx, player_force_move, p, crouched ? crouch_block_move : stand_block_move, 1);
    write(rdram, p, player_record::step_function,
          crouched ? address_of::ai_step_crouch_block_exit : address_of::ai_step_stand_block_exit);
    write(rdram, p, player_record::step_param, block_frames);
}
