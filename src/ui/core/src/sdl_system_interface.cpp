/*
 * Implements the toolkit's system hooks on top of SDL: a clock, mouse cursors and the clipboard.
 * The constructor creates seven system cursors and the destructor frees them. set_mouse_cursor
 * picks one of them by name.
 */
#include "morvexui/sdl_platform.h"

namespace morvexui {

SystemInterface_SDL::SystemInterface_SDL()
    : cursor_default(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW)),
      cursor_move(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEALL)),
      cursor_pointer(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND)),
      cursor_resize(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENWSE)),
      cursor_cross(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR)),
      cursor_text(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM)),
      cursor_unavailable(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_NO)) {}

// Cursor creation can fail and leave null, so only non-null cursors are freed.
SystemInterface_SDL::~SystemInterface_SDL() {
    for (SDL_Cursor* cursor : {cursor_default, cursor_move, cursor_pointer, cursor_resize, cursor_cross, cursor_text,
                               cursor_unavailable}) {
        if (cursor != nullptr) SDL_FreeCursor(cursor);
    }
}

double SystemInterface_SDL::get_elapsed_time() {
    // start is captured on the first call, shared by all instances, so time counts from that call.
    // For example, 3,000,000 ticks at 1,000,000 Hz gives 3.0 seconds.
    static const Uint64 start = SDL_GetPerformanceCounter();
    static const double frequency = double(SDL_GetPerformanceFrequency());
    return double(SDL_GetPerformanceCounter() - start) / frequency;
}

void SystemInterface_SDL::set_mouse_cursor(const std::string& name) {
    SDL_Cursor* cursor = nullptr;
    if (name.empty() || name == "arrow") {
        cursor = cursor_default;
    } else if (name == "move" || name.rfind("rmlui-scroll", 0) == 0) {
        cursor = cursor_move;
    } else if (name == "pointer") {
        cursor = cursor_pointer;
    } else if (name == "resize") {
        cursor = cursor_resize;
    } else if (name == "cross") {
        cursor = cursor_cross;
    } else if (name == "text") {
        cursor = cursor_text;
    } else if (name == "unavailable") {
        cursor = cursor_unavailable;
    }
    if (cursor != nullptr) SDL_SetCursor(cursor);
}

void SystemInterface_SDL::set_clipboard_text(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

// SDL returns an allocated string that must be released with SDL_free. A null result becomes empty
// text.
void SystemInterface_SDL::get_clipboard_text(std::string& text) {
    char* raw = SDL_GetClipboardText();
    text = raw != nullptr ? raw : "";
    SDL_free(raw);
}

} // namespace morvexui
