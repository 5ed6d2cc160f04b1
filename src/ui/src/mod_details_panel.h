#pragma once
// The right half of the mod menu: the selected mod's thumbnail, name, version,
// authors and description, its enable toggle with the note on why a mod cannot
// be switched off, and "Configure". The menu decides what may change and hands
// the answers in; the panel reports the toggle and the button through two
// callbacks. Used on the thread that processes the configuration menu.
#include "morvexui/ui_button.h"
#include "morvexui/ui_slider.h"
#include "morvexui/ui_widgets.h"

#include "morvex_mods/mod_handle.h"

#include <functional>
#include <string>

namespace morvexui {

class ModDetailsPanel : public Element {
public:
    explicit ModDetailsPanel(Element* parent);
    void set_mod_details(const morvex::mods::ModDetails& details, const std::string& thumbnail, bool mod_enabled,
                         bool toggle_enabled, bool auto_enabled, bool configure_enabled);
    void set_mod_toggled_callback(std::function<void(bool)> callback);
    void set_mod_configure_pressed_callback(std::function<void()> callback);
    // The toggle and "Configure" lead back left to the selected row.
    void setup_mod_navigation(Element* entry);
    void clear_mod_navigation();
    void disable_toggle();
    // The toggle's and the button's callbacks.
    void enable_toggle_checked(bool checked);
    void configure_button_pressed();
    std::string_view get_type_name() override { return "ModDetailsPanel"; }

    Toggle* get_enable_toggle() const { return enable_toggle; }
    Button* get_configure_button() const { return configure_button; }
    Label* get_title_label() const { return title_label; }
    Label* get_version_label() const { return version_label; }
    Label* get_authors_label() const { return authors_label; }
    Label* get_description_label() const { return description_label; }
    Label* get_enable_label() const { return enable_label; }
    Image* get_thumbnail_image() const { return thumbnail_image; }
    const morvex::mods::ModDetails& get_mod_details() const { return mod_details; }

private:
    morvex::mods::ModDetails mod_details;
    Container* thumbnail_container = nullptr;
    Image* thumbnail_image = nullptr;
    Container* header_container = nullptr;
    Container* header_details_container = nullptr;
    Label* title_label = nullptr;
    Label* version_label = nullptr;
    ScrollContainer* body_container = nullptr;
    Label* description_label = nullptr;
    Label* authors_label = nullptr;
    Container* buttons_container = nullptr;
    Container* enable_container = nullptr;
    Toggle* enable_toggle = nullptr;
    Label* enable_label = nullptr;
    Button* configure_button = nullptr;
    std::function<void(bool)> mod_toggled_callback;
    std::function<void()> mod_configure_pressed_callback;
};

// "Authors:" then the names after a space, separated by ", ".
std::string authors_text(const std::vector<std::string>& authors);

} // namespace morvexui
