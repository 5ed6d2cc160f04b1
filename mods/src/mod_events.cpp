#include "morvex_mods/mod_events.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tessavarine/error_handling.h"

namespace morvex::mods {
namespace {

// Indexed by global event index. Written by the loader before game code runs,
// read by game threads without a lock afterwards.
std::vector<std::vector<EventCallback>> event_callbacks;

} // namespace

void setup_events(size_t count) { event_callbacks.resize(count); }

void register_event_callback(size_t event_index, size_t mod_index, GenericFunction callback) {
    event_callbacks[event_index].push_back(EventCallback{mod_index, callback});
}

void finish_event_setup(const ModContext& context) {
    for (std::vector<EventCallback>& callbacks : event_callbacks) {
        std::sort(callbacks.begin(), callbacks.end(), [&context](const EventCallback& a, const EventCallback& b) {
            return context.get_mod_order_index(a.mod_index) < context.get_mod_order_index(b.mod_index);
        });
    }
}

void reset_events() { event_callbacks.clear(); }

} // namespace morvex::mods

extern "C" void morvex_trigger_event(uint8_t* rdram, morvex_context* ctx, uint32_t event_index) {
    using morvex::mods::event_callbacks;
    if (event_index >= event_callbacks.size()) {
        std::printf("Event %u triggered, but only %zu events have been registered!\n", event_index,
                    event_callbacks.size());
        std::fflush(stdout);
        tessavarine::error_handling::message_box("Encountered an error with loaded mods: event index out of bounds");
        tessavarine::error_handling::quick_exit("mod_events", __LINE__, "morvex_trigger_event", 1);
    }
    // On this call's own stack, so a callback may trigger further events.
    const morvex_context saved = *ctx;
    for (const morvex::mods::EventCallback& callback : event_callbacks[event_index]) {
        morvex::mods::call_mod_function(callback.callback, rdram, ctx);
        *ctx = saved;
    }
}
