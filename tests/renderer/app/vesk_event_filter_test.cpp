/*
 * Tests the SDL event filter the application installs in developer mode, plus full-screen
 * switching and window-move detection. DeveloperTools hooks swap in CountingInspector, whose
 * static counters record how often the application creates, destroys and feeds it, and a
 * dialogOpen global that the file-dialog hook reports. The filter helper calls whatever filter SDL
 * holds, so each test sees the result: 0 consumes the event, 1 keeps it, and 7 comes from a filter
 * installed before the application's.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "application_fixture.h"
#include "fake_frame_services.h"
#include "vesk_app/vesk_developer_tools.h"

namespace Vesk::test {
namespace {

// A developer inspector that takes every mouse-button event and counts what
// it is asked.
class CountingInspector : public DeveloperInspector {
public:
    // Static because the application creates and destroys instances through the factory, so the
    // test never holds one; SetUp zeroes them.
    static inline int created = 0;
    static inline int destroyed = 0;
    static inline int events = 0;
    static inline std::filesystem::path iniPath;

    CountingInspector() { created++; }
    ~CountingInspector() override { destroyed++; }
    void setIniPath(const std::filesystem::path& path) override { iniPath = path; }
    bool handleSdlEvent(SDL_Event* event) override {
        events++;
        // Only mouse-button-down is consumed, so the tests can tell events the inspector took from
        // ones passed on.
        return event->type == SDL_MOUSEBUTTONDOWN;
    }
    void draw(sorvo::RenderCommandList*) override {}
};

bool dialogOpen = false;

DeveloperTools countingTools() {
    DeveloperTools tools;
    tools.createInspector = [](sorvo::RenderDevice*, sorvo::RenderSwapChain*, UserConfiguration::GraphicsAPI,
                               SDL_Window*) -> std::unique_ptr<DeveloperInspector> {
        // A new instance on each call, so created and destroyed count opens and closes.
        return std::make_unique<CountingInspector>();
    };
    tools.fileDialogOpen = [] { return dialogOpen; };
    return tools;
}

// A filter installed before the application's, with its own user data.
int previousFilterCalls = 0;
void* previousFilterUserdata = nullptr;
int previousFilter(void* userdata, SDL_Event*) {
    previousFilterCalls++;
    previousFilterUserdata = userdata;
    // 7 is neither 0 nor 1, so a result of 7 shows the event went on to this filter.
    return 7;
}

SDL_Event keyDown(SDL_Scancode scancode) {
    // Zero-initialized so that only type and scancode are set.
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = scancode;
    return event;
}

class EventFilterTest : public ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        CountingInspector::created = CountingInspector::destroyed = CountingInspector::events = 0;
        previousFilterCalls = 0;
        dialogOpen = false;
        // Installed before each test builds its application, and cleared in TearDown so other
        // tests get the default tools.
        SetDeveloperTools(countingTools());
    }
    void TearDown() override {
        ApplicationTest::TearDown();
        SetDeveloperTools({});
    }

    // Sets the application up with developer mode as given, the fake layers
    // keeping a texture-flag pointer to look at.
    void start(bool developerMode) {
        makeApplication();
        auto services = std::make_unique<FakeFrameServices>();
        frameServices = services.get();
        // The fake services must be given before set-up; their textureDeveloperFlag is read later.
        app->setFrameServices(std::move(services));
        app->userConfig.developerMode = developerMode;
        ASSERT_EQ(setupApplication(), Application::SetupResult::Success);
        app->appWindow->setSdlWindow(window);
    }

    FakeFrameServices* frameServices = nullptr;

    // Runs the event through the filter chain the way SDL does.
    int filter(SDL_Event event) {
        SDL_EventFilter current = nullptr;
        void* userdata = nullptr;
        // No filter means SDL keeps the event, which 1 represents.
        if (SDL_GetEventFilter(&current, &userdata) == SDL_FALSE) return 1;
        return current(userdata, &event);
    }
};

TEST_F(EventFilterTest, WithoutDeveloperModeTheFilterIsNeverInstalled) {
    start(false);
    // Five updates show the filter stays off rather than arriving late.
    for (int i = 0; i < 5; i++) app->updateScreen();
    EXPECT_FALSE(app->appWindow->isFilterInstalled());
    SDL_EventFilter current = nullptr;
    void* userdata = nullptr;
    EXPECT_EQ(SDL_GetEventFilter(&current, &userdata), SDL_FALSE);
}

TEST_F(EventFilterTest, UnconsumedEventsReachThePreviousFilterWithItsOwnData) {
    int marker = 0;
    SDL_SetEventFilter(previousFilter, &marker);
    start(true);
    // The first updateScreen installs the filter; the second runs with it already in place.
    app->updateScreen();
    ASSERT_TRUE(app->appWindow->isFilterInstalled());
    app->updateScreen();

    // A key the application does not use reaches the previous filter with its own user data, and
    // that filter's result is returned.
    EXPECT_EQ(filter(keyDown(SDL_SCANCODE_A)), 7);
    EXPECT_EQ(previousFilterCalls, 1);
    EXPECT_EQ(previousFilterUserdata, &marker);
    // The developer keys are consumed before the previous filter sees them.
    for (SDL_Scancode key : {SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_F4}) {
        EXPECT_EQ(filter(keyDown(key)), 0) << key;
    }
    EXPECT_EQ(previousFilterCalls, 1);
    // Without the application the previous filter is back in place.
    app.reset();
    SDL_EventFilter current = nullptr;
    void* userdata = nullptr;
    ASSERT_EQ(SDL_GetEventFilter(&current, &userdata), SDL_TRUE);
    EXPECT_EQ(current, previousFilter);
    EXPECT_EQ(userdata, &marker);
    // Clears the filter so later tests start with none.
    SDL_SetEventFilter(nullptr, nullptr);
}

TEST_F(EventFilterTest, DeveloperKeysOpenTheInspectorAndFlipTheirSwitches) {
    start(true);
    app->updateScreen();
    ASSERT_TRUE(app->appWindow->isFilterInstalled());

    // F1 twice: created (with the layout file of the data folder), destroyed.
    EXPECT_EQ(filter(keyDown(SDL_SCANCODE_F1)), 0);
    EXPECT_EQ(CountingInspector::created, 1);
    EXPECT_TRUE(app->inspectorJustOpened);
    // The inspector gets the imgui layout path of the data folder.
    EXPECT_EQ(CountingInspector::iniPath, app->userPaths.imguiPath);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    // With the inspector open, the click it takes is consumed.
    EXPECT_EQ(filter(click), 0);
    EXPECT_EQ(filter(keyDown(SDL_SCANCODE_F1)), 0);
    EXPECT_EQ(CountingInspector::destroyed, 1);
    // Closing also clears the present queue's pointer to the inspector.
    EXPECT_EQ(app->presentQueue->inspector, nullptr);
    // Other events pass on to SDL.
    EXPECT_EQ(filter(click), 1);
    EXPECT_EQ(filter(keyDown(SDL_SCANCODE_A)), 1);

    // Each F3 press flips presenting from RDRAM.
    EXPECT_FALSE(app->presentQueue->presentFromRDRAM());
    EXPECT_EQ(filter(keyDown(SDL_SCANCODE_F3)), 0);
    EXPECT_TRUE(app->presentQueue->presentFromRDRAM());
    EXPECT_EQ(filter(keyDown(SDL_SCANCODE_F3)), 0);
    EXPECT_FALSE(app->presentQueue->presentFromRDRAM());

    // F4 sets the texture flag held by the fake frame services.
    ASSERT_NE(frameServices->textureDeveloperFlag, nullptr);
    EXPECT_FALSE(frameServices->textureDeveloperFlag->load());
    EXPECT_EQ(filter(keyDown(SDL_SCANCODE_F4)), 0);
    EXPECT_TRUE(frameServices->textureDeveloperFlag->load());
}

TEST_F(EventFilterTest, AnOpenFileDialogKeepsEventsFromTheInspectorButNotFromTheKeys) {
    start(true);
    app->updateScreen();
    EXPECT_EQ(filter(keyDown(SDL_SCANCODE_F1)), 0);
    ASSERT_EQ(CountingInspector::created, 1);
    dialogOpen = true;
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    const int before = CountingInspector::events;
    // With the dialog open, the click bypasses the inspector and is kept, while F1 is still
    // handled and closes it.
    EXPECT_EQ(filter(click), 1);
    EXPECT_EQ(CountingInspector::events, before);
    EXPECT_EQ(filter(keyDown(SDL_SCANCODE_F1)), 0);
    EXPECT_EQ(CountingInspector::destroyed, 1);
}

TEST_F(EventFilterTest, WithDeveloperModeTurnedOffF1SaysSoAndIsStillConsumed) {
    start(true);
    app->updateScreen();
    app->userConfig.developerMode = false;
    // The filter stays installed after developer mode is turned off, so F1 is consumed and only
    // prints the reason on standard output.
    app->updateUserConfig(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(filter(keyDown(SDL_SCANCODE_F1)), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Inspector is not available: developer mode is not enabled in the configuration.\n");
    EXPECT_EQ(CountingInspector::created, 0);
}

TEST_F(ApplicationTest, FullScreenIsToggledOnlyOnAChange) {
    makeApplication();
    ASSERT_EQ(setupApplication(), Application::SetupResult::Success);
    app->setFullScreen(true);
    EXPECT_TRUE(app->appWindow->isFullScreen());
    // A second request for the same state leaves the window full screen.
    app->setFullScreen(true);
    EXPECT_TRUE(app->appWindow->isFullScreen());
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    app->setFullScreen(false);
    EXPECT_FALSE(app->appWindow->isFullScreen());
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
}

TEST_F(ApplicationTest, TheFirstWindowMoveCheckReportsAMove) {
    makeApplication();
    ASSERT_EQ(setupApplication(), Application::SetupResult::Success);
    // No present has been queued, so the present thread has not looked yet.
    EXPECT_TRUE(app->appWindow->detectWindowMoved());
    // With no move between the two checks, the second reports false.
    EXPECT_FALSE(app->appWindow->detectWindowMoved());
}

} // namespace
} // namespace Vesk::test
