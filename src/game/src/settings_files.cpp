/*
 * Loads and saves the settings as four JSON files in the app data folder: general, graphics,
 * controls and sound. Each file is read with a fallback to its backup copy and written together
 * with a backup. Values move between the JSON and the settings store through getters and setters.
 * load_config fills every group, using defaults and writing a fresh file for any group it cannot
 * read; save_config writes all four. Both collect their writes in SettingsWrites and report them
 * once at the end.
 */
#include "pellnor/settings_files.h"

#include <cstdint>
#include <limits>

#include "backup_file/backup_file.h"
#include "pellnor/data_folder.h"
#include "pellnor/graphics_config_file.h"
#include "pellnor/json_file.h"
#include "pellnor/json_values.h"
#include "pellnor/settings_enums.h"
#include "pellnor/settings_store.h"
#include "settings_reports.h"

namespace pellnor {

using morvex::GameInput;
using morvex::InputDevice;
using morvex::InputField;
using nlohmann::json;

// A stream that has already failed counts as unreadable without being parsed.
bool read_json(std::ifstream& stream, json& out) { return stream.good() && read_json_stream(stream, out).ok(); }

bool read_json_with_backups(const std::filesystem::path& path, json& out) {
    const JsonReadResult read = read_json_file(path, out);
    if (read.ok()) {
        return true;
    }
    // The backup is tried only when the main file fails. The report covers both outcomes, and a
    // good backup still counts as a successful read.
    const JsonReadResult backup_read = read_json_file(backup_file::backup_path(path), out);
    report_read_fallback(path, read, backup_read);
    return backup_read.ok();
}

std::error_code write_json_with_backups(const std::filesystem::path& path, const json& value) {
    // Indented by four spaces per level.
    const std::string text = value.dump(4);
    if (!backup_file::write_file_with_backup(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()})) {
        // write_file_with_backup reports only success or failure, so the error code is taken from
        // the backup module's last system error.
        return backup_file::last_system_error();
    }
    return {};
}

// True when no error came back, since an empty std::error_code converts to false.
bool save_json_with_backups(const std::filesystem::path& path, const json& value) {
    return !write_json_with_backups(path, value);
}

namespace {

// Only a boolean member is used; any other type or a missing key leaves the setting unchanged.
void call_if_key_exists(void (*setter)(bool), const json& root, const std::string& key) {
    auto found = root.find(key);
    if (found != root.end() && found->is_boolean()) {
        setter(found->get<bool>());
    }
}

// int_from_json decides what counts as a number; when it refuses the member, the setter is not
// called.
void set_if_number(void (*setter)(int), const json& root, const std::string& key) {
    auto found = root.find(key);
    int value = 0;
    if (found != root.end() && int_from_json(*found, value)) {
        setter(value);
    }
}

} // namespace

// Each setter is called with whatever from_or_default yields for its key and the given default, so
// every general setting is written on each call, not only those named in the file.
void set_general_settings_from_json(const json& root) {
    set_targeting_mode(from_or_default(root, "targeting_mode", TargetingMode::Switch));
    morvex::set_background_input_mode(from_or_default(root, "background_input_mode", morvex::BackgroundInputMode::On));
    morvex::set_rumble_strength(from_or_default(root, "rumble_strength", 50));
    morvex::set_gyro_sensitivity(from_or_default(root, "gyro_sensitivity", 50));
    morvex::set_mouse_sensitivity(from_or_default(root, "mouse_sensitivity", 0));
    morvex::set_joystick_deadzone(from_or_default(root, "joystick_deadzone", 0));
    set_film_grain_mode(from_or_default(root, "film_grain_mode", FilmGrainMode::On));
    set_radio_comm_box_mode(from_or_default(root, "radio_comm_box_mode", RadioBoxMode::Original));
    set_invert_y_axis_mode(from_or_default(root, "invert_y_axis_mode", AimInvertMode::On));
    set_analog_camera_invert_mode(from_or_default(root, "analog_camera_invert_mode", AimInvertMode::On));
    set_debug_mode_enabled(from_or_default(root, "debug_mode", false));
}

