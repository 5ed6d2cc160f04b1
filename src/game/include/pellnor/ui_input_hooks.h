#pragma once
// What the event filter asks of the UI framework and the menus. The UI fills
// this record and installs it from the composition root before the runtime
// starts; until then (and for any hook left null) the shell does without: events
// meant for the UI are dropped, no UI context captures input, nothing is being
// bound, and a close request during a game quits at once, as there is no quit
// prompt to ask.

#include <SDL2/SDL_events.h>

#include <filesystem>
#include <list>

namespace pellnor {

struct UiInputHooks {
    // Copies the event into the UI event queue; never blocks.
    void (*queue_event)(const SDL_Event& event) = nullptr;
    // True while a shown UI document takes the input (the game's pad then reads empty).
    bool (*is_context_capturing_input)() = nullptr;
    // Makes the mouse the UI's primary input (the quit prompt opens from a close request).
    void (*activate_mouse)() = nullptr;
    // Flips between windowed and full screen (F11, Alt+Return).
    void (*toggle_fullscreen)() = nullptr;
    // Asks whether to quit a running game.
    void (*open_quit_game_prompt)() = nullptr;
    // Every file of one completed drop on the window.
    void (*drop_files)(const std::list<std::filesystem::path>& paths) = nullptr;
    // Each time the pump sees a game start, or a start abandoned (a mod that
    // failed to load returns to the launcher with no game running).
    void (*process_game_started)() = nullptr;
    // The game input whose binding the controls menu is capturing, -1 when none.
    int (*get_scanned_input_index)() = nullptr;
    // Ends a capture without a binding: calls morvex::stop_scanning_input and
    // resets the menu's capture row and slot.
    void (*cancel_scanning_input)() = nullptr;
};

// Main thread, before the runtime starts: the hooks are read afterwards without
// a lock, by the main thread and (is_context_capturing_input) the game thread.
void set_ui_input_hooks(const UiInputHooks& hooks);
const UiInputHooks& ui_input_hooks();

} // namespace pellnor
