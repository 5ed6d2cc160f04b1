// The controls page: the two bindings of every game input for one device at a
// time, and the menu's side of capturing a new binding.
#include "config_models.h"
#include "option_binding.h"

#include "morvexui/menu_host.h"
#include "morvexui/menus.h"
#include "morvexui/ui_state.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace morvexui {

namespace {

// The UI thread, under ui_state_mutex.
InputDevice cur_device = InputDevice::Controller;
// Index of the row under the pointer or with the focus, or -1 for none; cur_input_row turns -1
// into "NONE" through enum_name_or_none.
int focused_input_index = -1;
// Written by the UI thread (a capture starts or ends) and by the main thread
// (a capture is cancelled, under ui_state_mutex); read by the shell's event
// filter without the lock.
std::atomic<int> scanned_input_index{-1};
// The slot (0 or 1) being captured for scanned_input_index, or -1 when no capture is running.
std::atomic<int> scanned_binding_index{-1};

// Text reported for any index that valid_input rejects, including -1.
constexpr const char* no_input = "NONE";

size_t input_count() { return menu_host().inputs.size(); }

// The input is signed 64-bit, so negative values fail the first test before the unsigned compare;
// for example, -1 yields false instead of wrapping to a huge index.
bool valid_input(int64_t input) { return input >= 0 && uint64_t(input) < input_count(); }

// Takes an int because both the focused row and the scanned index use -1 for none.
std::string enum_name_or_none(int input) {
    return valid_input(input) ? menu_host().inputs[size_t(input)].enum_name : no_input;
}

// The grid the document reads as inputs.array[i][j] or inputs.DPAD_UP[j]. The
// data pointer carries the input (and, for a binding, the slot) as a number.
void* encode(size_t input, size_t slot = 0) { return reinterpret_cast<void*>(uintptr_t(input * 2 + slot)); }
// Packs input and slot into one number, input * 2 + slot. For example, input 5 slot 1 encodes as
// 11, which decodes to 11 / 2 = 5 and 11 % 2 = 1; input 0 slot 0 encodes as a null pointer and
// still decodes to 0, 0.
size_t decoded_input(void* ptr) { return size_t(reinterpret_cast<uintptr_t>(ptr) / 2); }
uint32_t decoded_slot(void* ptr) { return uint32_t(reinterpret_cast<uintptr_t>(ptr) % 2); }

class InputFieldVariableDefinition final : public uikit::VariableDefinition {
public:
    // Fails when either host hook is missing or the input lies past the table; otherwise shows the
    // text of that cell's binding for the device currently selected.
    bool get(void* ptr, uikit::Variant& out) override {
        const MenuHost& host = menu_host();
        const size_t input = decoded_input(ptr);
        if (host.get_input_binding == nullptr || host.binding_text == nullptr || input >= input_count()) return false;
        out = host.binding_text(host.get_input_binding(uint32_t(input), decoded_slot(ptr), cur_device));
        return true;
    }
};

class BindingContainerVariableDefinition final : public uikit::VariableDefinition {
public:
    // Every input has exactly two binding slots, so this level always reports 2.
    int size(void*) override { return 2; }
    uikit::DataVariable child(void* ptr, const uikit::DataAddressEntry& entry) override;
};

class BindingArrayContainerVariableDefinition final : public uikit::VariableDefinition {
public:
    // One entry per input in the host's table, so the grid grows with menu_host().inputs.
    int size(void*) override { return int(input_count()); }
    uikit::DataVariable child(void*, const uikit::DataAddressEntry& entry) override;
};

// Function-local statics: each definition is created on first use and shared by every variable
// that points at it, since a variable carries only the definition's address and its encoded
// number.
InputFieldVariableDefinition& input_field_definition_instance() {
    static InputFieldVariableDefinition instance;
    return instance;
}

BindingContainerVariableDefinition& binding_container_var_instance() {
    static BindingContainerVariableDefinition instance;
    return instance;
}

BindingArrayContainerVariableDefinition& binding_array_var_instance() {
    static BindingArrayContainerVariableDefinition instance;
    return instance;
}

// An index outside the grid (the document's error) yields no variable.
uikit::DataVariable BindingContainerVariableDefinition::child(void* ptr, const uikit::DataAddressEntry& entry) {
    // Takes the input from the parent's encoded pointer and the slot from the index; for example,
    // inputs.array[3][2] is rejected here and yields an empty variable.
    if (entry.index < 0 || entry.index > 1) return {};
    return {&input_field_definition_instance(), encode(decoded_input(ptr), size_t(entry.index))};
}

uikit::DataVariable BindingArrayContainerVariableDefinition::child(void*, const uikit::DataAddressEntry& entry) {
    // The array level ignores its pointer (bound as null) and gets the input from the index alone.
    if (!valid_input(entry.index)) return {};
    return {&binding_container_var_instance(), encode(size_t(entry.index))};
}

struct InputContainer {};
// The "inputs" variable needs an address to bind, but InputContainerVariableDefinition never reads
// it.
InputContainer dummy_container;

class InputContainerVariableDefinition final : public uikit::VariableDefinition {
public:
    // The container itself has no value of its own; only its children carry bindings.
    bool get(void*, uikit::Variant& out) override {
        out = {};
        return true;
    }
    int size(void*) override { return int(input_count()); }
    uikit::DataVariable child(void*, const uikit::DataAddressEntry& entry) override {
        // Numeric access such as inputs[3] is refused. Only the name "array" or an input's
        // enum_name resolve, the latter by a linear search through the host's table.
        if (entry.index >= 0) return {};
        if (entry.name == "array") return {&binding_array_var_instance(), nullptr};
        const std::vector<InputNames>& inputs = menu_host().inputs;
        for (size_t input = 0; input < inputs.size(); ++input) {
            if (inputs[input].enum_name == entry.name) return {&binding_container_var_instance(), encode(input)};
        }
        return {};
    }
};

// Refreshes everything a finished or cancelled capture changes: the grid, the two capture markers,
// the navigation hints and the graphics page's apply hint.
void dirty_after_capture() {
    ConfigModels& models = config_models();
    models.controls.dirty_variable("inputs");
    models.controls.dirty_variable("active_binding_input");
    models.controls.dirty_variable("active_binding_slot");
    models.nav_help.dirty_variable("nav_help__accept");
    models.nav_help.dirty_variable("nav_help__exit");
    models.graphics.dirty_variable("gfx_help__apply");
}

// Both arguments must be valid (input in the table, slot 0 or 1) before anything is stored. The
// indices are stored before the host starts scanning, and the capture completes later through
// finish_scanning_input or cancel_scanning_input.
void set_input_binding(uikit::DataModelHandle model, uikit::Event&, const std::vector<uikit::Variant>& arguments) {
    const std::optional<int64_t> input = argument_as_index(arguments, 0);
    const std::optional<int64_t> slot = argument_as_index(arguments, 1);
    if (!input || !slot || !valid_input(*input) || *slot < 0 || *slot > 1) return;
    scanned_input_index.store(int(*input));
    scanned_binding_index.store(int(*slot));
    const MenuHost& host = menu_host();
    if (host.start_scanning_input != nullptr) host.start_scanning_input(cur_device);
    model.dirty_variable("active_binding_input");
    model.dirty_variable("active_binding_slot");
}

// A reset can change every cell, so the whole model is dirtied rather than only "inputs".
void reset_input_bindings_to_defaults(uikit::DataModelHandle model, uikit::Event&,
                                      const std::vector<uikit::Variant>&) {
    const MenuHost& host = menu_host();
    if (host.reset_input_bindings != nullptr) host.reset_input_bindings(cur_device);
    model.dirty_all_variables();
    ConfigModels& models = config_models();
    models.nav_help.dirty_variable("nav_help__accept");
    models.nav_help.dirty_variable("nav_help__exit");
    models.graphics.dirty_variable("gfx_help__apply");
}

// Writes the value 0 into both slots of one input for the current device. Nothing happens without
// a valid input or without the host's set_input_binding hook.
void clear_input_bindings(uikit::DataModelHandle model, uikit::Event&, const std::vector<uikit::Variant>& arguments) {
    const std::optional<int64_t> input = argument_as_index(arguments, 0);
    const MenuHost& host = menu_host();
    if (!input || !valid_input(*input) || host.set_input_binding == nullptr) return;
    host.set_input_binding(uint32_t(*input), 0, cur_device, 0);
    host.set_input_binding(uint32_t(*input), 1, cur_device, 0);
    model.dirty_variable("inputs");
    config_models().graphics.dirty_variable("gfx_help__apply");
}

// Passes the device first and the input second, the reverse of the order set_input_binding uses.
void reset_single_input_binding_to_default(uikit::DataModelHandle model, uikit::Event&,
                                           const std::vector<uikit::Variant>& arguments) {
    const std::optional<int64_t> input = argument_as_index(arguments, 0);
    const MenuHost& host = menu_host();
    if (!input || !valid_input(*input) || host.reset_single_input_binding == nullptr) return;
    host.reset_single_input_binding(cur_device, uint32_t(*input));
    model.dirty_variable("inputs");
    config_models().nav_help.dirty_variable("nav_help__accept");
    config_models().nav_help.dirty_variable("nav_help__exit");
}

// Accepts -1 (no row) or a valid input; any other index is ignored.
void set_input_row_focus(uikit::DataModelHandle model, uikit::Event& event,
                         const std::vector<uikit::Variant>& arguments) {
    const std::optional<int64_t> argument = argument_as_index(arguments, 0);
    if (!argument || (*argument != -1 && !valid_input(*argument))) return;
    const int64_t row = *argument;
    // The mouse only left a child of the row: the row keeps the focus.
    if (row == -1 && event.type() == "mouseout" && event.current_element() != event.target_element()) return;
    focused_input_index = int(row);
    model.dirty_variable("cur_input_row");
}

// A transform's piped value as an input; no value for anything else.
uikit::Variant input_text(const std::vector<uikit::Variant>& arguments, std::string InputNames::*field) {
    const std::optional<int64_t> input = argument_as_index(arguments, 0);
    if (!input || !valid_input(*input)) return {};
    return menu_host().inputs[size_t(*input)].*field;
}

} // namespace

