/*
 * Keeps one shared modal prompt in its own UI context and drives it. init_prompt_context builds
 * the element tree once and stores pointers to its parts in PromptState. Each open_* call rewrites
 * the texts, shows or hides the buttons, stores the actions and shows the context. A button press
 * goes through run_button_action, which takes one stored action, runs it and hides the prompt;
 * close_prompt runs the cancel action and hides it. forget_prompt_context drops every pointer, and
 * after that an opening only logs a warning until the context is built again.
 */
#include "morvexui/ui_prompt.h"

#include "morvexui/ui_context.h"
#include "morvexui/ui_state.h"
#include "morvexui/ui_widgets.h"
#include "ui_state_record.h"

#include <cstdio>
#include <mutex>

namespace morvexui {

namespace {

// Every prompt function reaches this through prompt_state(). The element pointers are null until
// build_prompt_context fills them, and null again after forget_prompt_context; open_prompt treats
// a null header as the sign that nothing is built.
struct PromptState {
    ContextId context;
    Label* header = nullptr;
    Label* content = nullptr;
    Element* button_row = nullptr;
    Button* confirm_button = nullptr;
    Button* cancel_button = nullptr;
    // At most one of the two actions runs per opening: a press clears both, and a new opening runs
    // the old cancel action only when the prompt is still shown.
    std::function<void()> confirm_action;
    std::function<void()> cancel_action;
    std::string return_element_id;
    // The prompt lock: guards the fields above; taken after the UI-state lock.
    std::mutex mutex;
};

PromptState& prompt_state() {
    static auto* state = new PromptState();
    return *state;
}

// Base colour of each button variant; a value outside the six cases falls through to the last
// return, with every channel at 0xFF.
Color variant_colour(ButtonVariant variant) {
    switch (variant) {
    case ButtonVariant::Primary: return {0xB9, 0x7D, 0xF2, 0xFF};
    case ButtonVariant::Secondary: return {0x17, 0xD6, 0xE8, 0xFF};
    case ButtonVariant::Tertiary: return {0xF2, 0xF2, 0xF2, 0xFF};
    case ButtonVariant::Success: return {0x45, 0xD0, 0x43, 0xFF};
    case ButtonVariant::Error: return {0xF8, 0x60, 0x39, 0xFF};
    case ButtonVariant::Warning: return {0xE9, 0xCD, 0x35, 0xFF};
    }
    return {0xFF, 0xFF, 0xFF, 0xFF};
}

// Copy of a colour with only its alpha replaced, so one base colour yields both the opaque border
// and the translucent fills.
Color alpha(Color c, uint8_t a) {
    c.a = a;
    return c;
}

// The label stays empty until open_prompt sets it. The press handler is a plain function pointer,
// so it reaches the prompt through prompt_state() rather than through a capture.
Button* make_button(ContextId context, Element* row, void (*pressed)()) {
    Button* button = context.create_element<Button>(row, "", ButtonStyle::Primary);
    button->set_min_width(185, Unit::Dp);
    button->set_margin_top(0, Unit::Dp);
    button->set_margin_bottom(0, Unit::Dp);
    button->set_margin_left(12, Unit::Dp);
    button->set_margin_right(12, Unit::Dp);
    button->set_text_align(TextAlign::Center);
    button->set_color({0xCC, 0xCC, 0xCC, 0xFF});
    button->add_pressed_callback(pressed);
    return button;
}

// Sets only the hover and focus looks; style_button overwrites them, along with the normal look,
// whenever a Choice or Info prompt is opened.
void initial_button_look(Button* button, Color colour) {
    for (Style* style : {static_cast<Style*>(&button->hover_style), static_cast<Style*>(&button->focus_style)}) {
        style->set_border_color(alpha(colour, 0xFF));
        style->set_background_color(alpha(colour, 0x4C));
        style->set_color({0xF2, 0xF2, 0xF2, 0xFF});
    }
}

// Choice shows both buttons, Info only the cancel button and Notification none, so a notification
// goes away only through close_prompt or a later opening.
enum class PromptKind { Choice, Info, Notification };

// The shared open sequence. Every caller goes through
// with_ui_state_closed_context, so the lock order is the same on every thread:
// the UI state, then the prompt.
void open_prompt(PromptKind kind, const std::string& header, const std::string& content,
                 const std::string& confirm_label, const std::string& cancel_label, std::function<void()> confirm,
                 std::function<void()> cancel, ButtonVariant confirm_variant, ButtonVariant cancel_variant,
                 bool focus_on_cancel, const std::string& return_element_id) {
    PromptState& p = prompt_state();
    std::unique_lock lock(p.mutex);
    if (p.header == nullptr) {
        // Before the UI starts there is no prompt to show; the question is not asked.
        std::fprintf(stderr, "[WARN] A prompt was opened before the UI started: %s\n", header.c_str());
        return;
    }
    // The previous opening's cancel action is taken out before the new one is stored. It runs at
    // the end only if the prompt is still on screen, so a question being replaced is answered with
    // cancel; a hidden prompt's action is dropped.
    std::function<void()> replaced = std::move(p.cancel_action);
    p.cancel_action = nullptr;
    p.context.open();
    p.header->set_text(header);
    p.content->set_text(content);
    switch (kind) {
    case PromptKind::Choice:
        p.button_row->set_display(Display::Flex);
        p.confirm_button->set_display(Display::Block);
        p.cancel_button->set_display(Display::Block);
        p.confirm_button->set_text(confirm_label);
        p.cancel_button->set_text(cancel_label);
        p.confirm_action = std::move(confirm);
        p.cancel_action = std::move(cancel);
        break;
    case PromptKind::Info:
        p.button_row->set_display(Display::Flex);
        p.confirm_button->set_display(Display::None);
        p.cancel_button->set_display(Display::Block);
        p.cancel_button->set_text(cancel_label);
        p.confirm_action = nullptr;
        p.cancel_action = std::move(cancel);
        break;
    case PromptKind::Notification:
        p.button_row->set_display(Display::None);
        p.confirm_button->set_display(Display::None);
        p.cancel_button->set_display(Display::None);
        p.confirm_action = nullptr;
        p.cancel_action = nullptr;
        break;
    }
    p.return_element_id = return_element_id;
    if (kind == PromptKind::Choice) {
        style_button(p.confirm_button, confirm_variant);
        style_button(p.cancel_button, cancel_variant);
    } else if (kind == PromptKind::Info) {
        style_button(p.cancel_button, cancel_variant);
    }
    p.context.close();
    // Info focuses its only button, cancel. Choice focuses cancel when focus_on_cancel is set and
    // confirm otherwise. A Notification also picks confirm, which it has just hidden.
    Button* autofocus = kind == PromptKind::Info || (kind == PromptKind::Choice && focus_on_cancel) ? p.cancel_button
                                                                                                     : p.confirm_button;
    p.context.set_autofocus_element(autofocus);
    // A prompt already shown has its content swapped in place and the replaced cancel action run;
    // otherwise the context is shown.
    if (is_context_shown(p.context)) {
        if (replaced) replaced();
    } else {
        show_context(p.context);
    }
}

// Builds the tree once: a transparent column container holding a full-cover backdrop and a
// centring layer, which in turn holds the window with the header, the content and the button row.
// It must run under the UI-state lock, which init_prompt_context arranges. The stored pointers
// stay set until forget_prompt_context.
void build_prompt_context() {
    PromptState& p = prompt_state();
    std::lock_guard lock(p.mutex);
    p.confirm_action = nullptr;
    p.cancel_action = nullptr;
    p.context = create_context();
    p.context.open();
    Element* root = p.context.get_root_element();

    Element* container = p.context.create_element<Element>(root, 0u, "div", false);
    container->set_display(Display::Flex);
    container->set_flex_direction(FlexDirection::Column);
    container->set_background_color({0, 0, 0, 0});

    // Absolute, with all four offsets at zero, so it covers the whole container behind the window.
    Element* backdrop = p.context.create_element<Element>(container, 0u, "div", false);
    backdrop->set_background_color({0xBE, 0xB8, 0xDB, 0x19});
    backdrop->set_position(Position::Absolute);
    backdrop->set_top(0, Unit::Dp);
    backdrop->set_right(0, Unit::Dp);
    backdrop->set_bottom(0, Unit::Dp);
    backdrop->set_left(0, Unit::Dp);

    // A second full-cover layer whose flex centring on both axes places the window in the middle.
    Element* centring = p.context.create_element<Element>(container, 0u, "div", false);
    centring->set_display(Display::Flex);
    centring->set_position(Position::Absolute);
    centring->set_top(0, Unit::Dp);
    centring->set_right(0, Unit::Dp);
    centring->set_bottom(0, Unit::Dp);
    centring->set_left(0, Unit::Dp);
    centring->set_align_items(AlignItems::Center);
    centring->set_justify_content(JustifyContent::Center);

    // Full width up to 700 dp: on a screen 500 dp wide the window is 500 dp wide, and on one 1200
    // dp wide it is 700 dp.
    Element* window = p.context.create_element<Element>(centring, 0u, "div", false);
    window->set_display(Display::Flex);
    window->set_position(Position::Relative);
    window->set_flex(1, 1, 100, Unit::Percent);
    window->set_flex_direction(FlexDirection::Column);
    window->set_width(100, Unit::Percent);
    window->set_max_width(700, Unit::Dp);
    window->set_height_auto();
    window->set_margin_auto();
    window->set_border_width(1.1f, Unit::Dp);
    window->set_border_radius(16, Unit::Dp);
    window->set_border_color({0xFF, 0xFF, 0xFF, 0x33});
    window->set_background_color({0x08, 0x07, 0x0D, 0xE5});

    p.header = p.context.create_element<Label>(window, LabelStyle::Annotation);
    p.header->set_margin(24, Unit::Dp);
    p.content = p.context.create_element<Label>(window, LabelStyle::Normal);
    p.content->set_margin(24, Unit::Dp);
    p.content->set_margin_top(0, Unit::Dp);

    p.button_row = p.context.create_element<Element>(window, 0u, "div", false);
    p.button_row->set_display(Display::Flex);
    p.button_row->set_flex_direction(FlexDirection::Row);
    p.button_row->set_justify_content(JustifyContent::Center);
    p.button_row->set_padding_top(24, Unit::Dp);
    p.button_row->set_padding_bottom(24, Unit::Dp);
    p.button_row->set_padding_left(12, Unit::Dp);
    p.button_row->set_padding_right(12, Unit::Dp);
    p.button_row->set_border_top_width(1.1f, Unit::Dp);
    p.button_row->set_border_top_color({0xFF, 0xFF, 0xFF, 0x19});

    // Confirm is created first, so it precedes cancel in the row.
    p.confirm_button = make_button(p.context, p.button_row, run_confirm_callback);
    p.cancel_button = make_button(p.context, p.button_row, run_cancel_callback);
    initial_button_look(p.confirm_button, {0x45, 0xD0, 0x43, 0xFF});
    initial_button_look(p.cancel_button, {0xF8, 0x60, 0x39, 0xFF});
    p.context.close();
}

// Takes both actions out, so one opening runs exactly one of them even when
// the other button is pressed in the same frame.
void run_button_action(std::function<void()> PromptState::*slot) {
    PromptState& p = prompt_state();
    std::function<void()> action;
    // A press arrives with the prompt's context open; it is closed while the
    // prompt's lock is held, which comes before any context's lock.
    const ContextId previous = try_close_current_context();
    {
        std::lock_guard lock(p.mutex);
        // The chosen action is moved out and both slots are cleared under the lock. The action
        // then runs after the lock is released, so it can itself call prompt functions that take
        // the prompt lock.
        action = std::move(p.*slot);
        p.confirm_action = nullptr;
        p.cancel_action = nullptr;
    }
    if (action) action();
    // The prompt is hidden after the action has run, whatever the action did; then the context
    // that was current before the press is opened again, if there was one.
    hide_context(p.context);
    if (previous != no_context) previous.open();
}

} // namespace

// The normal state gets the variant colour with alpha 0xCC on the border and 0x0C on the fill.
// Hover and focus get an opaque border and a 0x4C fill, and apply_styles is called last.
void style_button(Button* button, ButtonVariant variant) {
    const Color c = variant_colour(variant);
    button->set_border_color(alpha(c, 0xCC));
    button->set_background_color(alpha(c, 0x0C));
    for (Style* style : {static_cast<Style*>(&button->hover_style), static_cast<Style*>(&button->focus_style)}) {
        style->set_border_color(alpha(c, 0xFF));
        style->set_background_color(alpha(c, 0x4C));
    }
    button->disabled_style.set_color({0xFF, 0xFF, 0xFF, 0x99});
    button->apply_styles();
}

void init_prompt_context() {
    // The locks in the order every prompt operation takes them: the UI state,
    // the prompt, then the prompt's context.
    with_ui_state_closed_context(build_prompt_context);
}


// Clears every element pointer and both stored actions without touching the context itself;
// afterwards open_prompt only logs a warning until init_prompt_context builds the context again.
void forget_prompt_context() {
    PromptState& p = prompt_state();
    std::lock_guard lock(p.mutex);
    p.context = no_context;
    p.header = nullptr;
    p.content = nullptr;
    p.button_row = nullptr;
    p.confirm_button = nullptr;
    p.cancel_button = nullptr;
    p.confirm_action = nullptr;
    p.cancel_action = nullptr;
}

void open_choice_prompt(const std::string& header, const std::string& content, const std::string& confirm_label,
                        const std::string& cancel_label, std::function<void()> confirm_action,
                        std::function<void()> cancel_action, ButtonVariant confirm_variant,
                        ButtonVariant cancel_variant, bool focus_on_cancel, const std::string& return_element_id) {
    // The lambda captures by reference and moves the two actions out of this call's parameters
    // into the prompt state.
    with_ui_state_closed_context([&] {
        open_prompt(PromptKind::Choice, header, content, confirm_label, cancel_label, std::move(confirm_action),
                    std::move(cancel_action), confirm_variant, cancel_variant, focus_on_cancel, return_element_id);
    });
}

void open_info_prompt(const std::string& header, const std::string& content, const std::string& button_label,
                      std::function<void()> action, ButtonVariant variant, const std::string& return_element_id) {
    with_ui_state_closed_context([&] {
        // An Info prompt keeps its single action in the cancel slot and passes variant for both
        // buttons; only the cancel button gets styled.
        open_prompt(PromptKind::Info, header, content, "", button_label, nullptr, std::move(action), variant, variant,
                    true, return_element_id);
    });
}

void open_notification(const std::string& header, const std::string& content, const std::string& return_element_id) {
    with_ui_state_closed_context([&] {
        open_prompt(PromptKind::Notification, header, content, "", "", nullptr, nullptr, ButtonVariant::Primary,
                    ButtonVariant::Primary, false, return_element_id);
    });
}

// Does nothing when the prompt is hidden. Otherwise it runs the stored cancel action while both
// locks are held, then hides the prompt.
void close_prompt() {
    with_ui_state_closed_context([] {
        PromptState& p = prompt_state();
        std::lock_guard lock(p.mutex);
        if (!is_context_shown(p.context)) return;
        if (p.cancel_action) p.cancel_action();
        hide_context(p.context);
    });
}

// Takes the UI-state lock and then the prompt lock, the same order that every opening uses.
bool is_prompt_open() {
    std::lock_guard ui_lock(ui_state_mutex());
    PromptState& p = prompt_state();
    std::lock_guard lock(p.mutex);
    return is_context_shown(p.context);
}

void run_confirm_callback() { run_button_action(&PromptState::confirm_action); }

void run_cancel_callback() { run_button_action(&PromptState::cancel_action); }

// These read the state without the prompt lock; the pointers are null before the prompt is built
// and after it is forgotten.
ContextId get_prompt_context_id() { return prompt_state().context; }
Button* get_prompt_confirm_button() { return prompt_state().confirm_button; }
Button* get_prompt_cancel_button() { return prompt_state().cancel_button; }

} // namespace morvexui
