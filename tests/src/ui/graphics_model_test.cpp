// The graphics page: the pending configuration against the runtime's, its
// texts, the device's capabilities and the full-screen toggle.
#include "menus_fixture.h"

#include "morvexui/ui_prompt.h"
#include "morvexui/ui_state.h"

#include "pellnor/input_bindings.h"
#include "tessavarine/graphics_config.h"

#include <thread>

namespace morvexui::test {
namespace {

using namespace tessavarine::renderer;

class GraphicsModel : public MenusTest {};

TEST_F(GraphicsModel, ChangedMeansDifferentFromTheRuntime) {
    // options_changed compares the pending configuration with the runtime's: writing MSAA4X sets
    // it, writing back the runtime's MSAA2X clears it, and the runtime keeps MSAA2X until Apply.
    ModelProbe graphics = probe("graphics_model");
    EXPECT_EQ(graphics.read("options_changed"), "false");
    graphics.write("msaa_option", "MSAA4X");
    EXPECT_EQ(graphics.read("options_changed"), "true");
    EXPECT_EQ(get_graphics_config().msaa_option, Antialiasing::MSAA2X);
    graphics.write("msaa_option", "MSAA2X");
    EXPECT_EQ(graphics.read("options_changed"), "false");
    for (const char* variable : {"rr_manual_value", "ds_option"}) {
        // Each write follows a settle, so the dirty flag checked next comes from that write alone.
        settle();
        graphics.write(variable, "3");
        EXPECT_TRUE(model_handle("graphics_model").is_variable_dirty("options_changed")) << variable;
        EXPECT_EQ(graphics.read("options_changed"), "true");
    }
    // The Apply button hands it over.
    click(launcher_element("launcher__settings"));
    set_config_tab(ConfigTab::Graphics);
    std::lock_guard lock(ui_state_mutex());
    uikit::Element* apply = nullptr;
    std::vector<uikit::Element*> buttons;
    config_element("panel_graphics")->get_elements_by_tag_name(buttons, "button");
    for (uikit::Element* button : buttons) {
        if (button->get_attribute_or("onclick") == "apply_options") apply = button;
    }
    ASSERT_NE(apply, nullptr);
    apply->dispatch_event("click", {});
    // After Apply the runtime holds both values written above, and nothing is left pending.
    EXPECT_EQ(get_graphics_config().rr_manual_value, 3);
    EXPECT_EQ(get_graphics_config().ds_option, 3);
    EXPECT_EQ(graphics.read("options_changed"), "false");
}

TEST_F(GraphicsModel, DownsamplingIsDescribedByResolutionAndFactor) {
    struct Row {
        const char* resolution;
        const char* factor;
        const char* shown_factor;
        const char* info;
    } rows[] = {
        {"Original", "2", "2", "Rendered in 480p and scaled to 240p"},
        {"Original", "4", "4", "Rendered in 960p and scaled to 240p"},
        {"Original2x", "2", "2", "Rendered in 960p and scaled to 480p"},
        {"Original2x", "4", "4", "Rendered in 4K and scaled to 480p"},
        {"Original", "3", "3", ""},
        {"Original2x", "1", "1", ""},
        {"Auto", "4", "1", "Downsampling is not available at auto resolution"},
        {"Ultra", "2", "2", "Rendered in 480p and scaled to 240p"}, // an unknown text stores Original
    };
    ModelProbe graphics = probe("graphics_model");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.resolution) + " / " + row.factor);
        // The factor is written before the resolution, so for Auto it is the resolution's write
        // that makes factor 4 show as 1. In the rows, factor 4 over Original2x's 480p gives the 4K
        // text, while factors 3 and 1 give no description.
        graphics.write("ds_option", row.factor);
        graphics.write("res_option", row.resolution);
        EXPECT_EQ(graphics.read("ds_option"), row.shown_factor);
        EXPECT_EQ(graphics.read("ds_info"), row.info);
    }
}

