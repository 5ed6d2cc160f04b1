/*
 * Tests how bound inputs read through the fixture's virtual pads and hand-held keys. In each test
 * the pad or keys are set, pump() hands the change to the input code, and poll_inputs() takes the
 * snapshot that later reads use. The cases cover the deadzone maths, the axis-direction threshold,
 * the summing and clamping of several controllers, and key and button reads. They also cover the
 * default N64 pad mapping, blanking while the UI captures input, and right-stick suppression.
 */
#include <gtest/gtest.h>

#include <functional>
#include <span>

#include "input_fixture.h"
#include "pellnor/input_capture.h"
#include "pellnor/input_reads.h"
#include "pellnor/n64_pad.h"
#include "pellnor/rumble.h"
#include "pellnor/settings_store.h"

namespace morvex::test {
namespace {

using InputReads = InputTest;

// One read of controller port 0: the N64 button bits and the stick.
struct Pad {
    uint16_t buttons = 0;
    float x = 0.0f;
    float y = 0.0f;
};

// Polls first, so the read reflects whatever was pumped before it; port 0 must always answer.
Pad read_pad() {
    Pad pad;
    poll_inputs();
    EXPECT_TRUE(get_n64_input(0, &pad.buttons, &pad.x, &pad.y));
    return pad;
}

// With a 10 % deadzone the live range is rescaled: 0.55 gives (0.55 - 0.1) / 0.9 = 0.5, 0.05 gives
// 0, and 1.0 still reaches 1.0.
TEST_F(InputReads, DeadzoneIsPerAxisAndKeepsTheFullRange) {
    struct Case {
        int deadzone_percent;
        float in;
        float out;
    };
    // clang-format off
    const Case cases[] = {
        {10, 0.55f, 0.5f}, {10, -0.55f, -0.5f}, {10, 0.05f, 0.0f}, {10, 1.0f, 1.0f},
        {0, 0.3f, 0.3f},   {0, -0.3f, -0.3f},   {50, 0.49f, 0.0f},
        // The store keeps any value: out of range reads as the nearest bound
        // (everything dead at 100 % and above, nothing below 0 %).
        {100, 1.0f, 0.0f}, {250, 1.0f, 0.0f},   {-20, 0.3f, 0.3f},
    };
    // clang-format on
    for (const Case& c : cases) {
        set_joystick_deadzone(c.deadzone_percent);
        // Both outputs start at 9 so that a coordinate left unwritten fails the check.
        float x = 9.0f;
        float y = 9.0f;
        // y is passed the negated value, showing that each axis is handled on its own and that the
        // sign is kept.
        apply_joystick_deadzone(c.in, -c.in, &x, &y);
        EXPECT_NEAR(x, c.out, 1e-6f) << c.deadzone_percent << "% " << c.in;
        EXPECT_NEAR(y, -c.out, 1e-6f) << c.deadzone_percent << "% " << c.in;
    }
}

// Axis ids are the axis index plus one, with the sign choosing the direction, so LEFTX is 1 and
// -1. Analog is raw / 32768, and the direction counts as pressed from 0.5: 16384 gives 0.5 and is
// pressed, while 16383 is not. A raw value in the other direction reads 0.
TEST_F(InputReads, AnAxisDirectionCountsAsPressedFromHalfItsRange) {
    struct Case {
        int16_t raw;
        int32_t id;
        float analog;
        bool pressed;
    };
    // clang-format off
    const Case cases[] = {
        {16384, 1, 0.5f, true},
        {16383, 1, 16383.0f / 32768.0f, false},
        {-16384, -1, 0.5f, true},
        {-16384, 1, 0.0f, false},
        {32767, 1, 32767.0f / 32768.0f, true},
        {-32768, -1, 1.0f, true},
        {32767, 7, 0.0f, false}, // no such axis
    };
    // clang-format on
    VirtualPad& pad = attach_pad();
    for (const Case& c : cases) {
        pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, c.raw);
        // Pumping hands the virtual value to the input code, and polling takes the snapshot that
        // get_input_analog reads.
        pump();
        poll_inputs();
        EXPECT_EQ(get_input_analog(InputField{axis, c.id}), c.analog) << c.raw << " id " << c.id;
        EXPECT_EQ(get_input_digital(InputField{axis, c.id}), c.pressed) << c.raw << " id " << c.id;
    }
}

TEST_F(InputReads, ControllersAddUpAndAreClamped) {
    VirtualPad& first = attach_pad();
    VirtualPad& second = attach_pad();
    // 22938 / 32768 is about 0.7, so the two pads sum to 1.4, which reads as the clamp of 1.0.
    first.set_axis(SDL_CONTROLLER_AXIS_LEFTY, 22938); // 0.7
    second.set_axis(SDL_CONTROLLER_AXIS_LEFTY, 22938);
    pump();
    poll_inputs();
    EXPECT_EQ(get_input_analog(InputField{axis, 2}), 1.0f);
    const InputField two[] = {{axis, 2}, {axis, 2}};
    // Listing the same binding twice is also summed and clamped; an empty list reads 0 and not
    // pressed.
    EXPECT_EQ(get_input_analog(two), 1.0f);
    EXPECT_EQ(get_input_analog(std::span<const InputField>{}), 0.0f);
    EXPECT_FALSE(get_input_digital(std::span<const InputField>{}));
}

// With no pads attached, port 0 still reports an N64 controller with a Rumble Pak. Port 1 reports
// nothing: its read returns false and leaves buttons at 7.
TEST_F(InputReads, WithNoControllerThePadStillAnswers) {
    poll_inputs();
    EXPECT_EQ(get_input_analog(InputField{axis, 1}), 0.0f);
    EXPECT_FALSE(get_input_digital(InputField{button, 0}));
    auto connected = get_connected_device_info(0);
    EXPECT_EQ(connected.connected_device, tessavarine::input::Device::N64Controller);
    EXPECT_EQ(connected.connected_pak, tessavarine::input::Pak::RumblePak);
    auto other = get_connected_device_info(1);
    EXPECT_EQ(other.connected_device, tessavarine::input::Device::None);
    EXPECT_EQ(other.connected_pak, tessavarine::input::Pak::None);
    Pad pad = read_pad();
    EXPECT_EQ(pad.buttons, 0);
    uint16_t buttons = 7;
    EXPECT_FALSE(get_n64_input(1, &buttons, &pad.x, &pad.y));
    EXPECT_EQ(buttons, 7);
}

// Ids outside the key array or button range (-1, SDL_NUM_SCANCODES, button 21) read as released. A
// digital input reads 1.0 or 0.0 as analog.
TEST_F(InputReads, KeysAndButtonsReadThroughTheirBindings) {
    struct Case {
        InputField field;
        bool pressed;
    };
    VirtualPad& pad = attach_pad();
    pad.set_button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    pump();
    hold_key(SDL_SCANCODE_SPACE);
    hold_key(SDL_SCANCODE_RETURN);
    const Case cases[] = {
        {{key, SDL_SCANCODE_SPACE}, true},
        {{key, SDL_SCANCODE_Q}, false},
        {{key, -1}, false},
        {{key, SDL_NUM_SCANCODES}, false},
        {{button, SDL_CONTROLLER_BUTTON_LEFTSHOULDER}, true},
        {{button, SDL_CONTROLLER_BUTTON_A}, false},
        {{button, 21}, false},
        {{button, -1}, false},
        {{2, SDL_SCANCODE_SPACE}, false}, // kind 2 is unbound
        {{}, false},
    };
    poll_inputs();
    for (const Case& c : cases) {
        EXPECT_EQ(get_input_digital(c.field), c.pressed) << c.field.input_type << "," << c.field.input_id;
        EXPECT_EQ(get_input_analog(c.field), c.pressed ? 1.0f : 0.0f) << c.field.input_type << "," << c.field.input_id;
    }
    // Alt+Return is the full-screen chord, never Return.
    EXPECT_TRUE(get_input_digital(InputField{key, SDL_SCANCODE_RETURN}));
    // With right Alt held, Return is taken as part of the full-screen chord, so both reads of it
    // drop to unpressed.
    SDL_SetModState(KMOD_RALT);
    poll_inputs();
    EXPECT_FALSE(get_input_digital(InputField{key, SDL_SCANCODE_RETURN}));
    EXPECT_EQ(get_input_analog(InputField{key, SDL_SCANCODE_RETURN}), 0.0f);
}

// The default bindings scale the stick by 0.65: full right gives 0.65 * 32767 / 32768, and -16384
// gives -0.5 * 0.65 = -0.325. W plus the stick fully up gives 0.65 + 0.65 = 1.3, which is clamped
// to 1.0. Stick down reads as negative y.
TEST_F(InputReads, TheN64PadFromTheDefaultBindings) {
    VirtualPad& pad = attach_pad();
    struct Case {
        const char* name;
        std::function<void()> act;
        uint16_t buttons;
        float x;
        float y;
    };
    const float full = 32767.0f / 32768.0f;
    // clang-format off
    const Case cases[] = {
        {"nothing held", [] {}, 0, 0.0f, 0.0f},
        {"Space is A", [] { hold_key(SDL_SCANCODE_SPACE); }, 0x8000, 0.0f, 0.0f},
        {"Left Shift is B", [] { hold_key(SDL_SCANCODE_LSHIFT); }, 0x4000, 0.0f, 0.0f},
        {"button B is C-down and C-right", [&] { pad.set_button(SDL_CONTROLLER_BUTTON_B, true); }, 0x0005, 0.0f,
         0.0f},
        {"Start and the D-pad", [&] {
             pad.set_button(SDL_CONTROLLER_BUTTON_START, true);
             pad.set_button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
         }, 0x1200, 0.0f, 0.0f},
        {"the right stick up is C-up", [&] { pad.set_axis(SDL_CONTROLLER_AXIS_RIGHTY, -32768); }, 0x0008, 0.0f, 0.0f},
        {"W alone reaches 0.65", [] { hold_key(SDL_SCANCODE_W); }, 0, 0.0f, 0.65f},
        {"A and D cancel", [] {
             hold_key(SDL_SCANCODE_A);
             hold_key(SDL_SCANCODE_D);
         }, 0, 0.0f, 0.0f},
        {"the stick fully right", [&] { pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 32767); }, 0, 0.65f * full, 0.0f},
        {"the stick down is negative y", [&] { pad.set_axis(SDL_CONTROLLER_AXIS_LEFTY, 32767); }, 0, 0.0f,
         -0.65f * full},
        {"W and the stick up add, clamped", [&] {
             hold_key(SDL_SCANCODE_W);
             pad.set_axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
         }, 0, 0.0f, 1.0f},
        {"a half-deflection of the stick", [&] { pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, -16384); }, 0, -0.325f,
         0.0f},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every button, axis and listed key is released first, so each case reads only what its
        // own act holds.
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++) pad.set_button(SDL_GameControllerButton(b), false);
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; a++) pad.set_axis(SDL_GameControllerAxis(a), 0);
        for (SDL_Scancode k : {SDL_SCANCODE_SPACE, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_W, SDL_SCANCODE_A, SDL_SCANCODE_D})
            hold_key(k, false);
        c.act();
        pump();
        Pad read = read_pad();
        EXPECT_EQ(read.buttons, c.buttons);
        EXPECT_NEAR(read.x, c.x, 1e-6f);
        EXPECT_NEAR(read.y, c.y, 1e-6f);
    }
}

