/*
 * Translates SDL input and window events into calls on a uikit context. A table built on first use
 * maps SDL key codes to toolkit key identifiers, and mouse buttons and modifier bits are converted
 * by a switch and a mask. InputEventHandler sends each event type to the matching context call,
 * passing the modifier state SDL reports at that moment. Each case returns what the context call
 * returns, and event types that are not routed return true.
 */
#include "morvexui/sdl_platform.h"

#include <unordered_map>

namespace RmlSDL {

using namespace uikit::input;

namespace {

// The map is built once by a lambda inside a function-local static, which C++ initialises exactly
// once even across threads. Every later call returns the same map.
const std::unordered_map<int, KeyIdentifier>& key_table() {
    static const std::unordered_map<int, KeyIdentifier> table = [] {
        std::unordered_map<int, KeyIdentifier> t;
        t[SDLK_SPACE] = KI_SPACE;
        // Maps SDLK_0 + i to KI_0 + i, for example i = 3 gives SDLK_0 + 3 and KI_0 + 3. Both
        // ranges must therefore run in the same order without gaps, and the same holds for letters
        // and the numbered keypad and function keys below.
        for (int i = 0; i < 10; ++i) t[SDLK_0 + i] = KeyIdentifier(KI_0 + i);
        for (int i = 0; i < 26; ++i) t[SDLK_a + i] = KeyIdentifier(KI_A + i);
        t[SDLK_SEMICOLON] = KI_OEM_1;
        t[SDLK_PLUS] = KI_OEM_PLUS;
        t[SDLK_COMMA] = KI_OEM_COMMA;
        t[SDLK_MINUS] = KI_OEM_MINUS;
        t[SDLK_PERIOD] = KI_OEM_PERIOD;
        t[SDLK_SLASH] = KI_OEM_2;
        t[SDLK_BACKQUOTE] = KI_OEM_3;
        t[SDLK_LEFTBRACKET] = KI_OEM_4;
        t[SDLK_BACKSLASH] = KI_OEM_5;
        t[SDLK_RIGHTBRACKET] = KI_OEM_6;
        t[SDLK_QUOTEDBL] = KI_OEM_7;
        // Keypad 0 is set on its own because the loop below covers only 1 to 9, counting up from
        // SDLK_KP_1.
        t[SDLK_KP_0] = KI_NUMPAD0;
        for (int i = 0; i < 9; ++i) t[SDLK_KP_1 + i] = KeyIdentifier(KI_NUMPAD1 + i);
        t[SDLK_KP_ENTER] = KI_NUMPADENTER;
        t[SDLK_KP_MULTIPLY] = KI_MULTIPLY;
        t[SDLK_KP_PLUS] = KI_ADD;
        t[SDLK_KP_MINUS] = KI_SUBTRACT;
        t[SDLK_KP_PERIOD] = KI_DECIMAL;
        t[SDLK_KP_DIVIDE] = KI_DIVIDE;
        t[SDLK_KP_EQUALS] = KI_OEM_NEC_EQUAL;
        t[SDLK_BACKSPACE] = KI_BACK;
        t[SDLK_TAB] = KI_TAB;
        t[SDLK_CLEAR] = KI_CLEAR;
        t[SDLK_RETURN] = KI_RETURN;
        t[SDLK_PAUSE] = KI_PAUSE;
        t[SDLK_CAPSLOCK] = KI_CAPITAL;
        t[SDLK_ESCAPE] = KI_ESCAPE;
        t[SDLK_PAGEUP] = KI_PRIOR;
        t[SDLK_PAGEDOWN] = KI_NEXT;
        t[SDLK_END] = KI_END;
        t[SDLK_HOME] = KI_HOME;
        t[SDLK_LEFT] = KI_LEFT;
        t[SDLK_UP] = KI_UP;
        t[SDLK_RIGHT] = KI_RIGHT;
        t[SDLK_DOWN] = KI_DOWN;
        t[SDLK_INSERT] = KI_INSERT;
        t[SDLK_DELETE] = KI_DELETE;
        t[SDLK_HELP] = KI_HELP;
        for (int i = 0; i < 12; ++i) t[SDLK_F1 + i] = KeyIdentifier(KI_F1 + i);
        // A second run for F13 to F15, starting from SDLK_F13, since the loop above stops after
        // F12.
        for (int i = 0; i < 3; ++i) t[SDLK_F13 + i] = KeyIdentifier(KI_F13 + i);
        t[SDLK_NUMLOCKCLEAR] = KI_NUMLOCK;
        t[SDLK_SCROLLLOCK] = KI_SCROLL;
        t[SDLK_LSHIFT] = KI_LSHIFT;
        t[SDLK_RSHIFT] = KI_RSHIFT;
        t[SDLK_LCTRL] = KI_LCONTROL;
        t[SDLK_RCTRL] = KI_RCONTROL;
        t[SDLK_LALT] = KI_LMENU;
        t[SDLK_RALT] = KI_RMENU;
        t[SDLK_LGUI] = KI_LMETA;
        t[SDLK_RGUI] = KI_RMETA;
        return t;
    }();
    return table;
}

} // namespace

// A code missing from the table gives KI_UNKNOWN. Both key_table() calls return the same static
// map, so comparing against end() is valid.
KeyIdentifier ConvertKey(int sdl_key) {
    auto found = key_table().find(sdl_key);
    return found != key_table().end() ? found->second : KI_UNKNOWN;
}

// SDL numbers the buttons left 1, middle 2 and right 3. The toolkit takes 0 for left, 1 for right
// and 2 for middle, and any other button, such as X1, becomes 3.
int ConvertMouseButton(int sdl_button) {
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return 3;
    }
}

