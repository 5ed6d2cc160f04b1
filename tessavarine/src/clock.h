#pragma once
// Conversions between the N64 count and host time, shared by the clock calls
// and the Timer Thread.

#include <chrono>
#include <cstdint>

namespace tessavarine {

uint64_t count_now();
std::chrono::microseconds count_to_duration(uint64_t count);
std::chrono::steady_clock::time_point count_to_time_point(uint64_t count);

} // namespace tessavarine
