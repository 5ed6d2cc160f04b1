#pragma once
// Steps of the battle set-up that the round flow and the scenes repeat.

#include <cstdint>

namespace quellmar::modes {

// Held buttons of both controllers cleared; both controllers drive their
// fighters, except the one who does not train in practice.
void reset_fight_controls(uint8_t* rdram);

// The battle HUD's drain timers and widths.
void clear_battle_hud_words(uint8_t* rdram);

// Both fighters' state word gets `bits`.
void mark_fighters(uint8_t* rdram, uint32_t bits);

// The round intro's camera move, chosen by the frame counter.
void choose_intro_camera(uint8_t* rdram);

// The camera's current task starts the round-intro camera move afresh.
void restart_camera_intro(uint8_t* rdram);

inline constexpr uint32_t fighter_frozen = 0x100000;
inline constexpr uint32_t fighter_in_scene = 0x400000;

} // namespace quellmar::modes
