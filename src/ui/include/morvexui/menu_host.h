#pragma once
// What the launcher and the configuration menu need from the application
// shell, which they do not link: the shell fills this record from the
// composition root before the renderer starts (tests fill it with their own
// stand-ins). The settings store, its files, the bindings, the file dialog and
// the warp requests stay the shell's; the menus only call through here. A null
// entry means the shell offers nothing there: the page reads 0 or empty, and
// writes and actions do nothing.
#include "morvex_mods/config_schema.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace morvexui {

// The settings the pages edit, in the store's order.
enum class Setting : uint32_t {
    // General: percentages, then two-valued enumerations (0 or 1).
    RumbleStrength,
    GyroSensitivity,
    MouseSensitivity,
    JoystickDeadzone,
    TargetingMode,
    BackgroundInputMode,
    FilmGrainMode,
    RadioCommBoxMode,
    InvertYAxisMode,
    AnalogCameraInvertMode,
    // Sound: percentages, then 0 or 1.
    MainVolume,
    BgmVolume,
    SfxVolume,
    VoiceVolume,
    LowHealthBeepsEnabled,
    // The debug page's switch.
    DebugMode,
};

// The shell's binding devices, by value.
enum class InputDevice : uint32_t { Controller = 0, Keyboard = 1 };

// One row of the binding table: the input's display name ("D-Pad Up") and its
// enum name ("DPAD_UP"), in game-input order.
struct InputNames {
    std::string name;
    std::string enum_name;
};

// The debug warp table: areas, their scenes, each scene's entrances.
struct WarpScene {
    int number = 0;
    std::string name;
    std::vector<std::string> entrances;
};
struct WarpArea {
    std::string name;
    std::vector<WarpScene> scenes;
};

using FileDialogCompletion = std::function<void(bool chosen, const std::filesystem::path& path)>;
using MultipleFileDialogCompletion =
    std::function<void(bool chosen, const std::list<std::filesystem::path>& paths)>;

struct MenuHost {
    // The game whose ROM the launcher selects and starts.
    std::u8string game_id;
    // Returns at once; the dialog runs later on the main thread, and the
    // completion is called there once (false and an empty path on cancel).
    void (*open_file_dialog)(FileDialogCompletion completion) = nullptr;
    // The same for choosing any number of files (the mod menu's "Install Mods").
    void (*open_file_dialog_multiple)(MultipleFileDialogCompletion completion) = nullptr;

    // Settings store (any thread; every value is one word read and written whole).
    int (*get_setting)(Setting setting) = nullptr;
    void (*set_setting)(Setting setting, int value) = nullptr;
    // Writes every settings file.
    void (*save_config)() = nullptr;

    // Bindings: a binding is the shell's 64-bit binding word, 0 when unbound.
    std::vector<InputNames> inputs;
    uint64_t (*get_input_binding)(uint32_t input, uint32_t slot, InputDevice device) = nullptr;
    void (*set_input_binding)(uint32_t input, uint32_t slot, InputDevice device, uint64_t binding) = nullptr;
    // Display text (prompt-font glyphs or key names); empty for the unbound word.
    std::string (*binding_text)(uint64_t binding) = nullptr;
    // Every binding of one device back to its defaults.
    void (*reset_input_bindings)(InputDevice device) = nullptr;
    void (*reset_single_input_binding)(InputDevice device, uint32_t input) = nullptr;
    // Binding capture: the shell's event filter takes the next press on the device.
    void (*start_scanning_input)(InputDevice device) = nullptr;
    void (*stop_scanning_input)() = nullptr;

    // Graphics device: highest multisampling level (0 none, 1 2x, 2 4x, 3 8x)
    // and programmable sample positions, as the renderer found them.
    int (*max_msaa_level)() = nullptr;
    bool (*sample_positions_supported)() = nullptr;

    // Debug page: the warp table and the two requests the game's patch code picks up.
    std::vector<WarpArea> warps;
    void (*do_warp)(int area, int scene, int entrance) = nullptr;
    void (*set_time)(uint8_t day, uint8_t hour, uint8_t minute) = nullptr;

    // Texture packs of mods: whether an option is the switch of a pack's
    // high-resolution content (with show_errors a malformed one is reported in
    // a message box), and the requests that switch that content on and off.
    bool (*is_texture_pack_enable_config_option)(const morvex::mods::ConfigOption& option, bool show_errors) = nullptr;
    void (*secondary_enable_texture_pack)(const std::string& mod_id) = nullptr;
    void (*secondary_disable_texture_pack)(const std::string& mod_id) = nullptr;
};

// Before the renderer starts; read afterwards without a lock.
void set_menu_host(const MenuHost& host);
const MenuHost& menu_host();

} // namespace morvexui
