#pragma once
// The two ways the runtime and the application report a failure: a message the
// user sees (logged, then shown by whatever box the application installed) and
// an immediate end of the process that logs where it was decided.

namespace tessavarine::error_handling {

struct callbacks_t {
    // Shows text to the user and returns once it was dismissed; may be null.
    using message_box_t = void(const char* text);
    message_box_t* message_box = nullptr;
};

// Stores the record. Called once during start-up, before any runtime thread
// exists; the record is only read afterwards.
void set_callbacks(const callbacks_t& callbacks);

// Writes text and a newline to standard error, then shows it through the
// installed box (the calling thread waits until the user dismisses it).
void message_box(const char* text);

// Tests and unattended runs have nobody to dismiss a box: while headless is on,
// message_box prints "[ERROR] <text>" on standard output instead of calling the
// installed box, so the caller never blocks.
void set_headless(bool headless);
bool is_headless();

// Writes the exiting line with the caller's location to standard error and ends
// the process at once with status: no destructors, no exit handlers, no flush of
// other streams.
[[noreturn]] void quick_exit(const char* file, int line, const char* function, int status);

} // namespace tessavarine::error_handling
