// The UI's frame: the draw hook, and the bookkeeping of which input drives the
// UI (mouse, or keyboard and controller) and where the focus goes.
#include "ui_state_record.h"

#include "morvexui/ui_context.h"
#include "morvexui/ui_element.h"
#include "morvexui/ui_host.h"
#include "morvexui/ui_render_hooks.h"

#include "tessavarine/runtime_state.h"
#include "uikit/document.h"
#include "uikit/navigation.h"

#include <cmath>
#include <functional>

namespace morvexui {

namespace {

// A value no setting has, so the first frame applies the hint.
uint32_t last_input_mode = 2;

// The navigation key held down on the controller and when it repeats next;
// the framebuffer size of the last frame. Present thread, under ui_state_mutex.
int32_t held_nav_key = 0;
std::chrono::microseconds next_repeat_time{0};
int32_t last_width = 0;
int32_t last_height = 0;

// A held navigation key first repeats 500 ms after its press, then every 50 ms; hold_key schedules
// the first repeat and draw_hook schedules the rest.
constexpr std::chrono::milliseconds first_repeat_delay{500};
constexpr std::chrono::milliseconds repeat_interval{50};
// Navigation key codes fed to the context as if typed; cont_button_to_key and cont_axis_to_key
// return them, and held_nav_key is compared against them.
constexpr int32_t key_up = 0x40000052;
constexpr int32_t key_down = 0x40000051;
constexpr int32_t key_left = 0x40000050;
constexpr int32_t key_right = 0x4000004F;

// False when the host supplies no matcher, so without one no controller button counts as a menu
// input.
bool menu_button_matches(MenuInput input, int button) {
    const UiHost& host = ui_host();
    return host.menu_button_matches != nullptr && host.menu_button_matches(input, button);
}

// A null getter means that menu is not provided, which counts as not shown.
bool is_shown(UIState& state, ContextId (*id)()) {
    if (id == nullptr) return false;
    const ContextId wanted = id();
    for (const ShownContext& shown : state.shown_contexts) {
        if (shown.context == wanted) return true;
    }
    return false;
}

void press_key(UIState& state, int32_t key) { state.context->process_key_down(RmlSDL::ConvertKey(key), 0); }

// Sends one key down now and makes it the held key; a new hold replaces any earlier one and
// restarts the 500 ms delay.
void hold_key(UIState& state, int32_t key) {
    press_key(state, key);
    held_nav_key = key;
    next_repeat_time = host_now() + first_repeat_delay;
}

// The document of the newest shown context that captures the mouse.
uikit::Document* mouse_document(UIState& state) {
    // Walks from the back, so later entries of shown_contexts count as newer; returns null when no
    // shown context captures the mouse.
    for (auto it = state.shown_contexts.rbegin(); it != state.shown_contexts.rend(); ++it) {
        if (it->context.captures_mouse()) return it->document;
    }
    return nullptr;
}

// Refuses elements that are detached from a document and those whose tab index is not Auto.
bool can_focus(uikit::Element* element) {
    return element != nullptr && element->owner_document() != nullptr &&
           element->computed().tab_index == uikit::TabIndex::Auto;
}

// The first element in tab order with "autofocus" (the document tested first),
// else the first focusable element: one walk over the document.
uikit::Element* find_autofocus(uikit::Document* document) {
    if (document->has_attribute("autofocus")) return document;
    uikit::Element* first = nullptr;
    uikit::Element* marked = uikit::find_in_tab_order(document, [&](uikit::Element* element) {
        if (first == nullptr) first = element;
        return element->has_attribute("autofocus");
    });
    return marked != nullptr ? marked : first;
}

// A label stands for the element it labels.
uikit::Element* get_target(uikit::Element* element) {
    // Null and non-label elements pass through unchanged.
    if (element == nullptr || element->tag() != "label") return element;
    const std::string target_id = element->get_attribute_or("for");
    // With a for attribute the target is looked up by id; an unknown id, a label without a
    // document, or a label pointing at itself gives null.
    if (!target_id.empty()) {
        uikit::Element* target = element->owner_document() ? element->owner_document()->get_element_by_id(target_id)
                                                           : nullptr;
        return target == element ? nullptr : target;
    }
    // Without for, the label uses its first descendant with a form-control tag in depth-first
    // order. A label wrapping a span that holds an input yields the input, and if none is found
    // the result is null.
    std::function<uikit::Element*(uikit::Element*)> search = [&](uikit::Element* parent) -> uikit::Element* {
        for (int i = 0; i < parent->child_count(); ++i) {
            uikit::Element* child = parent->child(i);
            const std::string& tag = child->tag();
            if (tag == "button" || tag == "input" || tag == "textarea" || tag == "progress" || tag == "progressbar" ||
                tag == "select") {
                return child;
            }
            if (uikit::Element* found = search(child)) return found;
        }
        return nullptr;
    };
    return search(element);
}

} // namespace

// Clears the held key and forgets the last size, so the next draw calls set_dimensions for any
// nonzero framebuffer.
void reset_frame_memory() {
    held_nav_key = 0;
    next_repeat_time = std::chrono::microseconds{0};
    last_width = 0;
    last_height = 0;
}

void apply_background_input_mode() {
    const UiHost& host = ui_host();
    // A missing getter counts as mode 0. Mode 0 allows joystick events while the window is in the
    // background and any other mode forbids them; the hint is set only when the mode changes.
    const uint32_t mode = host.get_background_input_mode != nullptr ? host.get_background_input_mode() : 0;
    if (mode != last_input_mode) SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", mode == 0 ? "1" : "0");
    last_input_mode = mode;
}

int32_t cont_button_to_key(const SDL_ControllerButtonEvent& button) {
    // Menu bindings are tested before the D-pad, so a D-pad button bound to a menu input yields
    // the menu key. Unmapped buttons give 0, which callers treat as no key.
    if (menu_button_matches(MenuInput::AcceptMenu, button.button)) return SDLK_RETURN;
    if (menu_button_matches(MenuInput::ApplyMenu, button.button)) return SDLK_f;
    if (menu_button_matches(MenuInput::ToggleMenu, button.button)) return SDLK_ESCAPE;
    switch (button.button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return key_up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return key_down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return key_left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return key_right;
    default: return 0;
    }
}

int32_t cont_axis_to_key(const SDL_ControllerAxisEvent& axis, float value) {
    switch (axis.axis) {
    // Only the left stick maps to keys; a value of exactly 0 counts as positive, giving right or
    // down.
    case SDL_CONTROLLER_AXIS_LEFTX: return value < 0 ? key_left : key_right;
    case SDL_CONTROLLER_AXIS_LEFTY: return value < 0 ? key_up : key_down;
    default: return 0;
    }
}

void UIState::update_primary_input(bool mouse_moved, bool other_input) {
    // Other input outranks mouse movement in the same frame: when both happen, mouse_is_primary
    // ends false.
    primary_input_changed = false;
    const UiHost& host = ui_host();
    auto show_cursor = [&] {
        if (host.set_cursor_visible != nullptr) host.set_cursor_visible(mouse_is_primary);
    };
    if (other_input) {
        if (mouse_is_primary) {
            mouse_is_primary = false;
            primary_input_changed = true;
        }
        input_seen = true;
        show_cursor();
    } else if (mouse_moved) {
        if (!mouse_is_primary) {
            mouse_is_primary = true;
            primary_input_changed = true;
        }
        input_seen = true;
        show_cursor();
    } else if (input_seen) {
        show_cursor();
    }
    uikit::Document* document = mouse_document(*this);
    if (document == nullptr) return;
    // The mouse-active attribute on the element with id window mirrors mouse_is_primary so the
    // document's style can react; it is added or removed only when it differs.
    if (uikit::Element* window = document->get_element_by_id("window")) {
        const bool has = window->has_attribute("mouse-active");
        if (mouse_is_primary && !has) {
            window->set_attribute("mouse-active", "");
        } else if (!mouse_is_primary && has) {
            window->remove_attribute("mouse-active");
        }
    }
}

void UIState::update_focus(bool mouse_moved, bool other_input) {
    uikit::Document* document = mouse_document(*this);
    if (document == nullptr) return;
    // In keyboard or controller mode, a frame with such input leaves focus where it is if the
    // focused leaf can take focus, and otherwise moves it to the autofocus target. A controller
    // frame without input changes nothing.
    if (other_input || cont_active) {
        if (!other_input) return;
        if (uikit::can_focus_element(document->get_focus_leaf()) == uikit::CanFocus::Yes) return;
        if (uikit::Element* target = find_autofocus(document)) target->focus();
        return;
    }
    if (mouse_is_primary) {
        // Switching to the mouse blurs the focused element unless the document itself holds focus.
        // Later moves record the hovered element, or the control its label names, as the target to
        // restore.
        if (primary_input_changed) {
            if (uikit::Element* leaf = document->get_focus_leaf(); leaf != nullptr && leaf != document) leaf->blur();
        } else if (mouse_moved) {
            uikit::Element* target = get_target(context->get_hover_element());
            if (can_focus(target)) last_focus_target = target;
        }
        return;
    }
    // Otherwise the remembered target is replaced by the autofocus target once it can no longer
    // take focus, for example once it has left its document.
    if (!can_focus(last_focus_target)) {
        uikit::Element* found = find_autofocus(document);
        if (can_focus(found)) last_focus_target = found;
    }
    if (primary_input_changed && can_focus(last_focus_target)) last_focus_target->focus();
}

// Each frame this drains queued SDL events into the context while tracking which devices were
// used, then repeats a held navigation key and updates primary input and focus. Finally it
// processes updates for each shown context and renders the UI into framebuffer.
void draw_hook(sorvo::RenderCommandList* command_list, sorvo::RenderFramebuffer* framebuffer) {
    apply_background_input_mode();
    const UiMenus& menus = ui_menus();
    {
        std::lock_guard lock(ui_state_mutex());
        if (get_ui_state() == nullptr) return;
    }
    // Before the game starts, an empty screen gets the launcher menu if the menu set provides one.
    if (!is_any_context_shown() && !tessavarine::is_game_started() && menus.get_launcher_context_id != nullptr) {
        show_context(menus.get_launcher_context_id());
    }

    std::lock_guard lock(ui_state_mutex());
    UIState* state = get_ui_state();
    if (state == nullptr) return;
    const UiHost& host = ui_host();
    // Computed once, before any event of this frame is handled.
    const bool config_up = is_shown(*state, menus.get_config_context_id) ||
                           is_shown(*state, menus.get_config_sub_menu_context_id);
    bool keyboard_used = false;
    bool controller_used = false;
    bool mouse_used = false;
    bool other_input = false;

    SDL_Event event;
    while (try_deque_event(event)) {
        // Recomputed per event, since a context shown by an earlier event in this loop can change
        // what is captured.
        const bool input_captured = any_shown_context(&ContextId::captures_input);
        const bool mouse_captured = any_shown_context(&ContextId::captures_mouse);
        // Hands the current event to the context only when the given capture holds.
        auto give = [&](bool when) {
            if (when) RmlSDL::InputEventHandler(state->context.get(), event);
        };
        // Releasing the button that drives the held key stops the repeat. This runs before the
        // disabled-input check, so the release is seen even while scanning.
        if (event.type == SDL_CONTROLLERBUTTONUP && held_nav_key != 0 &&
            cont_button_to_key(event.cbutton) == held_nav_key) {
            held_nav_key = 0;
        }
        // While the host reports all input disabled, events reach neither the context nor the
        // usage flags.
        const bool scanning = host.all_input_disabled != nullptr && host.all_input_disabled();
        if (!scanning) {
            switch (event.type) {
            case SDL_KEYDOWN:
                // F8 toggles the debugger only in debug mode; the key is still passed on and
                // counts as keyboard use.
                if (event.key.keysym.scancode == SDL_SCANCODE_F8 && host.get_debug_mode_enabled != nullptr &&
                    host.get_debug_mode_enabled()) {
                    state->context->set_debugger_visible(!state->context->is_debugger_visible());
                }
                keyboard_used = true;
                other_input = true;
                give(input_captured);
                break;
            case SDL_MOUSEMOTION: {
                const float dx = float(event.motion.x - state->last_mouse_x);
                const float dy = float(event.motion.y - state->last_mouse_y);
                // When the mouse is not primary, motion under 100 pixels from the last recorded
                // position is passed on but neither counted nor recorded. From (0,0), a move to
                // (30,40) is 50 pixels and is ignored, while a move to (60,80) is 100 pixels and
                // counts as mouse use.
                if (!state->mouse_is_primary && std::sqrt(dx * dx + dy * dy) < 100.0f) {
                    give(input_captured);
                    break;
                }
                state->last_mouse_x = event.motion.x;
                state->last_mouse_y = event.motion.y;
                // With the controller active, motion is passed on only if input is captured, and
                // it does not count as mouse use.
                if (state->cont_active) {
                    give(input_captured);
                } else {
                    mouse_used = true;
                    give(mouse_captured);
                }
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
                mouse_used = true;
                give(mouse_captured);
                break;
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEWHEEL: give(mouse_captured); break;
            case SDL_CONTROLLERAXISMOTION: {
                const bool x_axis = event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX;
                if (!x_axis && event.caxis.axis != SDL_CONTROLLER_AXIS_LEFTY) {
                    give(input_captured);
                    break;
                }
                // Scaled to about -1..1, a raw value of 20000 gives 0.61, past the 0.5 press
                // threshold. The axis releases below 0.15, about 4915 raw, so values in between
                // give no new press.
                const float value = float(event.caxis.value) / 32768.0f;
                // Each axis remembers that it has fired and must return near the centre before it
                // can fire again.
                bool& await_return = x_axis ? state->await_stick_return_x : state->await_stick_return_y;
                if (std::fabs(value) > 0.5f) {
                    // A stick still deflected after firing counts as controller input but presses
                    // nothing new, leaving repeats to the held key.
                    if (await_return) {
                        controller_used = true;
                        other_input = true;
                        give(input_captured);
                    } else {
                        await_return = true;
                        if (input_captured) {
                            hold_key(*state, cont_axis_to_key(event.caxis, value));
                            controller_used = true;
                            other_input = true;
                            give(true);
                        } else {
                            // When input is not captured, the deflection reaches neither the
                            // context nor the device flags, but still counts as other input, which
                            // ends mouse primacy.
                            other_input = true;
                        }
                    }
                } else if (std::fabs(value) < 0.15f && await_return) {
                    await_return = false;
                    // The sign of the small leftover value picks which direction's key to release:
                    // a left push held as key_left is released when the stick settles at -0.05.
                    const int32_t axis_key_negative = cont_axis_to_key(event.caxis, -1.0f);
                    const int32_t axis_key_positive = cont_axis_to_key(event.caxis, 1.0f);
                    const int32_t key_for_sign = value < 0 ? axis_key_negative : axis_key_positive;
                    if (held_nav_key == key_for_sign) held_nav_key = 0;
                    give(input_captured);
                } else {
                    give(input_captured);
                }
                break;
            }
            case SDL_CONTROLLERBUTTONDOWN: {
                const int32_t key = cont_button_to_key(event.cbutton);
                if (key != 0 && input_captured) hold_key(*state, key);
                controller_used = true;
                other_input = true;
                give(input_captured);
                break;
            }
            // User codes 0 and 1 mark the x or y stick as already fired, so the next deflection on
            // that axis presses no key until the stick has returned to the centre.
            case SDL_USEREVENT:
                if (event.user.code == 0) state->await_stick_return_x = true;
                if (event.user.code == 1) state->await_stick_return_y = true;
                give(input_captured);
                break;
            default: give(input_captured); break;
            }
        }
        // During a game, Escape or the controller toggle button opens the config menu when it was
        // not up at the start of the frame. This is checked whether or not input is disabled.
        const bool toggle_pressed =
            (event.type == SDL_CONTROLLERBUTTONDOWN && menu_button_matches(MenuInput::ToggleMenu, event.cbutton.button)) ||
            (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE);
        if (!config_up && tessavarine::is_game_started() && toggle_pressed && menus.get_config_context_id != nullptr) {
            show_context(menus.get_config_context_id());
        }
    }

    // At most one repeat happens per frame. next_repeat_time advances by one interval from its old
    // value, so after a slow frame the repeats catch up one per frame.
    if (held_nav_key != 0 && host_now() >= next_repeat_time) {
        press_key(*state, held_nav_key);
        next_repeat_time += repeat_interval;
    }
    // Only frames that used some device change cont_active: keyboard alone sets it false,
    // controller with keyboard sets it true, and a frame with no input keeps it.
    if (keyboard_used || controller_used || mouse_used) {
        state->cont_active = controller_used;
        if (menus.config_menu_set_cont_or_kb != nullptr) menus.config_menu_set_cont_or_kb(state->cont_active);
    }
    if (host.take_scanned_input != nullptr) {
        // A zero binding means nothing was scanned.
        const uint64_t binding = host.take_scanned_input();
        if (binding != 0 && menus.finish_scanning_input != nullptr) menus.finish_scanning_input(binding);
    }
    state->update_primary_input(mouse_used, other_input);
    state->update_focus(mouse_used, other_input);
    refresh_capture_state();
    if (state->shown_contexts.empty()) return;

    // Iterates over a copy, so changes to shown_contexts during process_updates cannot invalidate
    // the loop.
    const std::vector<ShownContext> shown = state->shown_contexts;
    for (const ShownContext& entry : shown) {
        ContextId id = entry.context;
        id.open();
        id.process_updates();
        id.close();
    }
    const int32_t width = int32_t(framebuffer->getWidth());
    const int32_t height = int32_t(framebuffer->getHeight());
    // Scales units to a 1080-pixel-high reference: a height of 2160 gives 2.0 and 720 gives about
    // 0.67.
    state->context->set_density_independent_pixel_ratio(float(height) / 1080.0f);
    state->render_interface.start(command_list, width, height);
    // Dimensions are pushed only when the framebuffer size changes.
    if (width != last_width || height != last_height) {
        state->context->set_dimensions({width, height});
        last_width = width;
        last_height = height;
    }
    state->context->update();
    state->context->render();
    state->render_interface.end(command_list, framebuffer);
}

} // namespace morvexui
