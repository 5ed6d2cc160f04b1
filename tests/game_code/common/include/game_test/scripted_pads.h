#pragma once
// The pads of a scripted run of the whole game, as the runtime's input
// callbacks: controllers 0 and 1 plugged in without paks, their buttons the
// script's once the game's memory is known. At controller 0's read, once per
// frame on the game thread, the follower observes the game and the run is
// told what was reached, before the buttons are read.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "game_test/run_log.h"
#include "morvex/start.h"

namespace quellmar::test {

using FrameObserver =
    std::function<void(uint8_t* rdram, const ScriptFollower& follower, const std::vector<const Milestone*>& reached)>;

struct ScriptedPads {
    std::optional<ScriptFollower> follower;
    // Stored by the game's init hook, before the game thread starts.
    std::atomic<uint8_t*> rdram{nullptr};
    FrameObserver on_frame;
};
// The process's one run.
extern ScriptedPads scripted_pads;

// Starts following `script` and sets the input callbacks; `on_frame` may be empty.
void use_scripted_pads(morvex::Configuration& config, const GameScript& script, FrameObserver on_frame);

} // namespace quellmar::test