// 1638 / 32768 is about 0.05, inside the 10 % deadzone, so the stick reads 0. Key D still gives
// the full 0.65 because keys skip the deadzone.
TEST_F(InputReads, TheDeadzoneAppliesToTheControllerStickOnly) {
    VirtualPad& pad = attach_pad();
    set_joystick_deadzone(10);
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 1638); // 0.05: inside
    pump();
    EXPECT_EQ(read_pad().x, 0.0f);
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    hold_key(SDL_SCANCODE_D);
    pump();
    EXPECT_NEAR(read_pad().x, 0.65f, 1e-6f);
}

TEST_F(InputReads, AUiDocumentTakingTheInputBlanksThePad) {
    VirtualPad& pad = attach_pad();
    pad.set_button(SDL_CONTROLLER_BUTTON_A, true);
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    hold_key(SDL_SCANCODE_W);
    pump();
    Pad held = read_pad();
    EXPECT_EQ(held.buttons, 0x8000);
    EXPECT_NE(held.x, 0.0f);
    // The capture answer comes from the recording hook, so the pad reads blank while a UI document
    // takes the input.
    ui().capturing = true;
    EXPECT_TRUE(game_input_disabled());
    Pad blank = read_pad();
    EXPECT_EQ(blank.buttons, 0);
    EXPECT_EQ(blank.x, 0.0f);
    EXPECT_EQ(blank.y, 0.0f);
    // A binding capture leaves the game's pad alone.
    ui().capturing = false;
    // While a binding scan runs with capturing off, the game's pad keeps reading as held.
    start_scanning_input(InputDevice::Controller);
    EXPECT_EQ(read_pad().buttons, 0x8000);
}

TEST_F(InputReads, TheRightStickCanBeSuppressedForBindings) {
    VirtualPad& pad = attach_pad();
    pad.set_axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    pad.set_axis(SDL_CONTROLLER_AXIS_RIGHTY, -16384);
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pump();
    poll_inputs();
    // Suppression zeroes the right stick when read through a binding (axis 3 is RIGHTX) but leaves
    // the left stick alone. get_right_analog still returns the raw values: 32767 / 32768 and
    // -16384 / 32768 = -0.5.
    set_right_analog_suppressed(true);
    EXPECT_EQ(get_input_analog(InputField{axis, 3}), 0.0f);
    EXPECT_EQ(get_input_analog(InputField{axis, 1}), 32767.0f / 32768.0f);
    float x = 0.0f;
    float y = 0.0f;
    get_right_analog(&x, &y);
    EXPECT_EQ(x, 32767.0f / 32768.0f);
    EXPECT_EQ(y, -0.5f);
    set_right_analog_suppressed(false);
    EXPECT_EQ(get_input_analog(InputField{axis, 3}), 32767.0f / 32768.0f);
}

} // namespace
} // namespace morvex::test
