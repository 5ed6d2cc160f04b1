/*
 * Builds the N64 controller state for port 0 from the user's input bindings. Each of the 14 pad
 * buttons sets its bit when a binding for it is held on either the keyboard or the controller. The
 * stick is the sum of the controller's analog axes (after deadzone) and the keyboard's axes,
 * scaled by stick_scale and clamped to [-1, 1]. Other ports report no controller, and while game
 * input is disabled port 0 reports a neutral pad.
 */
#include "pellnor/n64_pad.h"

#include <algorithm>
#include <array>

#include "pellnor/input_bindings.h"
#include "pellnor/input_capture.h"
#include "pellnor/input_reads.h"

namespace morvex {
namespace {

struct PadButton {
    GameInput input;
    uint16_t bit;
};

// The bits are all distinct, so the table's order does not affect the mask built from it.
constexpr std::array<PadButton, 14> pad_buttons{{
    {GameInput::A, 0x8000},
    {GameInput::B, 0x4000},
    {GameInput::Z, 0x2000},
    {GameInput::R, 0x0010},
    {GameInput::START, 0x1000},
    {GameInput::C_UP, 0x0008},
    {GameInput::C_LEFT, 0x0002},
    {GameInput::C_DOWN, 0x0004},
    {GameInput::C_RIGHT, 0x0001},
    {GameInput::DPAD_UP, 0x0800},
    {GameInput::DPAD_RIGHT, 0x0100},
    {GameInput::DPAD_DOWN, 0x0400},
    {GameInput::DPAD_LEFT, 0x0200},
    {GameInput::L, 0x0020},
}};

// The full stick reaches this far; the N64's stick does not reach its corners.
constexpr float stick_scale = 0.65f;

// Each input has two binding slots, 0 and 1, per device; the digital and analog reads combine both
// slots.
std::array<InputField, 2> slots_of(GameInput input, InputDevice device) {
    return {get_input_binding(input, 0, device), get_input_binding(input, 1, device)};
}

bool held(GameInput input, InputDevice device) { return get_input_digital(slots_of(input, device)); }

float deflection(GameInput input, InputDevice device) { return get_input_analog(slots_of(input, device)); }

// Both directions held cancel each other: for example, 0.8 right and 0.2 left give 0.6.
float stick_axis(GameInput positive, GameInput negative, InputDevice device) {
    return deflection(positive, device) - deflection(negative, device);
}

} // namespace

bool get_n64_input(int controller, uint16_t* buttons, float* x, float* y) {
    // Only the first controller is served; any other index returns false.
    if (controller != 0) {
        return false;
    }
    // Returns true even while input is disabled, with no buttons and a centred stick.
    if (game_input_disabled()) {
        *buttons = 0;
        *x = 0.0f;
        *y = 0.0f;
        return true;
    }
    uint16_t mask = 0;
    for (const PadButton& button : pad_buttons) {
        if (held(button.input, InputDevice::Keyboard) || held(button.input, InputDevice::Controller)) {
            mask |= button.bit;
        }
    }
    float controller_x = 0.0f;
    float controller_y = 0.0f;
    // The deadzone is applied only to the controller's axes; keyboard values are used as they are.
    apply_joystick_deadzone(stick_axis(GameInput::X_AXIS_POS, GameInput::X_AXIS_NEG, InputDevice::Controller),
                            stick_axis(GameInput::Y_AXIS_POS, GameInput::Y_AXIS_NEG, InputDevice::Controller),
                            &controller_x, &controller_y);
    // The keyboard and controller axes are summed before scaling: one full push gives 0.65, while
    // both devices at full push give 1.3, which is clamped to 1.
    float keyboard_x = stick_axis(GameInput::X_AXIS_POS, GameInput::X_AXIS_NEG, InputDevice::Keyboard);
    float keyboard_y = stick_axis(GameInput::Y_AXIS_POS, GameInput::Y_AXIS_NEG, InputDevice::Keyboard);
    *x = std::clamp(stick_scale * (keyboard_x + controller_x), -1.0f, 1.0f);
    *y = std::clamp(stick_scale * (keyboard_y + controller_y), -1.0f, 1.0f);
    *buttons = mask;
    return true;
}

} // namespace morvex