// Flips between keyboard and controller. Grid reads, captures and resets take cur_device when they
// run, so they use the new device from then on.
void toggle_input_device() {
    cur_device = cur_device == InputDevice::Keyboard ? InputDevice::Controller : InputDevice::Keyboard;
}

// Resets the selection and capture state under the lock before binding, so a rebuilt model starts
// on the controller with no focused row and no capture. The handle is published under the lock
// only once every binding exists.
void make_controls_bindings(uikit::Context* context) {
    uikit::DataModelConstructor constructor =
        make_model_or_exit(context, "controls_model", "Failed to make RmlUi data model for the controls config menu");
    {
        std::lock_guard lock(ui_state_mutex());
        cur_device = InputDevice::Controller;
        focused_input_index = -1;
        scanned_input_index.store(-1);
        scanned_binding_index.store(-1);
    }
    constructor.bind_func("input_count", [](uikit::Variant& out) { out = uint64_t(input_count()); });
    constructor.bind_func("input_device_is_keyboard",
                          [](uikit::Variant& out) { out = cur_device == InputDevice::Keyboard; });
    constructor.register_transform_func("get_input_name", [](const std::vector<uikit::Variant>& arguments) {
        return input_text(arguments, &InputNames::name);
    });
    constructor.register_transform_func("get_input_enum_name", [](const std::vector<uikit::Variant>& arguments) {
        return input_text(arguments, &InputNames::enum_name);
    });
    constructor.bind_event_callback("set_input_binding", set_input_binding);
    constructor.bind_event_callback("reset_input_bindings_to_defaults", reset_input_bindings_to_defaults);
    constructor.bind_event_callback("clear_input_bindings", clear_input_bindings);
    constructor.bind_event_callback("reset_single_input_binding_to_default", reset_single_input_binding_to_default);
    constructor.bind_event_callback("set_input_row_focus", set_input_row_focus);
    constructor.register_custom_type("InputContainer", std::make_unique<InputContainerVariableDefinition>());
    constructor.bind_custom("inputs", "InputContainer", &dummy_container);
    constructor.bind_func("cur_input_row", [](uikit::Variant& out) { out = enum_name_or_none(focused_input_index); });
    constructor.bind_func("active_binding_input",
                          [](uikit::Variant& out) { out = enum_name_or_none(scanned_input_index.load()); });
    // The document may write this slot; finish_scanning_input accepts only 0 or 1 when it reads it
    // back.
    constructor.bind_func(
        "active_binding_slot", [](uikit::Variant& out) { out = scanned_binding_index.load(); },
        [](const uikit::Variant& in) { scanned_binding_index.store(variant_to_int(in)); });
    std::lock_guard lock(ui_state_mutex());
    config_models().controls = constructor.get_model_handle();
}

} // namespace morvexui

