#pragma once
// Reading a character's move graph: the transition list of s16 pairs (row
// index, start of the successors), its rows, and the actions of the shared
// action table.

#include <cstdint>

#include "fighter_records.h"

namespace quellmar::fighting {

// Row flags.
inline constexpr uint16_t row_button = 0x0001;
inline constexpr uint16_t row_default = 0x0002;
inline constexpr uint16_t row_buffered = 0x0004;
inline constexpr uint16_t row_immediate = 0x0008;
inline constexpr uint16_t row_turn_dependent = 0x0010;
inline constexpr uint16_t row_frame_exact = 0x0020;
inline constexpr uint16_t row_chain_window = 0x0040;
inline constexpr uint16_t row_turned = 0x0800;

// State flags that make a buffered row fire at once and a frame-exact row also
// fire on the state's first frame.
inline constexpr uint32_t state_starts_late = 0x4800;

// Entry `position` of the transition list (a transition id is a position).
inline int16_t transition_entry(uint8_t* rdram, uint32_t p, int32_t position) {
    return read_s16(rdram, read(rdram, p, player_record::transition_list) + 2u * static_cast<uint32_t>(position));
}
inline uint32_t row_at(uint8_t* rdram, uint32_t p, int32_t index) {
    return read(rdram, p, player_record::transition_rows) + transition_row::size * static_cast<uint32_t>(index);
}
inline uint32_t action_at(uint8_t* rdram, uint32_t p, int32_t index) {
    return read(rdram, p, player_record::action_table) + action_record::size * static_cast<uint32_t>(index);
}
inline uint32_t move_at(uint8_t* rdram, uint32_t p, int32_t index) {
    return read(rdram, p, player_record::move_records) + move_record::size * static_cast<uint32_t>(index);
}

// A default row qualifies unless it depends on the turn; a turn-dependent one
// qualifies only as a turned row while the back is turned.
inline bool default_row_qualifies(uint8_t* rdram, uint32_t p, uint16_t flags) {
    if ((flags & row_turn_dependent) == 0) {
        return true;
    }
    return (flags & row_turned) != 0 && back_turned(rdram, p);
}

} // namespace quellmar::fighting
