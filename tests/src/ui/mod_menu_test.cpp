// The mod menu on the configuration menu's "Mods" tab, over the real mod
// system and a mods folder of the test's own: the list and the details panel,
// enabling with dependencies, reordering by dragging, the state after a game
// start, the configuration page, installing dropped or chosen files with the
// prompts, and opening the mods folder.
#include "menus_fixture.h"
#include "mod_details_panel.h"
#include "mod_menu.h"
#include "mod_test_files.h"
#include "mods_folder.h"
#include "test_game.h"

#include "morvexui/ui_api.h"
#include "morvexui/ui_prompt.h"
#include "morvexui/ui_slider.h"
#include "morvexui/ui_state.h"

#include "morvex_mods/mod_system.h"
#include "morvex_test/guest_memory.h"
#include "morvex_test/zip_builder.h"
#include "tessavarine/runtime_state.h"
#include "uikit/form_controls.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace morvexui::test {
namespace {

namespace fs = std::filesystem;
using morvex::test::manifest_text;

const char* const options_schema = R"("config_schema": {"options": [
    {"id": "quality", "name": "Quality", "description": "How good", "type": "Enum", "options": ["Low", "High"], "default": "High"},
    {"id": "volume", "name": "Volume", "description": "How loud", "type": "Number", "min": 0, "max": 100, "step": 5, "percent": true, "precision": 3, "default": 50},
    {"id": "speed", "name": "Speed", "description": "How fast", "type": "Number", "min": 0, "max": 10, "step": 0.5, "default": 2.5},
    {"id": "motto", "name": "Motto", "description": "What it says", "type": "String", "default": "hi"}]})";

class ModMenuTest : public MenusTest {
protected:
    // A static local runs its initializer once per process, so the test game is registered a
    // single time however many tests run. Mods are then initialized after the menus are set up, in
    // every test.
    void SetUp() override {
        static const bool registered = [] {
            morvex::mods::register_game(morvex::test::test_game_id);
            return true;
        }();
        (void)registered;
        MenusTest::SetUp();
        morvex::mods::initialize_mods();
    }
    void TearDown() override {
        // Several tests store Running in the shared game status, so it goes back to None before
        // the mod system closes, and the next test starts with no game.
        tessavarine::game_status().store(tessavarine::GameStatus::None);
        morvex::mods::close_mods();
        MenusTest::TearDown();
    }

    // This is the folder that the mod system itself reports, so archives written here are the ones
    // a rescan finds.
    fs::path mods_folder() const { return morvex::mods::get_mods_directory(); }
    // A mod archive in the mods folder (or wherever `folder` says).
    void add_mod(const std::string& file, const std::string& id, const std::string& extra = "",
                 std::vector<std::pair<std::string, std::string>> files = {}, const fs::path& folder = {}) {
        // The manifest is always the first archive entry. `extra` is a JSON fragment that
        // manifest_text puts inside it, and any extra files the caller passes come after it.
        files.insert(files.begin(), {"mod.json", manifest_text(id, extra)});
        morvex::test::write_mod_archive((folder.empty() ? mods_folder() : folder) / file, files);
    }
    // The menu rescans the folder at its next update and shows the mods tab.
    void show_mods() {
        // Asking for the list update before opening the tab means the rows are built from the
        // folder as it is now.
        update_mod_list(true);
        click(launcher_element("launcher__mods"));
        frame_and_layout();
        frame_and_layout();
    }
    template <typename F>
    void in_menu(F&& work) {
        // Direct handle_event calls in these tests are wrapped in this helper, so the menu's
        // handlers run with the configuration context open and it is closed again afterwards.
        const ContextId context = get_config_context_id();
        context.open();
        work();
        context.close();
    }
    ModMenu& menu() { return *mod_menu; }
    ModDetailsPanel& panel() { return *menu().get_details_panel(); }
    // This reads inner RML, so markup characters come back escaped. The prompt check further down
    // expects "-&gt;" for an arrow.
    static std::string text(Element* element) { return element->get_toolkit_element()->get_inner_rml(); }
    static float opacity(Element* element) {
        const uikit::Property* p = element->get_toolkit_element()->get_local_property(uikit::PropertyId::Opacity);
        // With no local opacity the element counts as fully opaque. A row that was never dimmed
        // reads 1.0.
        return p != nullptr ? p->number : 1.0f;
    }
    static bool displayed(Element* element) {
        const uikit::Property* p = element->get_toolkit_element()->get_local_property(uikit::PropertyId::Display);
        // Only an explicit local Display::None counts as hidden. An element with no local display
        // property counts as shown.
        return p == nullptr || p->keyword != int(Display::None);
    }
    std::vector<std::string> row_names() {
        std::vector<std::string> names;
        for (ModEntryButton* row : menu().get_mod_entry_buttons()) names.push_back(text(row->get_view()->get_name_label()));
        return names;
    }
    std::vector<std::string> order() {
        std::vector<std::string> ids;
        // The mod system's order for the test game. The first test checks that the rows follow it
        // one for one, which is why row indices are taken from here.
        for (const morvex::mods::ModDetails& details : morvex::mods::get_all_mod_details(morvex::test::test_game_id)) {
            ids.push_back(details.mod_id);
        }
        return ids;
    }
    // The row that shows the mod now.
    uint32_t row_of(const std::string& id) {
        const std::vector<std::string> ids = order();
        // This is the index of the id in order(). An id that is not listed gives order().size(),
        // because find returns end.
        return uint32_t(std::find(ids.begin(), ids.end(), id) - ids.begin());
    }
    void select(uint32_t row) {
        // Focusing a row is what makes it the active mod and fills the details panel; the tests
        // check both.
        in_menu([&] { menu().get_mod_entry_buttons()[row]->handle_event(Event::focus_event(true)); });
    }
    std::string prompt_text() {
        // A frame runs first so the prompt document shows the latest prompt. The document is then
        // read under the UI state lock.
        frame();
        std::lock_guard lock(ui_state_mutex());
        return get_prompt_context_id().get_document()->get_inner_rml();
    }
};

