/*
 * Tests how ModContext opens loose mod folders, applies a saved mods list, enables mods and their
 * required dependencies, reorders the mods of one game and reports mod details. The fixture
 * registers two games and points the mods list and the per-mod config folder into a temporary
 * folder. `open` writes one manifest folder per mod and opens them in the order given, and `order`
 * reads mod ids back from `get_all_mod_details`. The clock's `messages_taken` count shows whether
 * an action queued a write.
 */
#include <gtest/gtest.h>

#include "mod_test_files.h"
#include "morvex_mods/mod_context.h"
#include "morvex_test/temp_folder.h"
#include "settings_clock.h"

namespace morvex::mods {
namespace {

class ModEnablementTest : public testing::Test {
protected:
    // Mods are written for both registered games, so the tests can check filtering by game.
    void SetUp() override {
        context_.register_game(test::test_game_id);
        context_.register_game("othergame");
        context_.set_mods_config_path(folder_ / "mods.json");
        context_.set_mod_config_directory(folder_ / "mod_config");
    }

    // Opens loose mods in this order; each {id, extra manifest members, game}.
    void open(const std::vector<std::tuple<std::string, std::string, std::string>>& mods) {
        // Each mod gets its own folder under "mods", named by its id, that holds only a
        // "mod.json".
        for (const auto& [id, extra, game] : mods) {
            test::write_mod_folder(folder_ / "mods" / id, {{"mod.json", test::manifest_text(id, extra, game)}});
            std::string param;
            // On failure, `param` carries the detail that is printed. ASSERT in a void helper ends
            // only the helper, not the test.
            ASSERT_EQ(context_.open_mod_from_path(folder_ / "mods" / id, param, {}, true), ModOpenError::Good) << param;
        }
    }

    // An empty game name lists the mods of every game, as DetailsForTheMenus shows.
    std::vector<std::string> order(const std::string& game = "") const {
        std::vector<std::string> ids;
        for (const ModDetails& details : context_.get_all_mod_details(game)) ids.push_back(details.mod_id);
        return ids;
    }

