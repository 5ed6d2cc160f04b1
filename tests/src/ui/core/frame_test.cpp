// The frame loop: the launcher on the first frame, Escape opening the
// configuration menu, controller navigation repeats on the injected clock, the
// mouse taking over at 100 pixels, focus, and the density ratio.
#include "ui_fixture.h"

#include "morvexui/ui_render_hooks.h"
#include "morvexui/ui_state.h"

#include "tessavarine/runtime_state.h"
#include "uikit/document.h"

#include <chrono>

namespace morvexui::test {
namespace {

bool toggle_button_is_start(MenuInput input, int button) {
    return input == MenuInput::ToggleMenu && button == SDL_CONTROLLER_BUTTON_START;
}

std::vector<bool> cursor_calls;
void record_cursor(bool visible) { cursor_calls.push_back(visible); }

class Frames : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        host.menu_button_matches = toggle_button_is_start;
        host.set_cursor_visible = record_cursor;
        cursor_calls.clear();
        start_ui(document_menus());
    }

    // A shown context of buttons stacked top to bottom, the first focused.
    std::vector<Element*> show_column(int count) {
        const ContextId context = open_new_context();
        std::vector<Element*> buttons;
        for (int i = 0; i < count; ++i) {
            Element* e = context.create_element<Element>(context.get_root_element(), 0u, "button", false);
            e->enable_focus();
            e->set_height(50, Unit::Px);
            e->set_width(200, Unit::Px);
            buttons.push_back(e);
        }
        Element* root = context.get_root_element();
        root->set_flex_direction(FlexDirection::Column);
        context.close();
        show_context(context);
        frame();
        buttons[0]->focus();
        column = context;
        return buttons;
    }

    uikit::Element* focused() {
        std::lock_guard lock(ui_state_mutex());
        return column.get_document()->get_focus_leaf();
    }

    static SDL_Event button(Uint8 button_index, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = button_index;
        return e;
    }
    static SDL_Event axis(Uint8 axis_index, int16_t value) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = axis_index;
        e.caxis.value = value;
        return e;
    }
    static SDL_Event motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }
    static SDL_Event key(SDL_Scancode scancode, SDL_Keycode sym) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        return e;
    }
    void advance(int milliseconds) { test_now += std::chrono::milliseconds(milliseconds); }

    ContextId column;
};

TEST_F(Frames, TheLauncherIsShownOnTheFirstFrame) {
    ASSERT_FALSE(tessavarine::is_game_started());
    EXPECT_FALSE(is_any_context_shown());
    frame();
    EXPECT_TRUE(is_context_shown(document_launcher_context()));
    EXPECT_TRUE(document_launcher_context().get_document()->is_shown());
    EXPECT_NE(document_launcher_context().get_document()->get_element_by_id("launcher__settings"), nullptr);
    // Framebuffer 1920 by 1080: one dp is one pixel; 3840 by 2160: two.
    EXPECT_EQ(toolkit()->density_independent_pixel_ratio(), 1.0f);
    framebuffer = {3840, 2160};
    frame();
    EXPECT_EQ(toolkit()->density_independent_pixel_ratio(), 2.0f);
}

TEST_F(Frames, ControllerNavigationRepeatsAfter500ThenEvery50Milliseconds) {
    std::vector<Element*> buttons = show_column(30);
    auto index = [&] {
        for (size_t i = 0; i < buttons.size(); ++i) {
            if (buttons[i]->get_toolkit_element() == focused()) return int(i);
        }
        return -1;
    };
    queue_event(button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true));
    frame();
    EXPECT_EQ(index(), 1);
    advance(499);
    frame();
    EXPECT_EQ(index(), 1);
    advance(1);
    frame();
    EXPECT_EQ(index(), 2);
    advance(49);
    frame();
    EXPECT_EQ(index(), 2);
    advance(1);
    frame();
    EXPECT_EQ(index(), 3);
    // A long frame repeats once, not once per 50 ms missed.
    advance(500);
    frame();
    EXPECT_EQ(index(), 4);
    queue_event(button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false));
    frame();
    advance(1000);
    frame();
    EXPECT_EQ(index(), 4);
}

