// The configuration menu's own behaviour: closing (with the graphics prompt),
// keys, the backdrop, tabs, the quit prompt, the navigation help and the
// option-row focus.
#include "menus_fixture.h"

#include "morvexui/ui_prompt.h"
#include "morvexui/ui_state.h"

#include "pellnor/graphics_config_file.h"
#include "pellnor/input_bindings.h"
#include "tessavarine/graphics_config.h"
#include "tessavarine/runtime_state.h"
#include "uikit/form_controls.h"
#include "uikit/input.h"

namespace morvexui::test {
namespace {

namespace fs = std::filesystem;
using tessavarine::renderer::Antialiasing;

// Each test opens the configuration menu from the launcher, lays out a frame, then deletes the
// four settings files. Any file found afterwards was therefore written by what the test did.
class ConfigMenu : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        click(launcher_element("launcher__settings"));
        frame_and_layout();
        for (const char* name : settings_files) fs::remove(data_folder() / name);
    }
    // Sends the key straight to the config document as a keydown, holding the UI state lock while
    // the document is touched.
    void press(uikit::input::KeyIdentifier key) {
        std::lock_guard lock(ui_state_mutex());
        get_config_context_id().get_document()->dispatch_event("keydown", {{"key_identifier", int(key)}});
    }
    bool config_shown() { return is_context_shown(get_config_context_id()); }
    // True only when each of the four files exists, so a close that writes some but not all of
    // them counts as not saved.
    bool saved() {
        for (const char* name : settings_files) {
            if (!fs::exists(data_folder() / name)) return false;
        }
        return true;
    }
    // The prompt's texts are written by the next frame.
    std::string prompt_text() {
        frame();
        std::lock_guard lock(ui_state_mutex());
        return get_prompt_context_id().get_document()->get_inner_rml();
    }
    // A pending edit on the graphics page.
    void edit_graphics() { probe("graphics_model").write("msaa_option", "MSAA4X"); }

    static constexpr const char* settings_files[] = {"general.json", "graphics.json", "controls.json", "sound.json"};
};

TEST_F(ConfigMenu, ClosingWithUnchangedGraphicsSavesWithoutAPrompt) {
    // Changed and changed back counts as unchanged.
    edit_graphics();
    // MSAA2X is the runtime's value, as the discard test shows, so this write undoes the edit.
    probe("graphics_model").write("msaa_option", "MSAA2X");
    click(config_element("config__close-menu-button"));
    EXPECT_FALSE(is_prompt_open());
    EXPECT_TRUE(saved());
    EXPECT_FALSE(config_shown());
    EXPECT_TRUE(is_context_shown(get_launcher_context_id()));
}

// The menus hook reads the sub menu through a free function, so its id is kept at namespace scope.
ContextId sub_menu;
ContextId sub_menu_id() { return sub_menu; }

TEST_F(ConfigMenu, ClosingOverTheModSubMenuHidesOnlyIt) {
    UiMenus menus = ui_menus();
    // Copies the current menus, replaces only the sub menu hook, and installs the copy.
    menus.get_config_sub_menu_context_id = sub_menu_id;
    set_ui_menus(menus);
    sub_menu = create_context(test_asset_path("config_sub_menu.rml"));
    show_context(sub_menu);
    click(config_element("config__close-menu-button"));
    EXPECT_FALSE(is_context_shown(sub_menu));
    EXPECT_TRUE(config_shown());
    EXPECT_TRUE(is_context_shown(get_launcher_context_id()));
    EXPECT_TRUE(saved());
}

// With a game running, closing hides every context instead of going back to the launcher.
TEST_F(ConfigMenu, ClosingDuringAGameReturnsToTheGame) {
    tessavarine::game_status().store(tessavarine::GameStatus::Running);
    click(config_element("config__close-menu-button"));
    EXPECT_FALSE(is_any_context_shown());
    // Put back so later tests do not run with a game in progress.
    tessavarine::game_status().store(tessavarine::GameStatus::None);
}

TEST_F(ConfigMenu, ApplyHandsThePendingGraphicsOverBeforeSaving) {
    const nlohmann::json before = pellnor::graphics_config_json();
    edit_graphics();
    click(config_element("config__close-menu-button"));
    ASSERT_TRUE(is_prompt_open());
    // Each prompt_text call runs another frame before reading the prompt.
    EXPECT_NE(prompt_text().find("Graphics options have changed"), std::string::npos);
    EXPECT_NE(prompt_text().find("Would you like to apply or discard the changes?"), std::string::npos);
    EXPECT_TRUE(config_shown());
    // The prompt holds the close: nothing is saved and the menu stays open until a choice is made.
    EXPECT_FALSE(saved());
    run_confirm_callback();
    EXPECT_EQ(tessavarine::renderer::get_graphics_config().msaa_option, Antialiasing::MSAA4X);
    nlohmann::json expected = before;
    expected["msaa_option"] = "MSAA4X";
    // The file is the earlier JSON with only msaa_option changed, so applying writes the runtime's
    // config as it stands after the edit.
    EXPECT_EQ(read_json(data_folder() / "graphics.json"), expected);
    EXPECT_FALSE(config_shown());
    EXPECT_TRUE(is_context_shown(get_launcher_context_id()));
}