TEST(ModDetailsPanel, AuthorsAreListedAfterTheirHeading) {
    // With no authors only the heading remains. Names follow it joined by ", ", so three names
    // give "Authors: Ann, Bo, Cy".
    EXPECT_EQ(authors_text({}), "Authors:");
    EXPECT_EQ(authors_text({"Ann"}), "Authors: Ann");
    EXPECT_EQ(authors_text({"Ann", "Bo", "Cy"}), "Authors: Ann, Bo, Cy");
}

TEST_F(ModMenuTest, TheListShowsTheModsInOrderAndEnablingFollowsDependencies) {
    // All three mods start disabled, so enabling one and the dependency it pulls in can both be
    // seen.
    const std::string off = R"("enabled_by_default": false)";
    add_mod("a.mvm", "alpha", R"("short_description": "first", "description": "The first mod", )" + off + ", " +
                                  std::string(options_schema));
    // beta needs gamma at 1.0.0, so enabling beta has to switch gamma on too.
    add_mod("b.mvm", "beta", R"("dependencies": ["gamma:1.0.0"], )" + off);
    add_mod("c.mvm", "gamma", off);
    show_mods();
    ASSERT_NE(mod_menu, nullptr);
    ASSERT_EQ(order().size(), 3u);
    // manifest_text names each mod "Name of <id>", so the rows must read in the mod system's
    // order.
    EXPECT_EQ(row_names(), (std::vector<std::string>{"Name of " + order()[0], "Name of " + order()[1],
                                                     "Name of " + order()[2]}));
    // There are four spacers for three rows: one gap above each row and one below the last. These
    // are the gaps 0 to 3 that the drag test drops into.
    EXPECT_EQ(menu().get_mod_entry_spacers().size(), 4u);
    EXPECT_TRUE(displayed(menu().get_body_container()));
    EXPECT_FALSE(displayed(menu().get_empty_mods_container()));

    // The tab buttons lead down into the list.
    const auto tabs_nav_down = [&] {
        uikit::ElementTabSet* tabset = get_config_tabset();
        std::lock_guard lock(ui_state_mutex());
        uikit::Element* tabs = get_child_by_tag(tabset, "tabs");
        std::set<std::string> targets;
        for (int i = 0; i < tabs->child_count(); ++i) {
            const uikit::Property* nav = tabs->child(i)->get_local_property(uikit::PropertyId::NavDown);
            targets.insert(nav == nullptr ? "<none>" : nav->string);
        }
        return targets;
    };
    // Every tab leads down to the first row, by its element id.
    EXPECT_EQ(tabs_nav_down(), std::set<std::string>{"#" + menu().get_mod_entry_buttons()[0]->get_id()});

    // The first row is selected; its details are shown.
    ASSERT_EQ(menu().get_active_mod_index(), 0);
    // The row is looked up from the mod system's order rather than from the file names.
    const size_t alpha = row_of("alpha");
    select(uint32_t(alpha));
    EXPECT_EQ(text(panel().get_title_label()), "Name of alpha");
    // "1.2.3" and "Someone" are the version and author that manifest_text writes when the extra
    // text does not set them.
    EXPECT_EQ(text(panel().get_version_label()), "1.2.3");
    EXPECT_EQ(text(panel().get_authors_label()), "Authors: Someone");
    EXPECT_EQ(text(panel().get_description_label()), "The first mod");
    // The row shows the short description and the panel shows the long one.
    EXPECT_EQ(text(menu().get_mod_entry_buttons()[alpha]->get_view()->get_description_label()), "first");
    // Configure is enabled for alpha, which has a config schema. For beta, which has none, it is
    // disabled.
    EXPECT_TRUE(panel().get_configure_button()->is_enabled());
    EXPECT_TRUE(menu().get_mod_entry_buttons()[alpha]->get_view()->is_style_enabled(checked_state));

    // Enabling beta switches gamma on with it, at once in every row.
    const size_t beta = row_of("beta");
    const size_t gamma = row_of("gamma");
    // Each of the three mods is disabled at this point and drawn at half opacity.
    for (size_t row : {alpha, beta, gamma}) EXPECT_EQ(opacity(menu().get_mod_entry_buttons()[row]->get_view()), 0.5f);
    select(uint32_t(beta));
    EXPECT_FALSE(panel().get_configure_button()->is_enabled());
    EXPECT_FALSE(panel().get_enable_toggle()->is_checked());
    in_menu([&] { panel().get_enable_toggle()->handle_event(Event::click_event(0, 0)); });
    EXPECT_TRUE(morvex::mods::is_mod_enabled("beta"));
    // gamma counts as auto-enabled, not enabled. It is on only because beta needs it.
    EXPECT_TRUE(morvex::mods::is_mod_auto_enabled("gamma"));
    // The rows change opacity at once, before any frame is drawn. alpha stays dimmed because
    // nothing enabled it.
    EXPECT_EQ(opacity(menu().get_mod_entry_buttons()[beta]->get_view()), 1.0f);
    EXPECT_EQ(opacity(menu().get_mod_entry_buttons()[gamma]->get_view()), 1.0f);
    EXPECT_EQ(opacity(menu().get_mod_entry_buttons()[alpha]->get_view()), 0.5f);

    // gamma is on because beta needs it: checked, locked, and it says why.
    select(uint32_t(gamma));
    EXPECT_TRUE(panel().get_enable_toggle()->is_checked());
    // The toggle of an auto-enabled mod is checked but locked, and its label is shown.
    EXPECT_FALSE(panel().get_enable_toggle()->is_enabled());
    EXPECT_TRUE(displayed(panel().get_enable_label()));
    select(uint32_t(alpha));
    // alpha is not auto-enabled, so its panel hides the label.
    EXPECT_FALSE(displayed(panel().get_enable_label()));

    // Refresh after every mod is gone: the empty text, nothing selected.
    for (const char* file : {"a.mvm", "b.mvm", "c.mvm"}) fs::remove(mods_folder() / file);
    // Refresh rescans the folder that now has no mods in it.
    in_menu([&] { menu().get_refresh_button()->handle_event(Event::click_event(0, 0)); });
    frame_and_layout();
    EXPECT_TRUE(menu().get_mod_entry_buttons().empty());
    // With no rows the active index is -1, and a further frame below leaves it at -1.
    EXPECT_EQ(menu().get_active_mod_index(), -1);
    EXPECT_FALSE(displayed(menu().get_body_container()));
    EXPECT_TRUE(displayed(menu().get_empty_mods_container()));
    frame_and_layout();
    EXPECT_EQ(menu().get_active_mod_index(), -1);
    EXPECT_EQ(tabs_nav_down(), std::set<std::string>{""});
}

