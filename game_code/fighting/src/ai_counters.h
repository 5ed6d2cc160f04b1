#pragma once
// What the counter and block steps share: the stance they answer in, the
// counter moves, and the openings the opponent leaves (its attack still far
// from active, a long recovery, or just back in its default stance).

#include <cstdint>

#include "ai_records.h"

namespace quellmar::fighting {

enum class Stance { stand, crouch };

inline constexpr uint16_t move_counter_high = 56;
inline constexpr uint16_t move_counter_low = 57;
inline constexpr uint32_t reaction_low = 0x4; // a reaction strategy's flag

inline bool opponent_open(uint8_t* rdram, uint32_t q) {
    constexpr int16_t just_returned = 5;
    const uint32_t state = playing_state(rdram, q);
    const int32_t first = read(rdram, state, combat_state_record::active_first);
    const int32_t last = read(rdram, state, combat_state_record::active_last);
    const int32_t now = read(rdram, object_of(rdram, q), frame);
    const uint32_t character = static_cast<uint32_t>(read(rdram, q, player_record::character));
    if (now < first && read(rdram, startup_margin[character]) < first - now) {
        return true;
    }
    if (last < now && read(rdram, recovery_margin[character]) < read(rdram, state, combat_state_record::last_frame) - last) {
        return true;
    }
    return (read(rdram, q, player_record::state_flags) & default_stance) != 0 && now <= just_returned;
}

} // namespace quellmar::fighting
