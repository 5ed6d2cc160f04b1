#pragma once
// The developer harness: command-line options that start the game by
// themselves, keep the program running in the background, silence audio and
// load automation scripts, which are played back on the VI Thread in place of
// controller 0 (see script_runner.h). While a script is loaded, fatal signals
// print a backtrace and message boxes only print, as nobody is there to
// dismiss them.

#include <cstdint>
#include <string>

#include "morvex_abi/context.h"

namespace quellmar::debug {

// First call of main, on the process's first thread.
void init(int argc, char** argv);
// The game's on-init hook ("Game Start Thread"): remembers RDRAM.
void on_game_init(uint8_t* rdram, morvex_context* ctx);
// The runtime's VI callback (VI Thread): the script's step, then the rumble ramp.
void on_vi();
// The runtime's controller read (game thread): the script's pad for
// controller 0 while it runs, else the real pad. It also notes the game's
// running mode for the VI Thread: game memory is read where the game's own
// writes are ordered before the read, never from the VI Thread.
bool get_input(int controller, uint16_t* buttons, float* x, float* y);
// Writes a PNG of the application window's visible part to `path`, in a
// folder of this user's own; false when there is no window or no image.
bool capture_window(const std::string& path);
// No desktop here restores the windows of an earlier run by itself, so there
// is nothing to switch off.
void disable_window_restoration();

// Crash backtraces: SIGSEGV, SIGBUS, SIGABRT and SIGILL print the stack, then
// end the process as the signal would have.
void install_crash_handler();

} // namespace quellmar::debug