TEST_F(ModMenuTest, ASpacerOpensTowardsItsTargetAndStopsThere) {
    add_mod("a.mvm", "a");
    // The spacer at index 0 sits above the only row.
    show_mods();
    ModEntrySpacer* spacer = menu().get_mod_entry_spacers()[0];
    // Passing true animates the spacer, so its height is still 0 right after the call. The frames
    // below grow it.
    in_menu([&] { spacer->set_target_height(128.0f, true); });
    EXPECT_EQ(spacer->get_height(), 0.0f);
    float last = 0.0f;
    // The height must never shrink on the way and must land exactly on 128. The cap of 100000
    // frames makes a spacer that never arrives fail instead of hanging the test.
    for (int frames = 0; spacer->get_height() != 128.0f && frames < 100000; ++frames) {
        frame();
        EXPECT_GE(spacer->get_height(), last);
        last = spacer->get_height();
    }
    EXPECT_EQ(spacer->get_height(), 128.0f);
    // Passing false sets the height at once, without frames.
    in_menu([&] { spacer->set_target_height(0.0f, false); });
    EXPECT_EQ(spacer->get_height(), 0.0f);
}

TEST_F(ModMenuTest, DraggingARowMovesItsModToTheGapItIsDroppedIn) {
    // Each case drags a row into a gap, where gap i lies above row i and gap 3 lies below the last
    // row. It gives the expected mod order and the index of the row that is active afterwards,
    // which is where the moved mod ends up.
    struct Case {
        uint32_t row;
        uint32_t gap;
        std::vector<std::string> order;
        int32_t selected;
    };
    const Case cases[] = {
        {0, 3, {"b", "c", "a"}, 2}, // the first below the last
        {2, 0, {"c", "a", "b"}, 0}, // the last above the first
        {1, 1, {"a", "b", "c"}, 1}, // dropped on its own gap
        {1, 2, {"a", "b", "c"}, 1}, // the gap just below itself
        {0, 2, {"b", "a", "c"}, 1},
    };
    // The mods are added as a.mvm, b.mvm and c.mvm under ids a, b and c.
    for (const char* id : {"a", "b", "c"}) add_mod(std::string(id) + ".mvm", id);
    show_mods();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " to gap " << c.gap);
        // Start from a, b, c.
        for (size_t i = 0; i < 3; ++i) morvex::mods::set_mod_index(morvex::test::test_game_id, std::string(1, char('a' + i)), i);
        // Each case resets the order to a, b, c first, so the cases do not depend on one another.
        // The list is then updated with false, not the true that show_mods passes.
        update_mod_list(false);
        frame_and_layout();
        const std::vector<ModEntryButton*>& rows = menu().get_mod_entry_buttons();
        ASSERT_EQ(rows.size(), 3u);
        std::vector<float> middles;
        // These are the absolute vertical centres of the rows, which the gap search compares
        // against the drag position.
        for (ModEntryButton* row : rows) middles.push_back(row->get_absolute_top() + row->get_client_height() / 2.0f);
        ASSERT_LT(middles[0], middles[1]);
        ASSERT_LT(middles[1], middles[2]);
        // The drop position lies 10 above the first middle for gap 0, or 1 below the middle of row
        // gap-1. For gap 2 that is middles[1] + 1, which has two middles at or above it and so
        // selects gap 2.
        const float y = c.gap == 0 ? middles[0] - 10.0f : middles[c.gap - 1] + 1.0f;
        in_menu([&] {
            // Starting a drag hides the row and shows the floating view. The spacer at the row's
            // own index takes the row's place at 128 at once.
            rows[c.row]->handle_event(Event::drag_event(100.0f, middles[c.row], DragPhase::Start));
            EXPECT_FALSE(displayed(rows[c.row]));
            EXPECT_TRUE(displayed(menu().get_floating_view()));
            EXPECT_EQ(menu().get_mod_entry_spacers()[c.row]->get_height(), 128.0f);
            rows[c.row]->handle_event(Event::drag_event(100.0f, y, DragPhase::Move));
            // Moving sets the drag target to the gap and opens that gap's spacer towards 128.
            EXPECT_EQ(menu().get_mod_drag_target_index(), c.gap);
            EXPECT_EQ(menu().get_mod_entry_spacers()[c.gap]->get_target_height(), 128.0f);
            rows[c.row]->handle_event(Event::drag_event(100.0f, y, DragPhase::End));
        });
        frame_and_layout();
        // Case {0, 2} moves a into the gap between b and c, giving b, a, c with the active row at
        // 1.
        EXPECT_EQ(order(), c.order);
        std::vector<std::string> names;
        for (const std::string& id : c.order) names.push_back("Name of " + id);
        EXPECT_EQ(row_names(), names);
        EXPECT_EQ(menu().get_active_mod_index(), c.selected);
        // `rows` refers to the menu's own vector, so after the drop it holds the rebuilt rows.
        EXPECT_TRUE(rows[c.selected]->get_view()->is_style_enabled(checked_state));
        EXPECT_TRUE(displayed(rows[c.row]));
        EXPECT_FALSE(displayed(menu().get_floating_view()));
        // After the drop every spacer's target height is back at 0.
        for (ModEntrySpacer* spacer : menu().get_mod_entry_spacers()) EXPECT_EQ(spacer->get_target_height(), 0.0f);
    }
    // The gap search on its own: how many middles lie at or above y.
    EXPECT_EQ(drag_target_gap({}, 5.0f), 0u);
    // The search counts middles at or above y: with middles 10, 20 and 30, y of 20 counts 10 and
    // 20 and gives gap 2.
    EXPECT_EQ(drag_target_gap({10, 20, 30}, 20.0f), 2u);
    EXPECT_EQ(drag_target_gap({10, 20, 30}, 35.0f), 3u);
}