TEST_F(Frames, StickNavigatesOncePerPushAndWaitsForItsReturn) {
    std::vector<Element*> buttons = show_column(10);
    auto down = [&] { return focused() == buttons[1]->get_toolkit_element(); };
    queue_event(axis(SDL_CONTROLLER_AXIS_LEFTY, 20000));
    queue_event(axis(SDL_CONTROLLER_AXIS_LEFTY, 25000)); // still pushed: nothing new
    frame();
    EXPECT_TRUE(down());
    queue_event(axis(SDL_CONTROLLER_AXIS_LEFTY, 10000)); // between 0.15 and 0.5
    queue_event(axis(SDL_CONTROLLER_AXIS_LEFTY, 20000));
    frame();
    EXPECT_TRUE(down());
    queue_event(axis(SDL_CONTROLLER_AXIS_LEFTY, 1000)); // back near the centre: the held key ends
    frame();
    advance(2000);
    frame();
    EXPECT_TRUE(down());
    // After a stick direction was captured as a binding, the next push waits for a return.
    SDL_Event captured{};
    captured.type = SDL_USEREVENT;
    captured.user.code = 1;
    queue_event(captured);
    queue_event(axis(SDL_CONTROLLER_AXIS_LEFTY, 20000));
    frame();
    EXPECT_TRUE(down());
}

TEST_F(Frames, TheMouseTakesOverAtOneHundredPixels) {
    std::vector<Element*> buttons = show_column(3);
    queue_event(key(SDL_SCANCODE_DOWN, SDLK_DOWN));
    frame();
    ASSERT_EQ(focused(), buttons[1]->get_toolkit_element());
    cursor_calls.clear();
    queue_event(motion(0, 99));
    frame();
    EXPECT_EQ(focused(), buttons[1]->get_toolkit_element());
    EXPECT_TRUE(cursor_calls.empty() || !cursor_calls.back());
    queue_event(motion(0, 100));
    frame();
    ASSERT_FALSE(cursor_calls.empty());
    EXPECT_TRUE(cursor_calls.back());
    EXPECT_EQ(focused(), column.get_document()); // blurred
    // The first key afterwards focuses the first focusable element.
    queue_event(key(SDL_SCANCODE_A, SDLK_a));
    frame();
    EXPECT_EQ(focused(), buttons[0]->get_toolkit_element());
    EXPECT_FALSE(cursor_calls.back());
}

TEST_F(Frames, WhileTheControllerIsActiveOnlyAClickMakesTheMousePrimary) {
    show_column(3);
    queue_event(button(SDL_CONTROLLER_BUTTON_A, true));
    frame();
    ASSERT_TRUE(get_cont_active());
    cursor_calls.clear();
    queue_event(motion(500, 500));
    frame();
    EXPECT_TRUE(cursor_calls.empty() || !cursor_calls.back());
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    queue_event(click);
    frame();
    EXPECT_TRUE(cursor_calls.back());
    EXPECT_FALSE(get_cont_active());
}

// The element the keyboard would return focus to is remembered while the mouse
// hovers it; once it is destroyed (a mod removing a hovered button, a page
// replaced) the idle frames that follow must not reach it. Under the address
// sanitizer a kept pointer shows as a use after free.
TEST_F(Frames, AHoveredElementDestroyedAfterTheKeyboardTookOverIsForgotten) {
    std::vector<Element*> buttons = show_column(3);
    queue_event(motion(100, 125)); // over the third button, far enough to make the mouse primary
    frame();
    queue_event(motion(100, 130));
    frame();
    ASSERT_EQ(toolkit()->get_hover_element(), buttons[2]->get_toolkit_element());
    queue_event(key(SDL_SCANCODE_DOWN, SDLK_DOWN));
    frame();
    column.open();
    column.destroy_resource(buttons[2]);
    column.close();
    frame();
    // Idle keyboard frames fall back to the first focusable element.
    frame();
    EXPECT_EQ(get_ui_state()->last_focus_target, buttons[0]->get_toolkit_element());
}

// A div in RML with its id, the "autofocus" mark or not, what it holds and its
// style attribute (by default one that lets it take focus).
std::string div(const char* id, bool marked, const std::string& inside = "",
                const char* style = R"( style="tab-index: auto")") {
    return std::string("<div id=\"") + id + "\"" + style + (marked ? R"( autofocus="")" : "") + ">" + inside + "</div>";
}

