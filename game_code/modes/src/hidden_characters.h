#pragma once
// Which characters the menus show: character 5 never, characters 9 and 1
// only once their unlock byte is set.

#include <cstdint>

#include "mode_records.h"

namespace quellmar::modes {

inline constexpr int32_t character_count = 11;
inline constexpr int32_t unshown_character = 5;
inline constexpr int32_t hidden_character_9 = 9;
inline constexpr int32_t hidden_character_1 = 1;

inline bool character_shown(uint8_t* rdram, int32_t character) {
    if (character == unshown_character) {
        return false;
    }
    if (character == hidden_character_9) {
        return read(rdram, unlock_character_9) != 0;
    }
    if (character == hidden_character_1) {
        return read(rdram, unlock_character_1) != 0;
    }
    return true;
}

} // namespace quellmar::modes
