// The save file and the saving thread that mirrors the buffer into it.

#include <chrono>
#include <cstdio>

#include "backup_file/backup_file.h"
#include "save_state.h"
#include "tessavarine/error_handling.h"
#include "tessavarine/runtime_state.h"

namespace morvex {

namespace {

constexpr int64_t gather_wait_us = 10'000;
constexpr int max_gathered_changes = 129;

const char* const write_failed_text =
    "Failed to write to the save file. Check your file permissions and whether the save folder has been moved to "
    "Dropbox or similar, as this can cause issues.";

std::filesystem::path current_path() {
    SaveState& state = save_state();
    std::lock_guard lock(state.path_mutex);
    return state.file_path;
}

// Takes every signal already given without waiting; true when there was one.
bool drain_changes() {
    bool changed = false;
    while (save_state().write_signal.tryWait()) {
        changed = true;
    }
    return changed;
}

bool should_stop() { return tessavarine::is_exited() || save_state().stop_requested.load(std::memory_order_acquire); }

// One cycle: gather changes until they pause for 10 ms (or 129 arrived), write
// the file once if anything changed, then answer a pending swap request.
void saving_cycle() {
    SaveState& state = save_state();
    const ChangeWait wait_for_change = state.change_wait.load(std::memory_order_acquire);
    bool changed = false;
    int count = 0;
    while (wait_for_change(state.write_signal, gather_wait_us)) {
        changed = true;
        if (++count >= max_gathered_changes) {
            break;
        }
    }
    if (changed) {
        update_save_file();
    }
    if (state.swap_request.tryWait()) {
        state.swap_done.signal();
    }
}

void saving_thread_main() {
    while (!should_stop()) {
        saving_cycle();
    }
    // Changes made after the last cycle must still reach the file, and a game
    // thread waiting for its swap must not wait forever.
    if (drain_changes()) {
        update_save_file();
    }
    while (save_state().swap_request.tryWait()) {
        save_state().swap_done.signal();
    }
}

} // namespace

bool wait_on_clock(moodycamel::LightweightSemaphore& changes, int64_t timeout_us) { return changes.wait(timeout_us); }

bool is_plain_save_name(const std::u8string& name) {
    if (name.empty() || name == u8"." || name == u8"..") {
        return false;
    }
    for (char8_t c : name) {
        if (c == u8'/' || c == u8'\\' || c == 0) {
            return false;
        }
    }
    return true;
}

bool set_save_file_path(const std::u8string& subfolder, const std::u8string& name) {
    if ((!subfolder.empty() && !is_plain_save_name(subfolder)) || !is_plain_save_name(name)) {
        std::fprintf(stderr, "[WARN] Refused save file name: subfolder \"%s\", name \"%s\"\n",
                     reinterpret_cast<const char*>(subfolder.c_str()), reinterpret_cast<const char*>(name.c_str()));
        return false;
    }
    std::filesystem::path path = get_config_path() / "saves";
    if (!subfolder.empty()) {
        path /= subfolder;
    }
    path /= name + u8".bin";
    SaveState& state = save_state();
    std::lock_guard lock(state.path_mutex);
    if (state.file_path != path) {
        // Another file: its first failure is said again, naming it.
        state.write_failing.store(false, std::memory_order_relaxed);
    }
    state.file_path = path;
    return true;
}

void read_save_file() {
    SaveState& state = save_state();
    std::filesystem::path path = current_path();
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
        std::fprintf(stderr, "[WARN] Cannot create the save folder %s: %s\n", path.parent_path().c_str(),
                     error.message().c_str());
    }
    // A pipe would hold the Game Start Thread until a writer came: the reader
    // passes over it to the backup, and the player learns why the save is gone.
    if (backup_file::is_special_file(path)) {
        std::fprintf(stderr, "[WARN] The save file %s is not a regular file and is not read\n", path.c_str());
    }
    std::ifstream file = backup_file::open_input_file_with_backup(path, std::ios::binary);
    std::lock_guard lock(state.buffer_mutex);
    // Past the end of a short file the buffer reads as at a fresh start: zeros,
    // never the bytes of the save file used before a change_save_file.
    std::fill(state.buffer.begin(), state.buffer.end(), 0);
    if (file.is_open()) {
        file.read(reinterpret_cast<char*>(state.buffer.data()), static_cast<std::streamsize>(state.buffer.size()));
    }
}

void update_save_file() {
    SaveState& state = save_state();
    std::vector<uint8_t> snapshot;
    {
        std::lock_guard lock(state.buffer_mutex);
        snapshot = state.buffer;
    }
    const std::filesystem::path path = current_path();
    if (backup_file::write_file_with_backup(path, snapshot)) {
        state.write_failing.store(false, std::memory_order_relaxed);
        return;
    }
    // Said once until a write succeeds again: the buffer keeps the data and every
    // later change tries again, which would otherwise repeat the box each time.
    const std::error_code error = backup_file::last_system_error();
    if (!state.write_failing.exchange(true, std::memory_order_relaxed)) {
        std::fprintf(stderr, "[WARN] Cannot write the save file %s (%s)\n", path.c_str(), error.message().c_str());
        tessavarine::error_handling::message_box(write_failed_text);
    }
}

} // namespace morvex

namespace tessavarine {

using morvex::save_state;

std::string get_save_file_path() { return morvex::current_path().string(); }

void init_saving(uint8_t*) {
    flush_saving();
    morvex::SaveState& state = save_state();
    morvex::set_save_file_path(u8"", morvex::current_game_id());
    {
        std::lock_guard lock(state.buffer_mutex);
        state.buffer.assign(morvex::get_save_size(morvex::get_save_type()), 0);
    }
    morvex::read_save_file();
    std::lock_guard lock(state.thread_mutex);
    state.stop_requested.store(false, std::memory_order_release);
    if (!is_exited()) {
        state.saving_thread = std::thread(morvex::saving_thread_main);
    }
}

bool change_save_file(const std::u8string& subfolder, const std::u8string& name) {
    if ((!subfolder.empty() && !morvex::is_plain_save_name(subfolder)) || !morvex::is_plain_save_name(name)) {
        std::fprintf(stderr, "[WARN] Refused save file name: subfolder \"%s\", name \"%s\"\n",
                     reinterpret_cast<const char*>(subfolder.c_str()), reinterpret_cast<const char*>(name.c_str()));
        return false;
    }
    morvex::SaveState& state = save_state();
    bool running;
    {
        std::lock_guard lock(state.thread_mutex);
        running = state.saving_thread.joinable();
    }
    bool answered = false;
    if (running) {
        // The saving thread writes what it gathered to the old file, then answers;
        // one that is being stopped answers on its way out, or not at all once
        // it has ended, and then the changes are written here.
        state.swap_request.signal();
        while (!(answered = state.swap_done.wait(morvex::gather_wait_us)) && !morvex::should_stop()) {}
    }
    if (!answered) {
        std::lock_guard lock(state.thread_mutex);
        if (morvex::drain_changes()) {
            morvex::update_save_file();
        }
    }
    morvex::set_save_file_path(subfolder, name);
    morvex::read_save_file();
    return true;
}

void flush_saving() {
    morvex::SaveState& state = save_state();
    std::lock_guard lock(state.thread_mutex);
    if (!state.saving_thread.joinable()) {
        return;
    }
    state.stop_requested.store(true, std::memory_order_release);
    state.saving_thread.join();
}

void join_saving_thread() { flush_saving(); }

} // namespace tessavarine
