/*
 * Keeps the live button bindings and the names of the 21 game inputs. Each input has two binding
 * slots per device, stored as atomic 64-bit words in one static table. Every read and write goes
 * through slot_of, which picks the device table and the row and sends any slot number of 2 or more
 * to a spare word. The assign and reset functions copy the first two fields of a
 * DefaultN64Mappings list into those slots through set_input_binding, and get_input_binding reads
 * them back.
 */
#include "pellnor/input_bindings.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <stdexcept>

namespace morvex {
namespace {

struct InputNames {
    std::string enum_name;
    std::string display_name;
};

// Each entry's position is taken as its GameInput value: the getters index by it, and
// get_input_from_enum_name casts the index back. The order must therefore follow the enum, and the
// count of 21 must match the rows of the binding tables.
const std::array<InputNames, 21>& input_names() {
    static const std::array<InputNames, 21> names{{
        {"A", "A"},
        {"B", "B"},
        {"Z", "Z"},
        {"R", "R"},
        {"START", "Start"},
        {"C_UP", "C Up"},
        {"C_LEFT", "C Left"},
        {"C_DOWN", "C Down"},
        {"C_RIGHT", "C Right"},
        {"DPAD_UP", "D-Pad Up"},
        {"DPAD_RIGHT", "D-Pad Right"},
        {"DPAD_DOWN", "D-Pad Down"},
        {"DPAD_LEFT", "D-Pad Left"},
        {"L", "L"},
        {"Y_AXIS_POS", "Stick Up"},
        {"Y_AXIS_NEG", "Stick Down"},
        {"X_AXIS_NEG", "Stick Left"},
        {"X_AXIS_POS", "Stick Right"},
        {"TOGGLE_MENU", "Toggle Menu"},
        {"ACCEPT_MENU", "Accept (Menu)"},
        {"APPLY_MENU", "Apply (Menu)"},
    }};
    return names;
}

// Each slot is one 64-bit word (input_type in the low half) read and written
// whole: the menus and the settings loader write while the game thread and
// the event filter read, without a lock.
using Slot = std::atomic<uint64_t>;
using DeviceTable = std::array<std::array<Slot, 2>, 21>;

// The spare word takes every slot number of 2 or more. set_input_binding never stores into it, so
// reads of such slots always get the zero word.
struct BindingTable {
    DeviceTable controller{};
    DeviceTable keyboard{};
    Slot spare{0};
};

BindingTable& bindings() {
    static BindingTable table;
    return table;
}

// Any device other than Controller selects the keyboard table. An input of 21 or more, COUNT
// included, makes at throw std::out_of_range.
Slot& slot_of(GameInput input, size_t slot, InputDevice device) {
    BindingTable& table = bindings();
    DeviceTable& device_table = device == InputDevice::Controller ? table.controller : table.keyboard;
    auto& slots = device_table.at(static_cast<size_t>(input));
    return slot < 2 ? slots[slot] : table.spare;
}

} // namespace

void to_json(nlohmann::json& out, const InputField& field) {
    out = nlohmann::json{{"input_type", field.input_type}, {"input_id", field.input_id}};
}

// A missing key makes at throw, and a value of the wrong JSON type makes get_to throw. If
// input_type was already read, field is left partly filled.
void from_json(const nlohmann::json& in, InputField& field) {
    in.at("input_type").get_to(field.input_type);
    in.at("input_id").get_to(field.input_id);
}

// COUNT, and any value not listed, reaches the throw after the switch, with the same exception
// type that array at raises.
const std::vector<InputField>& DefaultN64Mappings::for_input(GameInput input) const {
    switch (input) {
    case GameInput::A: return a;
    case GameInput::B: return b;
    case GameInput::Z: return z;
    case GameInput::R: return r;
    case GameInput::START: return start;
    case GameInput::C_UP: return c_up;
    case GameInput::C_LEFT: return c_left;
    case GameInput::C_DOWN: return c_down;
    case GameInput::C_RIGHT: return c_right;
    case GameInput::DPAD_UP: return dpad_up;
    case GameInput::DPAD_RIGHT: return dpad_right;
    case GameInput::DPAD_DOWN: return dpad_down;
    case GameInput::DPAD_LEFT: return dpad_left;
    case GameInput::L: return l;
    case GameInput::Y_AXIS_POS: return analog_up;
    case GameInput::Y_AXIS_NEG: return analog_down;
    case GameInput::X_AXIS_NEG: return analog_left;
    case GameInput::X_AXIS_POS: return analog_right;
    case GameInput::TOGGLE_MENU: return toggle_menu;
    case GameInput::ACCEPT_MENU: return accept_menu;
    case GameInput::APPLY_MENU: return apply_menu;
    case GameInput::COUNT: break;
    }
    throw std::out_of_range("array::at");
}

size_t get_num_inputs() { return input_names().size(); }

const std::string& get_input_name(GameInput input) { return input_names().at(static_cast<size_t>(input)).display_name; }

const std::string& get_input_enum_name(GameInput input) {
    return input_names().at(static_cast<size_t>(input)).enum_name;
}

// Only the enum names are searched, with an exact, case-sensitive match. For example, "C_UP" gives
// GameInput::C_UP, but "C Up" or "c_up" gives COUNT.
GameInput get_input_from_enum_name(std::string_view name) {
    const auto& names = input_names();
    for (size_t i = 0; i < names.size(); i++) {
        if (names[i].enum_name == name) {
            return static_cast<GameInput>(i);
        }
    }
    return GameInput::COUNT;
}

// Each relaxed load reads one slot on its own. A reader running during an assign may see slot 0
// already new while slot 1 is still old.
InputField get_input_binding(GameInput input, size_t slot, InputDevice device) {
    return InputField::from_word(slot_of(input, slot, device).load(std::memory_order_relaxed));
}

void set_input_binding(GameInput input, size_t slot, InputDevice device, InputField value) {
    // slot_of runs before the slot check, so an invalid input throws even when slot is 2 or more.
    Slot& target = slot_of(input, slot, device);
    if (slot < 2) {
        target.store(value.to_word(), std::memory_order_relaxed);
    }
}

// Only the first two fields are used. Slots with no field keep their old value, so a one-field
// list leaves slot 1 as it was.
void assign_mapping(InputDevice device, GameInput input, const std::vector<InputField>& fields) {
    for (size_t slot = 0; slot < fields.size() && slot < 2; slot++) {
        set_input_binding(input, slot, device, fields[slot]);
    }
}

// Unlike assign_mapping, every slot without a field is overwritten with a default InputField. A
// one-field list therefore clears slot 1.
void assign_mapping_complete(InputDevice device, GameInput input, const std::vector<InputField>& fields) {
    for (size_t slot = 0; slot < 2; slot++) {
        set_input_binding(input, slot, device, slot < fields.size() ? fields[slot] : InputField{});
    }
}

void assign_all_mappings(InputDevice device, const DefaultN64Mappings& mappings) {
    for (size_t i = 0; i < get_num_inputs(); i++) {
        auto input = static_cast<GameInput>(i);
        assign_mapping_complete(device, input, mappings.for_input(input));
    }
}

} // namespace morvex

namespace pellnor {

using morvex::InputDevice;

// Resets the keyboard first, then the controller, each for all 21 inputs.
void reset_input_bindings() {
    reset_kb_input_bindings();
    reset_cont_input_bindings();
}

void reset_cont_input_bindings() {
    morvex::assign_all_mappings(InputDevice::Controller, morvex::default_n64_controller_mappings);
}

void reset_kb_input_bindings() {
    morvex::assign_all_mappings(InputDevice::Keyboard, morvex::default_n64_keyboard_mappings);
}

void reset_single_input_binding(InputDevice device, morvex::GameInput input) {
    const morvex::DefaultN64Mappings& defaults = device == InputDevice::Keyboard
                                                     ? morvex::default_n64_keyboard_mappings
                                                     : morvex::default_n64_controller_mappings;
    // Any device other than Keyboard uses the controller defaults. The input is checked against
    // the name count before the defaults are read.
    if (static_cast<size_t>(input) >= morvex::get_num_inputs()) {
        throw std::out_of_range("array::at");
    }
    morvex::assign_mapping_complete(device, input, defaults.for_input(input));
}

} // namespace pellnor