TEST_F(ModMenuTest, AStartedGameLocksInstallingAndCodeModsUntilTheStartIsAbandoned) {
    // mod_syms.bin and mod_binary.bin make this a code mod. The plain mod has only a manifest.
    add_mod("code.mvm", "code", "", {{"mod_syms.bin", "x"}, {"mod_binary.bin", "x"}});
    add_mod("plain.mvm", "plain");
    show_mods();
    const size_t code = row_of("code");
    const auto state = [&](size_t row) {
        select(uint32_t(row));
        frame_and_layout();
        // The state is read as three flags: install enabled, refresh enabled, and the selected
        // mod's toggle enabled.
        return std::vector<bool>{menu().get_install_mods_button()->is_enabled(), menu().get_refresh_button()->is_enabled(),
                                 panel().get_enable_toggle()->is_enabled()};
    };
    EXPECT_EQ(state(code), (std::vector<bool>{true, true, true}));
    tessavarine::game_status().store(tessavarine::GameStatus::Running);
    // Once the status says Running, the game start is processed. Installing and refreshing lock
    // for both mods, but only the code mod's toggle locks.
    process_game_started();
    EXPECT_EQ(state(code), (std::vector<bool>{false, false, false}));
    // With two mods, 1 - code is the other row, the plain mod.
    EXPECT_EQ(state(1 - code), (std::vector<bool>{false, false, true}));
    // Dropping files now does nothing at all.
    add_mod("late.mvm", "late", "", {}, data_folder());
    // The archive is built in the data folder, so only an install could put it in the mods folder.
    drop_files({data_folder() / "late.mvm"});
    EXPECT_FALSE(is_prompt_open());
    EXPECT_FALSE(fs::exists(mods_folder() / "late.mvm"));
    // A mod failed to load: the launcher is back and so is everything.
    tessavarine::game_status().store(tessavarine::GameStatus::None);
    // The status back at None, processed the same way, unlocks all three flags again.
    process_game_started();
    EXPECT_EQ(state(code), (std::vector<bool>{true, true, true}));
}

