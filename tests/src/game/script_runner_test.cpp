/*
 * Tests ScriptRunner against a fake program. Each test parses script lines into steps and builds a
 * runner with the "/shots" folder and services whose lambdas read and record the global
 * FakeProgram. It then advances VIs with on_vi and reads controller 0 through injected_input.
 * Expectations cover the pad VI by VI, the exact debug lines on standard error, screenshot paths,
 * quit calls and SDL events pushed to the window. One case has a second thread read input while
 * VIs advance.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <thread>
#include <vector>

#include "pellnor/harness_script.h"
#include "pellnor/script_runner.h"

namespace quellmar::debug {
namespace {

// The program as the steps see it, played by the test.
struct FakeProgram {
    // The program is a global because the service lambdas capture nothing. SetUp resets it before
    // each test, and tests reassign it between cases.
    bool game_started = true;
    int mode = -1;
    bool capture_works = true;
    std::vector<std::string> shots;
    int quits = 0;
    std::vector<SDL_Event> events;
};
FakeProgram program;

RunnerServices fake_services() {
    RunnerServices services;
    services.game_started = [] { return program.game_started; };
    services.running_mode = [] { return program.mode; };
    // Records every path it is asked for, then reports success or failure as capture_works says.
    services.capture_window = [](const std::string& path) {
        program.shots.push_back(path);
        return program.capture_works;
    };
    services.quit = [] { program.quits++; };
    // Keeps a copy of each event and always returns 1, which the key log lines show as "pushed 1".
    services.push_event = [](SDL_Event& event) {
        program.events.push_back(event);
        return 1;
    };
    // Every pushed event is later expected to carry this id.
    services.window_id = [] { return 7u; };
    return services;
}

// Holds one VI's view of controller 0: injected is the runner's answer, and the other fields are
// what it wrote. The defaulted == compares all four fields, so whole sequences compare with
// EXPECT_EQ.
struct Pad {
    bool injected = false;
    uint16_t buttons = 0;
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Pad&) const = default;
};

class ScriptRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { program = FakeProgram{}; }

    void load(const std::vector<std::string>& lines, bool autostart = false) {
        std::vector<Step> steps;
        for (const std::string& line : lines) parse_script_line(line, steps);
        // Replaces any earlier runner. Parse results are not checked; the runner gets whatever
        // steps parse_script_line appended.
        runner = std::make_unique<ScriptRunner>(std::move(steps), autostart, "/shots", fake_services());
    }
    // The pad controller 0 reads after one more VI.
    Pad vi() {
        // The step advances first, so the pad read is the state after this VI.
        runner->on_vi();
        Pad pad;
        pad.injected = runner->injected_input(0, &pad.buttons, &pad.x, &pad.y);
        return pad;
    }
    std::vector<Pad> vis(int count) {
        std::vector<Pad> pads;
        for (int i = 0; i < count; i++) pads.push_back(vi());
        return pads;
    }
    static std::vector<Pad> repeat(Pad pad, int count) { return std::vector<Pad>(static_cast<size_t>(count), pad); }
    static std::vector<Pad> concat(std::vector<Pad> a, const std::vector<Pad>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    std::unique_ptr<ScriptRunner> runner;
};

// none means the runner still drives the pad but holds nothing; released means it no longer claims
// controller 0.
constexpr Pad none{true, 0};
constexpr Pad released{false, 0};

TEST_F(ScriptRunnerTest, AStepOfNFramesShapesTheInputForNVis) {
    struct Case {
        const char* line;
        std::vector<Pad> pads; // VI by VI, then controller 0 is released
    };
    // "press A+START 10" expects 10 VIs of 0x9000 followed by 4 empty but injected VIs; "wait 2"
    // and "key Escape" likewise inject an empty pad.
    const Case cases[] = {
        {"press A+START 10", concat(repeat({true, 0x9000}, 10), repeat(none, 4))},
        {"hold X", repeat(none, 4)},
        {"hold R 1", {{true, 0x0010}}},
        // A hold of 0 frames ends in the VI it starts.
        {"hold A 0", {}},
        {"stick 0.5 -1 3", repeat({true, 0, 0.5f, -1.0f}, 3)},
        {"wait 2", repeat(none, 2)},
        {"key Escape", repeat(none, 2)},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        load({c.line});
        // The two extra VIs show the pad released once the expected sequence ends; stderr is
        // captured only to keep the output quiet.
        const std::vector<Pad> pads = vis(static_cast<int>(c.pads.size()) + 2);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(pads, concat(c.pads, repeat(released, 2))) << c.line;
    }
}

TEST_F(ScriptRunnerTest, StepsOfNoFramesTakeEffectInTheVIOfTheNextStep) {
    load({"shot title", "quit"});
    testing::internal::CaptureStderr();
    // Shot and quit take no frames, so both run in VI 1 and the pad is already released in that
    // VI.
    EXPECT_EQ(vi(), released);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[debug] vi 1: game mode -1\n[debug] vi 1: shot /shots/title.png saved\n[debug] vi 1: quit\n");
    EXPECT_EQ(program.shots, std::vector<std::string>{"/shots/title.png"});
    EXPECT_EQ(program.quits, 1);

    program = FakeProgram{};
    program.capture_works = false;
    // After "wait 1" the shot falls in VI 2; a failed capture is logged as FAILED and causes no
    // quit.
    load({"wait 1", "shot later"});
    testing::internal::CaptureStderr();
    vis(2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[debug] vi 1: game mode -1\n[debug] vi 2: shot /shots/later.png FAILED\n");
    EXPECT_EQ(program.quits, 0);
}

TEST_F(ScriptRunnerTest, StartIsTappedUntilTheModeIsReached) {
    // Five VIs on out of sixty, counted down from the step's length.
    load({"start_until_battle 600"});
    testing::internal::CaptureStderr();
    std::vector<int> taps;
    // Traced from the expected list, with remaining = 601 - v, a tap lands where remaining % 60 is
    // below 5. For example, v 57 leaves 544 % 60 = 4, a tap; v 62 leaves 539 % 60 = 59, no tap.
    for (int v = 1; v <= 125; v++) {
        if (vi().buttons == start_button) taps.push_back(v);
    }
    EXPECT_EQ(taps, (std::vector<int>{1, 57, 58, 59, 60, 61, 117, 118, 119, 120, 121}));
    // Not a battle: still tapping.
    program.mode = 5;
    EXPECT_TRUE(vi().injected);
    program.mode = 7;
    EXPECT_EQ(vi(), released);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[debug] vi 1: game mode -1\n[debug] vi 126: game mode 5\n"
                                                      "[debug] vi 127: game mode 7\n"
                                                      "[debug] vi 127: start_until_battle done, mode 7\n");

    struct Case {
        const char* line;
        int mode; // the running mode throughout
        int vis;  // until the step is done
    };
    // A step that runs out takes its length plus the VI in which quit runs, hence 11 and 51. Mode
    // 16 ends the battle step in its first VI, while 17 does not.
    const Case cases[] = {
        {"start_until_battle 10", -1, 11}, // RDRAM never known: the step's time runs out
        {"start_until_battle 10", 16, 1},  {"start_until_battle 10", 17, 11}, {"start_until_mode 3 50", 3, 1},
        {"start_until_mode 3 50", 4, 51},  {"start_until_mode -1 5", -1, 6}, // -1 is "any battle", never an unknown
                                                                             // mode
    };
    for (const Case& c : cases) {
        program = FakeProgram{};
        program.mode = c.mode;
        load({c.line, "quit"});
        testing::internal::CaptureStderr();
        int count = 0;
        // The cap of 1000 VIs keeps a step that never ends from hanging the test.
        while (program.quits == 0 && count < 1000) {
            vi();
            count++;
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count, c.vis) << c.line << " in mode " << c.mode;
        EXPECT_NE(said.find("start_until_battle done, mode " + std::to_string(c.mode)), std::string::npos) << said;
    }
}

TEST_F(ScriptRunnerTest, WithAutostartNothingRunsBeforeTheGameHasStarted) {
    program.game_started = false;
    load({"hold A 2", "quit"}, true);
    testing::internal::CaptureStderr();
    // Before the game starts, the runner injects an empty pad rather than releasing it. Afterwards
    // hold A covers VIs 4 and 5, and quit runs in VI 6.
    EXPECT_EQ(vis(3), repeat(none, 3));
    program.game_started = true;
    EXPECT_EQ(vis(3), (std::vector<Pad>{{true, 0x8000}, {true, 0x8000}, released}));
    EXPECT_EQ(program.quits, 1);
    // Mode changes are logged from the first VI either way.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[debug] vi 1: game mode -1\n[debug] vi 6: quit\n");
}

TEST_F(ScriptRunnerTest, OnlyControllerZeroAndOnlyWhileAScriptRuns) {
    load({});
    // An empty script never claims the pad.
    EXPECT_EQ(vis(2), repeat(released, 2));
    load({"hold A 5"});
    vi();
    uint16_t buttons = 0;
    float x = 0.0f;
    float y = 0.0f;
    // While a script runs, controller 1 is still left alone.
    EXPECT_FALSE(runner->injected_input(1, &buttons, &x, &y));
}

TEST_F(ScriptRunnerTest, KeyAndMouseStepsPushEventsToTheWindow) {
    // Key codes come from the keyboard's map, which SDL video sets up.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // "key Nope" only logs. Each key pushes a down and an up event, and each click and wheel is
    // preceded by a motion to its position, which makes 8 events. The x of 100.7 arrives as 100.
    load({"key Escape", "key Nope", "mouse 100.7 20", "click 10 20 right", "wheel 5 6 -3"});
    testing::internal::CaptureStderr();
    vis(10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[debug] vi 1: game mode -1\n"
              "[debug] key Escape down: window id 7, pushed 1, event filter none\n"
              "[debug] key Escape up: window id 7, pushed 1, event filter none\n"
              "[debug] unknown key 'Nope'\n");
    ASSERT_EQ(program.events.size(), 8u);
    const SDL_Event* e = program.events.data();
    EXPECT_EQ(e[0].type, SDL_KEYDOWN);
    EXPECT_EQ(e[0].key.state, SDL_PRESSED);
    EXPECT_EQ(e[0].key.keysym.scancode, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(e[0].key.keysym.sym, SDLK_ESCAPE);
    EXPECT_EQ(e[1].type, SDL_KEYUP);
    EXPECT_EQ(e[1].key.state, SDL_RELEASED);
    EXPECT_EQ(e[2].type, SDL_MOUSEMOTION);
    EXPECT_EQ(e[2].motion.x, 100);
    EXPECT_EQ(e[2].motion.y, 20);
    EXPECT_EQ(e[3].type, SDL_MOUSEMOTION);
    EXPECT_EQ(e[4].type, SDL_MOUSEBUTTONDOWN);
    EXPECT_EQ(e[4].button.button, SDL_BUTTON_RIGHT);
    EXPECT_EQ(e[4].button.clicks, 1);
    EXPECT_EQ(e[4].button.x, 10);
    EXPECT_EQ(e[5].type, SDL_MOUSEBUTTONUP);
    EXPECT_EQ(e[5].button.state, SDL_RELEASED);
    EXPECT_EQ(e[6].type, SDL_MOUSEMOTION);
    EXPECT_EQ(e[7].type, SDL_MOUSEWHEEL);
    EXPECT_EQ(e[7].wheel.y, -3);
    EXPECT_EQ(e[7].wheel.preciseY, -3.0f);
    // windowID is read through the window member for every event type; SDL's event structs for
    // these types share the leading type, timestamp and windowID fields.
    for (size_t i = 0; i < program.events.size(); i++) {
        EXPECT_EQ(e[i].window.windowID, 7u) << i;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The VI Thread steps the script while a game thread reads the pad.
TEST_F(ScriptRunnerTest, TheVIThreadAndAGameThreadShareTheRunner) {
    // 1100 VIs outlast both 500-frame steps and their trailing VIs, so the final vi() finds the
    // script finished.
    load({"press A 500", "stick 1 -1 500"});
    testing::internal::CaptureStderr();
    std::thread vi_thread([&] {
        for (int i = 0; i < 1100; i++) runner->on_vi();
    });
    for (int i = 0; i < 20000; i++) {
        uint16_t buttons = 0;
        float x = 0.0f;
        float y = 0.0f;
        // Concurrent reads must each find values that one of the two steps writes: buttons only 0
        // or A, and x only 0 or 1.
        if (runner->injected_input(0, &buttons, &x, &y)) {
            EXPECT_TRUE(buttons == 0 || buttons == 0x8000);
            EXPECT_TRUE(x == 0.0f || x == 1.0f);
        }
    }
    vi_thread.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(vi(), released);
}

} // namespace
} // namespace quellmar::debug
