#pragma once
// Named points at which code announces that something happened; mods attach
// callbacks, which run in the user's mod order each time the event triggers.
// Every event has one global index: the base program's events first, then one
// consecutive block per loaded code mod.
//
// The table is written only by the mod loader on the game-start path, before
// any game or mod code runs; triggers read it without a lock from any game
// thread.

#include <cstddef>
#include <cstdint>

#include "morvex_mods/mod_context.h"
#include "morvex_mods/mod_function.h"

namespace morvex::mods {

struct EventCallback {
    size_t mod_index = 0; // the registering mod's index among the opened mods
    GenericFunction callback;
};

// Sizes the table to `count` events; new ones have no callbacks.
void setup_events(size_t count);
// `event_index` must be below the count given to setup_events.
void register_event_callback(size_t event_index, size_t mod_index, GenericFunction callback);
// Orders every event's callbacks by their mods' positions in the user's order.
void finish_event_setup(const ModContext& context);
// Forgets every event; a trigger afterwards is fatal until the next setup.
void reset_events();

} // namespace morvex::mods

extern "C" {
// Runs the callbacks of the event; each sees, and the caller gets back, the
// register file as it was at the trigger (memory changes stay). An index past
// the table ends the program with a message. Generated mod code passes the
// event's index as the third argument; only its 32 bits count.
void morvex_trigger_event(uint8_t* rdram, morvex_context* ctx, uint32_t event_index);
}
