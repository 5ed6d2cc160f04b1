#pragma once
// Custom RML tags that stand for whole widgets built in code (the menus register
// "morvex-mod-menu" and "morvex-config-sub-menu"). Tags are added before the UI
// starts; the UI state installs them with the toolkit at start-up.
#include "uikit/element.h"
#include "uikit/factory.h"

#include <memory>
#include <string>

namespace morvexui {

// Keeps the instancer for the life of the process; a tag added again keeps its first instancer.
void add_custom_element(const std::string& tag, std::unique_ptr<uikit::ElementInstancer> instancer);
// Registers every added tag with the toolkit's factory.
void register_custom_elements();
uikit::ElementInstancer* get_custom_element_instancer(const std::string& tag);
// An element of a registered tag under parent, with no attributes; null for an unknown tag.
std::unique_ptr<uikit::Element> create_custom_element(uikit::Element* parent, const std::string& tag);

} // namespace morvexui
