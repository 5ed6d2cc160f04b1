#pragma once
// Stops met on a game thread, as the program meets them: the runtime's own
// threads run beside it (the thread cleaner, the Timer Thread), and standard
// output and error go into a pipe, as when the program's output is piped or
// logged. A stop must still leave its line and end the process with its
// status from there.

#include <string>

#include "morvex_test/game_thread_harness.h"

namespace tessavarine::test {

// `body`, run on the first game thread of a forked copy of the test process,
// ended that copy with status 1 having written `line` and nothing else. A
// body that returns leaves the copy with status 0.
void expect_stop_on_game_thread(const GuestFunction& body, const std::string& line);

} // namespace tessavarine::test