TEST_F(ModMenuTest, TheConfigurationPageShowsEachOptionAndStoresWhatChanges) {
    std::vector<std::string> switched;
    // The host callbacks are captureless lambdas, so they reach this test's vector through a
    // static pointer that is set again on every run.
    static std::vector<std::string>* calls = nullptr;
    calls = &switched;
    env->menu.secondary_enable_texture_pack = [](const std::string& id) { calls->push_back("on " + id); };
    env->menu.secondary_disable_texture_pack = [](const std::string& id) { calls->push_back("off " + id); };
    // The menu host with both texture-pack callbacks is handed over before any mod is shown.
    set_menu_host(env->menu);
    add_mod("a.mvm", "alpha", options_schema);
    // The special texture-pack option has exactly two values, Off and On.
    add_mod("t.mvm", "packed", R"("config_schema": {"options": [
        {"id": "_morvex_texture_pack_enabled", "name": "HD", "type": "Enum", "options": ["Off", "On"], "default": "Off"},
        {"id": "other", "name": "Other", "description": "d", "type": "String", "default": ""}]})");
    // Here the same special id has three values, which is the malformed case checked at the end.
    add_mod("w.mvm", "wrong", R"("config_schema": {"options": [
        {"id": "_morvex_texture_pack_enabled", "name": "HD", "type": "Enum", "options": ["A", "B", "C"], "default": "A"}]})");
    show_mods();
    ConfigSubMenu& page = *menu().get_config_sub_menu();
    const auto configure = [&](const std::string& id) {
        select(row_of(id));
        in_menu([&] { panel().get_configure_button()->handle_event(Event::click_event(0, 0)); });
        frame_and_layout();
    };
    configure("alpha");
    EXPECT_TRUE(is_context_shown(get_config_sub_menu_context_id()));
    // The configuration page replaces the menu rather than opening over it.
    EXPECT_FALSE(is_context_shown(get_config_context_id()));
    EXPECT_EQ(text(page.get_title_label()), "Name of alpha");
    const std::vector<ConfigOptionElement*>& rows = page.get_option_elements();
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::string> kinds;
    for (ConfigOptionElement* row : rows) kinds.push_back(std::string(row->get_type_name()));
    // Enum options become radios, Number options become sliders, and String options become text
    // inputs, in schema order.
    EXPECT_EQ(kinds, (std::vector<std::string>{"ConfigOptionRadio", "ConfigOptionSlider", "ConfigOptionSlider",
                                               "ConfigOptionTextInput"}));
    auto* quality = static_cast<ConfigOptionRadio*>(rows[0]);
    auto* volume = static_cast<ConfigOptionSlider*>(rows[1]);
    auto* speed = static_cast<ConfigOptionSlider*>(rows[2]);
    auto* motto = static_cast<ConfigOptionTextInput*>(rows[3]);
    // The default "High" is the second of the two values, so index 1.
    EXPECT_EQ(quality->get_radio()->get_index(), 1u);
    // Percent shows the whole part and "%", otherwise one decimal; precision plays no part.
    EXPECT_EQ(text(volume->get_slider()->get_value_label()), "50%");
    EXPECT_EQ(text(speed->get_slider()->get_value_label()), "2.5");
    EXPECT_EQ(motto->get_text_input()->get_input_text(), "hi");

    // Each change is stored at once.
    const ContextId page_context = get_config_sub_menu_context_id();
    // Work on the page, then the frame that shows its texts.
    const auto on_page = [&](auto&& work) {
        // The page context is open while the work runs. The frame after it is closed brings the
        // labels up to date.
        page_context.open();
        work();
        page_context.close();
        frame_and_layout();
    };
    on_page([&] {
        // Worked values: quality goes to index 0, volume steps up by 5 from 50 to 55, speed steps
        // down by 0.5 from 2.5 to 2.0, and the motto text becomes "bye".
        quality->get_radio()->option_selected(0);
        volume->get_slider()->do_step(true);
        speed->get_slider()->do_step(false);
        motto->get_text_input()->handle_event(Event::text_event("bye"));
    });
    // The description follows hover and focus; a row left that is not described changes nothing.
    on_page([&] {
        // Hovering row 0 and then row 1 shows row 1's text. Leaving row 0, which is no longer
        // described, leaves that text in place.
        rows[0]->handle_event(Event::hover_event(true));
        rows[1]->handle_event(Event::hover_event(true));
        rows[0]->handle_event(Event::hover_event(false));
    });
    const std::string after_b = text(page.get_description_label());
    // Leaving the row that is described clears the text.
    on_page([&] { rows[1]->handle_event(Event::hover_event(false)); });
    const std::string after_leave = text(page.get_description_label());
    on_page([&] { motto->get_text_input()->handle_event(Event::focus_event(true)); });
    const std::string after_focus = text(page.get_description_label());
    // The values are read straight from the mod system, with no save step, so each change was
    // stored as it happened.
    EXPECT_EQ(morvex::mods::get_mod_config_value("alpha", "quality"), morvex::mods::ConfigValue(uint32_t(0)));
    EXPECT_EQ(morvex::mods::get_mod_config_value("alpha", "volume"), morvex::mods::ConfigValue(55.0));
    EXPECT_EQ(morvex::mods::get_mod_config_value("alpha", "speed"), morvex::mods::ConfigValue(2.0));
    EXPECT_EQ(morvex::mods::get_mod_config_value("alpha", "motto"), morvex::mods::ConfigValue(std::string("bye")));
    EXPECT_EQ(after_b, "How loud");
    EXPECT_EQ(after_leave, "");
    EXPECT_EQ(after_focus, "What it says");

    // Back: the menu again, with "Configure" focused.
    on_page([&] { page.get_back_button()->handle_event(Event::click_event(0, 0)); });
    // Back hides the page, shows the menu again and returns focus to Configure.
    EXPECT_FALSE(is_context_shown(get_config_sub_menu_context_id()));
    EXPECT_TRUE(is_context_shown(get_config_context_id()));
    EXPECT_TRUE(panel().get_configure_button()->is_style_enabled(focus_state));

    // A second mod: only its options, an empty description; the texture-pack switch stores and switches.
    configure("packed");
    // The page is rebuilt for the new mod with only its two options, and the previous description
    // is cleared.
    ASSERT_EQ(page.get_option_elements().size(), 2u);
    EXPECT_EQ(text(page.get_description_label()), "");
    auto* hd = static_cast<ConfigOptionRadio*>(page.get_option_elements()[0]);
    on_page([&] {
        // Selecting On and then Off calls the host's enable and then disable with the mod's id.
        // The value stored is the last one chosen, 0.
        hd->get_radio()->option_selected(1);
        hd->get_radio()->option_selected(0);
    });
    EXPECT_EQ(switched, (std::vector<std::string>{"on packed", "off packed"}));
    EXPECT_EQ(morvex::mods::get_mod_config_value("packed", "_morvex_texture_pack_enabled"),
              morvex::mods::ConfigValue(uint32_t(0)));

    // A malformed switch is reported and shown as an ordinary option.
    on_page([&] { page.get_back_button()->handle_event(Event::click_event(0, 0)); });
    // The configure call runs inside messages_during, so the warning raised while the page opens
    // can be counted.
    const std::vector<std::string> messages = messages_during([&] { configure("wrong"); });
    // The shell's check words it; the page only has to let it be shown once.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("Mod has the special config option id for enabling an HD texture pack"));
    EXPECT_TRUE(messages[0].ends_with("doesn't have exactly 2 values."));
    // The malformed switch remains as one ordinary option.
    ASSERT_EQ(page.get_option_elements().size(), 1u);
    // Choosing its third value stores 2 and calls neither host callback, so `switched` still has
    // two entries.
    on_page([&] { static_cast<ConfigOptionRadio*>(page.get_option_elements()[0])->get_radio()->option_selected(2); });
    EXPECT_EQ(switched.size(), 2u);
    EXPECT_EQ(morvex::mods::get_mod_config_value("wrong", "_morvex_texture_pack_enabled"),
              morvex::mods::ConfigValue(uint32_t(2)));
}