TEST_F(ConfigMenu, DiscardKeepsTheRuntimesGraphicsAndShowsThemAgain) {
    const nlohmann::json before = pellnor::graphics_config_json();
    edit_graphics();
    click(config_element("config__close-menu-button"));
    ASSERT_TRUE(is_prompt_open());
    // Cancel discards the edit: the runtime keeps MSAA2X and the page shows it again with
    // options_changed false. graphics.json is unchanged, and the menu still closes.
    run_cancel_callback();
    EXPECT_EQ(tessavarine::renderer::get_graphics_config().msaa_option, Antialiasing::MSAA2X);
    EXPECT_EQ(probe("graphics_model").read("msaa_option"), "MSAA2X");
    EXPECT_EQ(probe("graphics_model").read("options_changed"), "false");
    EXPECT_EQ(read_json(data_folder() / "graphics.json"), before);
    EXPECT_FALSE(config_shown());
}

TEST_F(ConfigMenu, FAppliesAndEscapeCloses) {
    edit_graphics();
    // F applies the pending edit at once and clears options_changed; A does nothing to the menu.
    press(uikit::input::KI_F);
    EXPECT_EQ(tessavarine::renderer::get_graphics_config().msaa_option, Antialiasing::MSAA4X);
    EXPECT_EQ(probe("graphics_model").read("options_changed"), "false");
    press(uikit::input::KI_A);
    EXPECT_TRUE(config_shown());
    press(uikit::input::KI_ESCAPE);
    EXPECT_FALSE(is_prompt_open()); // nothing pending after F
    EXPECT_FALSE(config_shown());
    EXPECT_TRUE(saved());
}

TEST_F(ConfigMenu, KeysDoNothingWhileAPromptIsOpen) {
    edit_graphics();
    click(config_element("config__close-menu-button"));
    ASSERT_TRUE(is_prompt_open());
    // Neither F nor Escape gets past the open prompt: the edit stays unapplied and nothing is
    // written.
    press(uikit::input::KI_F);
    press(uikit::input::KI_ESCAPE);
    EXPECT_EQ(tessavarine::renderer::get_graphics_config().msaa_option, Antialiasing::MSAA2X);
    EXPECT_TRUE(config_shown());
    EXPECT_TRUE(is_prompt_open());
    EXPECT_FALSE(saved());
}

TEST_F(ConfigMenu, OnlyAClickOnTheBackdropItselfCloses) {
    uikit::Element* backdrop = config_element("config__backdrop");
    uikit::Element* child = nullptr;
    {
        std::lock_guard lock(ui_state_mutex());
        // The child is appended under the lock because the document is changed from the test
        // thread.
        child = backdrop->append_child(std::make_unique<uikit::Element>("div"));
    }
    // A click on a descendant does not close the menu; only a click whose target is the backdrop
    // does.
    click(child);
    EXPECT_TRUE(config_shown());
    click(backdrop);
    EXPECT_FALSE(config_shown());
}

TEST_F(ConfigMenu, TabsOutsideTheSetMeanTheFirst) {
    // Tabs 0 to 5 keep their index; 6, -1 and 1000 all become 0.
    const std::pair<int, int> rows[] = {{0, 0}, {3, 3}, {5, 5}, {6, 0}, {-1, 0}, {1000, 0}};
    for (const auto& [tab, index] : rows) EXPECT_EQ(config_tab_to_index(ConfigTab(tab)), index) << tab;
    set_config_tab(ConfigTab::Sound);
    // An out-of-range tab after Sound leaves the tabset on its first tab.
    set_config_tab(ConfigTab(9));
    std::lock_guard lock(ui_state_mutex());
    EXPECT_EQ(get_config_tabset()->get_active_tab(), 0);
    EXPECT_EQ(get_mod_tab(), config_element("tab_mods"));
}

TEST_F(ConfigMenu, ChangingTabsPointsTheTabButtonsDownIntoThePage) {
    std::lock_guard lock(ui_state_mutex());
    uikit::Element* tabs = get_child_by_tag(get_config_tabset(), "tabs");
    ASSERT_NE(tabs, nullptr);
    // The tabset's children are searched by tag: tabs is there, table is not.
    EXPECT_EQ(get_child_by_tag(get_config_tabset(), "table"), nullptr);
    uikit::Element* tab = config_element("tab_graphics");
    // A tab button has no NavDown before a tab change; after set_config_tab, each listed tab
    // button has one.
    EXPECT_EQ(tab->get_local_property(uikit::PropertyId::NavDown), nullptr);
    set_config_tab(ConfigTab::Graphics);
    for (const char* id : {"tab_general", "tab_graphics", "tab_debug"}) {
        const uikit::Property* nav = config_element(id)->get_local_property(uikit::PropertyId::NavDown);
        ASSERT_NE(nav, nullptr) << id;
    }
}

