#pragma once
// The one prompt: a context built once in code and reused for every question
// the menus ask: a choice between two buttons, an information box with one
// button, or a notification without buttons. Opening fills in the texts,
// labels, colours and actions and shows the prompt above everything; pressing
// a button runs its action once and hides the prompt.
//
// Lock order: the UI-state lock, then the prompt's own lock, whatever thread
// calls (the present thread from event handlers, the main thread from the
// installer).
#include "morvexui/ui_button.h"
#include "morvexui/ui_handles.h"

#include <functional>
#include <string>

namespace morvexui {

// Colour families of prompt buttons; any other value gives white.
enum class ButtonVariant : uint32_t { Primary = 0, Secondary = 1, Tertiary = 2, Success = 3, Error = 4, Warning = 5 };

void init_prompt_context();
// The UI's tear-down destroyed the prompt's context: later openings do nothing.
void forget_prompt_context();
void open_choice_prompt(const std::string& header, const std::string& content, const std::string& confirm_label,
                        const std::string& cancel_label, std::function<void()> confirm_action,
                        std::function<void()> cancel_action, ButtonVariant confirm_variant = ButtonVariant::Success,
                        ButtonVariant cancel_variant = ButtonVariant::Error, bool focus_on_cancel = true,
                        const std::string& return_element_id = "");
void open_info_prompt(const std::string& header, const std::string& content, const std::string& button_label,
                      std::function<void()> action, ButtonVariant variant = ButtonVariant::Error,
                      const std::string& return_element_id = "");
void open_notification(const std::string& header, const std::string& content,
                       const std::string& return_element_id = "");
void close_prompt();
bool is_prompt_open();
// The buttons' pressed callbacks.
void run_confirm_callback();
void run_cancel_callback();
void style_button(Button* button, ButtonVariant variant);

// The prompt's context and buttons (for tests and for handing focus back).
ContextId get_prompt_context_id();
Button* get_prompt_confirm_button();
Button* get_prompt_cancel_button();

} // namespace morvexui
