#include <execinfo.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "pellnor/debug_harness.h"

namespace quellmar::debug {
namespace {

constexpr int max_frames = 64;
constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGILL};

// Only async-signal-safe calls: raw writes, and the backtrace functions that
// the installer has already run once (their first call may load libgcc).
void on_fatal_signal(int signal_number) {
    void* frames[max_frames];
    const int count = backtrace(frames, max_frames);
    constexpr const char header[] = "[debug] fatal signal, backtrace:\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, header, sizeof(header) - 1);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    // The signal again with its default action, so the process ends the way it
    // would have without this handler (status, core dump).
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

} // namespace

void install_crash_handler() {
    void* warm_up[1];
    backtrace(warm_up, 1);
    for (const int signal_number : fatal_signals) {
        std::signal(signal_number, on_fatal_signal);
    }
}

} // namespace quellmar::debug
