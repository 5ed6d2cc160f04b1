#pragma once
// The main thread's SDL event pump. Closing the window before a game runs
// quits; every other event goes to the UI event sink once the UI installs one.

#include <SDL2/SDL_events.h>

namespace pellnor {

// Drains SDL's event queue through the filter; stops for good once the filter
// has asked the runtime to quit.
void handle_events();

// Returns 1 when the event made it ask the runtime to quit, else 0.
int sdl_event_filter(void* user, SDL_Event* event);

// Where the UI receives the events the shell does not keep (main thread).
using UiEventSink = void(const SDL_Event& event);
void set_ui_event_sink(UiEventSink* sink);

} // namespace pellnor
