#pragma once
// Host bodies standing at N64 addresses, for the game's indirect calls
// (update callbacks, task callbacks, hooks) that a test wants to watch or
// steer. Each body gets an address of its own until the next reset.

#include <cstdint>

#include "game_test/callee_fakes.h"

namespace quellmar::test {

// Where `body` now stands; at most 64 bodies between two resets.
uint32_t guest_callback(FakeBody body);
void reset_guest_callbacks();

} // namespace quellmar::test
