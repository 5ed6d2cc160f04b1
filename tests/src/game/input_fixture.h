#pragma once
// SDL on the test's display with game controllers from SDL's virtual joystick
// driver (no hardware), a record of everything the event filter hands to the
// UI, and SDL's key array set by hand (pushed key events do not change it).

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <filesystem>
#include <list>
#include <memory>
#include <vector>

#include "pellnor/input_bindings.h"

namespace morvex::test {

// Binding kinds as stored in a field.
constexpr uint32_t key = static_cast<uint32_t>(InputKind::Key);
constexpr uint32_t button = static_cast<uint32_t>(InputKind::PadButton);
constexpr uint32_t axis = static_cast<uint32_t>(InputKind::PadAxis);

// What reached the UI through the installed hooks, and what the hooks answer.
struct UiRecord {
    std::vector<SDL_Event> events;
    bool capturing = false;
    int scanned_row = -1;
    int fullscreen_toggles = 0;
    int quit_prompts = 0;
    int mouse_activations = 0;
    int cancels = 0;
    int game_started_calls = 0;
    std::vector<std::list<std::filesystem::path>> drops;

    int count(uint32_t type) const;
};

// One virtual game controller: every button and axis of a standard pad.
struct VirtualPad {
    int32_t instance_id = -1;
    SDL_Joystick* joystick = nullptr;
    // The high-frequency motor's last setting; SDL passes only changes on.
    uint16_t rumble_high = 0;
    int rumble_calls = 0;

    void set_axis(SDL_GameControllerAxis axis, int16_t value) const;
    void set_button(SDL_GameControllerButton button, bool down) const;
};

class InputTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Attaches a pad and lets the filter see it arrive.
    VirtualPad& attach_pad();
    // Detaches it and lets the filter see it go.
    void detach_pad(VirtualPad& pad);
    // Runs SDL's event pump through the filter (the main thread's per-iteration work).
    static void pump();
    static void push(SDL_Event event);
    // Pushes a key press (not a repeat) with modifiers.
    static void push_key(SDL_Scancode scancode, uint16_t modifiers = KMOD_NONE, bool repeat = false);
    static void push_button(SDL_GameControllerButton button);
    // A sensor reading of a controller instance at a time of the sensor's clock.
    static void push_sensor(int32_t instance, SDL_SensorType sensor, uint32_t time_ms, float x, float y, float z);
    // Sets a key in SDL's key array, as if it were held; cleared after the test.
    static void hold_key(SDL_Scancode scancode, bool held = true);

    static UiRecord& ui();

private:
    std::vector<std::unique_ptr<VirtualPad>> pads_;
};

} // namespace morvex::test
