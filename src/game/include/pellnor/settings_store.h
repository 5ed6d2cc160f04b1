#pragma once
// The user's non-graphics settings. Each value is one 32-bit word read and
// written whole from any thread; setters store values unchanged (no clamping)
// and tell the configuration menu's data model which variable changed.

#include <cstdint>
#include <functional>
#include <string_view>

namespace pellnor {

enum class TargetingMode : uint32_t { Switch, Hold };
enum class FilmGrainMode : uint32_t { On, Off };
enum class RadioBoxMode : uint32_t { Expand, Original };
enum class AimInvertMode : uint32_t { On, Off };

} // namespace pellnor

namespace morvex {

enum class BackgroundInputMode : uint32_t { On, Off };

BackgroundInputMode get_background_input_mode();
void set_background_input_mode(BackgroundInputMode mode);
int get_rumble_strength();
void set_rumble_strength(int percent);
int get_gyro_sensitivity();
void set_gyro_sensitivity(int percent);
int get_mouse_sensitivity();
void set_mouse_sensitivity(int percent);
int get_joystick_deadzone();
void set_joystick_deadzone(int percent);

} // namespace morvex

namespace pellnor {

TargetingMode get_targeting_mode();
void set_targeting_mode(TargetingMode mode);
FilmGrainMode get_film_grain_mode();
void set_film_grain_mode(FilmGrainMode mode);
RadioBoxMode get_radio_comm_box_mode();
void set_radio_comm_box_mode(RadioBoxMode mode);
AimInvertMode get_invert_y_axis_mode();
void set_invert_y_axis_mode(AimInvertMode mode);
AimInvertMode get_analog_camera_invert_mode();
void set_analog_camera_invert_mode(AimInvertMode mode);
bool get_debug_mode_enabled();
void set_debug_mode_enabled(bool enabled);

int get_main_volume();
void set_main_volume(int percent);
int get_bgm_volume();
void set_bgm_volume(int percent);
int get_sfx_volume();
void set_sfx_volume(int percent);
int get_voice_volume();
void set_voice_volume(int percent);
bool get_low_health_beeps_enabled();
void set_low_health_beeps_enabled(bool enabled);

// The percentages are stored as written (a 250 stays 250); whoever uses one
// takes it through this: 0 to 100 as 0.0 to 1.0, values outside clamped.
float percent_fraction(int percent);

// Music, effects, voice and main volume to 100 and low-health beeps on, then
// every variable of "sound_options_model" marked dirty.
void reset_sound_settings();

// The configuration menu installs this while its data models exist; it is told
// (model name, variable name) after every store. An empty function detaches.
// Called on the thread that runs the setter.
using SettingsChangeListener = std::function<void(std::string_view model, std::string_view variable)>;
void set_settings_change_listener(SettingsChangeListener listener);

} // namespace pellnor
