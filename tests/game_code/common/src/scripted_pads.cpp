/*
 * Feeds the emulator scripted controller input through the global scripted_pads. use_scripted_pads
 * stores a ScriptFollower for the script and a frame observer, then installs two callbacks: one
 * that reports two N64 controllers and one that supplies each pad's buttons. Controller 0's poll
 * also serves as the frame tick.
 */
#include "game_test/scripted_pads.h"

#include <utility>

#include "tessavarine/input.h"

namespace quellmar::test {

ScriptedPads scripted_pads;

namespace {

// Controllers above 1 report no input; until rdram is published the first two report connected but
// idle. Polling controller 0 advances the follower and runs on_frame before its buttons are read.
bool scripted_input(int controller, uint16_t* buttons, float* x, float* y) {
    uint8_t* rdram = scripted_pads.rdram.load(std::memory_order_acquire);
    if (controller > 1) return false;
    *x = 0.0f;
    *y = 0.0f;
    *buttons = 0;
    if (rdram == nullptr) return true;
    ScriptFollower& follower = *scripted_pads.follower;
    if (controller == 0) {
        const std::vector<const Milestone*> reached = follower.observe(rdram);
        if (scripted_pads.on_frame) scripted_pads.on_frame(rdram, follower, reached);
    }
    *buttons = follower.buttons(rdram, controller);
    return true;
}

tessavarine::input::connected_device_info_t two_controllers(int controller) {
    if (controller > 1) return {};
    return {tessavarine::input::Device::N64Controller, tessavarine::input::Pak::None};
}

} // namespace

// Replaces any earlier follower, so each run begins at the script's first milestone.
void use_scripted_pads(morvex::Configuration& config, const GameScript& script, FrameObserver on_frame) {
    scripted_pads.follower.emplace(script);
    scripted_pads.on_frame = std::move(on_frame);
    config.input_callbacks.get_input = scripted_input;
    config.input_callbacks.get_connected_device_info = two_controllers;
}

} // namespace quellmar::test
