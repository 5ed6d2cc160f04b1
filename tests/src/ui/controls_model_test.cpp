// The controls page over the shell's binding table and capture.
#include "menus_fixture.h"

#include "morvexui/ui_state.h"

#include "pellnor/input_bindings.h"
#include "pellnor/input_capture.h"
#include "pellnor/settings_files.h"

#include <thread>

namespace morvexui::test {
namespace {

using morvex::GameInput;
using morvex::InputDevice;
using morvex::InputField;

// The text of one binding cell as the shell's table holds it, for comparing with what the page
// shows.
std::string binding_text(GameInput input, size_t slot, InputDevice device) {
    return morvex::get_input_binding(input, slot, device).to_string();
}

class ControlsModel : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        click(launcher_element("launcher__controls"));
        frame_and_layout();
    }
    // The page starts on the controller; each click flips it to the other device.
    void toggle_device() { click(config_element("controls__device-button")); }
};

TEST_F(ControlsModel, TheGridShowsTheBindingsOfTheDeviceShown) {
    ModelProbe controls = probe("controls_model");
    // There are 21 inputs with two slots each, and index 9 is DPAD_UP. Rows can be reached by
    // index under inputs.array or by enum name.
    EXPECT_EQ(controls.read("input_count"), "21");
    EXPECT_EQ(controls.count("inputs.array"), 21);
    EXPECT_EQ(controls.count("inputs.array[20]"), 2);
    EXPECT_EQ(controls.count("inputs.DPAD_UP"), 2);
    EXPECT_EQ(controls.read("9 | get_input_name"), "D-Pad Up");
    EXPECT_EQ(controls.read("9 | get_input_enum_name"), "DPAD_UP");
    EXPECT_EQ(controls.read("input_device_is_keyboard"), "false");
    EXPECT_EQ(controls.read("inputs.START[0]"), binding_text(GameInput::START, 0, InputDevice::Controller));
    toggle_device();
    EXPECT_EQ(controls.read("input_device_is_keyboard"), "true");
    // The two devices' START bindings differ, so the next read proves the grid switched tables.
    EXPECT_NE(binding_text(GameInput::START, 0, InputDevice::Keyboard), binding_text(GameInput::START, 0, InputDevice::Controller));
    EXPECT_EQ(controls.read("inputs.START[0]"), binding_text(GameInput::START, 0, InputDevice::Keyboard));
    // inputs.array[4] is START's row, here slot 1.
    EXPECT_EQ(controls.read("inputs.array[4][1]"), binding_text(GameInput::START, 1, InputDevice::Keyboard));
    toggle_device();
    EXPECT_EQ(controls.read("inputs.START[0]"), binding_text(GameInput::START, 0, InputDevice::Controller));
    EXPECT_EQ(controls.read("cur_input_row"), "NONE");
    EXPECT_EQ(controls.read("active_binding_input"), "NONE");
    // Row focus is set by index and shown as the enum name.
    controls.event("set_input_row_focus(9)");
    EXPECT_EQ(controls.read("cur_input_row"), "DPAD_UP");
}

TEST_F(ControlsModel, ACapturedBindingGoesToTheCellBeingCaptured) {
    ModelProbe controls = probe("controls_model");
    // Capture starts on the device the page shows, for index 9, slot 1, and the page marks that
    // cell as active.
    controls.event("set_input_binding(9, 1)");
    EXPECT_TRUE(morvex::is_scanning_device(InputDevice::Controller));
    EXPECT_EQ(morvex::get_scanned_input_index(), 9);
    EXPECT_EQ(controls.read("active_binding_input"), "DPAD_UP");
    EXPECT_EQ(controls.read("active_binding_slot"), "1");
    // What the page's grid tests to mark the cell being captured.
    EXPECT_EQ(controls.read("active_binding_input == (9 | get_input_enum_name) && active_binding_slot == 1"), "true");
    // The shell's event filter takes the press and ends the capture; the next frame hands it over.
    morvex::set_scanned_input({3, 14});
    // The binding lands in DPAD_UP slot 1 on the frame after set_scanned_input. The active input,
    // active slot and scan index then go back to NONE, -1 and -1.
    frame();
    EXPECT_EQ(morvex::get_input_binding(GameInput::DPAD_UP, 1, InputDevice::Controller), (InputField{3, 14}));
    EXPECT_EQ(controls.read("active_binding_input"), "NONE");
    EXPECT_EQ(controls.read("active_binding_slot"), "-1");
    EXPECT_EQ(morvex::get_scanned_input_index(), -1);
    // The keyboard captures for the keyboard.
    toggle_device();
    controls.event("set_input_binding(0, 0)");
    EXPECT_TRUE(morvex::is_scanning_device(InputDevice::Keyboard));
}

