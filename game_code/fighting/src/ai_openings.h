#pragma once
// The opponent leaves an opening: its attack is still far from active, its
// recovery is long, or it has only just returned to its default stance.

#include <cstdint>

#include "ai_records.h"

namespace quellmar::fighting {

inline bool opponent_open(uint8_t* rdram, uint32_t q) {
    constexpr uint32_t default_stance = 0x400;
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
