#pragma once
// The main thread's SDL event handling. One filter decides, per event, what
// the shell keeps (close requests, full-screen keys, binding capture, mouse and
// gyro sums, controller hot-plug, dropped files) and what goes on to the UI
// event queue; while a binding is being captured the UI gets nothing.

#include <SDL2/SDL_events.h>

namespace morvex {

// Drains SDL's event queue through the filter and applies the cursor rule;
// stops for good once the filter has asked the runtime to quit. Main thread,
// once per iteration of the runtime's main loop.
void handle_events();

// Returns 1 when the event made it ask the runtime to quit, else 0. `user` is
// not used.
int sdl_event_filter(void* user, SDL_Event* event);

// Hands the event to the UI unless a binding is being captured.
void queue_if_enabled(SDL_Event* event);

// Alt+Return is the full-screen chord: neither the game nor the UI sees it.
bool should_override_keystate(SDL_Scancode scancode, SDL_Keymod modifiers);

} // namespace morvex
