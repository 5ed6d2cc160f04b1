/*
 * Keeps every user setting in one lazily built store of atomics, shared by the pellnor and morvex
 * accessor functions. Getters only load a value. Setters store the value first and then call the
 * single installed listener with a model name and a variable name, so a listener that reads back
 * through a getter sees the new value. The listener is copied under its mutex and called outside
 * it. The background-input setter also updates an SDL hint before storing.
 */
#include "pellnor/settings_store.h"

#include <SDL2/SDL_hints.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace pellnor {
namespace {

// One word per setting. Plain relaxed atomics for the general values (each is
// read and written whole, nothing is ordered against it); the sound values are
// sequentially consistent as the audio and game threads read them.
struct SettingsStore {
    std::atomic<TargetingMode> targeting_mode{TargetingMode::Switch};
    std::atomic<morvex::BackgroundInputMode> background_input{morvex::BackgroundInputMode::On};
    std::atomic<int> rumble_strength{50};
    std::atomic<int> gyro_sensitivity{50};
    std::atomic<int> mouse_sensitivity{0};
    std::atomic<int> joystick_deadzone{0};
    std::atomic<FilmGrainMode> film_grain{FilmGrainMode::On};
    std::atomic<RadioBoxMode> radio_comm_box{RadioBoxMode::Original};
    std::atomic<AimInvertMode> invert_y_axis{AimInvertMode::On};
    std::atomic<AimInvertMode> analog_camera_invert{AimInvertMode::On};
    std::atomic<bool> debug_mode{false};
    std::atomic<int> main_volume{100};
    std::atomic<int> bgm_volume{100};
    std::atomic<int> sfx_volume{100};
    std::atomic<int> voice_volume{100};
    std::atomic<int> low_health_beeps{1};

    // Guards the listener: installed before the runtime starts, copied by setters.
    std::mutex listener_mutex;
    // An empty listener means setters store without notifying anyone.
    SettingsChangeListener listener;
};

// A function-local static, built on the first call with thread-safe initialisation, so it exists
// before any getter or setter runs.
SettingsStore& store() {
    static SettingsStore instance;
    return instance;
}

// These model names, together with the variable strings below, are passed unchanged to the
// listener.
constexpr const char* general_model = "general_model";
constexpr const char* sound_model = "sound_options_model";

// The listener runs outside the store's lock: it takes the UI's lock, which the
// UI thread already holds when a page's write reaches a setter.
void notify(std::string_view model, std::string_view variable) {
    SettingsStore& s = store();
    SettingsChangeListener listener;
    {
        std::lock_guard lock(s.listener_mutex);
        listener = s.listener;
    }
    if (listener) {
        listener(model, variable);
    }
}

// The store happens before notify, so the value is visible to the listener on the same thread.
template <typename T>
void store_relaxed(std::atomic<T>& field, T value, std::string_view model, std::string_view variable) {
    field.store(value, std::memory_order_relaxed);
    notify(model, variable);
}

// All sound settings share the sound_model name, and the store is sequentially consistent to match
// the plain load() in the sound getters.
void store_sound(std::atomic<int>& field, int value, std::string_view variable) {
    field.store(value, std::memory_order_seq_cst);
    notify(sound_model, variable);
}

} // namespace

TargetingMode get_targeting_mode() { return store().targeting_mode.load(std::memory_order_relaxed); }
void set_targeting_mode(TargetingMode mode) {
    store_relaxed(store().targeting_mode, mode, general_model, "targeting_mode");
}
FilmGrainMode get_film_grain_mode() { return store().film_grain.load(std::memory_order_relaxed); }
void set_film_grain_mode(FilmGrainMode mode) {
    store_relaxed(store().film_grain, mode, general_model, "film_grain_mode");
}
RadioBoxMode get_radio_comm_box_mode() { return store().radio_comm_box.load(std::memory_order_relaxed); }
void set_radio_comm_box_mode(RadioBoxMode mode) {
    store_relaxed(store().radio_comm_box, mode, general_model, "radio_comm_box_mode");
}
AimInvertMode get_invert_y_axis_mode() { return store().invert_y_axis.load(std::memory_order_relaxed); }
void set_invert_y_axis_mode(AimInvertMode mode) {
    store_relaxed(store().invert_y_axis, mode, general_model, "invert_y_axis_mode");
}
AimInvertMode get_analog_camera_invert_mode() { return store().analog_camera_invert.load(std::memory_order_relaxed); }
void set_analog_camera_invert_mode(AimInvertMode mode) {
    store_relaxed(store().analog_camera_invert, mode, general_model, "analog_camera_invert_mode");
}
bool get_debug_mode_enabled() { return store().debug_mode.load(std::memory_order_relaxed); }
void set_debug_mode_enabled(bool enabled) {
    // Debug mode is announced under its own "debug_model" name, not general_model.
    store_relaxed(store().debug_mode, enabled, "debug_model", "debug_enabled");
}