namespace morvex {

// Read without the lock for the shell's event filter; -1 means no capture is running.
int get_scanned_input_index() { return morvexui::scanned_input_index.load(); }

// Both indices are swapped to -1 under the lock, so a second finish or a cancel finds no capture.
// The views are refreshed even when no binding was stored.
void finish_scanning_input(uint64_t binding) {
    using namespace morvexui;
    std::lock_guard lock(ui_state_mutex());
    const int input = scanned_input_index.exchange(-1);
    const int slot = scanned_binding_index.exchange(-1);
    const MenuHost& host = menu_host();
    // A binding with no capture in progress (or a slot the document changed to
    // something else meanwhile) has no cell to go to.
    if (valid_input(input) && (slot == 0 || slot == 1) && host.set_input_binding != nullptr) {
        host.set_input_binding(uint32_t(input), uint32_t(slot), cur_device, binding);
    }
    dirty_after_capture();
}

// The host stops scanning before the lock is taken; the indices are then cleared and the views
// refreshed inside with_ui_state_closed_context.
void cancel_scanning_input() {
    using namespace morvexui;
    const MenuHost& host = menu_host();
    if (host.stop_scanning_input != nullptr) host.stop_scanning_input();
    with_ui_state_closed_context([] {
        scanned_input_index.store(-1);
        scanned_binding_index.store(-1);
        dirty_after_capture();
    });
}

} // namespace morvex
