#pragma once
// The one save-memory record of the process.

// The semaphore header needs the queue header before it.
#include <concurrentqueue/blockingconcurrentqueue.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "morvex/save_memory.h"

namespace morvex {

// How the saving thread waits for the next change: true when one came within
// timeout_us. The runtime waits on the clock; a test can end each gathering by
// hand instead, so that what it counts does not depend on the machine's speed.
using ChangeWait = bool (*)(moodycamel::LightweightSemaphore& changes, int64_t timeout_us);
bool wait_on_clock(moodycamel::LightweightSemaphore& changes, int64_t timeout_us);

struct SaveState {
    // Game threads read and change the buffer; the saving thread copies it.
    std::mutex buffer_mutex;
    std::vector<uint8_t> buffer; // guarded by buffer_mutex

    // Written by game threads (change_save_file) while the saving thread waits
    // for its swap request, read by the saving thread under path_mutex.
    std::mutex path_mutex;
    std::filesystem::path file_path; // guarded by path_mutex

    // Whether the last write of the current save file failed (its failure was
    // said). Set by whoever writes the file: the saving thread, or
    // change_save_file once that thread has ended; cleared also by a change of
    // the path.
    std::atomic<bool> write_failing{false};

    moodycamel::LightweightSemaphore write_signal; // one signal per change
    // Set before the saving thread starts, read by it.
    std::atomic<ChangeWait> change_wait{&wait_on_clock};
    moodycamel::LightweightSemaphore swap_request; // change_save_file -> saving thread
    moodycamel::LightweightSemaphore swap_done;    // saving thread -> change_save_file

    // Started and joined by whoever starts the game and ends the program;
    // stop_requested is written by flush_saving and read by the saving thread.
    std::mutex thread_mutex;
    std::thread saving_thread; // guarded by thread_mutex
    std::atomic<bool> stop_requested{false};
};

SaveState& save_state();

} // namespace morvex
