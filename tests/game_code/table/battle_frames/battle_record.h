#pragma once
// What the battle's game memory says at a milestone's controller read, for
// the painters: the fighters, their health against the full health of the
// player settings, the rounds they had won when the round began, and the
// seconds the clock shows by its ticks since the round began (both watched
// once a frame).

#include <cstdint>

namespace quellmar::test {

// The fighter object of a side.
uint32_t fighter_object(uint8_t* rdram, uint32_t side);
int health_of(uint8_t* rdram, uint32_t side);
// The health a fighter starts each round with.
int full_health(uint8_t* rdram, uint32_t side);
// The rounds won the HUD's markers show: as many as the side had won when the
// round's HUD was built.
int rounds_shown_won(uint32_t side);

// Once a frame at the controller read: the round's HUD, and the clock. A tick
// is the clock's task waking and waiting for its next second; a new clock
// element starts the count again.
void watch_round(uint8_t* rdram);
// The seconds the clock shows: its start, less the ticks so far.
int clock_seconds(uint8_t* rdram);

} // namespace quellmar::test
