// The general and sound pages over the shell's settings store, and every
// page's changes reaching the settings files when the menu closes.
#include "menus_fixture.h"

#include "morvexui/ui_prompt.h"
#include "morvexui/ui_state.h"

#include "pellnor/graphics_config_file.h"
#include "pellnor/input_capture.h"
#include "pellnor/settings_enums.h"
#include "pellnor/settings_store.h"
#include "tessavarine/graphics_config.h"

#include <thread>

namespace morvexui::test {
namespace {

using nlohmann::json;
using pellnor::AimInvertMode;
using pellnor::FilmGrainMode;
using pellnor::RadioBoxMode;
using pellnor::TargetingMode;

class SettingsModels : public MenusTest {};

// Each row writes a text to the general page, then checks both the integer the store now holds and
// the text the page shows back. Texts that match no option store 0: "hold" and "Toggle" both give
// 0 and show "Switch", so the match is case-sensitive. An empty text for analog_camera_invert_mode
// also stores 0 and shows "On".
TEST_F(SettingsModels, EnumeratedSettingsAreWrittenAndShownAsTheirTexts) {
    struct Row {
        const char* variable;
        const char* written;
        // The getter is wrapped as a capture-less lambda returning int, so rows over different
        // enum types share one function-pointer type.
        int (*stored)();
        int value;
        const char* shown;
    } rows[] = {
        {"targeting_mode", "Hold", [] { return int(pellnor::get_targeting_mode()); }, 1, "Hold"},
        {"targeting_mode", "hold", [] { return int(pellnor::get_targeting_mode()); }, 0, "Switch"},
        {"targeting_mode", "Toggle", [] { return int(pellnor::get_targeting_mode()); }, 0, "Switch"},
        {"radio_comm_box_mode", "Expand", [] { return int(pellnor::get_radio_comm_box_mode()); }, 0, "Expand"},
        {"radio_comm_box_mode", "Original", [] { return int(pellnor::get_radio_comm_box_mode()); }, 1, "Original"},
        {"background_input_mode", "Off", [] { return int(morvex::get_background_input_mode()); }, 1, "Off"},
        {"film_grain_mode", "Off", [] { return int(pellnor::get_film_grain_mode()); }, 1, "Off"},
        {"invert_y_axis_mode", "Off", [] { return int(pellnor::get_invert_y_axis_mode()); }, 1, "Off"},
        {"analog_camera_invert_mode", "Off", [] { return int(pellnor::get_analog_camera_invert_mode()); }, 1, "Off"},
        {"analog_camera_invert_mode", "", [] { return int(pellnor::get_analog_camera_invert_mode()); }, 0, "On"},
    };
    // One probe serves every row, so rows on the same variable overwrite one another in order and
    // each check sees only that row's write.
    ModelProbe general = probe("general_model");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.variable) + " = " + row.written);
        general.write(row.variable, row.written);
        EXPECT_EQ(row.stored(), row.value);
        EXPECT_EQ(general.read(row.variable), row.shown);
    }
    // A stored value no row has shows the first row's text.
    pellnor::set_radio_comm_box_mode(RadioBoxMode(7));
    // RadioBoxMode(7) has no text of its own; "Expand" is the text that stored value 0 shows in
    // the rows above.
    EXPECT_EQ(general.read("radio_comm_box_mode"), "Expand");
}

TEST_F(SettingsModels, AnyGeneralEnumerationWriteMarksTheGraphicsPage) {
    // settle() runs before the write so that the dirty flags checked below come from this write
    // alone.
    settle();
    probe("general_model").write("film_grain_mode", "Off");
    const uikit::DataModelHandle graphics = model_handle("graphics_model");
    // A general-page enum write marks only some graphics variables: options_changed and ds_info
    // become dirty, while res_option stays clean.
    EXPECT_TRUE(graphics.is_variable_dirty("options_changed"));
    EXPECT_TRUE(graphics.is_variable_dirty("ds_info"));
    EXPECT_FALSE(graphics.is_variable_dirty("res_option"));
}

