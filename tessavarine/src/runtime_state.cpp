/*
 * Keeps process-wide run state in atomics: the game status, an exit flag and a semaphore for
 * graphics shutdown. quit sets the exit flag and moves the status to Quit only if the game never
 * started.
 */
#include "tessavarine/runtime_state.h"

namespace tessavarine {
namespace {

// Written with release stores by any thread, read with acquire loads.
std::atomic<bool> exited{false};

} // namespace

std::atomic<GameStatus>& game_status() {
    static std::atomic<GameStatus> status{GameStatus::None};
    return status;
}

bool is_game_started() { return game_status().load(std::memory_order_acquire) != GameStatus::None; }

bool is_exited() { return exited.load(std::memory_order_acquire); }

std::counting_semaphore<>& graphics_shutdown_ready() {
    static std::counting_semaphore<> semaphore{0};
    return semaphore;
}

void quit() {
    exited.store(true, std::memory_order_release);
    GameStatus expected = GameStatus::None;
    // The exchange succeeds only from None, so a game that has already started keeps its status.
    // notify_all wakes any thread waiting on the status atomic.
    game_status().compare_exchange_strong(expected, GameStatus::Quit, std::memory_order_acq_rel);
    game_status().notify_all();
}

} // namespace tessavarine

void osInitialize() {}
