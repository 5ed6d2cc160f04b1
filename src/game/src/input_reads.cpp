/*
 * Turns the bound inputs into values the game reads. poll_inputs takes a per-frame snapshot: the
 * keyboard state pointer, the modifiers, the list of open controllers, and the gyro and mouse
 * deltas gathered since the last poll. The readers then work only from that snapshot. Controller
 * reads hold controllers_mutex while walking open_controllers, and the motion deltas are read
 * under motion_mutex. Analog values stay in 0..1 per binding, digital values come from the same
 * reads, and the right stick and the sensitivities are applied last.
 */
#include "pellnor/input_reads.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pellnor/input_events.h"
#include "pellnor/settings_store.h"
#include "shell_input.h"

namespace morvex {
namespace {

constexpr int highest_button = SDL_CONTROLLER_BUTTON_TOUCHPAD;
constexpr int axis_count = SDL_CONTROLLER_AXIS_MAX;

float clamp_unit(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The unsigned compare rejects negative ids as well as those past the touchpad. A press on any
// open controller counts as pressed.
bool controller_button_state(int button) {
    if (static_cast<unsigned>(button) > static_cast<unsigned>(highest_button)) {
        return false;
    }
    ShellInput& input = shell_input();
    std::lock_guard lock(input.controllers_mutex);
    bool pressed = false;
    for (SDL_GameController* controller : input.open_controllers) {
        pressed |= SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(button)) != 0;
    }
    return pressed;
}

// One direction of one axis over every open controller, 0..1. The id is
// +(axis + 1) or -(axis + 1); its size is taken in 64 bits, so even the most
// negative id read from a file is only an unknown axis.
float controller_axis_state(int32_t id, bool allow_suppression) {
    // Example: id −2 gives magnitude 2, which is axis 1. A raw value of −16384 reads as 0.5, while
    // a raw +16384 reads as negative and clamps to 0. Values are clamped per controller, summed,
    // then clamped again, so two controllers at 0.7 give 1.
    int64_t magnitude = std::llabs(int64_t{id});
    if (magnitude == 0 || magnitude > axis_count) {
        return 0.0f;
    }
    auto axis = static_cast<SDL_GameControllerAxis>(magnitude - 1);
    // Only right-stick axes are zeroed, and only when the caller allows it. get_right_analog
    // passes false, so it always reads the stick.
    bool suppressed = allow_suppression && shell_input().right_analog_suppressed.load() &&
                      (axis == SDL_CONTROLLER_AXIS_RIGHTX || axis == SDL_CONTROLLER_AXIS_RIGHTY);
    ShellInput& input = shell_input();
    std::lock_guard lock(input.controllers_mutex);
    float sum = 0.0f;
    for (SDL_GameController* controller : input.open_controllers) {
        float raw = SDL_GameControllerGetAxis(controller, axis);
        float value = id > 0 ? raw / 32768.0f : raw * (-1.0f / 32768.0f);
        sum += suppressed ? 0.0f : clamp_unit(value);
    }
    return clamp_unit(sum);
}

// Alt+Return is the full-screen chord: it never reads as Return.
bool key_state(int32_t scancode) {
    const ShellInput& input = shell_input();
    // keyboard_state stays null until the first poll_inputs. Scancodes outside 0..key_count−1 read
    // as released.
    if (input.keyboard_state == nullptr || scancode < 0 || scancode >= input.key_count) {
        return false;
    }
    if (should_override_keystate(static_cast<SDL_Scancode>(scancode), input.modifier_state)) {
        return false;
    }
    return input.keyboard_state[scancode] != 0;
}

float apply_deadzone(float v, float deadzone) {
    if (deadzone >= 1.0f || std::fabs(v) < deadzone) {
        return 0.0f;
    }
    return v > 0.0f ? (v - deadzone) / (1.0f - deadzone) : (v + deadzone) / (1.0f - deadzone);
}

MotionPair scaled(const MotionPair& pair, int sensitivity_percent) {
    float scale = pellnor::percent_fraction(sensitivity_percent);
    // Reads the pair under motion_mutex, so the read never overlaps poll_inputs replacing the
    // deltas.
    std::lock_guard lock(shell_input().motion_mutex);
    return MotionPair{pair.x * scale, pair.y * scale};
}

} // namespace

// Must run before the readers each frame. Swapping the pending deltas into the current ones and
// zeroing the pending ones means each frame sees only the motion since the previous poll.
void poll_inputs() {
    ShellInput& input = shell_input();
    input.keyboard_state = SDL_GetKeyboardState(&input.key_count);
    input.modifier_state = SDL_GetModState();
    {
        std::lock_guard lock(input.controllers_mutex);
        input.open_controllers.clear();
        for (const auto& [instance, state] : input.controller_states) {
            if (state.controller != nullptr) {
                input.open_controllers.push_back(state.controller);
            }
        }
    }
    std::lock_guard lock(input.motion_mutex);
    input.gyro_delta = input.pending_gyro_delta;
    input.mouse_delta = input.pending_mouse_delta;
    input.pending_gyro_delta = {};
    input.pending_mouse_delta = {};
}

float get_input_analog(const InputField& field) {
    switch (static_cast<InputKind>(field.input_type)) {
    case InputKind::PadAxis: return controller_axis_state(field.input_id, true);
    case InputKind::PadButton: return controller_button_state(field.input_id) ? 1.0f : 0.0f;
    case InputKind::Key: return key_state(field.input_id) ? 1.0f : 0.0f;
    case InputKind::None: break;
    }
    return 0.0f;
}

// The sum is clamped, so a held key plus an axis at 0.7 reads as 1.
float get_input_analog(std::span<const InputField> fields) {
    float sum = 0.0f;
    for (const InputField& field : fields) sum += get_input_analog(field);
    return clamp_unit(sum);
}

bool get_input_digital(const InputField& field) {
    switch (static_cast<InputKind>(field.input_type)) {
    // An axis counts as pressed at half travel or more.
    case InputKind::PadAxis: return controller_axis_state(field.input_id, true) >= 0.5f;
    case InputKind::PadButton: return controller_button_state(field.input_id);
    case InputKind::Key: return key_state(field.input_id);
    case InputKind::None: break;
    }
    return false;
}

bool get_input_digital(std::span<const InputField> fields) {
    return std::any_of(fields.begin(), fields.end(), [](const InputField& field) { return get_input_digital(field); });
}

void apply_joystick_deadzone(float x, float y, float* out_x, float* out_y) {
    float deadzone = pellnor::percent_fraction(get_joystick_deadzone());
    *out_x = apply_deadzone(x, deadzone);
    *out_y = apply_deadzone(y, deadzone);
}

void get_right_analog(float* x, float* y) {
    // Positive minus negative direction gives −1..1. For example, right x at raw −16384 gives 0 −
    // 0.5 = −0.5 before the deadzone.
    float right_x = controller_axis_state(SDL_CONTROLLER_AXIS_RIGHTX + 1, false) -
                    controller_axis_state(-(SDL_CONTROLLER_AXIS_RIGHTX + 1), false);
    float right_y = controller_axis_state(SDL_CONTROLLER_AXIS_RIGHTY + 1, false) -
                    controller_axis_state(-(SDL_CONTROLLER_AXIS_RIGHTY + 1), false);
    apply_joystick_deadzone(right_x, right_y, x, y);
}

void set_right_analog_suppressed(bool suppressed) { shell_input().right_analog_suppressed.store(suppressed); }

void get_gyro_deltas(float* x, float* y) {
    MotionPair pair = scaled(shell_input().gyro_delta, get_gyro_sensitivity());
    *x = pair.x;
    *y = pair.y;
}

void get_mouse_deltas(float* x, float* y) {
    MotionPair pair = scaled(shell_input().mouse_delta, get_mouse_sensitivity());
    *x = pair.x;
    *y = pair.y;
}

} // namespace morvex
