#pragma once
// The one UI state (owned here, used on the present thread under ui_state_mutex).
#include "morvexui/sdl_platform.h"
#include "morvexui/ui_context.h"
#include "morvexui/ui_state.h"
#include "morvexui/ui_handles.h"
#include "morvexui/ui_menus.h"
#include "morvexui/ui_render_interface.h"

#include "uikit/context.h"

#include <SDL2/SDL.h>

#include <memory>
#include <vector>

namespace morvexui {

struct ShownContext {
    ContextId context;
    uikit::Document* document;
};

class UIState {
public:
    UIState(SDL_Window* window, sorvo::RenderInterface* interface, sorvo::RenderDevice* device);
    ~UIState();

    // Callers hold ui_state_mutex.
    void show_context(ContextId context);
    void hide_context(ContextId context);
    void update_primary_input(bool mouse_moved, bool other_input);
    void update_focus(bool mouse_moved, bool other_input);

    // The element the keyboard returns focus to, remembered while the mouse hovers
    // it. Present thread (and other threads) under ui_state_mutex; the toolkit
    // context's forget callback clears it when the element leaves its document or
    // dies, so it never outlives the element.
    uikit::Element* last_focus_target = nullptr;
    bool primary_input_changed = false;
    std::unique_ptr<MenuController> launcher_menu;
    std::unique_ptr<MenuController> config_menu;
    std::vector<ShownContext> shown_contexts; // oldest first, newest (on top) last
    bool input_seen = false;
    bool mouse_is_primary = false;
    bool cont_active = false;
    bool await_stick_return_x = false;
    bool await_stick_return_y = false;
    int last_mouse_x = 0;
    int last_mouse_y = 0;
    std::unique_ptr<SystemInterface_SDL> system_interface;
    RmlRenderInterface_Vesk render_interface;
    std::unique_ptr<uikit::Context> context;
    UiEventListenerInstancer event_listener_instancer;
};

// Forgets the held navigation key and the last framebuffer size (a new UI state starts afresh).
void reset_frame_memory();

// Whether a shown context passes the test (false without a UI state).
bool any_shown_context(bool (ContextId::*test)() const);

// Recomputes the capture answers the shell reads (caller holds ui_state_mutex).
void refresh_capture_state();

// Null until init_hook; read and replaced under ui_state_mutex.
UIState* get_ui_state();

} // namespace morvexui