TEST_F(ModMenuTest, DroppedFilesAreInstalledAfterTheOverwriteQuestion) {
    add_mod("kept.mvm", "kept");
    add_mod("renamed.mvm", "renamed");
    // This archive's manifest is an unreadable "{". It is the installed file that the mended mod
    // will replace.
    morvex::test::write_mod_archive(mods_folder() / "broken.mvm", {{"mod.json", "{"}});
    show_mods();
    const fs::path drops = data_folder() / "drops";
    fs::create_directories(drops);
    // This is a newer version of an installed mod, under the same file name, in the drop folder.
    add_mod("kept.mvm", "kept", R"("version": "2.0.0")", {}, drops);
    // The newer archive's manifest names the mod differently.
    morvex::test::write_mod_archive(drops / "renamed.mvm", {{"mod.json", R"({"game_id": "quellmar", "id": "renamed", "display_name": "New name", "version": "1.3.0", "authors": ["x"], "minimum_morvex_version": "0.1.0"})"}});
    // A readable archive under the name of the unreadable one, with the id "mended".
    add_mod("broken.mvm", "mended", "", {}, drops);
    add_mod("fresh.mvm", "fresh", "", {}, drops);
    std::ofstream(drops / "junk.txt") << "not a zip";
    // The listing records each file with its size, so the comparisons below see files that were
    // added, removed or resized.
    const auto listing = [&] {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(mods_folder())) {
            names.insert(entry.path().filename().string() + ":" + std::to_string(entry.file_size()));
        }
        return names;
    };
    const std::set<std::string> before = listing();

    // One bad file: one message, and nothing of the batch is installed.
    drop_files({drops / "fresh.mvm", drops / "junk.txt", drops / "kept.mvm"});
    // The batch contains a valid mod and a file that is not a zip. It produces one error prompt,
    // and even fresh.mvm is not installed.
    EXPECT_TRUE(is_prompt_open());
    const std::string error_prompt = prompt_text();
    EXPECT_NE(error_prompt.find("Error Installing Mods"), std::string::npos);
    EXPECT_NE(error_prompt.find("junk.txt is not a valid zip or mod."), std::string::npos);
    EXPECT_EQ(listing(), before);
    run_confirm_callback();
    frame();

    // Nothing to replace: installed at once, and the list shows it.
    drop_files({drops / "fresh.mvm"});
    // No file of that name exists yet, so it is installed without a question.
    EXPECT_FALSE(is_prompt_open());
    frame_and_layout();
    EXPECT_TRUE(fs::exists(mods_folder() / "fresh.mvm"));
    // There are three rows: kept, renamed and fresh. The archive with the unreadable manifest is
    // not listed.
    EXPECT_EQ(menu().get_mod_entry_buttons().size(), 3u);

    // Replacing: one line per installed file, then Cancel leaves the folder alone.
    const std::set<std::string> installed = listing();
    // All three file names exist in the mods folder, so each one needs the overwrite question.
    const std::list<fs::path> replacements = {drops / "kept.mvm", drops / "renamed.mvm", drops / "broken.mvm"};
    drop_files(replacements);
    ASSERT_TRUE(is_prompt_open());
    // A mod keeping its name shows old and new versions. A renamed mod shows both names with their
    // versions. An unreadable old file shows "?" with 0.0.0. The arrows appear as "-&gt;" because
    // the text is read as RML.
    EXPECT_NE(prompt_text().find("Name of kept (1.2.3 -&gt; 2.0.0)<br/>Name of renamed (1.2.3) -&gt; New name (1.3.0)"
                                 "<br/>? (0.0.0) -&gt; Name of mended (1.2.3)"),
              std::string::npos)
        << prompt_text();
    // Cancelling leaves the folder exactly as the listing recorded it.
    run_cancel_callback();
    frame();
    EXPECT_EQ(listing(), installed);

    // Overwrite: the new files are in place and the list is rebuilt from them.
    drop_files(replacements);
    ASSERT_TRUE(is_prompt_open());
    run_confirm_callback();
    frame_and_layout();
    // Both replaced files are now byte for byte the dropped ones.
    EXPECT_EQ(morvex::test::read_file(mods_folder() / "kept.mvm"), morvex::test::read_file(drops / "kept.mvm"));
    EXPECT_EQ(morvex::test::read_file(mods_folder() / "broken.mvm"), morvex::test::read_file(drops / "broken.mvm"));
    for (const fs::directory_entry& entry : fs::directory_iterator(mods_folder())) {
        // No file with a .new or .old extension is left in the mods folder after the swap.
        EXPECT_FALSE(entry.path().extension() == ".new" || entry.path().extension() == ".old") << entry.path();
    }
    const std::vector<std::string> rows = row_names();
    const std::set<std::string> names(rows.begin(), rows.end());
    // The rows are compared as a set, so only their names are checked and not their order.
    EXPECT_EQ(names, (std::set<std::string>{"Name of kept", "New name", "Name of mended", "Name of fresh"}));
}

// Where the test's code mod counts the calls of its hook.
constexpr uint32_t hook_counter = 0x80300000u;

