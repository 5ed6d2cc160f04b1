/*
 * Holds custom element instancers by tag for the life of the process. add_custom_element stores
 * them, register_custom_elements hands every stored one to the toolkit, and create_custom_element
 * builds an element from a stored instancer directly.
 */
#include "morvexui/ui_custom_elements.h"

#include <map>
#include <mutex>

namespace morvexui {

namespace {

struct CustomElements {
    std::mutex mutex; // guards tags
    std::map<std::string, std::unique_ptr<uikit::ElementInstancer>> tags;
};

CustomElements& custom_elements() {
    static CustomElements* registry = new CustomElements();
    return *registry;
}

} // namespace

void add_custom_element(const std::string& tag, std::unique_ptr<uikit::ElementInstancer> instancer) {
    std::lock_guard lock(custom_elements().mutex);
    // For a tag already present, emplace keeps the stored instancer and the new one is destroyed.
    custom_elements().tags.emplace(tag, std::move(instancer));
}

void register_custom_elements() {
    std::lock_guard lock(custom_elements().mutex);
    // The toolkit gets raw pointers while the map keeps ownership. The registry is never destroyed
    // and nothing here removes entries, so those pointers stay valid.
    for (auto& [tag, instancer] : custom_elements().tags) uikit::register_element_instancer(tag, instancer.get());
}

uikit::ElementInstancer* get_custom_element_instancer(const std::string& tag) {
    std::lock_guard lock(custom_elements().mutex);
    auto found = custom_elements().tags.find(tag);
    return found != custom_elements().tags.end() ? found->second.get() : nullptr;
}

std::unique_ptr<uikit::Element> create_custom_element(uikit::Element* parent, const std::string& tag) {
    uikit::ElementInstancer* instancer = get_custom_element_instancer(tag);
    // An unknown tag gives null.
    if (instancer == nullptr) return nullptr;
    std::unique_ptr<uikit::Element> element = instancer->instance_element(parent, tag, {});
    // The element records the instancer that made it.
    if (element) element->set_instancer(instancer);
    return element;
}

} // namespace morvexui