TEST_F(ControlsModel, ACancelFromTheMainThreadKeepsTheOldBinding) {
    const InputField before = morvex::get_input_binding(GameInput::B, 0, InputDevice::Controller);
    ModelProbe controls = probe("controls_model");
    controls.event("set_input_binding(1, 0)");
    settle();
    // The cancel runs on a thread other than the one running frames.
    std::thread(morvex::cancel_scanning_input).join();
    EXPECT_FALSE(morvex::is_scanning_input());
    EXPECT_EQ(morvex::get_scanned_input_index(), -1);
    // The model's variables and both help hints are marked dirty at once, before any frame runs.
    const uikit::DataModelHandle model = model_handle("controls_model");
    for (const char* variable : {"inputs", "active_binding_input", "active_binding_slot"}) {
        EXPECT_TRUE(model.is_variable_dirty(variable)) << variable;
    }
    EXPECT_TRUE(model_handle("nav_help_model").is_variable_dirty("nav_help__accept"));
    EXPECT_TRUE(model_handle("graphics_model").is_variable_dirty("gfx_help__apply"));
    // The next frame clears the page's capture state; the old binding was never replaced.
    frame();
    EXPECT_EQ(morvex::get_input_binding(GameInput::B, 0, InputDevice::Controller), before);
    EXPECT_EQ(controls.read("active_binding_input"), "NONE");
}

TEST_F(ControlsModel, ClearingAndResettingOneInputRefreshWhatShowsIt) {
    ModelProbe controls = probe("controls_model");
    settle();
    // Index 19 is ACCEPT_MENU; clearing it empties both of its controller slots.
    controls.event("clear_input_bindings(19)");
    EXPECT_EQ(morvex::get_input_binding(GameInput::ACCEPT_MENU, 0, InputDevice::Controller), InputField{});
    EXPECT_EQ(morvex::get_input_binding(GameInput::ACCEPT_MENU, 1, InputDevice::Controller), InputField{});
    EXPECT_TRUE(model_handle("controls_model").is_variable_dirty("inputs"));
    EXPECT_TRUE(model_handle("graphics_model").is_variable_dirty("gfx_help__apply"));
    // Clearing marks the grid and the graphics apply hint dirty but leaves the accept glyph alone.
    // Resetting below marks both navigation hints, and not the apply hint.
    EXPECT_FALSE(model_handle("nav_help_model").is_variable_dirty("nav_help__accept"));

    settle();
    controls.event("reset_single_input_binding_to_default(19)");
    EXPECT_NE(morvex::get_input_binding(GameInput::ACCEPT_MENU, 0, InputDevice::Controller), InputField{});
    EXPECT_TRUE(model_handle("controls_model").is_variable_dirty("inputs"));
    EXPECT_TRUE(model_handle("nav_help_model").is_variable_dirty("nav_help__accept"));
    EXPECT_TRUE(model_handle("nav_help_model").is_variable_dirty("nav_help__exit"));
    EXPECT_FALSE(model_handle("graphics_model").is_variable_dirty("gfx_help__apply"));
}

TEST_F(ControlsModel, ResettingEverythingResetsOnlyTheDeviceShown) {
    ModelProbe controls = probe("controls_model");
    // Input 0 (A) is cleared on both devices before the reset, so whichever device comes back
    // shows what the reset touched.
    controls.event("clear_input_bindings(0)");
    toggle_device();
    controls.event("clear_input_bindings(0)");
    // The keyboard is shown here, so only its A returns; the controller's A stays empty.
    controls.event("reset_input_bindings_to_defaults()");
    EXPECT_NE(morvex::get_input_binding(GameInput::A, 0, InputDevice::Keyboard), InputField{});
    EXPECT_EQ(morvex::get_input_binding(GameInput::A, 0, InputDevice::Controller), InputField{});
}

// Indices and arguments come from the document: whatever it passes, nothing
// outside the table is read or written.
TEST_F(ControlsModel, ArgumentsOutsideTheTableAreRefusedWithoutHarm) {
    ModelProbe controls = probe("controls_model");
    // A snapshot of the saved controls, compared at the end to show that nothing in the table
    // changed.
    const nlohmann::json before = pellnor::controls_config_json();
    // Out-of-range indices, a slot of 2, a string index and missing arguments must each start no
    // capture and focus no row.
    for (const char* event : {"set_input_binding(21, 0)", "set_input_binding(0, 2)", "set_input_binding(-1, 0)",
                              "set_input_binding('-1', 0)", "set_input_binding(3)", "set_input_binding()",
                              "clear_input_bindings(99)", "clear_input_bindings()",
                              "reset_single_input_binding_to_default(21)", "set_input_row_focus(21)",
                              "set_input_row_focus()"}) {
        SCOPED_TRACE(event);
        controls.event(event);
        EXPECT_FALSE(morvex::is_scanning_input());
        EXPECT_EQ(controls.read("cur_input_row"), "NONE");
    }
    // Reads outside the table, including an unknown enum name and slot 5, each come back empty.
    for (const char* expression : {"inputs.array[21][0]", "inputs.array[0][2]", "inputs.array[-1][0]",
                                   "inputs.NOT_AN_INPUT[0]", "inputs.START[5]", "40 | get_input_name",
                                   "-1 | get_input_enum_name"}) {
        EXPECT_EQ(controls.read(expression), "") << expression;
    }
    // A binding with no capture in progress has no cell to go to.
    morvex::finish_scanning_input(InputField{3, 1}.to_word());
    // The refused events and the stray finished capture leave the saved controls as they were.
    EXPECT_EQ(pellnor::controls_config_json(), before);
}

} // namespace
} // namespace morvexui::test