// Uses the same keys that set_general_settings_from_json reads.
json general_config_json() {
    return json{
        {"targeting_mode", get_targeting_mode()},
        {"background_input_mode", morvex::get_background_input_mode()},
        {"rumble_strength", morvex::get_rumble_strength()},
        {"gyro_sensitivity", morvex::get_gyro_sensitivity()},
        {"mouse_sensitivity", morvex::get_mouse_sensitivity()},
        {"joystick_deadzone", morvex::get_joystick_deadzone()},
        {"film_grain_mode", get_film_grain_mode()},
        {"radio_comm_box_mode", get_radio_comm_box_mode()},
        {"invert_y_axis_mode", get_invert_y_axis_mode()},
        {"analog_camera_invert_mode", get_analog_camera_invert_mode()},
        {"debug_mode", get_debug_mode_enabled()},
    };
}

bool save_general_config(const std::filesystem::path& path) {
    return save_json_with_backups(path, general_config_json());
}

bool load_general_config(const std::filesystem::path& path) {
    json root;
    if (!read_json_with_backups(path, root)) {
        return false;
    }
    // Settings change only after a successful read; on failure the current ones stay and false is
    // returned.
    set_general_settings_from_json(root);
    return true;
}

// Each input gets a two-element array, slot 0 then slot 1, under its enum name.
void add_input_bindings(json& device_object, GameInput input, InputDevice device) {
    device_object[morvex::get_input_enum_name(input)] =
        json::array({morvex::get_input_binding(input, 0, device), morvex::get_input_binding(input, 1, device)});
}

// Indexes 0 up to get_num_inputs are cast to GameInput, and each is written into both the keyboard
// and the controller sections.
json controls_config_json() {
    json root{{"keyboard", json::object()}, {"controller", json::object()}};
    for (size_t i = 0; i < morvex::get_num_inputs(); i++) {
        auto input = static_cast<GameInput>(i);
        add_input_bindings(root["keyboard"], input, InputDevice::Keyboard);
        add_input_bindings(root["controller"], input, InputDevice::Controller);
    }
    return root;
}

bool save_controls_config(const std::filesystem::path& path) {
    return save_json_with_backups(path, controls_config_json());
}

namespace {

// A binding element: a malformed one (not an object, fields missing or not
// numbers) reads as unbound rather than ending the program. The most negative
// id names no key, button or axis direction (an axis id is a signed axis number,
// and this one has no positive counterpart): it is refused as unbound.
InputField binding_from_json(const json& element) {
    // type and id start at 0 and stay 0 for any field that is absent or not read as a number.
    InputField field;
    int type = 0;
    int id = 0;
    if (element.is_object()) {
        auto type_member = element.find("input_type");
        auto id_member = element.find("input_id");
        if (type_member != element.end()) int_from_json(*type_member, type);
        if (id_member != element.end()) int_from_json(*id_member, id);
    }
    // Only this id yields the default-constructed InputField; every other id, including 0 from a
    // missing field, is stored together with its type.
    if (id == std::numeric_limits<int32_t>::min()) {
        return field;
    }
    // A negative type wraps to a large unsigned value here.
    field.input_type = static_cast<uint32_t>(type);
    field.input_id = id;
    return field;
}

// Any device other than Controller gets the keyboard defaults.
const morvex::DefaultN64Mappings& defaults_for(InputDevice device) {
    return device == InputDevice::Controller ? morvex::default_n64_controller_mappings
                                             : morvex::default_n64_keyboard_mappings;
}

} // namespace

// Returns false only when the root is not an object or the section is absent; the caller then
// applies all of that device's defaults.
bool load_input_device_from_json(const json& root, InputDevice device, const std::string& key) {
    if (!root.is_object()) {
        return false;
    }
    auto section = root.find(key);
    if (section == root.end()) {
        return false;
    }
    const morvex::DefaultN64Mappings& defaults = defaults_for(device);
    for (size_t i = 0; i < morvex::get_num_inputs(); i++) {
        auto input = static_cast<GameInput>(i);
        const std::string& name = morvex::get_input_enum_name(input);
        const json* member = nullptr;
        // A section that is present but not an object leaves every input on its defaults, and the
        // call still returns true.
        if (section->is_object()) {
            auto found = section->find(name);
            if (found != section->end() && found->is_array()) {
                member = &*found;
            }
        }
        // An input the file does not name, or names with something other than an array, gets its
        // default mapping, so every input ends up bound.
        if (member == nullptr) {
            morvex::assign_mapping(device, input, defaults.for_input(input));
            continue;
        }
        // At most two slots are read: extra elements are ignored, and a shorter array leaves the
        // other slot as it was.
        for (size_t slot = 0; slot < member->size() && slot < 2; slot++) {
            morvex::set_input_binding(input, slot, device, binding_from_json((*member)[slot]));
        }
    }
    return true;
}

