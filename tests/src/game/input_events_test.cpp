/*
 * Drives input handling with SDL events and virtual controllers from the InputTest fixture, then
 * checks the UiRecord of what the UI hooks received and what the polled reads return. Each test
 * pushes events or changes pad state and then calls pump(). The capture tests bracket this between
 * start_scanning_input and stop_scanning_input and collect the result through get_scanned_input.
 * Game status, mouse sensitivity, the cursor flag and the UiRecord persist between cases, so each
 * case sets the ones it depends on.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "input_fixture.h"
#include "pellnor/input_capture.h"
#include "pellnor/input_events.h"
#include "pellnor/input_reads.h"
#include "pellnor/settings_store.h"
#include "pellnor/ui_input_hooks.h"
#include "tessavarine/runtime_state.h"

namespace morvex::test {
namespace {

using InputEvents = InputTest;

TEST_F(InputEvents, CaptureStartsCancelsAndCompletes) {
    // captured is what the first get_scanned_input after the act returns; still_scanning and
    // cancels are the capture state and the UI's cancel count afterwards.
    struct Case {
        const char* name;
        InputDevice device;
        int row; // the controls menu's row being bound
        std::function<void(VirtualPad&)> act;
        InputField captured;
        bool still_scanning;
        int cancels;
    };
    auto key_press = [](SDL_Scancode scancode) { return [=](VirtualPad&) { push_key(scancode); }; };
    auto pad_button = [](SDL_GameControllerButton b) { return [=](VirtualPad& pad) { pad.set_button(b, true); }; };
    auto pad_axis = [](SDL_GameControllerAxis a, int16_t v) { return [=](VirtualPad& pad) { pad.set_axis(a, v); }; };
    const int a_row = static_cast<int>(GameInput::A);
    // An axis is captured as ±(axis number + 1): LEFTX to the left gives -1 and TRIGGERRIGHT gives
    // +6. -13107 is about 0.4 of 32767 and is not taken; -20000 is about 0.61 and is.
    const int accept_row = static_cast<int>(GameInput::ACCEPT_MENU);
    // clang-format off
    const Case cases[] = {
        {"keyboard takes a key", InputDevice::Keyboard, a_row, key_press(SDL_SCANCODE_F), {key, 9}, false, 0},
        {"keyboard: Escape cancels", InputDevice::Keyboard, a_row, key_press(SDL_SCANCODE_ESCAPE), {}, false, 1},
        {"keyboard takes F11", InputDevice::Keyboard, a_row, key_press(SDL_SCANCODE_F11), {key, 68}, false, 0},
        {"keyboard ignores pad buttons", InputDevice::Keyboard, a_row, pad_button(SDL_CONTROLLER_BUTTON_A), {}, true,
         0},
        {"keyboard ignores sticks", InputDevice::Keyboard, a_row, pad_axis(SDL_CONTROLLER_AXIS_LEFTX, 30000), {}, true,
         0},
        {"Toggle Menu's button cancels a keyboard capture", InputDevice::Keyboard, a_row,
         pad_button(SDL_CONTROLLER_BUTTON_BACK), {}, false, 1},
        {"controller takes a button", InputDevice::Controller, a_row, pad_button(SDL_CONTROLLER_BUTTON_X), {button, 2},
         false, 0},
        {"controller ignores keys", InputDevice::Controller, a_row, key_press(SDL_SCANCODE_S), {}, true, 0},
        {"controller: Escape cancels", InputDevice::Controller, a_row, key_press(SDL_SCANCODE_ESCAPE), {}, false, 1},
        {"Toggle Menu's button cancels a controller capture", InputDevice::Controller, a_row,
         pad_button(SDL_CONTROLLER_BUTTON_BACK), {}, false, 1},
        {"a stick at 0.4 takes nothing", InputDevice::Controller, a_row,
         pad_axis(SDL_CONTROLLER_AXIS_LEFTX, -13107), {}, true, 0},
        {"a stick past half left takes -1", InputDevice::Controller, a_row,
         pad_axis(SDL_CONTROLLER_AXIS_LEFTX, -20000), {axis, -1}, false, 0},
        {"a trigger past half takes +6", InputDevice::Controller, a_row,
         pad_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000), {axis, 6}, false, 0},
        {"menu rows take no axis", InputDevice::Controller, accept_row, pad_axis(SDL_CONTROLLER_AXIS_LEFTY, 32767), {},
         true, 0},
        {"menu rows leave the D-pad to the menu", InputDevice::Controller, accept_row,
         pad_button(SDL_CONTROLLER_BUTTON_DPAD_UP), {}, true, 0},
        {"menu rows take other buttons", InputDevice::Controller, accept_row, pad_button(SDL_CONTROLLER_BUTTON_Y),
         {button, 3}, false, 0},
    };
    // clang-format on
    VirtualPad& pad = attach_pad();
    // Every axis and button is released and pumped first, so state left from the previous case
    // cannot count as a new press; the UiRecord is cleared afterwards.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
        pad.set_axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
        pad.set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++) pad.set_button(SDL_GameControllerButton(b), false);
        pump();
        ui() = UiRecord{};
        ui().scanned_row = c.row;

        start_scanning_input(c.device);
        // Input is disabled from the start of a capture until stop_scanning_input, as checked
        // again after that call.
        EXPECT_TRUE(all_input_disabled());
        c.act(pad);
        pump();
        EXPECT_EQ(get_scanned_input(), c.captured);
        // Handed out once.
        EXPECT_EQ(get_scanned_input(), InputField{});
        EXPECT_EQ(is_scanning_input(), c.still_scanning);
        EXPECT_EQ(ui().cancels, c.cancels);
        // During a capture the UI hears only of a taken axis (a user event
        // with the axis number); key and button presses never reach it.
        EXPECT_EQ(ui().count(SDL_KEYDOWN), 0);
        EXPECT_EQ(ui().count(SDL_CONTROLLERBUTTONDOWN), 0);
        EXPECT_EQ(ui().count(SDL_CONTROLLERAXISMOTION), 0);
        bool took_axis = c.captured.input_type == axis;
        ASSERT_EQ(ui().count(SDL_USEREVENT), took_axis ? 1 : 0);
        for (const SDL_Event& event : ui().events) {
            if (event.type == SDL_USEREVENT) {
                // The user event's code is the axis number, |id| - 1: -1 gives 0 and +6 gives 5.
                EXPECT_EQ(event.user.code, std::abs(c.captured.input_id) - 1);
            }
        }
        // Called in every case, including ones already finished or cancelled.
        stop_scanning_input();
        EXPECT_FALSE(all_input_disabled());
    }
}

TEST_F(InputEvents, WhatTheUiReceivesOutsideACapture) {
    VirtualPad& pad = attach_pad();
    ui() = UiRecord{};
    push_key(SDL_SCANCODE_A);
    push_key(SDL_SCANCODE_A, KMOD_NONE, true); // a repeat: dropped
    push_key(SDL_SCANCODE_F11);                // toggles and is delivered
    push_key(SDL_SCANCODE_RETURN, KMOD_LALT);  // toggles and is delivered to nobody
    push_key(SDL_SCANCODE_RETURN);
    pad.set_button(SDL_CONTROLLER_BUTTON_A, true);
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 12000);
    pump();
    EXPECT_EQ(ui().fullscreen_toggles, 2);
    std::vector<int> keys;
    for (const SDL_Event& event : ui().events) {
        if (event.type == SDL_KEYDOWN) keys.push_back(event.key.keysym.scancode);
    }
    // The fullscreen toggles come from F11 and Alt+Return. The keys received are the first A, F11
    // and the plain Return; the repeat and Alt+Return are absent.
    EXPECT_EQ(keys, (std::vector<int>{SDL_SCANCODE_A, SDL_SCANCODE_F11, SDL_SCANCODE_RETURN}));
    EXPECT_EQ(ui().count(SDL_CONTROLLERBUTTONDOWN), 1);
    // Outside a capture, a pad button press and an axis change each reach the UI once.
    EXPECT_EQ(ui().count(SDL_CONTROLLERAXISMOTION), 1);

    // A text field (a capturing UI context) receives the repeats.
    ui() = UiRecord{};
    ui().capturing = true;
    push_key(SDL_SCANCODE_A, KMOD_NONE, true);
    pump();
    EXPECT_EQ(ui().count(SDL_KEYDOWN), 1);

    // Button releases reach the UI even during a capture.
    ui() = UiRecord{};
    start_scanning_input(InputDevice::Keyboard);
    pad.set_button(SDL_CONTROLLER_BUTTON_A, false);
    pump();
    EXPECT_EQ(ui().count(SDL_CONTROLLERBUTTONUP), 1);
}

TEST_F(InputEvents, CloseRequests) {
    struct Case {
        const char* name;
        bool game_running;
        bool prompt_installed;
        int result;
        int prompts;
    };
    const Case cases[] = {
        {"during a game the quit prompt asks", true, true, 0, 1},
        {"without a UI to ask, a game quits", true, false, 1, 0},
        {"before a game the program quits", false, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui() = UiRecord{};
        pellnor::UiInputHooks hooks = pellnor::ui_input_hooks();
        // With the quit-prompt hook set to null there is no UI to ask, so a request during a game
        // quits.
        hooks.open_quit_game_prompt = c.prompt_installed ? hooks.open_quit_game_prompt : nullptr;
        pellnor::set_ui_input_hooks(hooks);
        tessavarine::game_status().store(c.game_running ? tessavarine::GameStatus::Running
                                                        : tessavarine::GameStatus::None);
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        // The filter returns 0 when it opens the prompt instead of quitting, which also activates
        // the mouse once, and 1 when the program exits, as is_exited confirms.
        EXPECT_EQ(sdl_event_filter(nullptr, &quit), c.result);
        EXPECT_EQ(ui().quit_prompts, c.prompts);
        EXPECT_EQ(ui().mouse_activations, c.prompts);
        EXPECT_EQ(tessavarine::is_exited(), c.result == 1);
    }
}

TEST_F(InputEvents, ControllersComeAndGo) {
    // Standard output is captured for the add and remove log lines checked at the end.
    testing::internal::CaptureStdout();
    VirtualPad& first = attach_pad();
    first.set_button(SDL_CONTROLLER_BUTTON_A, true);
    pump();
    poll_inputs();
    // SDL_CONTROLLER_BUTTON_A is button 0, so {button, 0} reads it as pressed after the poll.
    EXPECT_TRUE(get_input_digital(InputField{button, 0}));

    // Removed between two polls: the reads skip it at once, before the next
    // poll rebuilds the list (its handle is closed).
    detach_pad(first);
    EXPECT_FALSE(get_input_digital(InputField{button, 0}));
    poll_inputs();
    EXPECT_FALSE(get_input_digital(InputField{button, 0}));

    VirtualPad& second = attach_pad();
    second.set_axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    pump();
    poll_inputs();
    // {axis, -2} is the negative half of axis 1, LEFTY, so full deflection at -32768 reads 1.0.
    EXPECT_EQ(get_input_analog(InputField{axis, -2}), 1.0f);
    std::string output = testing::internal::GetCapturedStdout();
    // The first controller is logged with index 0 and its instance id; the second is matched by
    // its instance id alone.
    EXPECT_NE(output.find("Controller added: 0\n  Instance ID: " + std::to_string(first.instance_id)),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("Controller removed: " + std::to_string(first.instance_id)), std::string::npos) << output;
    EXPECT_NE(output.find("  Instance ID: " + std::to_string(second.instance_id)), std::string::npos) << output;
}

TEST_F(InputEvents, DroppedFilesArriveTogetherAtTheEndOfTheDrop) {
    auto drop = [](uint32_t type, const char* file = nullptr) {
        SDL_Event event{};
        event.type = type;
        event.drop.file = file != nullptr ? SDL_strdup(file) : nullptr;
        push(event);
    };
    drop(SDL_DROPBEGIN);
    drop(SDL_DROPFILE, "/tmp/one.mvm");
    drop(SDL_DROPFILE, "/tmp/two.mvm");
    drop(SDL_DROPCOMPLETE);
    pump();
    // Both files arrive as one list, in drop order, only at DROPCOMPLETE.
    ASSERT_EQ(ui().drops.size(), 1u);
    EXPECT_EQ(ui().drops[0], (std::list<std::filesystem::path>{"/tmp/one.mvm", "/tmp/two.mvm"}));
    // The list is emptied when the next drop begins, not after delivery.
    drop(SDL_DROPCOMPLETE);
    drop(SDL_DROPBEGIN);
    drop(SDL_DROPCOMPLETE);
    pump();
    ASSERT_EQ(ui().drops.size(), 3u);
    // The lone DROPCOMPLETE delivers the previous two files again. The next DROPBEGIN empties the
    // list, so the last delivery is empty.
    EXPECT_EQ(ui().drops[1].size(), 2u);
    EXPECT_TRUE(ui().drops[2].empty());
}

TEST_F(InputEvents, MouseMotionSumsUpBetweenPolls) {
    auto move = [](int dx, int dy) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.xrel = dx;
        event.motion.yrel = dy;
        push(event);
    };
    // At sensitivity 50 the summed motion (10 + 6, -4 + 2) = (16, -2) comes out halved as (8, -1).
    set_mouse_sensitivity(50);
    move(10, -4);
    move(6, 2);
    pump();
    poll_inputs();
    float x = 0.0f;
    float y = 0.0f;
    get_mouse_deltas(&x, &y);
    EXPECT_EQ(x, 8.0f);
    EXPECT_EQ(y, -1.0f);
    // While a UI document takes the input the motion is the UI's alone.
    ui().capturing = true;
    move(100, 100);
    pump();
    poll_inputs();
    get_mouse_deltas(&x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    // The UiRecord was not cleared, so the count is the two earlier moves plus this one: the UI
    // receives motion in both states.
    EXPECT_EQ(ui().count(SDL_MOUSEMOTION), 3);
}

TEST_F(InputEvents, TheCursorRule) {
    SDL_Window* window = SDL_CreateWindow("cursor", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    struct Case {
        const char* name;
        int mouse_sensitivity;
        bool game_running;
        bool ui_capturing;
        bool cursor_enabled;
        bool shown;
        bool relative;
    };
    // shown is whether SDL's cursor is enabled and relative is whether relative mouse mode is on.
    // Mouse aiming in a game with no UI capture hides the cursor and turns relative mode on. At
    // sensitivity 0 the cursor follows the cursor flag and relative mode stays off.
    const Case cases[] = {
        {"menus before a game", 50, false, false, true, true, false},
        {"mouse aiming in game", 50, true, false, true, false, true},
        {"a UI document open in game", 50, true, true, true, true, false},
        {"no mouse aiming: the UI decides", 0, true, false, false, false, false},
        {"no mouse aiming, pointer wanted", 0, true, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_mouse_sensitivity(c.mouse_sensitivity);
        tessavarine::game_status().store(c.game_running ? tessavarine::GameStatus::Running
                                                        : tessavarine::GameStatus::None);
        ui().capturing = c.ui_capturing;
        morvexui::set_cursor_visible(c.cursor_enabled);
        SDL_Event nudge{};
        nudge.type = SDL_USEREVENT;
        // An empty user event gives pump an event to run, after which the cursor state is read.
        push(nudge);
        pump();
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE, c.shown);
        EXPECT_EQ(SDL_GetRelativeMouseMode() == SDL_TRUE, c.relative);
    }
    // The cursor flag persists between tests, so it is restored to visible.
    morvexui::set_cursor_visible(true);
    SDL_DestroyWindow(window);
}

// Once for each change: checked in a fresh process, whatever ran before in this one.
TEST_F(InputEvents, TheUiHearsEachTimeAGameStartsOrAStartIsAbandoned) {
    // The threadsafe style runs the death-test child by re-executing the test binary rather than
    // forking this process's current state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits 0 only if the start count goes 0, 1, 2, 3, one for each change to Running or
    // back to None. The second pump after each change shows that no call is repeated.
    EXPECT_EXIT(
        {
            pump();
            const int before = ui().game_started_calls;
            tessavarine::game_status().store(tessavarine::GameStatus::Running);
            pump();
            pump();
            const int started = ui().game_started_calls;
            // A mod failed to load: the start is abandoned.
            tessavarine::game_status().store(tessavarine::GameStatus::None);
            pump();
            pump();
            const int abandoned = ui().game_started_calls;
            tessavarine::game_status().store(tessavarine::GameStatus::Running);
            pump();
            // At once: the child's SDL is never shut down.
            std::_Exit(before == 0 && started == 1 && abandoned == 2 && ui().game_started_calls == 3 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace morvex::test