TEST_F(ModMenuTest, ADroppedCodeModLoadsHooksAndReplacesAndAFailedLoadPatchesNothing) {
    const morvex::test::TestGame& game = morvex::test::TestGame::get();
    ASSERT_EQ(game.failure(), "");
    // The hook adds one to the counter each time game_value is entered. The replacement multiplies
    // its argument by 1000.
    morvex::test::MipsModSpec changer{R"(
void at_entry(void) { *(volatile int*)0x80300000 += 1; }
int replacement(int x) { return x * 1000; }
)"};
    changer.hooks = {{"at_entry", game.function("game_value"), false}};
    changer.replacements = {{"replacement", game.function("game_replaced"), 0}};
    const morvex::test::MipsModBuild changer_build = morvex::test::build_mips_mod(changer);
    ASSERT_EQ(changer_build.failure, "");
    // The import of `nowhere` has nothing to resolve to, so this mod builds but cannot link when
    // it is loaded.
    morvex::test::MipsModSpec broken{"extern int nowhere(void); int calls_nowhere(void) { return nowhere(); }"};
    broken.imports = {{"nowhere", "*"}};
    const morvex::test::MipsModBuild broken_build = morvex::test::build_mips_mod(broken);
    ASSERT_EQ(broken_build.failure, "");
    const fs::path drops = data_folder() / "drops";
    // Both archives go into the drop folder, so a mod is installed only once it has been dropped.
    for (const auto& [id, build] : {std::pair{"changer", &changer_build}, std::pair{"broken", &broken_build}}) {
        add_mod(std::string(id) + ".mvm", id, "",
                {{"mod_syms.bin", build->symbols}, {"mod_binary.bin", build->binary}}, drops);
    }
    show_mods();
    morvex::test::Rdram rdram;
    const auto load = [&] {
        // Each load installs the game again before loading the mods at the game's start. It
        // returns the list of mods that failed to load, which is empty on success.
        game.install();
        uint32_t used = 0;
        return morvex::mods::load_mods_at_game_start(morvex::test::test_game_entry(), rdram.base(),
                                                     int32_t(0x81000000u), used);
    };
    const auto unload = [] {
        // Mods are unloaded under the mod context mutex.
        std::lock_guard lock(morvex::mods::mod_context_mutex);
        morvex::mods::mod_context->unload_mods();
    };
    // This calls a game function as guest code, always with the argument 5.
    const auto call = [&](morvex_func_t* function) { return morvex::test::call_guest(function, rdram.base(), 5); };

    // Dropped, installed, listed, loaded: the game's calls reach the mod.
    drop_files({drops / "changer.mvm"});
    frame_and_layout();
    EXPECT_EQ(row_names(), std::vector<std::string>{"Name of changer"});
    ASSERT_TRUE(load().empty());
    // The replacement runs instead of the game's function: 5 * 1000 = 5000.
    EXPECT_EQ(call(game_replaced), 5000);
    // game_value returns its own result while the hook runs before it, so the counter reaches 1.
    EXPECT_EQ(call(game_value), 16);
    EXPECT_EQ(rdram.u32(hook_counter), 1u);
    unload();
    // After unloading, the game's own function answers again.
    EXPECT_EQ(call(game_replaced), 105);

    // With a mod that cannot link beside it, the load fails and nothing stays patched.
    drop_files({drops / "broken.mvm"});
    frame_and_layout();
    EXPECT_EQ(row_names().size(), 2u);
    const std::vector<morvex::mods::ModLoadFailure> failures = load();
    // The one failure names the mod that cannot link.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].display_name, "Name of broken");
    // The mod that loaded before is not patched in either: the replaced function gives the game's
    // result, and the hook does not run, so the counter stays at 1.
    EXPECT_EQ(call(game_replaced), 105);
    EXPECT_EQ(call(game_value), 16);
    EXPECT_EQ(rdram.u32(hook_counter), 1u);
}

// Where the test's UI mods keep a context id: the one the maker made, and the
// one the intruder is given to reach.
constexpr uint32_t made_context = 0x80300000u;
constexpr uint32_t target_context = 0x80300004u;

// Two code mods loaded side by side call the UI exports through the loader's
// shims: the maker builds in a context it made, while the intruder naming the
// maker's context or the launcher's ends the process naming the export.
TEST_F(ModMenuTest, LoadedModsReachOnlyTheUiContextsTheyMade) {
    // The "fast" death-test style runs the statement in a forked child of this process, so the
    // loaded mods and the guest memory are still in place there.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The UI exports are registered before the mods are built and loaded, so their imports have
    // something to link to.
    register_ui_exports();
    const morvex::test::TestGame& game = morvex::test::TestGame::get();
    ASSERT_EQ(game.failure(), "");
    morvex::test::MipsModSpec maker{R"(
extern unsigned morvexui_create_context(void);
extern void morvexui_open_context(unsigned context);
extern void morvexui_close_context(unsigned context);
extern unsigned morvexui_create_element(unsigned context, unsigned parent);
int replacement(int x) {
    unsigned context = morvexui_create_context();
    morvexui_open_context(context);
    morvexui_create_element(context, 0xFFFFFFFEu);
    morvexui_close_context(context);
    *(volatile unsigned*)0x80300000 = context;
    return x;
}
)"};
    // The maker imports the four UI exports its replacement calls.
    maker.imports = {{"morvexui_create_context", "*"}, {"morvexui_open_context", "*"},
                     {"morvexui_close_context", "*"}, {"morvexui_create_element", "*"}};
    maker.replacements = {{"replacement", game.function("game_replaced"), 0}};
    morvex::test::MipsModSpec intruder{R"(
extern void morvexui_open_context(unsigned context);
void at_entry(void) { morvexui_open_context(*(volatile unsigned*)0x80300004); }
)"};
    intruder.imports = {{"morvexui_open_context", "*"}};
    // The intruder's hook runs on entry to game_value and opens whatever context id it finds in
    // guest memory.
    intruder.hooks = {{"at_entry", game.function("game_value"), false}};
    for (auto [id, mod] : {std::pair{"maker", &maker}, std::pair{"intruder", &intruder}}) {
        const morvex::test::MipsModBuild build = morvex::test::build_mips_mod(*mod);
        ASSERT_EQ(build.failure, "");
        add_mod(std::string(id) + ".mvm", id, "", {{"mod_syms.bin", build.symbols}, {"mod_binary.bin", build.binary}});
    }
    show_mods();
    morvex::test::Rdram rdram;
    game.install();
    uint32_t used = 0;
    ASSERT_TRUE(morvex::mods::load_mods_at_game_start(morvex::test::test_game_entry(), rdram.base(),
                                                      int32_t(0x81000000u), used)
                    .empty());
    const auto call = [&](morvex_func_t* function) { return morvex::test::call_guest(function, rdram.base(), 5); };

    // The maker's replacement returns its argument unchanged, 5. Along the way it makes a context
    // with one element and stores the context's id in guest memory.
    EXPECT_EQ(call(game_replaced), 5);
    const ContextId made{rdram.u32(made_context)};
    made.open();
    // The maker's context has one child under its root, made by create_element.
    EXPECT_EQ(made.get_root_element()->get_children().size(), 1u);
    made.close();
    // The test uses both the context the maker made and the launcher's context. The intruder made
    // neither, so each attempt must end the process.
    for (const ContextId target : {made, get_launcher_context_id()}) {
        // The chosen context's slot id is written where the intruder reads it.
        rdram.set_u32(target_context, target.slot_id);
        EXPECT_EXIT(
            {
                dup2(2, 1);
                call(game_value);
            },
            ::testing::ExitedWithCode(1),
            "Fatal error in mod - attempted to reach a UI context the mod did not create.*Function "
            "morvexui_open_context,");
    }
    // The mods are unloaded under the mod context mutex before the fixture closes the mod system.
    std::lock_guard lock(morvex::mods::mod_context_mutex);
    morvex::mods::mod_context->unload_mods();
}

