// The computer opponent's strategy look-ups: a reaction to the row the
// opponent is in (or to its default stance), and the fighter's own strategy
// for the row it is in. The transition rows name strategies by number, one
// reaction per character of the computer fighter; 255 means none.

#include "ai_records.h"
#include "move_graph.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr uint8_t no_strategy = 255;
constexpr uint16_t move_default_low = 320;
constexpr uint16_t move_default_high = 68;
constexpr uint32_t stance_low = 0x1;

// The row of the opponent's default stance: the move its playing state
// would fall back to, through its move table and transition list.
uint32_t default_stance_row(uint8_t* rdram, uint32_t q) {
    const bool low = (state_flags_of(rdram, playing_state(rdram, q)) & stance_low) != 0;
    const uint32_t move = low ? move_default_low : move_default_high;
    const uint16_t id = read_u16(rdram, read(rdram, q, player_record::move_table) + 2 * move);
    return row_at(rdram, q, transition_entry(rdram, q, id));
}

uint8_t reaction_number(uint8_t* rdram, uint32_t p, uint32_t row) {
    const uint32_t character = static_cast<uint32_t>(read(rdram, p, player_record::character));
    return read(rdram, row, transition_row::reaction_strategy[character]);
}

// The shared answer of the look-ups: 0 without a strategy, else the strategy
// in `out` and 1.
void answer(uint8_t* rdram, morvex_context* ctx, uint32_t out, uint32_t strategy) {
    write_u32(rdram, out, strategy);
    return_u32(ctx, 1);
}

} // namespace

// ai_get_reaction_strategy (p, out, default stance): the strategy, for the
// level, with which p answers the opponent's current row, or its default
// stance's row.
extern "C" void ai_get_reaction_strategy(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const uint32_t out = a1(ctx);
    const bool stance = (a2(ctx) & 0xFF) != 0;
    const uint32_t q = opponent_of(rdram, p);
    const uint32_t row = stance ? default_stance_row(rdram, q) : read(rdram, q, player_record::row);
    const uint8_t number = reaction_number(rdram, p, row);
    if (number == no_strategy) {
        return_u32(ctx, 0);
        return;
    }
    answer(rdram, ctx, out, strategy_for_level(rdram, p, number));
}

// ai_peek_reaction_to_opponent (p, out): the reaction strategy to the
// opponent's current row as stored, without the level's variant.
extern "C" void ai_peek_reaction_to_opponent(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const uint32_t out = a1(ctx);
    const uint8_t number = reaction_number(rdram, p, read(rdram, opponent_of(rdram, p), player_record::row));
    if (number == no_strategy) {
        return_u32(ctx, 0);
        return;
    }
    answer(rdram, ctx, out, strategy_at(rdram, p, number));
}

// ai_get_self_strategy (p, out): the strategy, for the level, that p's own
// row names.
extern "C" void ai_get_self_strategy(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const uint32_t out = a1(ctx);
    const uint8_t number = read(rdram, read(rdram, p, player_record::row), transition_row::self_strategy);
    if (number == no_strategy) {
        return_u32(ctx, 0);
        return;
    }
    answer(rdram, ctx, out, strategy_for_level(rdram, p, number));
}
