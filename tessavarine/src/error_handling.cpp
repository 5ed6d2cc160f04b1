#include "tessavarine/error_handling.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "morvex_abi/stop.h"

namespace tessavarine::error_handling {
namespace {

// Written once by set_callbacks before other runtime threads start; read by any
// thread afterwards.
callbacks_t installed_callbacks{};

// Written by whoever drives a headless run (any thread), read by message_box.
std::atomic<bool> headless_mode{false};

} // namespace

void set_callbacks(const callbacks_t& callbacks) { installed_callbacks = callbacks; }

void message_box(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    if (headless_mode.load(std::memory_order_acquire)) {
        std::printf("[ERROR] %s\n", text);
        std::fflush(stdout);
        return;
    }
    if (installed_callbacks.message_box != nullptr) {
        installed_callbacks.message_box(text);
    }
}

void set_headless(bool headless) { headless_mode.store(headless, std::memory_order_release); }

bool is_headless() { return headless_mode.load(std::memory_order_acquire); }

void quick_exit(const char* file, int line, const char* function, int status) {
    morvex::stop_with_line(stderr, status, "Exiting with exit status '%i'. Function %s, at file %s:%i\n", status,
                           function, file, line);
}

} // namespace tessavarine::error_handling
