// Names of game threads and of native threads.

#include <pthread.h>

#include <string>

#include "tessavarine/threads.h"

namespace tessavarine {
namespace {

// Linux keeps at most 15 bytes of a thread name (plus the terminator).
constexpr size_t native_name_limit = 15;

// Copied once at start-up, before game threads exist; read by each new one.
threads::callbacks_t thread_callbacks{};

} // namespace

void set_native_thread_name(const std::string& name) {
    std::string native = name;
    if (native.size() > native_name_limit) {
        size_t length = native_name_limit;
        // Step back over UTF-8 continuation bytes so no character is split.
        while (length > 0 && (static_cast<unsigned char>(native[length]) & 0xC0) == 0x80) {
            length--;
        }
        native.resize(length);
    }
    pthread_setname_np(pthread_self(), native.c_str());
}

void set_native_thread_priority(ThreadPriority) {}

namespace threads {

void set_callbacks(const callbacks_t& callbacks) { thread_callbacks = callbacks; }

std::string get_game_thread_name(const OSThread_t* thread) {
    if (thread_callbacks.get_game_thread_name != nullptr) {
        return thread_callbacks.get_game_thread_name(thread);
    }
    return "Game Thread " + std::to_string(thread->id);
}

} // namespace threads

} // namespace tessavarine
