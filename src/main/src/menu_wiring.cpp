// What the menus reach of the shell: the game, the file dialogs, the settings
// store and its files, the bindings with their capture, the device's
// capabilities, the debug requests and the texture-pack switch of mods.
#include "pellnor/ui_wiring.h"

#include "morvexui/menu_host.h"
#include "pellnor/debug_requests.h"
#include "pellnor/file_dialogs.h"
#include "pellnor/game_description.h"
#include "pellnor/input_bindings.h"
#include "pellnor/input_capture.h"
#include "pellnor/renderer_capabilities.h"
#include "pellnor/settings_files.h"
#include "pellnor/settings_store.h"
#include "pellnor/texture_pack_actions.h"

namespace pellnor {

namespace {

using morvexui::Setting;

// Reads one menu setting as an int: numeric settings pass through, enum settings become their
// underlying number, and flags become 1 or 0.
int get_setting(Setting setting) {
    switch (setting) {
    case Setting::RumbleStrength: return morvex::get_rumble_strength();
    case Setting::GyroSensitivity: return morvex::get_gyro_sensitivity();
    case Setting::MouseSensitivity: return morvex::get_mouse_sensitivity();
    case Setting::JoystickDeadzone: return morvex::get_joystick_deadzone();
    case Setting::TargetingMode: return static_cast<int>(get_targeting_mode());
    case Setting::BackgroundInputMode: return static_cast<int>(morvex::get_background_input_mode());
    case Setting::FilmGrainMode: return static_cast<int>(get_film_grain_mode());
    case Setting::RadioCommBoxMode: return static_cast<int>(get_radio_comm_box_mode());
    case Setting::InvertYAxisMode: return static_cast<int>(get_invert_y_axis_mode());
    case Setting::AnalogCameraInvertMode: return static_cast<int>(get_analog_camera_invert_mode());
    case Setting::MainVolume: return get_main_volume();
    case Setting::BgmVolume: return get_bgm_volume();
    case Setting::SfxVolume: return get_sfx_volume();
    case Setting::VoiceVolume: return get_voice_volume();
    case Setting::LowHealthBeepsEnabled: return get_low_health_beeps_enabled() ? 1 : 0;
    case Setting::DebugMode: return get_debug_mode_enabled() ? 1 : 0;
    }
    // Reached only for a Setting outside the listed cases, which the menu then reads as 0.
    return 0;
}

// Reverses get_setting: the int is cast straight back to each enum type, flags treat any nonzero
// value as on, and a Setting outside the cases is ignored.
void set_setting(Setting setting, int value) {
    switch (setting) {
    case Setting::RumbleStrength: morvex::set_rumble_strength(value); break;
    case Setting::GyroSensitivity: morvex::set_gyro_sensitivity(value); break;
    case Setting::MouseSensitivity: morvex::set_mouse_sensitivity(value); break;
    case Setting::JoystickDeadzone: morvex::set_joystick_deadzone(value); break;
    case Setting::TargetingMode: set_targeting_mode(static_cast<TargetingMode>(value)); break;
    case Setting::BackgroundInputMode:
        morvex::set_background_input_mode(static_cast<morvex::BackgroundInputMode>(value));
        break;
    case Setting::FilmGrainMode: set_film_grain_mode(static_cast<FilmGrainMode>(value)); break;
    case Setting::RadioCommBoxMode: set_radio_comm_box_mode(static_cast<RadioBoxMode>(value)); break;
    case Setting::InvertYAxisMode: set_invert_y_axis_mode(static_cast<AimInvertMode>(value)); break;
    case Setting::AnalogCameraInvertMode: set_analog_camera_invert_mode(static_cast<AimInvertMode>(value)); break;
    case Setting::MainVolume: set_main_volume(value); break;
    case Setting::BgmVolume: set_bgm_volume(value); break;
    case Setting::SfxVolume: set_sfx_volume(value); break;
    case Setting::VoiceVolume: set_voice_volume(value); break;
    case Setting::LowHealthBeepsEnabled: set_low_health_beeps_enabled(value != 0); break;
    case Setting::DebugMode: set_debug_mode_enabled(value != 0); break;
    }
}

// The conversion is a plain cast, so both InputDevice enums must give their devices the same
// numbers.
morvex::InputDevice device_of(morvexui::InputDevice device) { return static_cast<morvex::InputDevice>(device); }

// A binding reaches the menu as a 64-bit word from InputField::to_word and comes back through
// from_word, so the menu never handles the field layout.
uint64_t get_binding(uint32_t input, uint32_t slot, morvexui::InputDevice device) {
    return morvex::get_input_binding(static_cast<morvex::GameInput>(input), slot, device_of(device)).to_word();
}

void set_binding(uint32_t input, uint32_t slot, morvexui::InputDevice device, uint64_t binding) {
    morvex::set_input_binding(static_cast<morvex::GameInput>(input), slot, device_of(device),
                              morvex::InputField::from_word(binding));
}

// Gives the display text for a binding word, decoded the same way set_binding decodes it.
std::string binding_text(uint64_t binding) { return morvex::InputField::from_word(binding).to_string(); }

// Keyboard resets the keyboard set, and any other device value resets the controller set.
void reset_bindings(morvexui::InputDevice device) {
    if (device == morvexui::InputDevice::Keyboard) {
        reset_kb_input_bindings();
    } else {
        reset_cont_input_bindings();
    }
}

void reset_single_binding(morvexui::InputDevice device, uint32_t input) {
    reset_single_input_binding(device_of(device), static_cast<morvex::GameInput>(input));
}

void start_scanning(morvexui::InputDevice device) { morvex::start_scanning_input(device_of(device)); }

// Builds one name pair per game input in index order, so the menu's input index is the GameInput
// value that get_binding and set_binding cast back.
std::vector<morvexui::InputNames> input_names() {
    std::vector<morvexui::InputNames> names;
    for (size_t input = 0; input < morvex::get_num_inputs(); ++input) {
        const auto game_input = static_cast<morvex::GameInput>(input);
        names.push_back({morvex::get_input_name(game_input), morvex::get_input_enum_name(game_input)});
    }
    return names;
}

// Copies the warp table into the menu's own types, area by area, keeping each scene's number, name
// and entrances in their order.
std::vector<morvexui::WarpArea> warp_table() {
    std::vector<morvexui::WarpArea> areas;
    for (const AreaWarps& area : game_warps) {
        morvexui::WarpArea& copy = areas.emplace_back();
        copy.name = area.name;
        for (const SceneWarps& scene : area.scenes) copy.scenes.push_back({scene.number, scene.name, scene.entrances});
    }
    return areas;
}

} // namespace

// Fills the menu host with the shell's callbacks. The input names and the warp table are built
// once here, when the host is made.
morvexui::MenuHost make_menu_host() {
    morvexui::MenuHost host;
    // The host takes the first supported game's id, so supported_games must be non-empty when this
    // runs.
    host.game_id = supported_games.front().game_id;
    host.open_file_dialog = open_file_dialog;
    host.open_file_dialog_multiple = open_file_dialog_multiple;
    host.get_setting = get_setting;
    host.set_setting = set_setting;
    host.save_config = save_config;
    host.inputs = input_names();
    host.get_input_binding = get_binding;
    host.set_input_binding = set_binding;
    host.binding_text = binding_text;
    host.reset_input_bindings = reset_bindings;
    host.reset_single_input_binding = reset_single_binding;
    host.start_scanning_input = start_scanning;
    // Stopping a scan needs no device conversion, so the library function is passed directly.
    host.stop_scanning_input = morvex::stop_scanning_input;
    host.max_msaa_level = renderer::VeskMaxMSAA;
    host.sample_positions_supported = renderer::VeskSamplePositionsSupported;
    host.warps = warp_table();
    host.do_warp = do_warp;
    host.set_time = set_time;
    host.is_texture_pack_enable_config_option = renderer::is_texture_pack_enable_config_option;
    // Texture-pack toggles from the menu go to the renderer's secondary enable and disable paths.
    host.secondary_enable_texture_pack = renderer::secondary_enable_texture_pack;
    host.secondary_disable_texture_pack = renderer::secondary_disable_texture_pack;
    return host;
}

} // namespace pellnor
