// The general and sound pages: the shell's stored settings, read and written
// through its store as the page changes them; the files are written when the
// menu closes.
#include "config_models.h"
#include "option_binding.h"

#include "morvexui/menus.h"
#include "morvexui/ui_state.h"

namespace morvexui {

// The bind helpers read and write through the settings store, so this model keeps no state of its
// own.
void make_general_bindings(uikit::Context* context) {
    uikit::DataModelConstructor constructor =
        make_model_or_exit(context, "general_model", "Failed to make RmlUi data model for the control options menu");
    bind_config_list_events(constructor);
    // Plain values use bind_setting; settings chosen from a list use bind_setting_option with the
    // table of texts that names each choice.
    bind_setting(constructor, "rumble_strength", Setting::RumbleStrength);
    bind_setting(constructor, "gyro_sensitivity", Setting::GyroSensitivity);
    bind_setting(constructor, "mouse_sensitivity", Setting::MouseSensitivity);
    bind_setting(constructor, "joystick_deadzone", Setting::JoystickDeadzone);
    bind_setting_option(constructor, "targeting_mode", targeting_mode_texts, Setting::TargetingMode);
    bind_setting_option(constructor, "background_input_mode", on_off_texts, Setting::BackgroundInputMode);
    bind_setting_option(constructor, "film_grain_mode", on_off_texts, Setting::FilmGrainMode);
    bind_setting_option(constructor, "radio_comm_box_mode", radio_box_texts, Setting::RadioCommBoxMode);
    bind_setting_option(constructor, "invert_y_axis_mode", on_off_texts, Setting::InvertYAxisMode);
    bind_setting_option(constructor, "analog_camera_invert_mode", on_off_texts, Setting::AnalogCameraInvertMode);
    std::lock_guard lock(ui_state_mutex());
    config_models().general = constructor.get_model_handle();
}

void make_sound_options_bindings(uikit::Context* context) {
    uikit::DataModelConstructor constructor =
        make_model_or_exit(context, "sound_options_model", "Failed to make RmlUi data model for the sound options menu");
    bind_config_list_events(constructor);
    // The handle is taken before the bind_atomic calls because each call receives it.
    const uikit::DataModelHandle model = constructor.get_model_handle();
    {
        std::lock_guard lock(ui_state_mutex());
        // Published in a scope of its own so that the lock is released before the bindings are
        // made.
        config_models().sound_options = model;
    }
    bind_atomic(constructor, model, "main_volume", Setting::MainVolume);
    bind_atomic(constructor, model, "bgm_volume", Setting::BgmVolume);
    bind_atomic(constructor, model, "sfx_volume", Setting::SfxVolume);
    bind_atomic(constructor, model, "voice_volume", Setting::VoiceVolume);
    bind_atomic(constructor, model, "low_health_beeps_enabled", Setting::LowHealthBeepsEnabled);
}

// Names that match none of the three models are ignored. The work runs inside
// with_ui_state_closed_context because it touches the shared model handles.
void mark_settings_variable_dirty(std::string_view model, std::string_view variable) {
    with_ui_state_closed_context([&] {
        ConfigModels& models = config_models();
        const std::string name(variable);
        if (model == "general_model") models.general.dirty_variable(name);
        if (model == "sound_options_model") models.sound_options.dirty_variable(name);
        if (model == "debug_model") models.debug.dirty_variable(name);
    });
}

} // namespace morvexui
