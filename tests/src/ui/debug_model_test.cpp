// The debug page: its switch, the warp table and the two requests.
#include "menus_fixture.h"

#include "morvexui/ui_state.h"

#include "pellnor/debug_requests.h"
#include "pellnor/settings_store.h"

#include <tuple>

namespace morvexui::test {
namespace {

// The host callbacks set in use_test_warps are lambdas without captures, so they record each
// request in these vectors; use_test_warps clears them after starting the UI.
std::vector<std::tuple<int, int, int>> warps_asked;
std::vector<std::tuple<int, int, int>> times_asked;

class DebugModel : public MenusTest {
protected:
    // A table of two areas, to see the lists follow the indices.
    void use_test_warps() {
        MenuHost host = menu_host();
        // Each area is a name and its scenes, and each scene is a number, a name and its
        // entrances: North has Harbour with two entrances and Market with one, and South has one
        // scene with one entrance.
        host.warps = {{"North", {{5, "Harbour", {"Pier", "Gate"}}, {7, "Market", {"Square"}}}},
                      {"South", {{9, "Cliffs", {"Path"}}}}};
        host.do_warp = [](int area, int scene, int entrance) { warps_asked.emplace_back(area, scene, entrance); };
        host.set_time = [](uint8_t day, uint8_t hour, uint8_t minute) { times_asked.emplace_back(day, hour, minute); };
        set_menu_host(host);
        // The menus are started again so the debug model is built from this table and these
        // callbacks rather than the program's.
        start_ui(ui_menus());
        warps_asked.clear();
        times_asked.clear();
    }
    // The page's controls raise these: a range input's change with its value,
    // a button's click.
    void send(const char* name, const std::string& value) { raise("change", name, {{"value", value}}); }
    void press(const char* name) { raise("click", name, {}); }

private:
    // Loads a one-element document whose on<type> attribute names the handler, then dispatches the
    // event with the given parameters, so the debug page's handler runs as if its own control had
    // raised it; the UI state lock is held throughout because the toolkit is shared with the UI
    // thread.
    void raise(const std::string& type, const char* name, const uikit::Dictionary& parameters) {
        std::lock_guard lock(ui_state_mutex());
        uikit::Element* element = toolkit()
                                      ->load_document_from_memory("<rml><body><div id=\"e\" on" + type + "=\"" +
                                                                  name + "\"/></body></rml>")
                                      ->get_element_by_id("e");
        element->dispatch_event(type, parameters);
    }
};

TEST_F(DebugModel, StartsOnTheFirstAreaOfTheProgramsTable) {
    // Without use_test_warps the program's own table is used, which has a single area; the minute
    // shows as 0, unpadded.
    ModelProbe debug = probe("debug_model");
    EXPECT_EQ(debug.count("area_names"), 1);
    EXPECT_EQ(debug.read("area_names[0]"), "Quell Mar");
    EXPECT_EQ(debug.read("scene_names[0]"), "None");
    EXPECT_EQ(debug.read("entrance_names[0]"), "None");
    EXPECT_EQ(debug.read("debug_time_day") + " " + debug.read("debug_time_hour") + ":" + debug.read("debug_time_minute"),
              "1 12:0");
    EXPECT_EQ(debug.read("debug_enabled"), "false");
}

TEST_F(DebugModel, ChangingTheAreaOrSceneRefreshesTheListsBelow) {
    use_test_warps();
    ModelProbe debug = probe("debug_model");
    EXPECT_EQ(debug.count("scene_names"), 2);
    EXPECT_EQ(debug.count("entrance_names"), 2);
    // Writing the indices alone does not rebuild the lists; the change event sent afterwards does,
    // and scene 1, Market, lists only Square.
    debug.write("scene_index", "1");
    debug.write("entrance_index", "0");
    send("scene_index_changed", "1");
    EXPECT_EQ(debug.read("entrance_names[0]"), "Square");
    EXPECT_EQ(debug.count("entrance_names"), 1);
    debug.write("entrance_index", "0");
    // Updating the toolkit clears the dirty flags, so the checks after the next change see only
    // what that change marked.
    settle();
    send("area_index_changed", "1");
    EXPECT_EQ(debug.read("area_index"), "1");
    EXPECT_EQ(debug.read("scene_index"), "0");
    EXPECT_EQ(debug.read("scene_names[0]"), "Cliffs");
    EXPECT_EQ(debug.count("scene_names"), 1);
    EXPECT_EQ(debug.read("entrance_names[0]"), "Path");
    // Value 0 resets the lower indices even when they already were 0.
    settle();
    send("area_index_changed", "0");
    // The values stay 0 here, so only the dirty flags show that the lower indices and both lists
    // were written again.
    const uikit::DataModelHandle model = model_handle("debug_model");
    for (const char* variable : {"scene_index", "entrance_index", "scene_names", "entrance_names"}) {
        EXPECT_TRUE(model.is_variable_dirty(variable)) << variable;
    }
}

TEST_F(DebugModel, TheRequestsCarryTheChosenValues) {
    use_test_warps();
    ModelProbe debug = probe("debug_model");
    send("area_index_changed", "0");
    send("scene_index_changed", "1");
    press("do_warp");
    // The request carries indices (area 0, scene 1, entrance 0), not the scene number 7 from the
    // table.
    EXPECT_EQ(warps_asked, (std::vector<std::tuple<int, int, int>>{{0, 1, 0}}));
    debug.write("debug_time_day", "257");
    debug.write("debug_time_hour", "23");
    debug.write("debug_time_minute", "-1");
    press("set_time");
    // set_time takes uint8_t values, so day 257 arrives as 1 and minute -1 as 255.
    EXPECT_EQ(times_asked, (std::vector<std::tuple<int, int, int>>{{1, 23, 255}}));
}

TEST_F(DebugModel, IndicesOutsideTheTableSelectNothing) {
    use_test_warps();
    // 2 is one past the two areas, -1 is negative and 99999999999 does not fit in an int; each
    // leaves area 0 selected.
    for (const char* value : {"2", "-1", "99999999999"}) {
        send("area_index_changed", value);
        EXPECT_EQ(probe("debug_model").read("area_index"), "0") << value;
    }
    // Area 0 has two scenes, so scene 2 is refused and the entrance list stays Harbour's, two
    // entries long.
    send("scene_index_changed", "2");
    EXPECT_EQ(probe("debug_model").read("scene_index"), "0");
    EXPECT_EQ(probe("debug_model").count("entrance_names"), 2);
    // The page writes the indices directly: a warp to a place the table lacks
    // is refused, and an area the table lacks lists no scenes.
    for (const auto& [variable, value] : {std::pair{"area_index", "4"}, {"scene_index", "9"}, {"entrance_index", "2"}}) {
        SCOPED_TRACE(variable);
        // Restarting the menus each round puts every index back to 0, so only the one written
        // variable lies outside the table.
        start_ui(ui_menus());
        probe("debug_model").write(variable, value);
        press("do_warp");
        send("scene_index_changed", "0");
    }
    EXPECT_TRUE(warps_asked.empty());
    EXPECT_EQ(probe("debug_model").count("scene_names"), 2);
}

TEST_F(DebugModel, TheSwitchIsTheStoresDebugMode) {
    ModelProbe debug = probe("debug_model");
    debug.write("debug_enabled", "true");
    EXPECT_TRUE(pellnor::get_debug_mode_enabled());
    // The flags are cleared first so the dirty flag checked below comes from the store's change,
    // not from the write above.
    settle();
    pellnor::set_debug_mode_enabled(false);
    EXPECT_TRUE(model_handle("debug_model").is_variable_dirty("debug_enabled"));
    EXPECT_EQ(debug.read("debug_enabled"), "false");
}

} // namespace
} // namespace morvexui::test