// KMOD_CTRL, KMOD_SHIFT and KMOD_ALT each cover both the left and right keys, so either side sets
// the bit. For example, left shift with caps lock on gives KM_SHIFT | KM_CAPSLOCK.
int ConvertKeyModifiers(int sdl_mods) {
    int mask = 0;
    if (sdl_mods & KMOD_CTRL) mask |= KM_CTRL;
    if (sdl_mods & KMOD_SHIFT) mask |= KM_SHIFT;
    if (sdl_mods & KMOD_ALT) mask |= KM_ALT;
    if (sdl_mods & KMOD_CAPS) mask |= KM_CAPSLOCK;
    if (sdl_mods & KMOD_NUM) mask |= KM_NUMLOCK;
    return mask;
}

// Reads SDL's current modifier state instead of the state stored in the event.
int GetKeyModifierState() { return ConvertKeyModifiers(SDL_GetModState()); }

bool InputEventHandler(uikit::Context* context, SDL_Event& event) {
    switch (event.type) {
    case SDL_MOUSEMOTION:
        return context->process_mouse_move(event.motion.x, event.motion.y, GetKeyModifierState());
    case SDL_MOUSEBUTTONDOWN: {
        const bool result =
            context->process_mouse_button_down(ConvertMouseButton(event.button.button), GetKeyModifierState());
        // While a button is held, capture keeps motion and the release coming even when the
        // pointer is outside the window. Without it, a drag started in the UI might never see its
        // button-up. Capture is dropped on button up.
        SDL_CaptureMouse(SDL_TRUE);
        return result;
    }
    case SDL_MOUSEBUTTONUP:
        SDL_CaptureMouse(SDL_FALSE);
        return context->process_mouse_button_up(ConvertMouseButton(event.button.button), GetKeyModifierState());
    case SDL_MOUSEWHEEL:
        // Negated, so SDL's positive y, which means scrolling away from the user, reaches the
        // context as a negative delta.
        return context->process_mouse_wheel(-float(event.wheel.y), GetKeyModifierState());
    case SDL_KEYDOWN: {
        bool result = context->process_key_down(ConvertKey(event.key.keysym.sym), GetKeyModifierState());
        // Enter on the main keys or the keypad also sends a newline as text input.
        // process_text_input is called before the && is evaluated, so it always runs, and false
        // from either call makes the handler return false.
        if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) {
            result = context->process_text_input("\n") && result;
        }
        return result;
    }
    case SDL_KEYUP: return context->process_key_up(ConvertKey(event.key.keysym.sym), GetKeyModifierState());
    case SDL_TEXTINPUT: return context->process_text_input(event.text.text);
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        // A resize passes the new width and height to the context and reports the event as
        // handled.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            context->set_dimensions({event.window.data1, event.window.data2});
            return true;
        case SDL_WINDOWEVENT_LEAVE: return context->process_mouse_leave();
        default: return true;
        }
    default: return true;
    }
}

} // namespace RmlSDL
