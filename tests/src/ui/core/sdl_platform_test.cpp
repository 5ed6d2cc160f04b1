// The SDL platform layer: key, button and modifier conversion, and which
// toolkit calls one SDL event makes.
#include "ui_fixture.h"

#include "morvexui/sdl_platform.h"

#include "uikit/document.h"

namespace morvexui::test {
namespace {

using namespace uikit::input;

// Each pair is an SDL keycode and the toolkit key it must become; a and z, and keypad 0 and 9, sit
// at the two ends of a range, so an off-by-one in a range mapping shows.
TEST(SdlConversion, KeysButtonsAndModifiers) {
    const std::pair<int, KeyIdentifier> keys[] = {
        {SDLK_SPACE, KI_SPACE},    {SDLK_a, KI_A},         {SDLK_z, KI_Z},          {SDLK_9, KI_9},
        {SDLK_QUOTEDBL, KI_OEM_7}, {'\'', KI_UNKNOWN},     {SDLK_KP_0, KI_NUMPAD0}, {SDLK_KP_9, KI_NUMPAD9},
        {SDLK_KP_EQUALS, KI_OEM_NEC_EQUAL}, {SDLK_ESCAPE, KI_ESCAPE}, {SDLK_F15, KI_F15}, {SDLK_RGUI, KI_RMETA},
        {SDLK_DOWN, KI_DOWN},      {SDLK_HELP, KI_HELP},
    };
    // The keycode is streamed on failure so the failing row can be found.
    for (const auto& [sdl, toolkit] : keys) EXPECT_EQ(RmlSDL::ConvertKey(sdl), toolkit) << sdl;
    EXPECT_EQ(RmlSDL::ConvertMouseButton(SDL_BUTTON_LEFT), 0);
    EXPECT_EQ(RmlSDL::ConvertMouseButton(SDL_BUTTON_RIGHT), 1);
    EXPECT_EQ(RmlSDL::ConvertMouseButton(SDL_BUTTON_MIDDLE), 2);
    // Buttons past the first three, here 4 and 5, all map to the same index 3.
    EXPECT_EQ(RmlSDL::ConvertMouseButton(4), 3);
    EXPECT_EQ(RmlSDL::ConvertMouseButton(5), 3);
    EXPECT_EQ(RmlSDL::ConvertKeyModifiers(KMOD_LSHIFT | KMOD_CAPS), 18);
    // Four SDL flag names give three toolkit bits here, so the conversion does not give each SDL
    // flag a bit of its own.
    EXPECT_EQ(RmlSDL::ConvertKeyModifiers(KMOD_RCTRL | KMOD_LALT | KMOD_NUM | KMOD_GUI), 1 | 4 | 32);
}

// Records which keys and text reach a focused element.
struct InputLog : uikit::EventListener {
    // Each event is logged as one string, so a test compares the whole sequence of keys, text and
    // wheel steps in order.
    void process_event(uikit::Event& event) override {
        if (event.type() == "keydown") entries.push_back("key " + std::to_string(event.get_parameter("key_identifier", 0)));
        if (event.type() == "textinput") entries.push_back("text");
        // The float wheel delta is cut to an int for the log, so -1.0 logs as "wheel -1".
        if (event.type() == "mousescroll") entries.push_back("wheel " + std::to_string(int(event.get_parameter("wheel_delta", 0.0f))));
    }
    std::vector<std::string> entries;
};

using SdlInput = UiTest;

TEST_F(SdlInput, ReturnAlsoTypesANewlineAndTheWheelIsNegated) {
    uikit::Document* document;
    {
        // The document is made under the UI state lock, which guards the toolkit context that
        // frames also touch.
        std::lock_guard lock(ui_state_mutex());
        document = toolkit()->create_document();
        document->set_property("width", "100px");
        document->set_property("height", "100px");
        document->show();
    }
    // Lays the document out at its 100 by 100 size before any input arrives.
    layout();
    InputLog log;
    document->add_event_listener("keydown", &log);
    document->add_event_listener("textinput", &log);
    document->add_event_listener("mousescroll", &log);
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    // Only SDL_KEYDOWN events are sent, yet the expected log shows Return and keypad Enter each
    // also yielding a textinput, while the letter yields a keydown alone.
    for (SDL_Keycode key : {SDLK_RETURN, SDLK_KP_ENTER, SDLK_a}) {
        event.key.keysym.sym = key;
        RmlSDL::InputEventHandler(toolkit(), event);
    }
    EXPECT_EQ(log.entries, (std::vector<std::string>{"key 72", "text", "key 61", "text", "key 12"}));
    log.entries.clear();
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    // Moves the pointer inside the document so the wheel event that follows reaches it.
    motion.motion.x = 10;
    motion.motion.y = 10;
    RmlSDL::InputEventHandler(toolkit(), motion);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // A wheel step of +1 must arrive as a delta of -1.
    wheel.wheel.y = 1;
    RmlSDL::InputEventHandler(toolkit(), wheel);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"wheel -1"}));
    SDL_Event other{};
    other.type = SDL_JOYDEVICEADDED;
    // An event type the handler does not act on still returns true.
    EXPECT_TRUE(RmlSDL::InputEventHandler(toolkit(), other));
    // The listener is a local, so it is taken off before the document, which outlives this body,
    // could call it.
    document->remove_event_listener("keydown", &log);
    document->remove_event_listener("textinput", &log);
    document->remove_event_listener("mousescroll", &log);
}

} // namespace
} // namespace morvexui::test
