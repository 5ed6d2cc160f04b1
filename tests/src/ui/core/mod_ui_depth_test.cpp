// How deep a mod's elements nest. Every export that makes an element makes it
// at the limit (max_mod_element_depth levels below the root) and ends the
// process, naming itself, one level past it; a frame over a tree at the limit,
// built of the levels that cost the most stack to lay out, fits in the
// smallest stack a frame's thread gets. Trees far deeper, which only the
// program's own code can build, come down through a mod's export and at the
// UI's teardown without recursion.
#include "mod_guest.h"
#include "thread_stack.h"
#include "ui_fixture.h"

#include "morvexui/ui_api.h"
#include "morvexui/ui_render_hooks.h"

#include "morvex_test/forked_run.h"
#include "uikit/element.h"

#include <functional>
#include <string>
#include <vector>

namespace morvexui::test {
namespace {

// glibc's default thread stack when the stack size limit is unlimited (8 MiB otherwise).
constexpr size_t frame_stack = 2 * 1024 * 1024;

int levels_below_root(uint32_t handle) {
    int levels = 0;
    for (const uikit::Element* e = ResourceId{handle}.as_element()->get_toolkit_element()->parent(); e != nullptr;
         e = e->parent()) {
        ++levels;
    }
    return levels;
}

class ModUiDepth : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        context = mod.open_own_context().slot_id;
        // Inline blocks, the level whose layout takes the most stack (with a text
        // that may wrap at the bottom), down to one level above the limit.
        uint32_t parent = root;
        for (int level = 1; level < max_mod_element_depth; ++level) {
            parent = mod.call("morvexui_create_element", {context, parent});
            mod.call("morvexui_set_display", {parent, uint32_t(Display::InlineBlock)});
            chain.push_back(parent);
        }
    }

    ModGuest mod;
    uint32_t context = 0;
    std::vector<uint32_t> chain;
};

TEST_F(ModUiDepth, AtTheLimitEveryExportMakesItsElementAndAFrameLaysThemOut) {
    const uint32_t text = mod.string("Deepest label");
    const uint32_t parent = chain.back();
    const uint32_t label = mod.call("morvexui_create_label", {context, parent, text, 0});
    const std::vector<uint32_t> made = {
        label,
        mod.call("morvexui_create_element", {context, parent}),
        mod.call("morvexui_create_button", {context, parent, text, 0}),
        mod.call("morvexui_create_textinput", {context, parent}),
        mod.call("morvexui_create_passwordinput", {context, parent}),
        mod.call("morvexui_create_labelradio", {context, parent, mod.string_array({"A", "B"}), 2}),
        mod.call("morvexui_create_slider", {context, parent, 0, 0},
                 {float_bits(10.0f), float_bits(1.0f), float_bits(5.0f)}),
        mod.call("morvexui_create_imageview", {context, parent, 0}),
    };
    for (uint32_t handle : made) EXPECT_EQ(levels_below_root(handle), max_mod_element_depth);
    mod.call("morvexui_close_context", {context});
    mod.call("morvexui_show_context", {context});

    const morvex::test::ShellResult run =
        morvex::test::run_forked([&] { uikit::test::run_on_stack(frame_stack, [&] { frame(); }); });
    EXPECT_EQ(run.status, 0) << run.output;
    frame();
    ContextId{context}.open();
    const uikit::Element* deepest = ResourceId{label}.as_element()->get_toolkit_element();
    EXPECT_TRUE(deepest->layout_state().laid_out);
    EXPECT_GT(deepest->box().size().x, 0.0f);
    EXPECT_NE(deepest->get_inner_rml().find("Deepest label"), std::string::npos);
    // Destroyed whole through the export.
    mod.call("morvexui_destroy_element", {root, chain.front()});
    EXPECT_TRUE(ContextId{context}.get_root_element()->get_children().empty());
    ContextId{context}.close();
}

TEST_F(ModUiDepth, OnePastTheLimitEveryExportThatMakesAnElementEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint32_t deepest = mod.call("morvexui_create_element", {context, chain.back()});
    // A tree hanging from an element made without a parent is held to the same depth.
    uint32_t unattached = mod.call("morvexui_create_element", {context, none});
    for (int level = 1; level <= max_mod_element_depth; ++level) {
        unattached = mod.call("morvexui_create_element", {context, unattached});
    }
    const uint32_t text = mod.string("Too deep");
    struct Attempt {
        const char* name;
        std::vector<uint32_t> args;
    };
    const std::vector<Attempt> attempts = {
        {"morvexui_create_element", {context, deepest}},
        {"morvexui_create_button", {context, deepest, text, 0}},
        {"morvexui_create_label", {context, deepest, text, 0}},
        {"morvexui_create_textinput", {context, deepest}},
        {"morvexui_create_passwordinput", {context, deepest}},
        {"morvexui_create_labelradio", {context, deepest, mod.string_array({"A"}), 1}},
        {"morvexui_create_slider", {context, deepest, 0, 0}},
        {"morvexui_create_imageview", {context, deepest, 0}},
        {"morvexui_create_element", {context, unattached}},
    };
    const std::string message = "Fatal error in mod - attempted to nest UI elements more than " +
                                std::to_string(max_mod_element_depth) + " levels deep.*Function ";
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        EXPECT_EXIT(mod.call_dying(attempt.name, attempt.args), ::testing::ExitedWithCode(1),
                    message + attempt.name + ",");
    }
    mod.call("morvexui_close_context", {context});
}

TEST_F(ModUiDepth, FarDeeperTreesComeDownWithoutRecursion) {
    // A recursion over 5,000 levels fits in 128 KiB only at under 27 bytes a level.
    constexpr int levels = 5'000;
    constexpr size_t small_stack = 128 * 1024;
    const ContextId id{context};
    Element* parent = ResourceId{chain.back()}.as_element();
    for (int level = 0; level < levels; ++level) parent = id.create_element<Element>(parent, 0u, "div", false);
    mod.call("morvexui_close_context", {context});
    struct Case {
        const char* name;
        std::function<void()> work;
    };
    const Case cases[] = {
        {"destroyed through the export",
         [&] {
             mod.call("morvexui_open_context", {context});
             mod.call("morvexui_destroy_element", {root, chain.front()});
             mod.call("morvexui_close_context", {context});
         }},
        {"torn down with the UI", [] { deinit_hook(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const morvex::test::ShellResult run =
            morvex::test::run_forked([&] { uikit::test::run_on_stack(small_stack, c.work); });
        EXPECT_EQ(run.status, 0) << run.output;
    }
}

} // namespace
} // namespace morvexui::test