// The element an idle keyboard frame would return focus to: the first in tab
// order marked "autofocus" (the document tested first), else the first that
// takes focus. Marks on elements that cannot take focus, or inside subtrees
// that are hidden or shut focus out, are passed over; tab order enters an
// element that takes focus before going on to its siblings.
TEST_F(Frames, TheKeyboardReturnsToTheFirstMarkedElementInTabOrder) {
    struct Case {
        std::string body;
        const char* expected; // an element's id, "document", or "" for none
        bool document_focusable = false;
        bool document_marked = false;
    };
    const Case cases[] = {
        {div("a", false) + div("b", true) + div("c", true), "b"},
        {div("a", false, "", "") + div("b", false) + div("c", false), "b"},
        {div("a", true, "", "") + div("b", false), "b"},
        {div("hidden", false, div("a", true), R"( style="display: none")") + div("b", false), "b"},
        {div("shut", false, div("a", true), R"( style="focus: none")") + div("b", false), "b"},
        {div("a", false, div("b", true)) + div("c", true), "b"},
        {div("box", false, div("inner", false, div("a", true), ""), "") + div("b", true), "a"},
        {div("a", true, "", ""), ""},
        {div("a", false) + div("b", false), "a", true},
        {div("a", true), "document", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const ContextId context = create_context();
        uikit::Document* document = context.get_document();
        {
            std::lock_guard lock(ui_state_mutex());
            document->set_inner_rml(c.body);
            if (c.document_focusable) document->set_property("tab-index", "auto");
            if (c.document_marked) document->set_attribute("autofocus", "");
            get_ui_state()->last_focus_target = nullptr;
        }
        show_context(context);
        frame();
        {
            std::lock_guard lock(ui_state_mutex());
            const uikit::Element* target = get_ui_state()->last_focus_target;
            const std::string found = target == nullptr ? "" : target == document ? "document" : target->id();
            EXPECT_EQ(found, c.expected);
        }
        hide_context(context);
    }
}

TEST_F(Frames, EscapeOpensTheConfigurationMenuOnlyDuringAGame) {
    frame();
    queue_event(key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
    frame();
    EXPECT_FALSE(is_context_shown(document_config_context())); // no game yet
    EXPECT_EXIT(
        {
            // Starting a game cannot be undone in this process: the rest runs in a child.
            hide_all_contexts();
            tessavarine::quit(); // marks the game status as past the launcher
            frame();
            EXPECT_FALSE(is_any_context_shown());
            queue_event(key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
            frame();
            if (!is_context_shown(document_config_context())) std::exit(2);
            // While it is up, Escape and the toggle button do not open it again.
            queue_event(key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
            queue_event(button(SDL_CONTROLLER_BUTTON_START, true));
            frame();
            std::lock_guard lock(ui_state_mutex());
            std::exit(get_ui_state()->shown_contexts.size() == 1 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Frames, TheShellSeesCaptureFromShownContextsWithoutWaitingForAFrame) {
    const ContextId context = create_context();
    EXPECT_FALSE(is_context_capturing_input());
    show_context(context);
    EXPECT_TRUE(is_context_capturing_input());
    EXPECT_TRUE(is_context_capturing_mouse());
    context.set_captures_input(false);
    frame(); // a flag changed on the context is seen from the next frame
    EXPECT_FALSE(is_context_capturing_input());
    EXPECT_TRUE(is_context_capturing_mouse());
    hide_context(context);
    EXPECT_FALSE(is_context_capturing_mouse());
}

TEST_F(Frames, EventValuesReachTheirHandlerWithTheParameter) {
    static std::vector<std::string> seen;
    seen.clear();
    UiEventListenerInstancer instancer;
    register_event(instancer, "go", [](const std::string& parameter, uikit::Event&) { seen.push_back(parameter); });
    register_event(instancer, "go", [](const std::string&, uikit::Event&) { seen.push_back("second"); });
    uikit::Event event(nullptr, "click", {}, true);
    instancer.instance_event_listener("go:left", nullptr)->process_event(event);
    instancer.instance_event_listener("go", nullptr)->process_event(event);
    EXPECT_EQ(instancer.instance_event_listener("go", nullptr), instancer.instance_event_listener("go", nullptr));
    EXPECT_EQ(instancer.instance_event_listener("stop", nullptr), nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{":left", ""}));
}

TEST_F(Frames, ShowingTwiceAndHidingUnshownAreReportedNotFatal) {
    const ContextId context = create_context();
    show_context(context);
    testing::internal::CaptureStdout();
    show_context(context);
    hide_context(context);
    hide_context(context);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[ERROR] Attemped to show the same context twice"), std::string::npos);
    EXPECT_NE(out.find("[ERROR] Attemped to hide a context that isn't shown"), std::string::npos);
    EXPECT_FALSE(context.get_document()->is_shown());
}

} // namespace
} // namespace morvexui::test
