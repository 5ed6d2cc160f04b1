#include "pellnor/message_box.h"

#include <cstdio>

#include "morvexui/ui_state.h"
#include "pellnor/window.h"

namespace pellnor {

// The window is made on the main thread before any other thread that reports
// through the box exists, so every thread sees it once it is there.
void show_message_box(const char* text) {
    if (window != nullptr) {
        morvexui::message_box(text);
        return;
    }
    std::printf("[ERROR] %s\n", text);
    std::fflush(stdout);
}

} // namespace pellnor
