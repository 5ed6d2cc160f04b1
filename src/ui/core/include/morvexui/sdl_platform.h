#pragma once
// The toolkit's platform on SDL2: time, mouse cursors and the clipboard, and
// the conversion of one SDL event into the matching toolkit input calls.
#include "uikit/context.h"
#include "uikit/input.h"
#include "uikit/system_interface.h"

#include <SDL2/SDL.h>

#include <string>

namespace morvexui {

class SystemInterface_SDL : public uikit::SystemInterface {
public:
    SystemInterface_SDL();
    ~SystemInterface_SDL() override;
    SystemInterface_SDL(const SystemInterface_SDL&) = delete;
    SystemInterface_SDL& operator=(const SystemInterface_SDL&) = delete;

    void SetWindow(SDL_Window* window) { this->window = window; }
    // Seconds since the first call.
    double get_elapsed_time() override;
    // "" and "arrow", "move", "pointer", "resize", "cross", "text", "unavailable",
    // and any name beginning "rmlui-scroll" (move); other names keep the cursor.
    void set_mouse_cursor(const std::string& name) override;
    void set_clipboard_text(const std::string& text) override;
    void get_clipboard_text(std::string& text) override;

private:
    SDL_Window* window = nullptr;
    SDL_Cursor* cursor_default = nullptr;
    SDL_Cursor* cursor_move = nullptr;
    SDL_Cursor* cursor_pointer = nullptr;
    SDL_Cursor* cursor_resize = nullptr;
    SDL_Cursor* cursor_cross = nullptr;
    SDL_Cursor* cursor_text = nullptr;
    SDL_Cursor* cursor_unavailable = nullptr;
};

} // namespace morvexui

namespace RmlSDL {

// Passes one event to the context; the toolkit's result, true for events it does not take.
bool InputEventHandler(uikit::Context* context, SDL_Event& event);
uikit::input::KeyIdentifier ConvertKey(int sdl_key);
// Left 0, right 1, middle 2, anything else 3.
int ConvertMouseButton(int sdl_button);
int GetKeyModifierState();
// The mask of a given SDL modifier state.
int ConvertKeyModifiers(int sdl_mods);

} // namespace RmlSDL
