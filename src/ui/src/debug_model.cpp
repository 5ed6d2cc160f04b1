// The debug page: the debug-mode switch, a warp to a chosen area, scene and
// entrance, and the in-game clock. The actions only hand a request to the
// shell, which the game's patch code picks up.
#include "config_models.h"
#include "option_binding.h"

#include "morvexui/menu_host.h"
#include "morvexui/ui_state.h"

#include <cstdio>

namespace morvexui {

namespace {

// One instance for the process; the UI thread, under ui_state_mutex.
struct DebugContext {
    // Kept so that the index handlers, which run outside the constructor, can dirty the lists and
    // indices they change.
    uikit::DataModelHandle model_handle;
    std::vector<std::string> area_names;
    std::vector<std::string> scene_names;
    std::vector<std::string> entrance_names;
    int area_index = 0;
    int scene_index = 0;
    int entrance_index = 0;
    // The clock fields start at day 1, 12:00 and are reset to those values whenever the model is
    // rebuilt.
    int debug_time_day = 1;
    int debug_time_hour = 12;
    int debug_time_minute = 0;

    // The page writes the indices directly, so any of them may lie outside the
    // table: those select nothing.
    const WarpArea* area() const {
        const std::vector<WarpArea>& warps = menu_host().warps;
        return area_index >= 0 && size_t(area_index) < warps.size() ? &warps[size_t(area_index)] : nullptr;
    }
    const WarpScene* scene() const {
        const WarpArea* selected = area();
        if (selected == nullptr || scene_index < 0 || size_t(scene_index) >= selected->scenes.size()) return nullptr;
        return &selected->scenes[size_t(scene_index)];
    }

    // Rebuilds the scene list from the selected area and the entrance list from the selected
    // scene. An invalid selection leaves the corresponding list empty.
    void update_warp_names() {
        scene_names.clear();
        if (const WarpArea* selected = area()) {
            for (const WarpScene& warp_scene : selected->scenes) scene_names.push_back(warp_scene.name);
        }
        const WarpScene* selected_scene = scene();
        entrance_names = selected_scene != nullptr ? selected_scene->entrances : std::vector<std::string>{};
    }
};

// Every bind call points at this object's fields, so the document reads and writes them in place.
DebugContext debug_context;

} // namespace

void make_debug_bindings(uikit::Context* context) {
    uikit::DataModelConstructor constructor =
        make_model_or_exit(context, "debug_model", "Failed to make RmlUi data model for the debug menu");
    std::lock_guard lock(ui_state_mutex());
    DebugContext& debug = debug_context;
    // Resetting to a default object clears the name lists and restores index 0 and the default
    // clock before the area names are filled in again.
    debug = {};
    for (const WarpArea& area : menu_host().warps) debug.area_names.push_back(area.name);
    debug.update_warp_names();
    bind_config_list_events(constructor);
    constructor.bind_func(
        "debug_enabled", [](uikit::Variant& out) { out = read_setting(Setting::DebugMode) != 0; },
        [](const uikit::Variant& in) { write_setting(Setting::DebugMode, in.to_bool() ? 1 : 0); });
    constructor.bind("area_index", &debug.area_index);
    constructor.bind("scene_index", &debug.scene_index);
    constructor.bind("entrance_index", &debug.entrance_index);
    constructor.bind("area_names", &debug.area_names);
    constructor.bind("scene_names", &debug.scene_names);
    constructor.bind("entrance_names", &debug.entrance_names);
    constructor.bind("debug_time_day", &debug.debug_time_day);
    constructor.bind("debug_time_hour", &debug.debug_time_hour);
    constructor.bind("debug_time_minute", &debug.debug_time_minute);
    debug.model_handle = constructor.get_model_handle();
    config_models().debug = debug.model_handle;
}

// Ignores an area outside the warp table. Otherwise it resets scene and entrance to 0; for
// example, choosing area 2 lists area 2's scenes and the entrances of its scene 0.
void debug_area_index_changed(const uikit::Event& event) {
    DebugContext& debug = debug_context;
    // An event without a value parameter reads as 0, which selects the first area.
    const int64_t value = event.get_parameter("value", int64_t{0});
    if (value < 0 || uint64_t(value) >= menu_host().warps.size()) return;
    debug.area_index = int(value);
    debug.scene_index = 0;
    debug.entrance_index = 0;
    debug.update_warp_names();
    for (const char* name : {"scene_index", "entrance_index", "scene_names", "entrance_names"}) {
        debug.model_handle.dirty_variable(name);
    }
}

void debug_scene_index_changed(const uikit::Event& event) {
    DebugContext& debug = debug_context;
    const int64_t value = event.get_parameter("value", int64_t{0});
    const WarpArea* area = debug.area();
    // Checked against the currently selected area, so a scene index is only accepted within that
    // area's list.
    if (area == nullptr || value < 0 || uint64_t(value) >= area->scenes.size()) return;
    debug.scene_index = int(value);
    debug.entrance_index = 0;
    debug.update_warp_names();
    debug.model_handle.dirty_variable("entrance_index");
    debug.model_handle.dirty_variable("entrance_names");
}

// All three indices are checked against the table before the request goes out, since the page can
// write them directly. A refusal is logged to stderr and nothing is sent.
void debug_do_warp() {
    const DebugContext& debug = debug_context;
    const WarpScene* scene = debug.scene();
    const MenuHost& host = menu_host();
    if (scene == nullptr || debug.entrance_index < 0 || size_t(debug.entrance_index) >= scene->entrances.size()) {
        std::fprintf(stderr, "[WARN] Warp refused: area %d, scene %d, entrance %d is not in the warp table\n",
                     debug.area_index, debug.scene_index, debug.entrance_index);
        return;
    }
    if (host.do_warp != nullptr) host.do_warp(debug.area_index, debug.scene_index, debug.entrance_index);
}

void debug_set_time() {
    const DebugContext& debug = debug_context;
    const MenuHost& host = menu_host();
    if (host.set_time == nullptr) return;
    // The values are converted to uint8_t without range checks, so for example a day of 300
    // reaches the host as 44.
    host.set_time(uint8_t(debug.debug_time_day), uint8_t(debug.debug_time_hour), uint8_t(debug.debug_time_minute));
}

} // namespace morvexui
