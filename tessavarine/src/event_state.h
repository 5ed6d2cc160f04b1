#pragma once
// The state the game's event and VI calls change and the event threads read:
// event registrations, the two VI records and the VI Thread's register
// snapshot. One mutex, the events mutex, guards all of it and every post of an
// event message.

#include <cstdint>
#include <mutex>

#include "tessavarine/events.h"
#include "tessavarine/message_queue.h"

namespace tessavarine {

struct EventRegistration {
    uint32_t mq = 0; // N64 address of an OSMesgQueue, 0 = none
    uint32_t msg = 0;
};

inline constexpr uint32_t vi_state_black = 0x20;
inline constexpr uint32_t vi_state_repeat_line = 0x40;

struct ViRecord {
    const uint8_t* mode = nullptr; // host address of an OSViMode (in RDRAM or the dummy mode)
    uint32_t framebuffer = 0;      // N64 address
    EventRegistration event;
    uint32_t state = 0; // vi_state_black, vi_state_repeat_line
    uint32_t control = 0;
    uint32_t retrace_count = 1;
};

struct EventState {
    std::mutex mutex; // the events mutex
    EventRegistration sp;
    EventRegistration dp;
    EventRegistration ai;
    EventRegistration si;
    ViRecord records[2];
    uint32_t cur = 0;                 // records[cur] is shown, records[cur ^ 1] is edited
    renderer::ViRegisters snapshot{}; // rebuilt by the VI Thread each tick

    ViRecord& next() { return records[cur ^ 1]; }
    ViRecord& current() { return records[cur]; }
};

// The runtime's one record of event state.
EventState& event_state();

// The mode the VI Thread shows before a game starts (host words, RDRAM order).
const uint8_t* dummy_vi_mode();

// Posts an event message when its queue is registered. The events mutex must be held.
void post_event(const EventRegistration& registration, EventMessageSource source);

// Builds the snapshot from the next record, then makes the next record current
// and starts the next one from a copy of it. The events mutex must be held.
void rebuild_snapshot_and_latch(EventState& state);

} // namespace tessavarine
