// A mod's exports reach only the contexts that mod created, with their roots.
// The program's own contexts (the prompt, the launcher, the configuration
// menu), another mod's, stale and made-up ids, and any call made while a
// context the mod did not create is open on its thread end the process naming
// the export, before anything in them is touched.
#include "mod_guest.h"
#include "ui_fixture.h"

#include "morvexui/ui_prompt.h"
#include "morvexui/ui_state.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace morvexui::test {
namespace {

constexpr const char* refusal = "Fatal error in mod - attempted to reach a UI context the mod did not create";

class ModUiOwners : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        start_ui(document_menus());
    }

    // Runs a mod's calls in a child, which must end with the refusal naming `export_name`.
    template <typename Calls>
    void expect_refused(Calls&& calls, const char* export_name) {
        EXPECT_EXIT(
            {
                dup2(2, 1);
                calls();
            },
            ::testing::ExitedWithCode(1), std::string(refusal) + ".*Function " + export_name + ",");
    }

    // The prompt's window, as the prompt built it: its first child is the header.
    static Element* prompt_window() { return get_prompt_cancel_button()->get_parent()->get_parent(); }

    ModGuest mod;
};

TEST_F(ModUiOwners, ContextsTheModDidNotCreateEndTheProcessNamingTheExport) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const uint32_t own = mod.call("morvexui_create_context");
    // A context the mod made once, since destroyed.
    const ContextId stale = create_mod_context(mod.mod_index);
    destroy_context(stale);
    struct Other {
        const char* what;
        uint32_t context;
    };
    const std::vector<Other> others = {
        {"the prompt's", get_prompt_context_id().slot_id},
        {"the launcher's", document_launcher_context().slot_id},
        {"the configuration menu's", document_config_context().slot_id},
        {"another mod's", create_mod_context(mod.mod_index + 1).slot_id},
        {"a stale id", stale.slot_id},
        {"a made-up id", own + (1u << 20)},
    };
    const uint32_t label = mod.string("label");
    const uint32_t options = mod.string_array({"One"});
    struct Row {
        const char* name;
        std::vector<uint32_t> args_after_context;
    };
    // Every export that names a context in a0.
    const std::vector<Row> exports = {
        {"morvexui_open_context", {}},
        {"morvexui_close_context", {}},
        {"morvexui_show_context", {}},
        {"morvexui_hide_context", {}},
        {"morvexui_set_context_captures_input", {0}},
        {"morvexui_set_context_captures_mouse", {0}},
        {"morvexui_create_style", {}},
        {"morvexui_create_element", {root}},
        {"morvexui_create_button", {root, label, 0}},
        {"morvexui_create_label", {root, label, 0}},
        {"morvexui_create_textinput", {root}},
        {"morvexui_create_passwordinput", {none}},
        {"morvexui_create_labelradio", {root, options, 1}},
        {"morvexui_create_slider", {root, 0, 0}},
        {"morvexui_create_imageview", {root, 0}},
    };
    for (const Other& other : others) {
        for (const Row& row : exports) {
            SCOPED_TRACE(std::string(other.what) + " " + row.name);
            std::vector<uint32_t> args = {other.context};
            args.insert(args.end(), row.args_after_context.begin(), row.args_after_context.end());
            expect_refused([&] { mod.call_with(row.name, args); }, row.name);
        }
    }
    // Opening the prompt's context, then changing its root.
    expect_refused(
        [&] {
            mod.call("morvexui_open_context", {get_prompt_context_id().slot_id});
            mod.call("morvexui_set_width", {root, float_bits(1.0f), 0});
        },
        "morvexui_open_context");
}

TEST_F(ModUiOwners, ACallWhileAnotherContextIsOpenOnTheThreadEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const uint32_t own = mod.call("morvexui_create_context");
    const uint32_t text = mod.string("text");
    const uint32_t prompt_container = prompt_window()->get_parent()->get_parent()->get_resource_id().slot_id;
    struct Row {
        const char* open; // whose context is open on the thread
        ContextId context;
        const char* name;
        std::vector<uint32_t> args;
    };
    const std::vector<Row> rows = {
        {"another mod's", create_mod_context(mod.mod_index + 1), "morvexui_set_width", {root, float_bits(1.0f), 0}},
        {"another mod's", create_mod_context(mod.mod_index + 1), "morvexui_create_style", {own}},
        {"the prompt's", get_prompt_context_id(), "morvexui_set_text", {root, text}},
        {"the prompt's", get_prompt_context_id(), "morvexui_destroy_element", {root, prompt_container}},
        {"the launcher's", document_launcher_context(), "morvexui_set_imageview_texture", {root, 0}},
        {"the configuration menu's", document_config_context(), "morvexui_register_callback", {root, 0x80001000u, 0}},
        {"the configuration menu's", document_config_context(), "morvexui_open_context", {own}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.open) + " " + row.name);
        expect_refused(
            [&] {
                row.context.open();
                mod.call_with(row.name, row.args);
            },
            row.name);
    }
}

// What a mod that reached the prompt did to the program before: it destroyed
// the prompt's header, and the next prompt the program showed wrote its text
// through the freed element. Now the mod ends at its first call, and the
// prompt the program shows next is whole.
TEST_F(ModUiOwners, TheProgramsNextPromptIsWholeAfterAModTriedToReachIt) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const uint32_t window = prompt_window()->get_resource_id().slot_id;
    const uint32_t header = prompt_window()->get_children().front()->get_resource_id().slot_id;
    // The program's next prompt: its window's first child is still the header,
    // and it shows the new question.
    const auto next_prompt_is_whole = [this] {
        open_info_prompt("Next question", "", "OK", nullptr);
        frame();
        Element* first = prompt_window()->get_children().front();
        return first->get_type_name() == "Label" &&
               first->get_toolkit_element()->get_inner_rml().find("Next question") != std::string::npos;
    };
    expect_refused(
        [&] {
            mod.call("morvexui_open_context", {get_prompt_context_id().slot_id});
            mod.call("morvexui_destroy_element", {window, header});
            mod.call("morvexui_close_context", {get_prompt_context_id().slot_id});
            std::fputs(next_prompt_is_whole() ? "the prompt is whole\n" : "the prompt lost its header\n", stderr);
            std::_Exit(0);
        },
        "morvexui_open_context");
    EXPECT_TRUE(next_prompt_is_whole());
    close_prompt();
}

} // namespace
} // namespace morvexui::test