    test::SettingsClock clock_;
    test::TempFolder folder_;
    // Members are built in declaration order, so `clock_` and `folder_` exist before `context_`
    // takes `clock_.wait()`, and `context_` is destroyed before them.
    ModContext context_{clock_.wait()};
};

// No "mods.json" is written, so the open order and each manifest's "enabled_by_default" decide
// everything.
TEST_F(ModEnablementTest, WithoutAModsListEachModFollowsItsManifest) {
    open({{"a", "", test::test_game_id},
          {"b", R"("enabled_by_default": false)", test::test_game_id},
          {"c", "", test::test_game_id}});
    context_.load_mods_config();
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(context_.is_mod_enabled("a"));
    EXPECT_FALSE(context_.is_mod_enabled("b"));
    EXPECT_TRUE(context_.is_mod_enabled("c"));
    // Applying the list queues no write.
    EXPECT_EQ(clock_.messages_taken(), 0);
}

TEST_F(ModEnablementTest, TheSavedListOrdersAndEnables) {
    // The saved list names "gone", which is never opened, and names "c" twice. It enables only
    // "c".
    folder_.write("mods.json", R"({"enabled_mods": ["c"], "mod_order": ["c", "gone", "a", "c"]})");
    open({{"a", "", test::test_game_id}, {"new", "", test::test_game_id}, {"c", "", test::test_game_id}});
    context_.load_mods_config();
    // Mods the list does not name come first; a name listed twice takes its
    // last place; ids of mods not opened are passed over.
    EXPECT_EQ(order(), (std::vector<std::string>{"new", "a", "c"}));
    // "new" is not in the saved list, so it takes the first place.
    EXPECT_EQ(context_.get_mod_order_index(std::string("new")), 0u);
    EXPECT_EQ(context_.get_mod_order_index(std::string("nobody")), ModContext::no_index);
    EXPECT_TRUE(context_.is_mod_enabled("new")); // not named: its manifest's default
    EXPECT_FALSE(context_.is_mod_enabled("a"));  // named, not enabled
    EXPECT_TRUE(context_.is_mod_enabled("c"));
}

// "top" needs "mid", which needs "low". "extra" is optional, and "other" also needs "low".
TEST_F(ModEnablementTest, RequiredDependenciesFollowTheMod) {
    open({{"top", R"("dependencies": ["mid"], "optional_dependencies": ["extra"])", test::test_game_id},
          {"mid", R"("dependencies": ["low:1.0.0"])", test::test_game_id},
          {"low", "", test::test_game_id},
          {"extra", "", test::test_game_id},
          {"other", R"("dependencies": ["low"])", test::test_game_id}});
    // Enabling "top" auto-enables the whole required chain, so "low" comes in through "mid". It
    // does not explicitly enable either of them.
    context_.enable_mod("top", true, false);
    EXPECT_TRUE(context_.is_mod_auto_enabled("mid"));
    EXPECT_TRUE(context_.is_mod_auto_enabled("low"));
    EXPECT_FALSE(context_.is_mod_auto_enabled("extra")); // optional: never automatic
    EXPECT_FALSE(context_.is_mod_enabled("mid"));

    // With "other" also needing "low", dropping "top" releases "mid" but not "low". "low" is
    // released only when no enabled mod still requires it.
    context_.enable_mod("other", true, false);
    context_.enable_mod("top", false, false);
    EXPECT_FALSE(context_.is_mod_auto_enabled("mid"));
    EXPECT_TRUE(context_.is_mod_auto_enabled("low")); // still needed by "other"
    context_.enable_mod("other", false, false);
    EXPECT_FALSE(context_.is_mod_auto_enabled("low"));
    context_.enable_mod("nobody", true, true); // unknown: nothing, no save
    // None of the calls above, including the one for an unknown id, took a message from the clock.
    EXPECT_EQ(clock_.messages_taken(), 0);
}

// Each case moves one mod to an index counted among the test game's mods only. The index does not
// count "x". Take "a" to 2: the list a,b,c,d without "a" is b,c,d, and inserting at 2 gives
// b,c,a,d. An index past the end, such as 9, puts the mod last.
TEST_F(ModEnablementTest, MovingAModAmongItsGamesMods) {
    struct Case {
        const char* mod;
        size_t index;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"a", 2, {"b", "c", "a", "d"}},
        {"d", 0, {"d", "a", "b", "c"}},
        {"b", 9, {"a", "c", "d", "b"}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh context and folder, so one case's moves cannot affect the next.
        ModContext context(clock_.wait());
        context.register_game(test::test_game_id);
        context.register_game("othergame");
        test::TempFolder folder;
        // "x" belongs to the other game but is opened between "a" and "b", so it sits inside the
        // test game's run in the whole order.
        for (const char* id : {"a", "x", "b", "c", "d"}) {
            const std::string game = std::string(id) == "x" ? "othergame" : test::test_game_id;
            test::write_mod_folder(folder / id, {{"mod.json", test::manifest_text(id, "", game)}});
            std::string param;
            ASSERT_EQ(context.open_mod_from_path(folder / id, param, {}, true), ModOpenError::Good);
        }
        context.set_mod_index(test::test_game_id, c.mod, c.index);
        std::vector<std::string> ids;
        for (const ModDetails& details : context.get_all_mod_details(test::test_game_id)) ids.push_back(details.mod_id);
        EXPECT_EQ(ids, c.order) << c.mod << " to " << c.index;
        // The other game's mod stays in the whole order.
        EXPECT_EQ(context.get_all_mod_details("").size(), 5u);
        EXPECT_NE(context.get_mod_order_index(std::string("x")), ModContext::no_index);
    }
}

// The display name, version and author come from what `test::manifest_text` writes, since only the
// extra members are given here. "b" is for another game, yet "a" can still name it as a
// dependency.
TEST_F(ModEnablementTest, DetailsForTheMenus) {
    open({{"a", R"("description": "Long", "short_description": "Short", "dependencies": ["b:2.0.0"])",
           test::test_game_id},
          {"b", "", "othergame"}});
    std::optional<ModDetails> details = context_.get_details_for_mod("a");
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->display_name, "Name of a");
    EXPECT_EQ(details->description, "Long");
    EXPECT_EQ(details->short_description, "Short");
    EXPECT_EQ(details->version.to_string(), "1.2.3");
    EXPECT_EQ(details->authors, std::vector<std::string>{"Someone"});
    ASSERT_EQ(details->dependencies.size(), 1u);
    EXPECT_EQ(details->dependencies[0].version.to_string(), "2.0.0");
    EXPECT_TRUE(details->runtime_toggleable); // no content of a kind that forbids it
    EXPECT_TRUE(details->enabled_by_default);
    // An unknown id yields an empty optional rather than default details.
    EXPECT_FALSE(context_.get_details_for_mod("nobody").has_value());
    EXPECT_EQ(order(test::test_game_id), std::vector<std::string>{"a"});
    EXPECT_EQ(order("othergame"), std::vector<std::string>{"b"});
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(order("unknown").empty());
}

// These counters live at namespace scope so the capture-less lambdas below can bump them.
int pack_enables = 0;
int pack_disables = 0;

// "p" carries a file of a content type that can be toggled and has enable and disable callbacks.
// "f" carries a type that cannot be toggled. Both start disabled.
TEST_F(ModEnablementTest, WhileAGameRunsOnlyToggleableModsOfThatGameChange) {
    // The counters are reset so that a repeated run of this test starts from zero.
    pack_enables = pack_disables = 0;
    context_.register_content_type(
        {"pack.json", true, [](ModContext&, const ModHandle&) { pack_enables++; },
         [](ModContext&, const ModHandle&) { pack_disables++; }});
    context_.register_content_type({"fixed.json", false});
    for (const char* id : {"p", "f"}) {
        test::write_mod_folder(folder_ / "mods" / id, {{"mod.json", test::manifest_text(id, R"("enabled_by_default": false)")},
                                                       {std::string(id) == "p" ? "pack.json" : "fixed.json", "{}"}});
        std::string param;
        ASSERT_EQ(context_.open_mod_from_path(folder_ / "mods" / id, param, {}, true), ModOpenError::Good);
    }
    // The game load's output is captured and discarded so it stays out of the test log.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(test::load_test_game(context_).empty());
    testing::internal::GetCapturedStdout();

    // While the game runs, enabling "f" is refused: it stays disabled and nothing is saved.
    context_.enable_mod("f", true, true);
    EXPECT_FALSE(context_.is_mod_enabled("f"));
    EXPECT_EQ(clock_.messages_taken(), 0); // nothing changed, nothing saved

    // Toggling "p" runs its content type's callbacks, once per change.
    context_.enable_mod("p", true, true);
    EXPECT_TRUE(context_.is_mod_enabled("p"));
    EXPECT_EQ(pack_enables, 1);
    context_.enable_mod("p", false, true);
    EXPECT_EQ(pack_disables, 1);
    // Mods are unloaded so the loaded game does not outlive the test.
    context_.unload_mods();
}

} // namespace
} // namespace morvex::mods
