/*
 * Maps element tags to instancers and builds elements from tags. A tag registered through
 * register_element_instancer is built by its instancer; other tags fall back to the built-in form
 * control and tab set classes, or to a plain Element. One process-wide registry, guarded by a
 * mutex, also holds a single event listener instancer.
 */
#include "uikit/factory.h"

#include "uikit/element_text.h"
#include "uikit/form_controls.h"

#include <map>
#include <mutex>

namespace uikit {
namespace {

// The factory's registries, filled at start-up before documents load.
struct FactoryRegistry {
    std::mutex mutex;
    std::map<std::string, ElementInstancer*> instancers;
    EventListenerInstancer* listener_instancer = nullptr;
};

// A function-local static, so the registry is built on first use whatever the order of static
// initialisation.
FactoryRegistry& registry() {
    static FactoryRegistry r;
    return r;
}

} // namespace

void register_element_instancer(const std::string& tag, ElementInstancer* instancer) {
    std::lock_guard lock(registry().mutex);
    // Passing a null instancer unregisters the tag.
    if (instancer)
        registry().instancers[tag] = instancer;
    else
        registry().instancers.erase(tag);
}

ElementInstancer* get_element_instancer(const std::string& tag) {
    std::lock_guard lock(registry().mutex);
    auto it = registry().instancers.find(tag);
    return it == registry().instancers.end() ? nullptr : it->second;
}

void register_event_listener_instancer(EventListenerInstancer* instancer) {
    std::lock_guard lock(registry().mutex);
    registry().listener_instancer = instancer;
}

EventListenerInstancer* get_event_listener_instancer() {
    std::lock_guard lock(registry().mutex);
    return registry().listener_instancer;
}

std::unique_ptr<Element> instance_element(Element* parent, const std::string& tag, const Attributes& attributes) {
    // The registry lock is released before the instancer runs. A registered instancer overrides
    // the built-in class for the same tag.
    if (ElementInstancer* instancer = get_element_instancer(tag)) {
        std::unique_ptr<Element> element = instancer->instance_element(parent, tag, attributes);
        if (element) element->set_instancer(instancer);
        return element;
    }
    if (tag == "img") return std::make_unique<ElementImage>(tag);
    if (tag == "input") return std::make_unique<ElementFormControlInput>(tag);
    if (tag == "tabset") return std::make_unique<ElementTabSet>(tag);
    // "tabs" and "panels" become containers only directly under a tab set; elsewhere they are
    // plain elements.
    if ((tag == "tabs" || tag == "panels") && dynamic_cast<ElementTabSet*>(parent) != nullptr) {
        return std::make_unique<ElementTabSetContainer>(tag);
    }
    return std::make_unique<Element>(tag);
}

} // namespace uikit
