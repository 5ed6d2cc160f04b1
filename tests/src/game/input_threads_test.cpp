// The main thread pumps (hot-plug, motion events) while a game thread polls and
// reads the pad and the VI thread drives rumble, as in the running program; run
// under the thread sanitizer this checks the locking of the shared input state.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "input_fixture.h"
#include "pellnor/input_reads.h"
#include "pellnor/n64_pad.h"
#include "pellnor/rumble.h"

namespace morvex::test {
namespace {

using InputThreads = InputTest;

TEST_F(InputThreads, GameAndViThreadsReadWhileTheMainThreadPumps) {
    std::atomic<bool> done{false};
    std::thread game([&] {
        while (!done.load()) {
            poll_inputs();
            uint16_t buttons = 0;
            float x = 0.0f;
            float y = 0.0f;
            get_n64_input(0, &buttons, &x, &y);
            get_gyro_deltas(&x, &y);
            get_mouse_deltas(&x, &y);
            get_right_analog(&x, &y);
            set_rumble(0, (buttons & 0x8000) != 0);
        }
    });
    std::thread vi([&] {
        while (!done.load()) update_rumble();
    });
    for (int round = 0; round < 20; round++) {
        VirtualPad& pad = attach_pad();
        pad.set_button(SDL_CONTROLLER_BUTTON_A, round % 2 == 0);
        pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, static_cast<int16_t>(round * 1000));
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.xrel = 3;
        push(motion);
        SDL_Event sensor{};
        sensor.type = SDL_CONTROLLERSENSORUPDATE;
        sensor.csensor.which = pad.instance_id;
        sensor.csensor.sensor = SDL_SENSOR_GYRO;
        for (uint32_t sample = 0; sample < 4; sample++) {
            sensor.csensor.timestamp = static_cast<uint32_t>(round) * 100 + sample * 4;
            sensor.csensor.data[1] = 0.25f;
            push(sensor);
        }
        pump();
        detach_pad(pad);
    }
    done.store(true);
    game.join();
    vi.join();
    poll_inputs();
    EXPECT_FALSE(get_input_digital(InputField{button, SDL_CONTROLLER_BUTTON_A}));
}

} // namespace
} // namespace morvex::test