TEST_F(ConfigMenu, QuitAsksFirst) {
    click(config_element("config__quit-game-button"));
    ASSERT_TRUE(is_prompt_open());
    EXPECT_NE(prompt_text().find("Are you sure you want to quit?"), std::string::npos);
    EXPECT_NE(prompt_text().find("Any progress since your last save will be lost."), std::string::npos);
    run_cancel_callback();
    EXPECT_FALSE(tessavarine::is_exited());
    // A confirmed quit marks the runtime exited for the rest of the process, so it runs in a child
    // process. Exit code 2 separates a quit that did not happen from a crash.
    EXPECT_EXIT(
        {
            pellnor::open_quit_game_prompt(); // as the shell does on a close request during a game
            run_confirm_callback();
            std::exit(tessavarine::is_exited() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ConfigMenu, NavigationHelpShowsTheActiveDevicesGlyphs) {
    // An input's controller text is the texts of its two controller bindings joined, slot 0 then
    // slot 1.
    auto controller_text = [](morvex::GameInput input) {
        return morvex::get_input_binding(input, 0, morvex::InputDevice::Controller).to_string() +
               morvex::get_input_binding(input, 1, morvex::InputDevice::Controller).to_string();
    };
    ModelProbe help = probe("nav_help_model");
    EXPECT_EQ(help.read("nav_help__navigate"), "\u21CE");
    EXPECT_FALSE(controller_text(morvex::GameInput::ACCEPT_MENU).empty());
    EXPECT_EQ(help.read("nav_help__accept"), controller_text(morvex::GameInput::ACCEPT_MENU));
    EXPECT_EQ(help.read("nav_help__exit"), controller_text(morvex::GameInput::TOGGLE_MENU));

    // The dirty flags are checked after settle(), so they show what the switch to keyboard marked.
    settle();
    morvex::config_menu_set_cont_or_kb(false);
    for (const char* variable : {"nav_help__navigate", "nav_help__accept", "nav_help__exit"}) {
        EXPECT_TRUE(model_handle("nav_help_model").is_variable_dirty(variable)) << variable;
    }
    // The graphics page's apply hint follows the device as well.
    EXPECT_TRUE(model_handle("graphics_model").is_variable_dirty("gfx_help__apply"));
    // The keyboard's glyphs are fixed, whatever its bindings.
    morvex::set_input_binding(morvex::GameInput::ACCEPT_MENU, 0, morvex::InputDevice::Keyboard, {});
    EXPECT_EQ(help.read("nav_help__navigate"), "\u2424\u242B");
    EXPECT_EQ(help.read("nav_help__accept"), "\u242E");
    EXPECT_EQ(help.read("nav_help__exit"), "\u242F");
    // Telling it again changes nothing.
    settle();
    morvex::config_menu_set_cont_or_kb(false);
    EXPECT_FALSE(model_handle("nav_help_model").is_variable_dirty("nav_help__accept"));
}

TEST_F(ConfigMenu, AMouseLeavingAChildOfARowKeepsTheRowFocused) {
    ModelProbe general = probe("general_model");
    // -1 means no row is focused.
    EXPECT_EQ(general.read("cur_config_index"), "-1");
    std::lock_guard lock(ui_state_mutex());
    uikit::Element* panel = config_element("panel_general");
    uikit::Element* row = nullptr;
    // Text nodes are skipped: the panel's first element child is taken as the first option row,
    // whose index is 0.
    for (int i = 0; i < panel->child_count() && row == nullptr; ++i) {
        if (!panel->child(i)->is_text()) row = panel->child(i);
    }
    ASSERT_NE(row, nullptr);
    // The label is the row's first element child, skipping a leading text node.
    uikit::Element* label = row->child(0)->is_text() ? row->child(1) : row->child(0);
    row->dispatch_event("mouseover", {});
    EXPECT_EQ(general.read("cur_config_index"), "0");
    // A mouseout dispatched on the label leaves the focus on the row; only the row's own mouseout
    // clears it, back to -1.
    label->dispatch_event("mouseout", {});
    EXPECT_EQ(general.read("cur_config_index"), "0");
    row->dispatch_event("mouseout", {});
    EXPECT_EQ(general.read("cur_config_index"), "-1");
    // The index is shared by the pages that carry it.
    probe("sound_options_model").event("set_cur_config_index(3)");
    EXPECT_EQ(general.read("cur_config_index"), "3");
}

} // namespace
} // namespace morvexui::test
