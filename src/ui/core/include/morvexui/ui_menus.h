#pragma once
// The document menus the UI state owns (launcher and configuration menu) and
// the event handlers RML documents name. The menus live above this library:
// they are handed in through UiMenus before the renderer starts.
#include "morvexui/ui_handles.h"

#include "uikit/context.h"
#include "uikit/event.h"
#include "uikit/factory.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace morvexui {

// A handler gets the text after the event name (from the ':' on, or empty) and the event.
using UiEventHandler = void (*)(const std::string& parameter, uikit::Event& event);

class UiEventListener : public uikit::EventListener {
public:
    UiEventListener(UiEventHandler handler, std::string parameter)
        : handler(handler), parameter(std::move(parameter)) {}
    void process_event(uikit::Event& event) override { handler(parameter, event); }

private:
    UiEventHandler handler;
    std::string parameter;
};

// Turns "name" or "name:argument" attribute values into listeners of the
// handler registered under name; one listener per distinct value, kept for the
// instancer's life.
class UiEventListenerInstancer : public uikit::EventListenerInstancer {
public:
    uikit::EventListener* instance_event_listener(const std::string& value, uikit::Element* element) override;

private:
    friend void register_event(UiEventListenerInstancer&, const std::string&, UiEventHandler);
    std::map<std::string, UiEventHandler> handlers;
    std::map<std::string, std::unique_ptr<UiEventListener>> listeners;
};

// A name already present keeps its first handler.
void register_event(UiEventListenerInstancer& instancer, const std::string& name, UiEventHandler handler);

class MenuController {
public:
    virtual ~MenuController() = default;
    virtual void load_document() = 0;
    virtual void register_events(UiEventListenerInstancer& instancer) = 0;
    virtual void make_bindings(uikit::Context* context) = 0;
};

// The menus' side of the frame loop; entries left null are skipped.
struct UiMenus {
    std::unique_ptr<MenuController> (*create_launcher_menu)() = nullptr;
    std::unique_ptr<MenuController> (*create_config_menu)() = nullptr;
    ContextId (*get_launcher_context_id)() = nullptr;
    ContextId (*get_config_context_id)() = nullptr;
    ContextId (*get_config_sub_menu_context_id)() = nullptr;
    // Every frame: whether the controller is the active input device.
    void (*config_menu_set_cont_or_kb)(bool controller_active) = nullptr;
    // A binding the controls page captured (the shell's 64-bit binding word).
    void (*finish_scanning_input)(uint64_t binding) = nullptr;
};

// Before the renderer starts.
void set_ui_menus(const UiMenus& menus);
const UiMenus& ui_menus();

} // namespace morvexui
