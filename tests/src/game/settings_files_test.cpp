#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "morvex_test/temp_folder.h"
#include "pellnor/graphics_config_file.h"
#include "pellnor/input_bindings.h"
#include "pellnor/settings_files.h"
#include "pellnor/settings_store.h"

namespace pellnor {
namespace {

namespace fs = std::filesystem;
using morvex::GameInput;
using morvex::InputDevice;
using morvex::InputField;
using nlohmann::json;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Each case gets an empty data folder through APP_FOLDER_PATH.
class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = temp_.path();
        setenv("APP_FOLDER_PATH", folder_.c_str(), 1);
    }
    morvex::test::TempFolder temp_;
    fs::path folder_;
};

TEST_F(SettingsFiles, FreshFolderReceivesTheDefaultFiles) {
    load_config();
    EXPECT_EQ(read_text(folder_ / "general.json"), R"({
    "analog_camera_invert_mode": "On",
    "background_input_mode": "On",
    "debug_mode": false,
    "film_grain_mode": "On",
    "gyro_sensitivity": 50,
    "invert_y_axis_mode": "On",
    "joystick_deadzone": 0,
    "mouse_sensitivity": 0,
    "radio_comm_box_mode": "Original",
    "rumble_strength": 50,
    "targeting_mode": "Switch"
})");
    EXPECT_EQ(read_text(folder_ / "sound.json"), R"({
    "bgm_volume": 100,
    "low_health_beeps": true,
    "main_volume": 100,
    "sfx_volume": 100,
    "voice_volume": 100
})");
    EXPECT_EQ(read_text(folder_ / "graphics.json"), R"({
    "api_option": "Auto",
    "ar_option": "Expand",
    "developer_mode": false,
    "ds_option": 1,
    "hpfb_option": "Auto",
    "hr_option": "Clamp16x9",
    "msaa_option": "MSAA2X",
    "res_option": "Auto",
    "rr_manual_value": 60,
    "rr_option": "Display",
    "wm_option": "Windowed"
})");
    json controls = json::parse(read_text(folder_ / "controls.json"));
    EXPECT_EQ(controls["keyboard"].size(), 21u);
    EXPECT_EQ(controls["keyboard"]["START"],
              json::parse(R"([{"input_id":40,"input_type":1},{"input_id":0,"input_type":0}])"));
    EXPECT_EQ(controls["controller"]["C_UP"],
              json::parse(R"([{"input_id":-4,"input_type":4},{"input_id":8,"input_type":3}])"));
    EXPECT_EQ(tessavarine::renderer::get_graphics_config(), tessavarine::renderer::GraphicsConfig());
}

TEST_F(SettingsFiles, UnreadableFileFallsBackToItsBackupWithoutRewriting) {
    write_text(folder_ / "general.json", "{ not json");
    write_text(folder_ / "general.json.bak", R"({"rumble_strength": 7})");
    load_config();
    EXPECT_EQ(morvex::get_rumble_strength(), 7);
    EXPECT_EQ(read_text(folder_ / "general.json"), "{ not json");
}

TEST_F(SettingsFiles, GeneralValuesConvertWithoutClamping) {
    write_text(folder_ / "general.json",
               R"({"rumble_strength": 250, "gyro_sensitivity": 75.9, "mouse_sensitivity": true,
                   "joystick_deadzone": "wide", "radio_comm_box_mode": "Hold", "debug_mode": 1,
                   "targeting_mode": "Hold"})");
    load_config();
    EXPECT_EQ(morvex::get_rumble_strength(), 250);
    EXPECT_EQ(morvex::get_gyro_sensitivity(), 75);
    EXPECT_EQ(morvex::get_mouse_sensitivity(), 1);
    EXPECT_EQ(morvex::get_joystick_deadzone(), 0);
    // An unknown string reads as value 0, not as the key's default.
    EXPECT_EQ(get_radio_comm_box_mode(), RadioBoxMode::Expand);
    EXPECT_FALSE(get_debug_mode_enabled());
    EXPECT_EQ(get_targeting_mode(), TargetingMode::Hold);
}

