#include "pellnor/input_events.h"

#include <SDL2/SDL.h>

#include <filesystem>
#include <list>
#include <mutex>

#include "controller_devices.h"
#include "pellnor/input_capture.h"
#include "pellnor/settings_store.h"
#include "pellnor/ui_input_hooks.h"
#include "shell_input.h"
#include "tessavarine/runtime_state.h"

namespace morvex {
namespace {

// Main thread only.
struct PumpState {
    // Once true, no more events are handled.
    bool quit_reported = false;
    // Whether a game ran when the pump last told the UI (a start that fails,
    // for instance at loading mods, returns to no game running).
    bool game_start_seen = false;
    // The files of the drop in progress; emptied when the next drop begins.
    std::list<std::filesystem::path> dropped_files;
};

PumpState& pump_state() {
    static PumpState state;
    return state;
}

const pellnor::UiInputHooks& hooks() { return pellnor::ui_input_hooks(); }

void queue_event(const SDL_Event& event) {
    if (hooks().queue_event != nullptr) {
        hooks().queue_event(event);
    }
}

bool ui_capturing_input() { return game_input_disabled(); }

void toggle_fullscreen() {
    if (hooks().toggle_fullscreen != nullptr) {
        hooks().toggle_fullscreen();
    }
}

void cancel_scanning_input() {
    if (hooks().cancel_scanning_input != nullptr) {
        hooks().cancel_scanning_input();
    } else {
        stop_scanning_input();
    }
}

// The game input whose binding is being captured, -1 when none.
int scanned_input_index() {
    return hooks().get_scanned_input_index != nullptr ? hooks().get_scanned_input_index() : -1;
}

// The menu rows (Toggle Menu, Accept, Apply) navigate the menu itself: they take
// no axis, and the D-pad keeps navigating while one of them is captured.
bool capturing_menu_row() {
    int row = scanned_input_index();
    return row >= static_cast<int>(GameInput::TOGGLE_MENU) && row <= static_cast<int>(GameInput::APPLY_MENU);
}

bool is_dpad_button(int button) {
    return button >= SDL_CONTROLLER_BUTTON_DPAD_UP && button <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
}

bool is_toggle_menu_button(int button) {
    for (size_t slot = 0; slot < 2; slot++) {
        InputField binding = get_input_binding(GameInput::TOGGLE_MENU, slot, InputDevice::Controller);
        if (binding.input_type == static_cast<uint32_t>(InputKind::PadButton) && binding.input_id == button) {
            return true;
        }
    }
    return false;
}

int handle_quit() {
    if (tessavarine::is_game_started() && hooks().open_quit_game_prompt != nullptr) {
        hooks().open_quit_game_prompt();
        if (hooks().activate_mouse != nullptr) {
            hooks().activate_mouse();
        }
        return 0;
    }
    tessavarine::quit();
    return 1;
}

void handle_key_down(SDL_Event* event) {
    const SDL_Keysym& key = event->key.keysym;
    // Held keys repeat only for a UI context that takes text; the game reads
    // held keys from the key state.
    if (!ui_capturing_input() && event->key.repeat != 0) {
        return;
    }
    bool override_key = should_override_keystate(key.scancode, static_cast<SDL_Keymod>(key.mod));
    if (key.scancode == SDL_SCANCODE_F11 || override_key) {
        toggle_fullscreen();
    }
    if (is_scanning_input()) {
        if (key.scancode == SDL_SCANCODE_ESCAPE) {
            cancel_scanning_input();
        } else if (is_scanning_device(InputDevice::Keyboard)) {
            set_scanned_input({static_cast<uint32_t>(InputKind::Key), key.scancode});
        }
        return;
    }
    if (!override_key) {
        queue_event(*event);
    }
}

void handle_axis_motion(SDL_Event* event) {
    if (!is_scanning_input()) {
        queue_event(*event);
        return;
    }
    if (!is_scanning_device(InputDevice::Controller) || capturing_menu_row()) {
        return;
    }
    int axis = event->caxis.axis;
    float value = event->caxis.value / 32768.0f;
    if (value <= 0.5f && value >= -0.5f) {
        return;
    }
    // Tells the controls menu which axis was taken, although the UI gets no
    // other events during a capture.
    SDL_Event taken{};
    taken.type = SDL_USEREVENT;
    taken.user.code = axis;
    queue_event(taken);
    set_scanned_input({static_cast<uint32_t>(InputKind::PadAxis), value > 0.5f ? axis + 1 : -(axis + 1)});
}

void handle_button_down(SDL_Event* event) {
    if (!is_scanning_input()) {
        queue_event(*event);
        return;
    }
    int button = event->cbutton.button;
    if (is_toggle_menu_button(button)) {
        cancel_scanning_input();
        return;
    }
    if (!is_scanning_device(InputDevice::Controller) || (capturing_menu_row() && is_dpad_button(button))) {
        return;
    }
    set_scanned_input({static_cast<uint32_t>(InputKind::PadButton), button});
}

void add_mouse_motion(const SDL_MouseMotionEvent& motion) {
    ShellInput& input = shell_input();
    std::lock_guard lock(input.motion_mutex);
    input.pending_mouse_delta.x += static_cast<float>(motion.xrel);
    input.pending_mouse_delta.y += static_cast<float>(motion.yrel);
}

void handle_drop(SDL_Event* event) {
    PumpState& state = pump_state();
    switch (event->type) {
    case SDL_DROPBEGIN: state.dropped_files.clear(); break;
    case SDL_DROPFILE:
        state.dropped_files.emplace_back(event->drop.file);
        SDL_free(event->drop.file);
        break;
    case SDL_DROPCOMPLETE:
        if (hooks().drop_files != nullptr) {
            hooks().drop_files(state.dropped_files);
        }
        break;
    }
}

// Mouse aiming captures and hides the pointer only in game, only with a
// mouse sensitivity, and only while no UI document takes the input.
void apply_cursor_rule() {
    bool cursor_enabled = morvexui::is_cursor_visible();
    if (get_mouse_sensitivity() == 0 || ui_capturing_input()) {
        SDL_ShowCursor(cursor_enabled ? SDL_ENABLE : SDL_DISABLE);
        SDL_SetRelativeMouseMode(SDL_FALSE);
        return;
    }
    bool started = tessavarine::is_game_started();
    SDL_ShowCursor(!started && cursor_enabled ? SDL_ENABLE : SDL_DISABLE);
    SDL_SetRelativeMouseMode(started ? SDL_TRUE : SDL_FALSE);
}

} // namespace

bool should_override_keystate(SDL_Scancode scancode, SDL_Keymod modifiers) {
    return scancode == SDL_SCANCODE_RETURN && (modifiers & KMOD_ALT) != 0;
}

void queue_if_enabled(SDL_Event* event) {
    if (!is_scanning_input()) {
        queue_event(*event);
    }
}

int sdl_event_filter(void*, SDL_Event* event) {
    switch (event->type) {
    case SDL_QUIT: return handle_quit();
    case SDL_KEYDOWN: handle_key_down(event); break;
    case SDL_MOUSEMOTION:
        if (!ui_capturing_input()) {
            add_mouse_motion(event->motion);
        }
        queue_if_enabled(event);
        break;
    case SDL_CONTROLLERAXISMOTION: handle_axis_motion(event); break;
    case SDL_CONTROLLERBUTTONDOWN: handle_button_down(event); break;
    // Always delivered, so the UI never sees a button stuck down by a capture.
    case SDL_CONTROLLERBUTTONUP: queue_event(*event); break;
    case SDL_CONTROLLERDEVICEADDED: add_controller(event->cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: remove_controller(event->cdevice.which); break;
    case SDL_CONTROLLERSENSORUPDATE: process_sensor_update(event->csensor); break;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPCOMPLETE: handle_drop(event); break;
    default: queue_if_enabled(event); break;
    }
    return 0;
}

void handle_events() {
    PumpState& state = pump_state();
    SDL_Event event;
    while (!state.quit_reported && SDL_PollEvent(&event)) {
        state.quit_reported = sdl_event_filter(nullptr, &event) != 0;
        apply_cursor_rule();
    }
    const bool started = tessavarine::is_game_started();
    if (started != state.game_start_seen) {
        state.game_start_seen = started;
        if (hooks().process_game_started != nullptr) {
            hooks().process_game_started();
        }
    }
}

} // namespace morvex
