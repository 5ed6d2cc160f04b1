#include "morvexui/ui_state.h"

#include "sorvo_window/main_thread_tasks.h"
#include "tessavarine/error_handling.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <string>

namespace morvexui {

namespace {

constexpr const char* program_title = "Quell Mar: Morvexed";

void show_box(const std::string& text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, program_title, text.c_str(), nullptr);
}

// Windows and dialogs belong to the main thread: a box asked for elsewhere is
// handed to it. Headless runs (tests, automation) have nobody to dismiss one.
void present(const char* text, bool wait) {
    std::printf("[ERROR] %s\n", text);
    std::fflush(stdout);
    if (tessavarine::error_handling::is_headless()) return;
    std::string copy = text;
    sorvo::MainThreadTasks& tasks = sorvo::MainThreadTasks::instance();
    if (!tasks.hasMainThread() || tasks.isMainThread()) {
        show_box(copy);
    } else if (wait) {
        ui_state_mutex().release_held_by_this_thread();
        tasks.runSync([copy] { show_box(copy); });
    } else {
        tasks.post([copy] { show_box(copy); });
    }
}

} // namespace

void message_box(const char* text) { present(text, false); }

void fatal_message_box(const char* text) { present(text, true); }

} // namespace morvexui