// The rows trace how text becomes an integer. "62.9" gives 62 and "12.5" gives 12, so fractions
// are cut off. "-3" stays negative and "loud" gives 0. "99999999999" is clamped to 2147483647. The
// page then shows std::to_string of the stored value, not the text that was written.
TEST_F(SettingsModels, IntegersAreReadFromTextNumbersAndTruthValues) {
    struct Row {
        const char* model;
        const char* variable;
        const char* written;
        // Getters that already return int are used directly; the bool getter for
        // low_health_beeps_enabled is wrapped to fit the same type.
        int (*stored)();
        int value;
    } rows[] = {
        {"sound_options_model", "main_volume", "75", pellnor::get_main_volume, 75},
        {"sound_options_model", "bgm_volume", "62.9", pellnor::get_bgm_volume, 62},
        {"sound_options_model", "sfx_volume", "-3", pellnor::get_sfx_volume, -3},
        {"sound_options_model", "voice_volume", "loud", pellnor::get_voice_volume, 0},
        {"sound_options_model", "low_health_beeps_enabled", "0", [] { return int(pellnor::get_low_health_beeps_enabled()); },
         0},
        {"general_model", "rumble_strength", "99999999999", morvex::get_rumble_strength, 2147483647},
        {"general_model", "gyro_sensitivity", "31", morvex::get_gyro_sensitivity, 31},
        {"general_model", "mouse_sensitivity", "12.5", morvex::get_mouse_sensitivity, 12},
        {"general_model", "joystick_deadzone", "7", morvex::get_joystick_deadzone, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.variable);
        // A fresh probe is made for each row because the rows span two models.
        ModelProbe page = probe(row.model);
        page.write(row.variable, row.written);
        EXPECT_EQ(row.stored(), row.value);
        EXPECT_EQ(page.read(row.variable), std::to_string(row.value));
    }
}

// Non-default values are written and settled first, so the reset has something to change.
// Afterwards all five sound variables must be dirty, and the page must show the defaults 100 and
// 1.
TEST_F(SettingsModels, ResettingTheSoundSettingsRefreshesThePage) {
    ModelProbe sound = probe("sound_options_model");
    sound.write("main_volume", "10");
    sound.write("low_health_beeps_enabled", "0");
    settle();
    pellnor::reset_sound_settings();
    const uikit::DataModelHandle model = model_handle("sound_options_model");
    for (const char* variable : {"main_volume", "bgm_volume", "sfx_volume", "voice_volume", "low_health_beeps_enabled"}) {
        EXPECT_TRUE(model.is_variable_dirty(variable)) << variable;
    }
    EXPECT_EQ(sound.read("main_volume"), "100");
    EXPECT_EQ(sound.read("low_health_beeps_enabled"), "1");
}

TEST_F(SettingsModels, ASetterOnAnotherThreadReachesTheShownPage) {
    settle();
    // The setter runs on its own thread and is joined, so the change is complete before the dirty
    // checks run on the test thread.
    std::thread([] { morvex::set_rumble_strength(70); }).join();
    EXPECT_TRUE(model_handle("general_model").is_variable_dirty("rumble_strength"));
    EXPECT_FALSE(model_handle("general_model").is_variable_dirty("gyro_sensitivity"));
    // The new value is only expected on the page after a frame and layout have run; being marked
    // dirty is not enough.
    frame_and_layout();
    EXPECT_EQ(probe("general_model").read("rumble_strength"), "70");
}

