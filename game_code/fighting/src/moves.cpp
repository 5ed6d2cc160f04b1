// Transitions named from outside the move graph: by move number, or forced
// (through the computer opponent for a computer-controlled fighter).

#include "fighter_records.h"

using namespace quellmar;
using namespace quellmar::fighting;

// player_apply_move (player record, move number, restart flag): v0 as
// player_make_transition. A choice waiting for a frame is cancelled first.
extern "C" void player_apply_move(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const uint32_t move = static_cast<uint16_t>(a1(ctx));
    const uint32_t restart_state = a2(ctx) & 0xFF;
    const int16_t id = read_s16(rdram, read(rdram, p, player_record::move_table) + 2u * move);
    clear_bits(rdram, read(rdram, p, player_record::state_task), object_task::flags, task_waits_for_frame);
    return_u32(ctx, call_game(rdram, ctx, player_make_transition, p, restart_state, static_cast<uint16_t>(id)));
}

// player_force_move (player record, move number, restart flag): v0 of the
// callee.
extern "C" void player_force_move(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const uint32_t move = a1(ctx);
    const uint32_t restart_state = a2(ctx);
    if (is_computer(rdram, index_of(rdram, p))) {
        write(rdram, p, player_record::auto_countdown, 0);
        return_u32(ctx, call_game(rdram, ctx, ai_force_move, p, move, restart_state));
        return;
    }
    return_u32(ctx, call_game(rdram, ctx, player_apply_move, p, move, restart_state));
}