bool load_controls_config(const std::filesystem::path& path) {
    json root;
    if (!read_json_with_backups(path, root)) {
        return false;
    }
    // Each device falls back to its defaults on its own, so a file with only one valid section
    // keeps that section.
    if (!load_input_device_from_json(root, InputDevice::Keyboard, "keyboard")) {
        morvex::assign_all_mappings(InputDevice::Keyboard, morvex::default_n64_keyboard_mappings);
    }
    if (!load_input_device_from_json(root, InputDevice::Controller, "controller")) {
        morvex::assign_all_mappings(InputDevice::Controller, morvex::default_n64_controller_mappings);
    }
    return true;
}

json sound_config_json() {
    return json{
        {"main_volume", get_main_volume()},
        {"bgm_volume", get_bgm_volume()},
        {"sfx_volume", get_sfx_volume()},
        {"voice_volume", get_voice_volume()},
        {"low_health_beeps", get_low_health_beeps_enabled()},
    };
}

bool save_sound_config(const std::filesystem::path& path) { return save_json_with_backups(path, sound_config_json()); }

bool load_sound_config(const std::filesystem::path& path) {
    json root;
    if (!read_json_with_backups(path, root)) {
        return false;
    }
    // The reset comes first, so a volume that is missing or malformed in the file ends up at its
    // default rather than at the previous value.
    reset_sound_settings();
    if (root.is_object()) {
        set_if_number(set_main_volume, root, "main_volume");
        set_if_number(set_bgm_volume, root, "bgm_volume");
        set_if_number(set_sfx_volume, root, "sfx_volume");
        set_if_number(set_voice_volume, root, "voice_volume");
        call_if_key_exists(set_low_health_beeps_enabled, root, "low_health_beeps");
    }
    return true;
}

namespace {

// Creates the data folder with its parents; false (said in one line) when it
// cannot be made, as then no settings file can be read or written.
bool make_data_folder(const std::filesystem::path& folder, const char* consequence) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        report_folder_failure(folder, error, consequence);
        return false;
    }
    return true;
}

} // namespace

void load_config() {
    const std::filesystem::path folder = get_app_folder_path();
    // An empty folder path counts as usable without making a folder; the files are then read by
    // bare name, relative to the working directory.
    const bool usable = folder.empty() || make_data_folder(folder, "the default settings are used and not saved");
    SettingsWrites writes(folder);

    json root;
    // With a usable folder, a group that fails to load is reset to defaults and its file
    // rewritten, so a missing or damaged file is replaced at this start. Without one, defaults are
    // used and nothing is written.
    if (usable && read_json_with_backups(folder / "general.json", root)) {
        set_general_settings_from_json(root);
    } else {
        set_general_settings_from_json(json());
        if (usable) writes.save("general.json", general_config_json());
    }

    if (!usable || !load_graphics_config(folder / "graphics.json")) {
        reset_graphics_options();
        if (usable) writes.save("graphics.json", graphics_config_json());
    }

    if (!usable || !load_controls_config(folder / "controls.json")) {
        morvex::assign_all_mappings(InputDevice::Keyboard, morvex::default_n64_keyboard_mappings);
        morvex::assign_all_mappings(InputDevice::Controller, morvex::default_n64_controller_mappings);
        if (usable) writes.save("controls.json", controls_config_json());
    }

    if (!usable || !load_sound_config(folder / "sound.json")) {
        reset_sound_settings();
        if (usable) writes.save("sound.json", sound_config_json());
    }
    writes.report();
}

void save_config() {
    const std::filesystem::path folder = get_app_folder_path();
    // Unlike load_config, here an empty folder path means nothing is saved.
    if (folder.empty() || !make_data_folder(folder, "the settings are not saved")) {
        return;
    }
    SettingsWrites writes(folder);
    // All four files are attempted even when one fails; report runs once after all of them.
    writes.save("general.json", general_config_json());
    writes.save("graphics.json", graphics_config_json());
    writes.save("controls.json", controls_config_json());
    writes.save("sound.json", sound_config_json());
    writes.report();
}

} // namespace pellnor
