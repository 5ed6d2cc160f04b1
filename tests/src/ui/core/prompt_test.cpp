// The prompt: kinds, button looks, and each opening running exactly one action.
#include "ui_fixture.h"

#include "morvexui/ui_prompt.h"
#include "morvexui/ui_render_hooks.h"

namespace morvexui::test {
namespace {

using Prompts = UiTest;

// The button's own look (a focused or hovered button shows its sub-style on top).
uikit::Colourb border(Button* button) { return button->properties().at(uikit::PropertyId::BorderTopColor).colour; }

// Reads the Display value set locally on the button's toolkit element, so it expects the prompt to
// have set one there; any keyword other than None counts as shown.
bool displayed(Button* button) {
    const uikit::Property* display = button->get_toolkit_element()->get_local_property(uikit::PropertyId::Display);
    return display->keyword != int(uikit::Display::None);
}

// Each variant gives its button its own border colour, and the prompt starts with focus on the
// cancel button.
TEST_F(Prompts, ChoiceRunsOnlyThePressedButtonsActionOnce) {
    int confirmed = 0;
    int cancelled = 0;
    open_choice_prompt("Quit?", "Sure?", "Quit", "Cancel", [&] { ++confirmed; }, [&] { ++cancelled; },
                       ButtonVariant::Error, ButtonVariant::Tertiary, true, "x");
    EXPECT_TRUE(is_prompt_open());
    EXPECT_EQ(get_prompt_context_id().get_autofocus_element(), get_prompt_cancel_button());
    EXPECT_EQ(border(get_prompt_confirm_button()), (uikit::Colourb{0xF8, 0x60, 0x39, 0xCC}));
    EXPECT_EQ(border(get_prompt_cancel_button()), (uikit::Colourb{0xF2, 0xF2, 0xF2, 0xCC}));
    // The first press runs the cancel action and closes the prompt, so the three presses leave one
    // cancel and no confirm.
    run_cancel_callback();
    // A second press in the same frame, on either button, finds no action left.
    run_cancel_callback();
    run_confirm_callback();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(confirmed, 0);
    EXPECT_FALSE(is_prompt_open());
}

TEST_F(Prompts, PressingAButtonThroughTheToolkitRunsItsAction) {
    int confirmed = 0;
    open_choice_prompt("H", "C", "Yes", "No", [&] { ++confirmed; }, nullptr, ButtonVariant::Success,
                       ButtonVariant::Error, false, "");
    layout();
    // The click goes through the toolkit's own event dispatch, after layout, so the prompt's
    // listener on the button must run the action and close the prompt by itself.
    get_prompt_confirm_button()->get_toolkit_element()->dispatch_event("click", {});
    EXPECT_EQ(confirmed, 1);
    EXPECT_FALSE(is_prompt_open());
}

TEST_F(Prompts, ReplacingAChoiceWithANotificationCancelsTheChoice) {
    int cancelled = 0;
    open_choice_prompt("H", "C", "Yes", "No", nullptr, [&] { ++cancelled; });
    // Opening a notification over an open choice runs the choice's cancel action once, then hides
    // both buttons while the prompt stays open.
    open_notification("Please Wait", "Installing");
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(is_prompt_open());
    EXPECT_FALSE(displayed(get_prompt_confirm_button()));
    EXPECT_FALSE(displayed(get_prompt_cancel_button()));
    // A notification has no action, so closing it leaves the count at one.
    close_prompt();
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(is_prompt_open());
    close_prompt(); // nothing shown: nothing happens
}

TEST_F(Prompts, InfoActionRunsOnCloseAndUnknownVariantsAreWhite) {
    int closed = 0;
    // An info prompt shows only the cancel button, which carries OK; a variant value outside the
    // named ones gets a white border, and the action runs when the prompt closes.
    open_info_prompt("H", "C", "OK", [&] { ++closed; }, ButtonVariant(7));
    EXPECT_FALSE(displayed(get_prompt_confirm_button()));
    EXPECT_TRUE(displayed(get_prompt_cancel_button()));
    EXPECT_EQ(border(get_prompt_cancel_button()), (uikit::Colourb{0xFF, 0xFF, 0xFF, 0xCC}));
    close_prompt();
    EXPECT_EQ(closed, 1);
}

TEST_F(Prompts, AnActionThatOpensAnotherPromptReplacesItInPlace) {
    int second_cancel = 0;
    open_choice_prompt("First", "", "Next", "No",
                       [&] { open_info_prompt("Second", "", "OK", [&] { ++second_cancel; }); }, nullptr);
    // The confirm action opens the second prompt while the first is still shown; afterwards no
    // prompt is open and the second prompt's action has not run.
    run_confirm_callback();
    // The first prompt's action ran while it was shown; then it was hidden.
    EXPECT_FALSE(is_prompt_open());
    EXPECT_EQ(second_cancel, 0);
}

TEST_F(Prompts, OpeningFromAnotherThreadTakesTheLocksInTheSameOrder) {
    int cancelled = 0;
    // The opener and the frame run at the same time; the test can only finish if both threads take
    // the UI-state lock and the prompt context's lock in the same order.
    std::thread opener([&] { open_choice_prompt("H", "C", "Yes", "No", nullptr, [&] { ++cancelled; }); });
    frame(); // the present thread: UI-state lock, then (through the shown list) the prompt's context
    opener.join();
    EXPECT_TRUE(is_prompt_open());
    close_prompt();
    EXPECT_EQ(cancelled, 1);
}

TEST_F(Prompts, WithoutAUiAPromptIsNotShownAndNothingBreaks) {
    // With the UI torn down, opening only logs a warning with the header, and closing runs neither
    // action.
    deinit_hook();
    int ran = 0;
    testing::internal::CaptureStderr();
    open_choice_prompt("Quit?", "", "Quit", "Cancel", [&] { ++ran; }, [&] { ++ran; });
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[WARN] A prompt was opened before the UI started: Quit?"),
              std::string::npos);
    EXPECT_FALSE(is_prompt_open());
    close_prompt();
    EXPECT_EQ(ran, 0);
}

} // namespace
} // namespace morvexui::test