TEST_F(SettingsFiles, ControlsSectionsFillGapsFromDefaults) {
    write_text(folder_ / "controls.json", R"({
        "keyboard": {"A": [{"input_type": 1, "input_id": 4}, {"input_type": 1, "input_id": 5}, {"input_type": 1}],
                     "B": [], "C_UP": [7, {"input_id": 3}]},
        "controller": 5})");
    load_config();
    EXPECT_EQ(morvex::get_input_binding(GameInput::A, 0, InputDevice::Keyboard), (InputField{1, 4}));
    EXPECT_EQ(morvex::get_input_binding(GameInput::A, 1, InputDevice::Keyboard), (InputField{1, 5}));
    // An empty list keeps what is there (unbound at start-up).
    EXPECT_EQ(morvex::get_input_binding(GameInput::B, 0, InputDevice::Keyboard), InputField{});
    // A missing member takes the default into slot 0 and leaves slot 1.
    EXPECT_EQ(morvex::get_input_binding(GameInput::START, 0, InputDevice::Keyboard), (InputField{1, 40}));
    EXPECT_EQ(morvex::get_input_binding(GameInput::START, 1, InputDevice::Keyboard), InputField{});
    // Malformed elements read as unbound or partial, never end the program.
    EXPECT_EQ(morvex::get_input_binding(GameInput::C_UP, 0, InputDevice::Keyboard), InputField{});
    EXPECT_EQ(morvex::get_input_binding(GameInput::C_UP, 1, InputDevice::Keyboard), (InputField{0, 3}));
    // A section that is no object gives every input its default.
    EXPECT_EQ(morvex::get_input_binding(GameInput::C_UP, 1, InputDevice::Controller), (InputField{3, 8}));
}

TEST_F(SettingsFiles, SoundFileResetsThenApplies) {
    set_bgm_volume(5);
    write_text(folder_ / "sound.json", R"({"main_volume": 40, "low_health_beeps": false})");
    load_config();
    EXPECT_EQ(get_main_volume(), 40);
    EXPECT_EQ(get_bgm_volume(), 100);
    EXPECT_FALSE(get_low_health_beeps_enabled());
}

TEST_F(SettingsFiles, GraphicsFieldsReadTheirKeysOrDefaults) {
    using namespace tessavarine::renderer;
    struct Case {
        const char* text;
        GraphicsConfig expected;
    };
    GraphicsConfig msaa8;
    msaa8.msaa_option = Antialiasing::MSAA8X;
    GraphicsConfig lowercase;
    lowercase.res_option = Resolution::Original;
    lowercase.hr_option = HUDRatioMode::Original;
    GraphicsConfig numbers;
    numbers.ds_option = 2;
    numbers.rr_manual_value = 1;
    GraphicsConfig defaults;
    for (const Case& c :
         {Case{R"({"msaa_option": "MSAA8X"})", msaa8},
          Case{R"({"res_option": "auto", "hr_option": "clamp"})", lowercase},
          Case{R"({"ds_option": 2.9, "rr_manual_value": true})", numbers},
          Case{R"({"ds_option": "two", "developer_mode": 1})", defaults}, Case{R"([1, 2])", defaults}}) {
        write_text(folder_ / "graphics.json", c.text);
        ASSERT_TRUE(load_graphics_config(folder_ / "graphics.json")) << c.text;
        EXPECT_EQ(get_graphics_config(), c.expected) << c.text;
    }
}

TEST_F(SettingsFiles, SavedConfigurationLoadsBackEqual) {
    using namespace tessavarine::renderer;
    GraphicsConfig config;
    config.wm_option = WindowMode::Fullscreen;
    config.api_option = GraphicsApi::Vulkan;
    config.rr_manual_value = 144;
    set_graphics_config(config);
    set_sfx_volume(33);
    morvex::set_input_binding(GameInput::L, 1, InputDevice::Controller, InputField{4, -6});
    save_config();
    set_graphics_config(GraphicsConfig());
    set_sfx_volume(100);
    pellnor::reset_input_bindings();
    load_config();
    EXPECT_EQ(get_graphics_config(), config);
    EXPECT_EQ(get_sfx_volume(), 33);
    EXPECT_EQ(morvex::get_input_binding(GameInput::L, 1, InputDevice::Controller), (InputField{4, -6}));
}

TEST(SettingsFilesNoFolder, SavingWithAnEmptyDataFolderWritesNothing) {
    morvex::test::TempFolder temp;
    const fs::path work = temp.path();
    fs::path previous = fs::current_path();
    fs::current_path(work);
    setenv("APP_FOLDER_PATH", "", 1);
    save_config();
    EXPECT_TRUE(fs::is_empty(work));
    fs::current_path(previous);
}

} // namespace
} // namespace pellnor