TEST_F(GraphicsModel, TheDevicesCapabilitiesArriveFromTheGraphicsThread) {
    MenuHost with_device = menu_host();
    // With a maximum MSAA level of 2, the checks below expect 2x and 4x to be offered and 8x not.
    with_device.max_msaa_level = [] { return 2; };
    with_device.sample_positions_supported = [] { return true; };
    set_menu_host(with_device);
    ModelProbe graphics = probe("graphics_model");
    EXPECT_EQ(graphics.read("msaa2x_supported"), "false");
    // The pending 8x does not survive: start-up copies the runtime's MSAA2X over it, as the checks
    // below show.
    graphics.write("msaa_option", "MSAA8X");
    // The runtime's configuration changed meanwhile; start-up copies it over the pending one.
    GraphicsConfig runtime = get_graphics_config();
    runtime.hr_option = HUDRatioMode::Full;
    set_graphics_config(runtime);
    // Clearing the dirty flags first makes the flag checked next a result of
    // update_supported_options.
    settle();
    // update_supported_options runs on a thread of its own, like the graphics thread, and the join
    // makes its changes visible before the checks.
    std::thread(update_supported_options).join();
    EXPECT_TRUE(model_handle("graphics_model").is_variable_dirty("msaa8x_supported"));
    EXPECT_EQ(graphics.read("msaa2x_supported"), "true");
    EXPECT_EQ(graphics.read("msaa4x_supported"), "true");
    EXPECT_EQ(graphics.read("msaa8x_supported"), "false");
    EXPECT_EQ(graphics.read("sample_positions_supported"), "true");
    EXPECT_EQ(graphics.read("hr_option"), "Full");
    EXPECT_EQ(graphics.read("msaa_option"), "MSAA2X");
    // The pending configuration now equals the runtime's, so nothing is reported as changed.
    EXPECT_EQ(graphics.read("options_changed"), "false");
}

TEST_F(GraphicsModel, FullScreenTogglesWithThePendingEditsAndLeavesNothingToAsk) {
    click(launcher_element("launcher__settings"));
    ModelProbe graphics = probe("graphics_model");
    // A pending edit made before the toggle reaches the runtime along with the full-screen mode.
    graphics.write("ar_option", "Original");
    std::thread(toggle_fullscreen).join(); // F11 on the main thread
    EXPECT_EQ(get_graphics_config().wm_option, WindowMode::Fullscreen);
    EXPECT_EQ(get_graphics_config().ar_option, AspectRatio::Original);
    EXPECT_EQ(graphics.read("wm_option"), "Fullscreen");
    // Pending and runtime configurations match after the toggle, so closing the menu opens no
    // prompt and hides it at once.
    click(config_element("config__close-menu-button"));
    EXPECT_FALSE(is_prompt_open());
    EXPECT_FALSE(is_context_shown(get_config_context_id()));
    // This time the toggle is called on the test thread; the second toggle returns the window mode
    // to Windowed.
    toggle_fullscreen();
    EXPECT_EQ(get_graphics_config().wm_option, WindowMode::Windowed);
}

TEST_F(GraphicsModel, TheApplyHelpShowsTheApplyBindingsOfTheDeviceInUse) {
    ModelProbe graphics = probe("graphics_model");
    const std::string slot0 = morvex::get_input_binding(morvex::GameInput::APPLY_MENU, 0, morvex::InputDevice::Controller)
                                  .to_string();
    ASSERT_FALSE(slot0.empty());
    // An empty binding in slot 1 adds nothing to the help text, which puts a space before each
    // bound slot.
    morvex::set_input_binding(morvex::GameInput::APPLY_MENU, 1, morvex::InputDevice::Controller, {});
    EXPECT_EQ(graphics.read("gfx_help__apply"), " " + slot0);
    morvex::set_input_binding(morvex::GameInput::APPLY_MENU, 1, morvex::InputDevice::Controller, {3, 9});
    const std::string slot1 = morvex::InputField{3, 9}.to_string();
    EXPECT_EQ(graphics.read("gfx_help__apply"), " " + slot0 + " " + slot1);
    // With the keyboard as the device in use, the help text is built from the keyboard's apply
    // binding instead.
    morvex::config_menu_set_cont_or_kb(false);
    EXPECT_EQ(graphics.read("gfx_help__apply"), " \uFF26");
}

} // namespace
} // namespace morvexui::test
