// The game editor window inside a real renderer application on lavapipe: the
// tools installed as the host installs them, the overlay opened with F1, and
// the window built by the frame state's inspector pass.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <thread>

#include "application_fixture.h"
#include "scripted_dialogs.h"
#include "thread_point_gate.h"
#include "vesk_app/vesk_developer_tools.h"
#include "vesk_app/vesk_present_ring.h"
#include "vesk_app/vesk_shared_queue_resources.h"
#include "vesk_app/vesk_workload_ring.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_tools/vesk_developer_tools_install.h"

namespace Vesk {
namespace {

class GameEditorAppTest : public test::ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        installDeveloperTools([this](std::function<void()> task) { tasks.push_back(std::move(task)); });
        makeApplication();
        app->userConfig.developerMode = true;
        ASSERT_EQ(setupApplication(), Application::SetupResult::Success);
    }

    void TearDown() override {
        app.reset();
        SetDeveloperTools({});
        runtime().editor.debugger = DebuggerInspector();
        ApplicationTest::TearDown();
    }

    static DeveloperToolsRuntime& runtime() { return developerToolsRuntime(); }
    void inspect() { runtime().inspect(app->state.get()); }

    // The names of the window's tabs, in order, as the overlay's ImGui holds them.
    static std::vector<std::string> tabNames() {
        std::vector<std::string> names;
        ImGuiWindow* window = ImGui::FindWindowByName("Game editor");
        if (window == nullptr) {
            return names;
        }
        ImGuiTabBar* bar = GImGui->TabBars.GetByKey(window->GetID("##tabs"));
        for (int i = 0; bar != nullptr && i < bar->Tabs.Size; i++) {
            names.emplace_back(bar->GetTabName(&bar->Tabs[i]));
        }
        return names;
    }

    int width() const {
        int w = 0;
        SDL_GetWindowSize(window, &w, nullptr);
        return w;
    }
    int height() const {
        int h = 0;
        SDL_GetWindowSize(window, nullptr, &h);
        return h;
    }

    std::vector<std::function<void()>> tasks;
};

TEST_F(GameEditorAppTest, TheWindowIsBuiltOnlyWhileTheOverlayIsOpen) {
    // No overlay: nothing is built and the camera is left alone.
    runtime().editor.debugger.camera.enabled = true;
    inspect();
    EXPECT_TRUE(runtime().editor.debugger.camera.enabled);

    app->processDeveloperShortcut(Application::DeveloperShortcut::Inspector);
    ASSERT_NE(app->presentQueue->inspector, nullptr);
    EXPECT_TRUE(app->inspectorJustOpened);
    // The first frame after F1 turns the free camera off.
    inspect();
    EXPECT_FALSE(runtime().editor.debugger.camera.enabled);
    EXPECT_FALSE(app->inspectorJustOpened);
    EXPECT_EQ(tabNames(), (std::vector<std::string>{"Configuration", "Textures", "Debugger", "Render"}));
    // The first drawn configuration tab keeps the colour format of the run.
    EXPECT_EQ(runtime().editor.configColorFormat, int32_t(app->userConfig.internalColorFormat));

    // Reopening: destroyed and built again.
    app->processDeveloperShortcut(Application::DeveloperShortcut::Inspector);
    EXPECT_EQ(app->presentQueue->inspector, nullptr);
    app->processDeveloperShortcut(Application::DeveloperShortcut::Inspector);
    runtime().editor.debugger.camera.enabled = true;
    inspect();
    EXPECT_FALSE(runtime().editor.debugger.camera.enabled);
    EXPECT_EQ(tabNames().size(), 4u);
}

TEST_F(GameEditorAppTest, ThePresentThreadDrawsTheWindowOverTheGameImage) {
    // Without a framebuffer layer the game image is black. Shown once, the
    // swap chain has its size, which the window-less overlay lays out in.
    ASSERT_TRUE(presentUntilPixel(100, 100, 0x000000, test::ntscVI(0x100000), 0x100000));
    app->processDeveloperShortcut(Application::DeveloperShortcut::Inspector);
    // A new window is sized in its first frame and shown from the second.
    inspect();
    inspect();
    ImGuiWindow* window = ImGui::FindWindowByName("Game editor");
    ASSERT_NE(window, nullptr);
    const int x = int(window->Pos.x + window->Size.x / 2);
    const int y = int(window->Pos.y + window->Size.y / 2);

    // The window's background is not black.
    EXPECT_TRUE(presentUntil(test::ntscVI(0x100000), 0x100000,
                             [x, y](const std::vector<uint32_t>& pixels, int width, int height) {
                                 return x < width && y < height && (pixels[size_t(y) * width + x] & 0xFFFFFF) != 0;
                             }));
    EXPECT_TRUE(presentUntilPixel(width() - 2, height() - 2, 0x000000, test::ntscVI(0x100000), 0x100000));
}

