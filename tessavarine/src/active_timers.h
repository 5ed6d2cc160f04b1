#pragma once
// The Timer Thread's pending timers. Each entry is the thread's own snapshot of
// an armed timer, taken when the game armed it: the game may rewrite its timer
// record at any time, so the order never depends on RDRAM.

#include <cstdint>
#include <set>

namespace tessavarine {

struct ActiveTimer {
    uint32_t timer = 0;     // N64 address of the game's OSTimer
    uint64_t fire_time = 0; // count at which it expires
    uint64_t interval = 0;  // 0 = one-shot
    uint32_t mq = 0;
    uint32_t msg = 0;
};

// Ordered by fire time, equal fire times by timer address; one entry per timer.
class ActiveTimers {
public:
    // Replaces any entry of the same timer (a re-armed timer moves to its new time).
    void add(const ActiveTimer& entry);
    void remove(uint32_t timer);
    bool empty() const { return entries_.empty(); }
    // The earliest entry, taken out of the set. The set must not be empty.
    ActiveTimer take_first();

private:
    struct EarlierFirst {
        bool operator()(const ActiveTimer& a, const ActiveTimer& b) const {
            return a.fire_time != b.fire_time ? a.fire_time < b.fire_time : a.timer < b.timer;
        }
    };
    std::set<ActiveTimer, EarlierFirst> entries_;
};

} // namespace tessavarine
