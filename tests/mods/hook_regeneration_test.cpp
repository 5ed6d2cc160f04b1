/*
 * Tests build_regen_list, which groups hook definitions by game section into a RegeneratedList of
 * sections, functions to rebuild and slot tables for entry and return hooks. It also tests
 * context_from_regenerated_list, which turns that list and the ROM into an N64Morvex::Context.
 * Each test installs the shared TestGame in SetUp and builds hooks from its named functions. Hooks
 * are paired with a slot number, and a map of base-patched functions moves hooks on those
 * functions into patch_code_hooks.
 */
#include <gtest/gtest.h>

#include "morvex/cartridge.h"
#include "morvex_mods/hook_regeneration.h"
#include "test_game.h"

namespace morvex::mods {
namespace {

using test::TestGame;

class HookRegenerationTest : public testing::Test {
protected:
    void SetUp() override {
        // An empty failure string means TestGame loaded; install runs only after that check
        // passes.
        ASSERT_EQ(TestGame::get().failure(), "");
        TestGame::get().install();
    }

    // A HookDefinition is built from the function's section ROM address, its vram, and whether the
    // hook runs at return.
    static HookDefinition hook(const char* name, bool at_return) {
        const test::GameFunction function = TestGame::get().function(name);
        return {function.section_rom, function.vram, at_return};
    }

    std::vector<ModLoadErrorDetails> build(const std::vector<std::pair<HookDefinition, size_t>>& hooks,
                                           const std::unordered_map<morvex_func_t*, overlays::BasePatchedFunction>&
                                               base_patched = {}) {
        // The false template argument and the vrom-to-section map are fixed here, so each test
        // passes only hooks and base-patched functions.
        return build_regen_list<false>(hooks, overlays::get_vrom_to_section_map(), base_patched, list_);
    }

    RegeneratedList list_;
};

TEST_F(HookRegenerationTest, HooksOfOneSectionShareItsRecordAndEachFunctionIsBuiltOnce) {
    // Sorted by address: game_value, then game_replaced.
    ASSERT_TRUE(build({{hook("game_value", false), 0}, {hook("game_value", true), 1}, {hook("game_replaced", true), 2}})
                    .empty());
    // Both functions lie in the same section, so only one section record is made.
    ASSERT_EQ(list_.sections.size(), 1u);
    EXPECT_EQ(list_.sections[0].rom_addr, test::game_section_rom);
    EXPECT_EQ(list_.sections[0].ram_addr, test::game_section_vram);
    EXPECT_FALSE(list_.sections[0].relocatable);
    ASSERT_EQ(list_.functions.size(), 2u);
    EXPECT_EQ(list_.functions_to_patch, (std::vector<morvex_func_t*>{game_value, game_replaced}));
    // Keys are indices into functions and values are slots: game_value (0) has entry slot 0, and
    // the return hooks put game_value at slot 1 and game_replaced at slot 2.
    EXPECT_EQ(list_.entry_hooks, (std::unordered_map<size_t, size_t>{{0, 0}}));
    EXPECT_EQ(list_.return_hooks, (std::unordered_map<size_t, size_t>{{0, 1}, {1, 2}}));

    std::optional<N64Morvex::Context> context = context_from_regenerated_list(list_, get_rom());
    ASSERT_TRUE(context.has_value());
    ASSERT_EQ(context->functions.size(), 2u);
    // Generated functions are named by their position, so the second one is patch_function_1.
    EXPECT_EQ(context->functions[1].name, "patch_function_1");
    EXPECT_EQ(context->functions[0].vram, hook("game_value", false).function_vram);
    // words holds one entry per 4-byte instruction, so its count times 4 equals the function's
    // size in bytes.
    EXPECT_EQ(context->functions[0].words.size() * 4, list_.functions[0].size);
    // A function reaching past the image is refused.
    EXPECT_FALSE(context_from_regenerated_list(list_, get_rom().first(test::game_section_rom + 4)).has_value());
}

TEST_F(HookRegenerationTest, AHookOnAFunctionThePatchCodeReplacesMovesToThePatchCode) {
    // game_value is listed as base-patched with function_index 3, so both hooks go to
    // patch_code_hooks and no function is regenerated.
    ASSERT_TRUE(build({{hook("game_value", false), 0}, {hook("game_value", true), 1}}, {{game_value, {0, 3}}}).empty());
    EXPECT_TRUE(list_.functions.empty());
    ASSERT_EQ(list_.patch_code_hooks.size(), 2u);
    EXPECT_EQ(list_.patch_code_hooks[1].patched_function.function_index, 3u);
    EXPECT_EQ(list_.patch_code_hooks[1].slot, 1u);
}

TEST_F(HookRegenerationTest, FunctionsThatCannotBeHooked) {
    char plain[64];
    // game_plain exists but is refused as not hookable; the other two cases give a vram with no
    // function in the game's section and a section that does not exist.
    std::snprintf(plain, sizeof(plain), "section: 0x1000 func: 0x%08x", hook("game_plain", false).function_vram);
    EXPECT_EQ(build({{hook("game_plain", false), 0}}),
              (std::vector<ModLoadErrorDetails>{
                  {"", ModLoadError::CodeLoadFailed, std::string("Function is not hookable:") + plain}}));
    // list_ is reset so that the previous call's contents do not carry into the next one.
    list_ = {};
    EXPECT_EQ(build({{HookDefinition{0x1000, 0x80000402u, false}, 0}}),
              (std::vector<ModLoadErrorDetails>{{"", ModLoadError::CodeLoadFailed,
                                                 "Function to be hooked does not exist:section: 0x1000 func: 0x80000402"}}));
    list_ = {};
    EXPECT_EQ(build({{HookDefinition{0x2000, 0x80000400u, false}, 0}}),
              (std::vector<ModLoadErrorDetails>{{"", ModLoadError::CodeLoadFailed,
                                                 "Function to be hooked does not exist:section: 0x2000 func: 0x80000400"}}));
}

} // namespace
} // namespace morvex::mods
