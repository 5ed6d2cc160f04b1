#pragma once
// One row of the mod list: its look (thumbnail, name and short description in
// the selected, hover and focus states, the focus border pulsing), the
// focusable, draggable button around it, and the gap before a row that opens
// while another row is dragged over it. All on the thread that processes the
// configuration menu's context, with that context open.
#include "morvexui/ui_element.h"
#include "morvexui/ui_widgets.h"

#include "morvex_mods/mod_handle.h"

#include <cstdint>
#include <functional>
#include <string>

namespace morvexui {

class ModEntryView : public Element {
public:
    explicit ModEntryView(Element* parent);
    void set_mod_details(const morvex::mods::ModDetails& details);
    void set_mod_thumbnail(const std::string& name);
    // Full opacity when enabled (or enabled because another mod needs it), half otherwise.
    void set_mod_enabled(bool enabled);
    void set_selected(bool selected);
    void set_focused(bool focused);
    std::string_view get_type_name() override { return "ModEntryView"; }

    Label* get_name_label() const { return name_label; }
    Label* get_description_label() const { return description_label; }
    Image* get_thumbnail_image() const { return thumbnail_image; }

protected:
    void process_event(const Event& event) override;

private:
    Image* thumbnail_image = nullptr;
    Element* body_container = nullptr;
    Label* name_label = nullptr;
    Label* description_label = nullptr;
    Style checked_style;
    Style hover_style;
    Style checked_hover_style;
    Style focus_style;
};

class ModEntryButton : public Element {
public:
    ModEntryButton(Element* parent, uint32_t mod_index);
    void set_mod_selected_callback(std::function<void(uint32_t)> callback);
    void set_mod_drag_callback(std::function<void(uint32_t, EventDrag)> callback);
    void set_mod_details(const morvex::mods::ModDetails& details);
    void set_mod_thumbnail(const std::string& name);
    void set_mod_enabled(bool enabled);
    void set_selected(bool selected);
    // Also queues an update of the view, which starts or stops its pulse.
    void set_focused(bool focused);
    ModEntryView* get_view() const { return view; }
    std::string_view get_type_name() override { return "ModEntryButton"; }

protected:
    void process_event(const Event& event) override;

private:
    uint32_t mod_index;
    ModEntryView* view = nullptr;
    std::function<void(uint32_t)> selected_callback;
    std::function<void(uint32_t, EventDrag)> drag_callback;
};

class ModEntrySpacer : public Element {
public:
    explicit ModEntrySpacer(Element* parent);
    // Height in dp; with animate the spacer moves there at 1000 dp per second.
    void set_target_height(float height, bool animate);
    // Snaps to the target once within 0.01 dp, else asks for another update.
    void check_height_distance();
    float get_height() const { return height; }
    float get_target_height() const { return target_height; }
    std::string_view get_type_name() override { return "ModEntrySpacer"; }

protected:
    void process_event(const Event& event) override;

private:
    float height = 0.0f;        // dp
    float target_height = 0.0f; // dp
    int64_t last_update_time = 0; // nanoseconds since the runtime started
};

} // namespace morvexui