// The value is clamped only here; the setters store any int as given. For example, 150 gives 1.0,
// -5 gives 0.0 and 37 gives 0.37.
float percent_fraction(int percent) { return static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f; }

int get_main_volume() { return store().main_volume.load(); }
void set_main_volume(int percent) { store_sound(store().main_volume, percent, "main_volume"); }
int get_bgm_volume() { return store().bgm_volume.load(); }
void set_bgm_volume(int percent) { store_sound(store().bgm_volume, percent, "bgm_volume"); }
int get_sfx_volume() { return store().sfx_volume.load(); }
void set_sfx_volume(int percent) { store_sound(store().sfx_volume, percent, "sfx_volume"); }
int get_voice_volume() { return store().voice_volume.load(); }
void set_voice_volume(int percent) { store_sound(store().voice_volume, percent, "voice_volume"); }
// Any nonzero stored value reads as enabled, and the setter stores only 1 or 0.
bool get_low_health_beeps_enabled() { return store().low_health_beeps.load() != 0; }
void set_low_health_beeps_enabled(bool enabled) {
    store_sound(store().low_health_beeps, enabled ? 1 : 0, "low_health_beeps_enabled");
}

// Restores the same values the store starts with.
void reset_sound_settings() {
    SettingsStore& s = store();
    s.bgm_volume.store(100);
    s.sfx_volume.store(100);
    s.voice_volume.store(100);
    s.main_volume.store(100);
    s.low_health_beeps.store(1);
    // All five values are stored before the first notification, so a listener reacting to any of
    // them already reads every reset value.
    for (const char* variable :
         {"main_volume", "bgm_volume", "sfx_volume", "voice_volume", "low_health_beeps_enabled"}) {
        notify(sound_model, variable);
    }
}

// Passing an empty listener silences notifications from then on. The move happens under the lock
// that notify takes for its copy.
void set_settings_change_listener(SettingsChangeListener listener) {
    SettingsStore& s = store();
    std::lock_guard lock(s.listener_mutex);
    s.listener = std::move(listener);
}

} // namespace pellnor

namespace morvex {

BackgroundInputMode get_background_input_mode() {
    return pellnor::store().background_input.load(std::memory_order_relaxed);
}
// Only On maps to "1"; any other mode sets the hint to "0". The hint is set before the store and
// the notification.
void set_background_input_mode(BackgroundInputMode mode) {
    // Controllers keep working while the window is in the background only when On.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, mode == BackgroundInputMode::On ? "1" : "0");
    pellnor::store_relaxed(pellnor::store().background_input, mode, pellnor::general_model, "background_input_mode");
}
int get_rumble_strength() { return pellnor::store().rumble_strength.load(std::memory_order_relaxed); }
// The strength is not clamped here, and neither are the sensitivity and deadzone values below.
void set_rumble_strength(int percent) {
    pellnor::store_relaxed(pellnor::store().rumble_strength, percent, pellnor::general_model, "rumble_strength");
}
int get_gyro_sensitivity() { return pellnor::store().gyro_sensitivity.load(std::memory_order_relaxed); }
void set_gyro_sensitivity(int percent) {
    pellnor::store_relaxed(pellnor::store().gyro_sensitivity, percent, pellnor::general_model, "gyro_sensitivity");
}
int get_mouse_sensitivity() { return pellnor::store().mouse_sensitivity.load(std::memory_order_relaxed); }
void set_mouse_sensitivity(int percent) {
    pellnor::store_relaxed(pellnor::store().mouse_sensitivity, percent, pellnor::general_model, "mouse_sensitivity");
}
int get_joystick_deadzone() { return pellnor::store().joystick_deadzone.load(std::memory_order_relaxed); }
void set_joystick_deadzone(int percent) {
    pellnor::store_relaxed(pellnor::store().joystick_deadzone, percent, pellnor::general_model, "joystick_deadzone");
}

} // namespace morvex
