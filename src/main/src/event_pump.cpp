/*
 * Pumps SDL events on the main thread and hands each to the UI sink set through set_ui_event_sink;
 * a quit that arrives before the game has started ends the runtime and stops the pumping.
 */
#include "pellnor/event_pump.h"

#include "tessavarine/runtime_state.h"

namespace pellnor {
namespace {

// Main thread only.
struct PumpState {
    bool quit_reported = false;
    UiEventSink* ui_sink = nullptr;
};

PumpState& pump_state() {
    static PumpState state;
    return state;
}

} // namespace

void set_ui_event_sink(UiEventSink* sink) { pump_state().ui_sink = sink; }

int sdl_event_filter(void*, SDL_Event* event) {
    // A quit before the game starts returns 1, which ends handle_events' loop; once the game has
    // started, quit events reach the sink like any other event.
    if (event->type == SDL_QUIT && !tessavarine::is_game_started()) {
        tessavarine::quit();
        return 1;
    }
    if (pump_state().ui_sink != nullptr) {
        pump_state().ui_sink(*event);
    }
    return 0;
}

void handle_events() {
    PumpState& state = pump_state();
    SDL_Event event;
    // quit_reported is never cleared, so once it is set, later calls poll nothing.
    while (!state.quit_reported && SDL_PollEvent(&event)) {
        state.quit_reported = sdl_event_filter(nullptr, &event) != 0;
    }
}

} // namespace pellnor
