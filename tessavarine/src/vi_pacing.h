#pragma once
// The VI Thread's schedule, taken from the absolute VI count and the program's
// start so that timing errors never add up. Tick n is due n / rate seconds
// after the start, rounded up to the next whole microsecond; the count at a
// moment is the number of ticks due by then, plus one. A tick that wakes at its
// due point therefore always moves the count on, and ticks that came late are
// skipped, never made up with a burst.

#include <chrono>
#include <cstdint>

namespace tessavarine {

struct ViPacing {
    uint32_t vis_per_second = 60;

    // How long after the start tick `vis` is due.
    std::chrono::microseconds due(uint64_t vis) const;
    // The VI count at a moment.
    uint64_t count_at(std::chrono::nanoseconds since_start) const;
    // When to wake for the next tick, the count being `vis`: its due point, or
    // `now` when that lies in the past or two seconds or more ahead.
    std::chrono::steady_clock::time_point target(uint64_t vis, std::chrono::steady_clock::time_point start,
                                                 std::chrono::steady_clock::time_point now) const;
};

} // namespace tessavarine
