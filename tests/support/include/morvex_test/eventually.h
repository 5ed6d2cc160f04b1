#pragma once
// Waiting in tests for what another thread or process brings about. The limits
// are generous on purpose: they only turn a program that stopped into a failure
// with a message, and a slow, loaded machine must never reach them.

#include <chrono>
#include <functional>

namespace morvex::test {

inline constexpr std::chrono::seconds stuck_limit{60};

// Polls `done` until it holds (true) or the limit passed (false).
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = stuck_limit);

} // namespace morvex::test
