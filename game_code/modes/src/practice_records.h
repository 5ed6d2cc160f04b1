#pragma once
// What practice mode's files share: the trainee and the dummy, the side the
// trainer follows, the modes of the pause menu, the icon row.

#include <cstdint>

#include "menu_input.h"

namespace quellmar::modes {

inline constexpr int32_t user_input_display = 16;
inline constexpr int32_t user_off = 17;
inline constexpr int32_t user_trains_move = 18;
inline constexpr int32_t dummy_plain = 65;
inline constexpr int32_t dummy_performs_move = 66;
inline constexpr uint32_t practice_tag = 0xABAB;
inline constexpr uint32_t icon_slots = 12;
inline constexpr uint32_t dummy_practising = 0x200000; // the dummy's state flag
inline constexpr uint16_t demo_button = 2;             // the trainee's word exactly this starts a demonstration
inline constexpr uint16_t no_start_pause = 0x4;        // mode_flags

inline uint32_t trainee_side(uint8_t* rdram) { return read(rdram, practice_player) & 1; }
inline uint32_t dummy_side(uint8_t* rdram) { return 1 - trainee_side(rdram); }
inline bool user_training(uint8_t* rdram) { return read(rdram, practice_user_mode) == user_trains_move; }
// The fighter whose move the trainer follows.
inline uint32_t trained_side(uint8_t* rdram) { return user_training(rdram) ? trainee_side(rdram) : dummy_side(rdram); }

inline uint32_t icon_at(uint8_t* rdram, uint32_t index) { return read(rdram, practice_icons[index]); }

// The button code of a fighter's transition row (+2 of the 28-byte row).
inline uint16_t row_button_code(uint8_t* rdram, uint32_t row) { return read_u16(rdram, row + 2); }
inline uint32_t transition_row(uint8_t* rdram, uint32_t record, int32_t index) {
    constexpr uint32_t row_bytes = 28;
    return read(rdram, record, player_record::transition_rows) + row_bytes * static_cast<uint32_t>(index);
}

// The icon frames of a button code's three parts (direction, first button,
// second button), 0 for a part that is not set.
struct CodeIcons {
    uint32_t frames[3];
};
CodeIcons code_icons(uint8_t* rdram, uint16_t code);

} // namespace quellmar::modes
