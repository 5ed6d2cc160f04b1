/*
 * Checks the process-wide settings store: setters keep values as given and report each change as
 * model and variable through the change listener. Readers turn percentages into fractions clamped
 * to 0..1, the sound reset restores defaults with one notice per setting, and the background-input
 * mode sets an SDL hint. Values persist between tests, so each test sets or resets what it reads.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL_hints.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "pellnor/settings_store.h"

namespace pellnor {
namespace {

// Collects each notice as "model.variable" in arrival order; the destructor clears the listener so
// no later notice reaches a destroyed recorder.
struct Recorder {
    std::vector<std::string> changes;
    Recorder() {
        set_settings_change_listener([this](std::string_view model, std::string_view variable) {
            changes.push_back(std::string(model) + "." + std::string(variable));
        });
    }
    ~Recorder() { set_settings_change_listener({}); }
};

TEST(SettingsStore, SettersStoreUnclampedAndNotifyTheirVariable) {
    Recorder recorder;
    // Out-of-range values such as 250 and -5 are stored as given; clamping happens only when read
    // through percent_fraction.
    morvex::set_rumble_strength(250);
    EXPECT_EQ(morvex::get_rumble_strength(), 250);
    set_radio_comm_box_mode(RadioBoxMode::Expand);
    EXPECT_EQ(get_radio_comm_box_mode(), RadioBoxMode::Expand);
    set_debug_mode_enabled(true);
    EXPECT_TRUE(get_debug_mode_enabled());
    set_main_volume(-5);
    EXPECT_EQ(get_main_volume(), -5);
    set_low_health_beeps_enabled(false);
    EXPECT_FALSE(get_low_health_beeps_enabled());
    EXPECT_EQ(recorder.changes,
              (std::vector<std::string>{"general_model.rumble_strength", "general_model.radio_comm_box_mode",
                                        "debug_model.debug_enabled", "sound_options_model.main_volume",
                                        "sound_options_model.low_health_beeps_enabled"}));
}

// Exact float equality holds because each expected fraction is exact: 50 gives 0.5, and values
// past either end, even INT_MIN and INT_MAX, stop at 0 or 1.
TEST(SettingsStore, ReadersTakePercentagesClampedToZeroToHundred) {
    const std::pair<int, float> rows[] = {{-5, 0.0f},  {0, 0.0f},       {50, 0.5f},     {100, 1.0f},
                                          {250, 1.0f}, {INT_MAX, 1.0f}, {INT_MIN, 0.0f}};
    for (const auto& [percent, fraction] : rows) {
        EXPECT_EQ(percent_fraction(percent), fraction) << percent;
    }
}

TEST(SettingsStore, ResetSoundRestoresDefaultsAndMarksTheModel) {
    set_bgm_volume(3);
    set_voice_volume(4);
    set_low_health_beeps_enabled(false);
    // Created after the setup setters, so only the reset's notices count: main, BGM, SFX and voice
    // volume plus the beeps switch.
    Recorder recorder;
    reset_sound_settings();
    EXPECT_EQ(get_main_volume(), 100);
    EXPECT_EQ(get_bgm_volume(), 100);
    EXPECT_EQ(get_sfx_volume(), 100);
    EXPECT_EQ(get_voice_volume(), 100);
    EXPECT_TRUE(get_low_health_beeps_enabled());
    EXPECT_EQ(recorder.changes.size(), 5u);
}

TEST(SettingsStore, BackgroundInputSetsTheSdlHint) {
    morvex::set_background_input_mode(morvex::BackgroundInputMode::Off);
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS), "0");
    morvex::set_background_input_mode(morvex::BackgroundInputMode::On);
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS), "1");
}

} // namespace
} // namespace pellnor