// Every kind of change each page can make, then the files compared whole
// against the files as they were with the changed keys replaced.
TEST_F(SettingsModels, EveryPageChangeReachesItsFileWhenTheMenuCloses) {
    // All four files are read before any change and serve as the baseline. The expected contents
    // are the baseline with only the written keys replaced, so any stray key the save adds or
    // drops fails the whole-file comparison.
    const std::filesystem::path folder = data_folder();
    json general = read_json(folder / "general.json");
    json sound = read_json(folder / "sound.json");
    json controls = read_json(folder / "controls.json");
    json graphics = read_json(folder / "graphics.json");
    // The expectations below index into these values by key, so each file has to be a JSON object.
    ASSERT_TRUE(general.is_object() && sound.is_object() && controls.is_object() && graphics.is_object());
    click(launcher_element("launcher__settings"));

    const std::pair<const char*, const char*> general_writes[] = {
        {"rumble_strength", "75"},        {"gyro_sensitivity", "20"},  {"mouse_sensitivity", "33"},
        {"joystick_deadzone", "12"},      {"targeting_mode", "Hold"},  {"background_input_mode", "Off"},
        {"film_grain_mode", "Off"},       {"radio_comm_box_mode", "Expand"}, {"invert_y_axis_mode", "Off"},
        {"analog_camera_invert_mode", "Off"},
    };
    for (const auto& [variable, value] : general_writes) probe("general_model").write(variable, value);
    general["rumble_strength"] = 75;
    general["gyro_sensitivity"] = 20;
    general["mouse_sensitivity"] = 33;
    general["joystick_deadzone"] = 12;
    // The expected values are the enum values themselves, so the files must hold whatever the JSON
    // conversion of each enum produces.
    general["targeting_mode"] = TargetingMode::Hold;
    general["background_input_mode"] = morvex::BackgroundInputMode::Off;
    general["film_grain_mode"] = FilmGrainMode::Off;
    general["radio_comm_box_mode"] = RadioBoxMode::Expand;
    general["invert_y_axis_mode"] = AimInvertMode::Off;
    general["analog_camera_invert_mode"] = AimInvertMode::Off;
    // The debug page's debug_enabled is saved into general.json under the key debug_mode.
    probe("debug_model").write("debug_enabled", "true");
    general["debug_mode"] = true;

    const std::pair<const char*, const char*> sound_writes[] = {
        {"main_volume", "40"}, {"bgm_volume", "41"}, {"sfx_volume", "42"}, {"voice_volume", "43"},
        {"low_health_beeps_enabled", "0"}};
    for (const auto& [variable, value] : sound_writes) probe("sound_options_model").write(variable, value);
    // The sound file is rebuilt whole rather than patched, so it must hold exactly these five
    // keys. The page's low_health_beeps_enabled written as "0" is saved as low_health_beeps:
    // false.
    sound = {{"main_volume", 40}, {"bgm_volume", 41}, {"sfx_volume", 42}, {"voice_volume", 43},
             {"low_health_beeps", false}};

    const std::pair<const char*, const char*> graphics_writes[] = {
        {"res_option", "Original"}, {"ds_option", "2"},  {"wm_option", "Fullscreen"}, {"ar_option", "Original"},
        {"hr_option", "Full"},      {"msaa_option", "None"}, {"rr_option", "Manual"}, {"rr_manual_value", "144"}};
    for (const auto& [variable, value] : graphics_writes) probe("graphics_model").write(variable, value);
    using namespace tessavarine::renderer;
    graphics["res_option"] = Resolution::Original;
    graphics["ds_option"] = 2;
    graphics["wm_option"] = WindowMode::Fullscreen;
    graphics["ar_option"] = AspectRatio::Original;
    graphics["hr_option"] = HUDRatioMode::Full;
    graphics["msaa_option"] = Antialiasing::None;
    graphics["rr_option"] = RefreshRate::Manual;
    graphics["rr_manual_value"] = 144;

    // A controller binding captured, a menu input cleared, a keyboard binding captured.
    ModelProbe controls_page = probe("controls_model");
    // Binding capture starts with the event. set_scanned_input then supplies the captured input,
    // and frame() lets the page take it up. Per the expectation, input 0 and slot 1 land at
    // controller "A" index 1.
    controls_page.event("set_input_binding(0, 1)");
    morvex::set_scanned_input({3, 7});
    frame();
    controls["controller"]["A"][1] = {{"input_type", 3}, {"input_id", 7}};
    // Clearing input 19 is expected to reset both ACCEPT_MENU entries to input_type 0 and input_id
    // 0.
    controls_page.event("clear_input_bindings(19)");
    controls["controller"]["ACCEPT_MENU"] = json::array({{{"input_type", 0}, {"input_id", 0}},
                                                         {{"input_type", 0}, {"input_id", 0}}});
    // The device button switches the page to the keyboard, so the next capture (input 2, slot 0)
    // lands under "keyboard" "Z" index 0.
    click(config_element("controls__device-button"));
    controls_page.event("set_input_binding(2, 0)");
    morvex::set_scanned_input({1, 30});
    frame();
    controls["keyboard"]["Z"][0] = {{"input_type", 1}, {"input_id", 30}};

    // Closing the menu opens a prompt first, and the files are checked only after its confirm
    // callback has run.
    click(config_element("config__close-menu-button"));
    ASSERT_TRUE(is_prompt_open());
    run_confirm_callback();
    EXPECT_EQ(read_json(folder / "general.json"), general);
    EXPECT_EQ(read_json(folder / "sound.json"), sound);
    EXPECT_EQ(read_json(folder / "controls.json"), controls);
    EXPECT_EQ(read_json(folder / "graphics.json"), graphics);
}

} // namespace
} // namespace morvexui::test
