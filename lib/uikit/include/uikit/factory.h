#pragma once
// Registries filled before start-up: element instancers for custom tags and the
// instancer that turns "on<event>" attribute values into listeners.
#include "uikit/element.h"

#include <memory>
#include <string>

namespace uikit {

class EventListener;
class StyleSheet;

class ElementInstancer {
public:
    virtual ~ElementInstancer() = default;
    virtual std::unique_ptr<Element> instance_element(Element* parent, const std::string& tag,
                                                      const Attributes& attributes) = 0;
};

template <typename T>
class GenericElementInstancer : public ElementInstancer {
public:
    std::unique_ptr<Element> instance_element(Element*, const std::string& tag, const Attributes&) override {
        return std::make_unique<T>(tag);
    }
};

class EventListenerInstancer {
public:
    virtual ~EventListenerInstancer() = default;
    // The listener for one attribute value; null means the attribute does nothing.
    // Listeners stay owned by the instancer.
    virtual EventListener* instance_event_listener(const std::string& value, Element* element) = 0;
};

// Not owned; registering a tag again replaces its instancer. Null removes it.
void register_element_instancer(const std::string& tag, ElementInstancer* instancer);
ElementInstancer* get_element_instancer(const std::string& tag);
void register_event_listener_instancer(EventListenerInstancer* instancer);
EventListenerInstancer* get_event_listener_instancer();

// An element for a tag: the registered instancer's, else a built-in one (img, text) or a plain element.
std::unique_ptr<Element> instance_element(Element* parent, const std::string& tag, const Attributes& attributes);

} // namespace uikit
