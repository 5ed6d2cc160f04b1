#pragma once
// What the computer opponent's routines share: its state in the fighter's
// record, its bits of state_flags2, the difficulty level, the strategies by
// number and the look at the opponent's situation (a reaction strategy).

#include <cstdint>

#include "fighter_records.h"

namespace quellmar::fighting {

inline constexpr uint32_t ai_state_offset = 0xA8;
inline uint32_t ai_of(uint32_t p) { return p + ai_state_offset; }

// state_flags2 bits of the computer opponent.
inline constexpr uint32_t ai_passive_end = 0x4000; // a tactic ended while state_flags had 0x2000
inline constexpr uint32_t ai_running = 0x8000;
inline constexpr uint32_t ai_last_step = 0x10000;
inline constexpr uint32_t ai_suspended = 0x20000;
inline constexpr uint32_t ai_fallback_far = 0x40000;
inline constexpr uint32_t ai_fallback_near = 0x80000;
inline constexpr uint32_t ai_fallback_idle = 0x100000;
inline constexpr uint32_t ai_tactic_bits = ai_passive_end | ai_running | ai_last_step | ai_suspended;

// state_flags bits the computer opponent reads.
inline constexpr uint32_t state_holds_back = 0x2000;

// Watch-function results: above 0 the step goes on, 0 ends it, -1 ends the
// tactic.
inline constexpr int32_t step_keeps = 1;
inline constexpr int32_t step_ends = 0;
inline constexpr int32_t tactic_ends = -1;

// The combat states a block is left into; a decision there answers the
// opponent's default stance.
inline constexpr int16_t state_after_block_high = 216;
inline constexpr int16_t state_after_block_low = 42;

// A tactic's (or step's) flag to fit any state.
inline constexpr uint32_t fits_any_state = 0x1000;

inline constexpr uint8_t no_strategy = 255;
inline constexpr uint32_t strategy_final = 0x1;
inline constexpr uint32_t strategy_passive = 0x2;
inline constexpr uint32_t strategy_tactics = 8; // the tactic entries follow the four header words
inline constexpr int16_t list_end = -1;

inline uint32_t ai_level_of(uint8_t* rdram, uint32_t p) {
    return read(rdram, settings_of(index_of(rdram, p)), modes::player_settings_record::ai_level);
}
// The flags of the fighter's playing combat state.
inline uint32_t my_state_flags(uint8_t* rdram, uint32_t p) { return state_flags_of(rdram, playing_state(rdram, p)); }
inline int16_t health_of(uint8_t* rdram, uint32_t p) { return read(rdram, object_of(rdram, p), game_object::health); }

// Strategy `number` of the fighter's AI data.
inline uint32_t strategy_at(uint8_t* rdram, uint32_t p, int32_t number) {
    const int16_t position = read_s16(rdram, read(rdram, p, player_record::strategy_index) + 2u * static_cast<uint32_t>(number));
    return read(rdram, p, player_record::strategy_data) + 2u * static_cast<uint32_t>(static_cast<int32_t>(position));
}
// The same, sent once to the variant of the difficulty level when the
// strategy is not final.
inline uint32_t strategy_for_level(uint8_t* rdram, uint32_t p, int32_t number) {
    const uint32_t strategy = strategy_at(rdram, p, number);
    if ((read(rdram, strategy, strategy_record::flags) & strategy_final) != 0) {
        return strategy;
    }
    return strategy_at(rdram, p, number + read(rdram, strategy, strategy_record::level_offset));
}

// What ai_peek_reaction_to_opponent found: an interrupting reaction breaks
// off what the fighter does, a passive one does not.
struct Reaction {
    bool found = false;
    uint16_t flags = 0;
    bool interrupting() const { return found && (flags & strategy_passive) == 0; }
    bool passive() const { return found && (flags & strategy_passive) != 0; }
};
inline Reaction peek_reaction(uint8_t* rdram, morvex_context* ctx, uint32_t p) {
    GuestFrame frame(ctx, 0x18);
    const uint32_t out = frame.local(0x10);
    Reaction reaction;
    reaction.found = call_game(rdram, ctx, ai_peek_reaction_to_opponent, p, out) != 0;
    if (reaction.found) {
        reaction.flags = read(rdram, read_u32(rdram, out), strategy_record::flags);
    }
    return reaction;
}

} // namespace quellmar::fighting
