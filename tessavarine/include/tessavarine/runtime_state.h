#pragma once
// Process-wide run state that the runtime's own threads poll: whether a game
// was asked for and whether the program is quitting.

#include <atomic>
#include <cstdint>
#include <semaphore>

namespace tessavarine {

enum class GameStatus : uint32_t {
    None = 0,    // no game asked for yet, or a start was abandoned
    Running = 1, // a start was requested; the game is booting or running
    Quit = 2,    // quit was requested before any game started
};

// Waited on by the thread that boots the game, stored and notified by whoever
// asks for a game or quits (any thread).
std::atomic<GameStatus>& game_status();

bool is_game_started();

// True once quit() has been called; the runtime's loops end when they see it.
bool is_exited();

// Sets the exit flag, turns a status of None into Quit and wakes every waiter
// on the game status.
void quit();

// Signalled once by the main thread when it leaves its loop; the Gfx Thread
// waits for it before it shuts the renderer down.
std::counting_semaphore<>& graphics_shutdown_ready();

} // namespace tessavarine

// Everything the SDK's osInitialize stood for is done before the game boots.
void osInitialize();
