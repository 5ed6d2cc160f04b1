#pragma once
// Runs the whole game headless on a synthetic cartridge, in a fresh copy of
// the test process: the real game table booted through morvex::start, a
// scripted controller, and milestones checked on the game thread at every
// controller read. The run ends when the last milestone is reached, when the
// frame budget is spent, or when the game ends the process (an unwritten
// function or a lookup miss); the report says which.

#include <cstdint>
#include <vector>

#include "game_test/run_log.h"

namespace quellmar::test {

RunReport run_headless(const std::vector<uint8_t>& rom, const GameScript& script);

} // namespace quellmar::test
