/*
 * Builds UI event listeners from values of the form name or name:parameter, using handlers
 * registered by name with register_event, and caches each by its full value so repeats return the
 * same listener; an unregistered name gives nullptr.
 */
#include "morvexui/ui_menus.h"

namespace morvexui {

uikit::EventListener* UiEventListenerInstancer::instance_event_listener(const std::string& value, uikit::Element*) {
    auto existing = listeners.find(value);
    if (existing != listeners.end()) return existing->second.get();
    const size_t colon = value.find(':');
    const std::string name = value.substr(0, colon);
    auto handler = handlers.find(name);
    if (handler == handlers.end()) return nullptr;
    // The parameter keeps its colon, so "play:3" gives ":3".
    const std::string parameter = colon == std::string::npos ? std::string() : value.substr(colon);
    auto listener = std::make_unique<UiEventListener>(handler->second, parameter);
    UiEventListener* raw = listener.get();
    listeners.emplace(value, std::move(listener));
    return raw;
}

void register_event(UiEventListenerInstancer& instancer, const std::string& name, UiEventHandler handler) {
    instancer.handlers.emplace(name, handler);
}

} // namespace morvexui
