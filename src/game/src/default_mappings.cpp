// The default binding sets: one key per input on the keyboard, controller
// buttons and axis directions on a game controller.
#include "pellnor/input_bindings.h"

namespace morvex {
namespace {

constexpr uint32_t key = static_cast<uint32_t>(InputKind::Key);
constexpr uint32_t button = static_cast<uint32_t>(InputKind::PadButton);
constexpr uint32_t axis = static_cast<uint32_t>(InputKind::PadAxis);

} // namespace

// Field order: a, b, l, r, z, start, c_left, c_right, c_up, c_down, dpad_left,
// dpad_right, dpad_up, dpad_down, analog_left, analog_right, analog_up,
// analog_down, toggle_menu, accept_menu, apply_menu.
const DefaultN64Mappings default_n64_keyboard_mappings{
    {{key, 44}}, {{key, 225}}, {{key, 8}},  {{key, 21}}, {{key, 20}}, {{key, 40}}, {{key, 80}},
    {{key, 79}}, {{key, 82}},  {{key, 81}}, {{key, 13}}, {{key, 15}}, {{key, 12}}, {{key, 14}},
    {{key, 4}},  {{key, 7}},   {{key, 26}}, {{key, 22}}, {{key, 41}}, {{key, 40}}, {{key, 9}},
};

const DefaultN64Mappings default_n64_controller_mappings{
    {{button, 0}},
    {{button, 2}},
    {{button, 7}},
    {{button, 10}},
    {{button, 9}},
    {{button, 6}},
    {{button, 3}, {axis, 6}},
    {{axis, 3}, {button, 1}},
    {{axis, -4}, {button, 8}},
    {{button, 1}, {axis, 5}},
    {{button, 13}},
    {{button, 14}},
    {{button, 11}},
    {{button, 12}},
    {{axis, -1}},
    {{axis, 1}},
    {{axis, -2}},
    {{axis, 2}},
    {{button, 4}},
    {{button, 0}},
    {{button, 2}, {button, 6}},
};

} // namespace morvex
