#pragma once
// The 21 bindable game inputs, their bindings (two slots per input and device)
// and the default binding sets.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvex {

enum class GameInput : uint32_t {
    A,
    B,
    Z,
    R,
    START,
    C_UP,
    C_LEFT,
    C_DOWN,
    C_RIGHT,
    DPAD_UP,
    DPAD_RIGHT,
    DPAD_DOWN,
    DPAD_LEFT,
    L,
    Y_AXIS_POS,
    Y_AXIS_NEG,
    X_AXIS_NEG,
    X_AXIS_POS,
    TOGGLE_MENU,
    ACCEPT_MENU,
    APPLY_MENU,
    COUNT,
};

enum class InputDevice : uint32_t { Controller = 0, Keyboard = 1 };

enum class InputKind : uint32_t { None = 0, Key = 1, PadButton = 3, PadAxis = 4 };

// One binding; all zero means unbound. PadAxis ids are +(axis + 1) for the
// positive direction and -(axis + 1) for the negative one.
struct InputField {
    uint32_t input_type = 0;
    int32_t input_id = 0;
    bool operator==(const InputField&) const = default;

    // One 64-bit word, input_type in the low half: how a binding crosses
    // threads, read and written whole.
    uint64_t to_word() const { return uint64_t{input_type} | (uint64_t{static_cast<uint32_t>(input_id)} << 32); }
    static InputField from_word(uint64_t word) {
        return InputField{static_cast<uint32_t>(word), static_cast<int32_t>(static_cast<uint32_t>(word >> 32))};
    }
    // Display text, with PromptFont glyphs for keys, buttons and axes.
    std::string to_string() const;
};
static_assert(sizeof(InputField) == 8);

void to_json(nlohmann::json& out, const InputField& field);
// Throws nlohmann's out-of-range error when a key is missing.
void from_json(const nlohmann::json& in, InputField& field);

struct DefaultN64Mappings {
    std::vector<InputField> a, b, l, r, z, start, c_left, c_right, c_up, c_down, dpad_left, dpad_right, dpad_up,
        dpad_down, analog_left, analog_right, analog_up, analog_down, toggle_menu, accept_menu, apply_menu;

    const std::vector<InputField>& for_input(GameInput input) const;
};

extern const DefaultN64Mappings default_n64_keyboard_mappings;
extern const DefaultN64Mappings default_n64_controller_mappings;

size_t get_num_inputs();
// Both throw std::out_of_range for an input of 21 or more.
const std::string& get_input_name(GameInput input);
const std::string& get_input_enum_name(GameInput input);
// GameInput::COUNT (21) when no enum name matches exactly.
GameInput get_input_from_enum_name(std::string_view name);

// A copy of one slot, read whole. Slot 2 or more reads the shared spare field.
// Throws std::out_of_range("array::at") for an input of 21 or more.
InputField get_input_binding(GameInput input, size_t slot, InputDevice device);
// Slot 2 or more stores nothing; same bound on the input.
void set_input_binding(GameInput input, size_t slot, InputDevice device, InputField value);

// Empty list: nothing; else slot 0 from element 0 and slot 1 from element 1 when present.
void assign_mapping(InputDevice device, GameInput input, const std::vector<InputField>& fields);
// Both slots from the list, unbound where it is shorter.
void assign_mapping_complete(InputDevice device, GameInput input, const std::vector<InputField>& fields);
void assign_all_mappings(InputDevice device, const DefaultN64Mappings& mappings);

} // namespace morvex

namespace pellnor {

void reset_input_bindings();
void reset_cont_input_bindings();
void reset_kb_input_bindings();
void reset_single_input_binding(morvex::InputDevice device, morvex::GameInput input);

} // namespace pellnor
