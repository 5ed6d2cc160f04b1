#include <gtest/gtest.h>

#include <cstring>

#include "input_fixture.h"
#include "morvex_test/guest_memory.h"
#include "pellnor/input_reads.h"
#include "pellnor/patch_functions.h"
#include "pellnor/settings_store.h"

namespace morvex::test {
namespace {

constexpr uint32_t out_x = 0x80400000u;
constexpr uint32_t out_y = 0x80400004u;

class PatchInputs : public InputTest {
protected:
    struct Pair {
        float x = 0.0f;
        float y = 0.0f;
    };
    // Calls with the two output pointers in a0 and a1 and reads what was written.
    Pair call_pair(morvex_func_t* function) {
        ctx->r4 = sext32(out_x);
        ctx->r5 = sext32(out_y);
        rdram.set_u32(out_x, 0xFFFFFFFFu);
        rdram.set_u32(out_y, 0xFFFFFFFFu);
        function(rdram.base(), ctx.get());
        return {as_float(rdram.u32(out_x)), as_float(rdram.u32(out_y))};
    }
    void call_with_a0(morvex_func_t* function, uint64_t a0) {
        ctx->r4 = a0;
        function(rdram.base(), ctx.get());
    }
    static float as_float(uint32_t bits) {
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    Rdram rdram;
    std::unique_ptr<morvex_context> ctx = make_context();
};

// A radial deadzone of 0.05 on top of the per-axis one, with the range
// stretched back to 1; y keeps SDL's sign.
TEST_F(PatchInputs, CameraInputsHaveARadialDeadzone) {
    struct Case {
        int16_t raw_x, raw_y;
        float x, y;
    };
    const float full = 32767.0f / 32768.0f;
    const Case cases[] = {
        {983, 983, 0.0f, 0.0f},                   // (0.03, 0.03): inside
        {32767, 0, (full - 0.05f) / 0.95f, 0.0f}, // about (1, 0)
        {16384, 0, 0.45f / 0.95f, 0.0f},          // (0.5, 0): about 0.4737
        {0, -16384, 0.0f, -0.45f / 0.95f},        // pushed up: negative
        {-16384, 16384, -0.5f / 0.70710677f * ((0.70710677f - 0.05f) / 0.95f),
         0.5f / 0.70710677f * ((0.70710677f - 0.05f) / 0.95f)},
    };
    VirtualPad& pad = attach_pad();
    for (const Case& c : cases) {
        pad.set_axis(SDL_CONTROLLER_AXIS_RIGHTX, c.raw_x);
        pad.set_axis(SDL_CONTROLLER_AXIS_RIGHTY, c.raw_y);
        pump();
        poll_inputs();
        const Pair result = call_pair(morvex_get_camera_inputs);
        EXPECT_NEAR(result.x, c.x, 1e-5f) << c.raw_x << "," << c.raw_y;
        EXPECT_NEAR(result.y, c.y, 1e-5f) << c.raw_x << "," << c.raw_y;
    }
}

TEST_F(PatchInputs, TheCameraStillReadsTheStickWhileBindingsToItAreSuppressed) {
    set_input_binding(GameInput::A, 0, InputDevice::Controller, InputField{axis, 3});
    VirtualPad& pad = attach_pad();
    pad.set_axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    pump();
    poll_inputs();
    // Only a0's low 32 bits count.
    call_with_a0(morvex_set_right_analog_suppressed, 0x0000000100000000ull);
    EXPECT_GT(get_input_analog(InputField{axis, 3}), 0.99f);
    call_with_a0(morvex_set_right_analog_suppressed, 1);
    EXPECT_EQ(get_input_analog(InputField{axis, 3}), 0.0f);
    EXPECT_GT(call_pair(morvex_get_camera_inputs).x, 0.99f);
    call_with_a0(morvex_set_right_analog_suppressed, 0);
    EXPECT_GT(get_input_analog(InputField{axis, 3}), 0.99f);
}

// The update call is the poll: motion summed by the event filter becomes the
// deltas the aiming reads, scaled by the sensitivity.
TEST_F(PatchInputs, MouseDeltasComeFromThePollTheUpdateCallTakes) {
    set_mouse_sensitivity(50);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 10;
    motion.motion.yrel = -4;
    push(motion);
    pump();
    EXPECT_EQ(call_pair(morvex_get_mouse_deltas).x, 0.0f) << "not polled yet";
    morvex_update_inputs(rdram.base(), ctx.get());
    const Pair deltas = call_pair(morvex_get_mouse_deltas);
    EXPECT_EQ(deltas.x, 5.0f);
    EXPECT_EQ(deltas.y, -2.0f);
    morvex_update_inputs(rdram.base(), ctx.get());
    EXPECT_EQ(call_pair(morvex_get_mouse_deltas).x, 0.0f) << "each motion is handed out once";
}

// One radian per second of pitch over 4 ms, the pad lying flat: the first
// sample only starts the sensor's clock.
TEST_F(PatchInputs, GyroDeltasAreThePolledRatesInDegrees) {
    set_gyro_sensitivity(100);
    const int32_t instance = 5000;
    push_sensor(instance, SDL_SENSOR_ACCEL, 1000, 0.0f, 9.80665f, 0.0f);
    push_sensor(instance, SDL_SENSOR_GYRO, 1000, 1.0f, 0.0f, 0.0f);
    push_sensor(instance, SDL_SENSOR_GYRO, 1004, 1.0f, 0.0f, 0.0f);
    pump();
    morvex_update_inputs(rdram.base(), ctx.get());
    const Pair deltas = call_pair(morvex_get_gyro_deltas);
    EXPECT_NEAR(deltas.x, 57.29578f, 1e-3f);
    EXPECT_NEAR(deltas.y, 0.0f, 1e-3f);
}

} // namespace
} // namespace morvex::test
