// The computer opponent's strategy look-ups: a reaction to the row the
// opponent is in (or to its default stance), and the fighter's own strategy
// for the row it is in. The transition rows name strategies by number, one
// reaction per character of the computer fighter; 255 means none.

#include "ai_records.h"
#include "move_graph.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr uint16_t move_stance_one = 320;
constexpr uint16_t move_stance_other = 68;

// The row of the opponent's default stance: the move its playing state
// would fall back to, through its move table and transition list.
uint32_t default_stance_row(uint8_t* rdram, uint32_t q) {
    const bool one = (state_flags_of(rdram, playing_state(rdram, q)) & stance_one) != 0;
    const uint32_t move = one ? move_stance_one : move_stance_other;
    const uint16_t id = read_u16(rdram, read(rdram, q, player_record::move_table) + 2 * move);
    return row_at(rdram, q, transition_entry(rdram, q, id));
}

uint8_t reaction_number(uint8_t* rdram, uint32_t p, uint32_t row) {
    const uint32_t character = static_cast<uint32_t>(read(rdram, p, player_record::character));
    return read(rdram, row, transition_row::reaction_strategy[character]);
}

// The look-ups' answer: 0 for no strategy; else 1, with strategy `number`
// (sent to the level's variant or not) in `out`.
void answer(uint8_t* rdram, morvex_context* ctx, uint32_t p, uint32_t out, uint8_t number, bool for_level) {
    if (number == no_strategy) {
        return_u32(ctx, 0);
        return;
    }
    write_u32(rdram, out, for_level ? strategy_for_level(rdram, p, number) : strategy_at(rdram, p, number));
    return_u32(ctx, 1);
}

} // namespace

// ai_get_reaction_strategy (p, out, default stance): the strategy, for the
// level, with which p answers the opponent's current row, or its default
// stance's row.
extern "C" void ai_get_reaction_strategy(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const bool stance = (a2(ctx) & 0xFF) != 0;
    const uint32_t q = opponent_of(rdram, p);
    const uint32_t row = stance ? default_stance_row(rdram, q) : read(rdram, q, player_record::row);
    answer(rdram, ctx, p, a1(ctx), reaction_number(rdram, p, row), true);
}

// ai_peek_reaction_to_opponent (p, out): the reaction strategy to the
// opponent's current row as stored, without the level's variant.
extern "C" void ai_peek_reaction_to_opponent(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    answer(rdram, ctx, p, a1(ctx), reaction_number(rdram, p, read(rdram, opponent_of(rdram, p), player_record::row)),
           false);
}

// ai_get_self_strategy (p, out): the strategy, for the level, that p's own
// row names.
extern "C" void ai_get_self_strategy(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    answer(rdram, ctx, p, a1(ctx), read(rdram, read(rdram, p, player_record::row), transition_row::self_strategy), true);
}