// The shell's main thread asks for refreshes and reports game starts while the
// UI thread draws; under the thread sanitizer this checks both sides keep to
// the configuration menu's context lock.
TEST_F(ModMenuTest, RefreshesAskedFromTheMainThreadWhileFramesAreDrawn) {
    add_mod("a.mvm", "a");
    add_mod("b.mvm", "b");
    show_mods();
    std::atomic<bool> drawing{true};
    // This thread keeps drawing frames until the main thread clears the flag.
    std::thread present([&] {
        while (drawing.load()) frame();
    });
    // Over 20 rounds the rescan flag alternates and the status is Running at i = 1, 5, 9 and so
    // on. The last round, 19, leaves it at None, so installing ends up enabled.
    for (int i = 0; i < 20; ++i) {
        update_mod_list(i % 2 == 0);
        tessavarine::game_status().store(i % 4 == 1 ? tessavarine::GameStatus::Running : tessavarine::GameStatus::None);
        process_game_started();
    }
    drawing.store(false);
    present.join();
    frame_and_layout();
    EXPECT_EQ(row_names().size(), 2u);
    EXPECT_TRUE(menu().get_install_mods_button()->is_enabled());
}

TEST_F(ModMenuTest, InstallModsHandsTheChosenFilesToTheInstaller) {
    // The dialog callback is captureless, so the answer and the call count are statics, and the
    // count is reset on every run.
    static std::optional<std::list<fs::path>> answer;
    static int requests = 0;
    requests = 0;
    env->menu.open_file_dialog_multiple = [](MultipleFileDialogCompletion completion) {
        ++requests;
        // The completion is told whether files were chosen, and gets an empty list when the dialog
        // is cancelled.
        completion(answer.has_value(), answer.value_or(std::list<fs::path>{}));
    };
    set_menu_host(env->menu);
    show_mods();
    // The archive sits in the data folder until the installer copies it.
    add_mod("chosen.mvm", "chosen", "", {}, data_folder());
    // A cancelled dialog installs nothing and leaves no rows. Choosing the file installs it and
    // shows one row. Each pass opens the dialog once, which makes the two requests.
    for (const bool chosen : {false, true}) {
        answer = chosen ? std::optional(std::list{data_folder() / "chosen.mvm"}) : std::nullopt;
        in_menu([&] { menu().get_install_mods_button()->handle_event(Event::click_event(0, 0)); });
        frame_and_layout();
        EXPECT_EQ(fs::exists(mods_folder() / "chosen.mvm"), chosen);
        EXPECT_EQ(menu().get_mod_entry_buttons().size(), chosen ? 1u : 0u);
    }
    EXPECT_EQ(requests, 2);
}

TEST(ModsFolder, TheFolderIsHandedToTheOpenerAsOneArgumentWithoutAShell) {
    morvex::test::TempFolder folder;
    const fs::path bin = folder / "bin";
    fs::create_directories(bin);
    const fs::path record = folder / "record";
    {
        std::ofstream opener(bin / "xdg-open");
        opener << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" << (folder / "record.tmp").string() << "\"\n/bin/mv \""
               << (folder / "record.tmp").string() << "\" \"" << record.string() << "\"\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // The folder name is full of shell syntax. It must arrive as one argument, and nothing in it
    // may run.
    const fs::path target = folder / "mods; touch pwned $(touch pwned2) 'q'";
    const std::string old_path = std::getenv("PATH");
    setenv("PATH", bin.c_str(), 1);
    open_folder_in_file_manager(target);
    setenv("PATH", old_path.c_str(), 1);
    // Waits for the opener to finish (it writes its record in one rename).
    while (!fs::exists(record)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The opener may still be running when the call returns, so the test polls until the record
    // exists.
    std::ifstream in(record);
    const std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "1|" followed by the whole name means exactly one argument arrived, unchanged.
    EXPECT_EQ(seen, "1|" + target.string());
    // No command hidden in the name created a file, neither in the working directory nor in the
    // temporary folder.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(folder / "pwned"));
}

} // namespace
} // namespace morvexui::test