TEST_F(GameEditorAppTest, ChangedGroupsReachTheSharedCopiesAfterTheFrame) {
    SharedQueueResources& shared = *app->sharedQueueResources;
    {
        std::lock_guard lock(shared.configurationMutex);
        shared.newUserConfig = false;
    }
    // A switch of no group changes the live record only.
    app->enhancementConfig.f3dex.forceBranch = !app->enhancementConfig.f3dex.forceBranch;
    GameEditor::applyChanges(*app, {}, app->userConfig.msaaSampleCount());
    {
        std::lock_guard lock(shared.configurationMutex);
        EXPECT_NE(shared.enhancementConfig.f3dex.forceBranch, app->enhancementConfig.f3dex.forceBranch);
        EXPECT_FALSE(shared.newUserConfig);
    }
    EXPECT_FALSE(app->configurationSaveRequested);

    // An out-of-range value is clamped when the user group is applied.
    app->userConfig.downsampleMultiplier = -5;
    app->emulatorConfig.dither.postBlendNoise = !app->emulatorConfig.dither.postBlendNoise;
    GameEditor::Changes changes;
    changes.userConfig = true;
    changes.resize = true;
    changes.enhancement = true;
    changes.emulator = true;
    GameEditor::applyChanges(*app, changes, app->userConfig.msaaSampleCount());
    EXPECT_TRUE(app->configurationSaveRequested);
    std::lock_guard lock(shared.configurationMutex);
    EXPECT_TRUE(shared.newUserConfig);
    EXPECT_TRUE(shared.userConfigChangedByUser);
    EXPECT_FALSE(shared.userConfigSaveable);
    EXPECT_EQ(shared.userConfig.downsampleMultiplier, app->userConfig.downsampleMultiplier);
    EXPECT_GE(shared.userConfig.downsampleMultiplier, 1);
    EXPECT_EQ(shared.enhancementConfig.f3dex.forceBranch, app->enhancementConfig.f3dex.forceBranch);
    EXPECT_EQ(shared.emulatorConfig.dither.postBlendNoise, app->emulatorConfig.dither.postBlendNoise);
}

// The editor built on a thread of its own, as the Gfx Thread builds it, with
// the queue threads reporting their points to the gate.
class GameEditorThreadsTest : public GameEditorAppTest {
protected:
    void SetUp() override {
        GameEditorAppTest::SetUp();
        app->sharedQueueResources->threadPoints.listener.store(&gate);
    }
    // Whatever the outcome, the editor's thread ends before the application:
    // the held points open, and stopping the workload thread ends any wait of
    // it, which frees the present and the editor waiting behind it.
    void TearDown() override {
        gate.releaseAll();
        if (gfx.joinable()) {
            app->workloadQueue->stop();
            gfx.join();
        }
        GameEditorAppTest::TearDown();
    }

    test::ThreadPointGate gate;
    std::thread gfx;
};

// The inspector is open: the editor builds its window while a present is under
// way (it draws the inspector over each frame it records) and a settings
// change reaches the workload thread (it drops the targets once that present
// has ended). Held in the order where each would wait for the next (the
// editor holding the inspector lock, the present then needing it, the
// workload waiting for the present), all three must still get on; with a
// right click on the game image the editor also works out where it landed.
class EditorUnderWayTest : public GameEditorThreadsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EditorUnderWayTest, TheEditorAPresentAndASettingsChangeDoNotWaitForEachOther) {
    constexpr uint32_t Framebuffer = 0x100000;
    app->processDeveloperShortcut(Application::DeveloperShortcut::Inspector);
    ASSERT_NE(app->presentQueue->inspector, nullptr);
    inspect();
    // The overlay has no window to ask: the button goes straight to its GUI,
    // pressed in the next frame and over none of its windows.
    if (GetParam()) ImGui::GetIO().MouseDown[ImGuiMouseButton_Right] = true;

    gate.hold(ThreadPoint::EditorHoldsInspector);
    std::atomic<bool> built{false};
    gfx = std::thread([&] {
        inspect();
        built = true;
    });
    ASSERT_TRUE(gate.waitUntil([&] { return gate.holding(ThreadPoint::EditorHoldsInspector); }));

    gate.hold(ThreadPoint::PresentSettingsRead);
    queueWorkload(1, 0, Framebuffer, 30);
    queuePresent(1, 1, test::ntscVI(Framebuffer));
    ASSERT_TRUE(gate.waitUntil([&] { return gate.holding(ThreadPoint::PresentSettingsRead); }));
    app->userConfig.filtering = UserConfiguration::Filtering::Nearest;
    app->updateUserConfig(true);
    queueWorkload(2, 0, Framebuffer, 30);
    ASSERT_TRUE(gate.waitUntil([&] { return gate.reachedCount(ThreadPoint::WorkloadWaitsToDropTargets) != 0; }));

    gate.release(ThreadPoint::PresentSettingsRead);
    gate.release(ThreadPoint::EditorHoldsInspector);
    EXPECT_TRUE(gate.waitUntil([&] { return built.load() && app->presentQueue->swapChainPresents.load() >= 1; }))
        << "the editor, the present and the workload thread waited for each other";
}

INSTANTIATE_TEST_SUITE_P(Frames, EditorUnderWayTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "WithARightClick" : "Plain";
});

} // namespace
} // namespace Vesk
