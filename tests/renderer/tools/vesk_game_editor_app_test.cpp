// The game editor window inside a real renderer application on lavapipe: the
// tools installed as the host installs them, the overlay opened with F1, and
// the window built by the frame state's inspector pass.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <thread>

#include "application_fixture.h"
#include "fake_frame_services.h"
#include "morvex_test/eventually.h"
#include "scripted_dialogs.h"
#include "sorvo_window/main_thread_tasks.h"
#include "thread_point_gate.h"
#include "unordered_thread_hold.h"
#include "vesk_app/vesk_developer_tools.h"
#include "vesk_app/vesk_present_ring.h"
#include "vesk_app/vesk_shared_queue_resources.h"
#include "vesk_app/vesk_workload_ring.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_framebuffers/vesk_render_target.h"
#include "vesk_programs/vesk_shader_library.h"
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
        prepare();
        ASSERT_EQ(setupApplication(), Application::SetupResult::Success);
    }
    // Before set-up: what a test changes of the application.
    virtual void prepare() {}

    void TearDown() override {
        app.reset();
        SetDeveloperTools({});
        runtime().editor.debugger = DebuggerInspector();
        ApplicationTest::TearDown();
    }

    static DeveloperToolsRuntime& runtime() { return developerToolsRuntime(); }
    void inspect() { runtime().inspect(app->state.get()); }

    // The window's tab bar as the overlay's ImGui holds it; null before the
    // window was built.
    static ImGuiTabBar* tabBar() {
        ImGuiWindow* window = ImGui::FindWindowByName("Game editor");
        return window != nullptr ? GImGui->TabBars.GetByKey(window->GetID("##tabs")) : nullptr;
    }
    // The names of the window's tabs, in order.
    static std::vector<std::string> tabNames() {
        std::vector<std::string> names;
        ImGuiTabBar* bar = tabBar();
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

// Stands in for the framebuffer layer as it shows a multisampled framebuffer:
// every shown image first resolves a multisampled target, on the present
// thread, with the renderer's shader library and its hardware-resolve switch.
class ResolvingFrameServices : public test::FakeFrameServices {
public:
    void setup(const Setup& setup) override {
        FakeFrameServices::setup(setup);
        library = setup.shaderLibrary;
        shownTarget =
            std::make_unique<RenderTarget>(targetAddress, FramebufferType::Color, setup.multisampling, setup.usesHDR);
    }
    PresentImage shownImage(RenderWorker* worker, const Present& present) override {
        {
            RenderWorkerExecution execution(worker);
            if (shownTarget->isEmpty()) shownTarget->setupColor(worker, targetWidth, targetHeight);
            shownTarget->markForResolve();
            shownTarget->resolveTarget(worker, *library);
        }
        return FakeFrameServices::shownImage(worker, present);
    }

private:
    const ShaderLibrary* library = nullptr;
    // Present thread only, once set up.
    std::unique_ptr<RenderTarget> shownTarget;
};

// The editor's frames on a thread of their own, each held once it holds the
// inspector lock, beside presents of one game image. The threads report their
// points to a hold that orders no memory between them, so that under the
// thread sanitizer only the renderer's own locks order what the editor reads
// against what the present thread writes, and the reverse; in other builds
// the test checks what the editor did with what it read.
class EditorBesideThePresentTest : public GameEditorAppTest {
protected:
    static constexpr uint32_t Framebuffer = 0x100000;

    void prepare() override {
        auto services = std::make_unique<ResolvingFrameServices>();
        services->targetAddress = Framebuffer;
        app->setFrameServices(std::move(services));
        // The resolve switch is read only for multisampled targets.
        app->userConfig.antialiasing = UserConfiguration::Antialiasing::MSAA4X;
        // The game image at scale 1, as high as the window.
        app->userConfig.resolution = UserConfiguration::Resolution::Original;
        app->userConfig.aspectRatio = UserConfiguration::AspectRatio::Original;
    }
    void TearDown() override {
        hold.releaseAll();
        if (gfx.joinable()) gfx.join();
        GameEditorAppTest::TearDown();
    }

    // Touches the overlay's GUI state as its own event handling does, under
    // the inspector lock, which orders it against the editor's frames and the
    // present thread's drawing of them.
    template <typename Change>
    void changeGui(Change change) {
        std::lock_guard lock(app->presentQueue->inspectorMutex);
        change(ImGui::GetIO());
    }
    // The identifier of a control of the editor's tab `tab`.
    static ImGuiID tabControl(const char* tab, const char* label) {
        ImGuiTabBar* bar = tabBar();
        for (int i = 0; bar != nullptr && i < bar->Tabs.Size; i++) {
            if (std::string(bar->GetTabName(&bar->Tabs[i])) == tab) return ImHashStr(label, 0, bar->Tabs[i].ID);
        }
        return 0;
    }
    // The identifier of entry `index` of the combo box open now: its popup is
    // the first level of popups, and it pushes each entry's index.
    static ImGuiID openComboEntry(int index, const char* label) {
        ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
        if (popup == nullptr) return 0;
        return ImHashStr(label, 0, ImHashData(&index, sizeof(index), popup->ID));
    }

    // Shows workload 1 again as present `id`.
    void queueShow(uint64_t id) { queuePresent(id, 1, test::ntscVI(Framebuffer)); }
    static void runWindowTasks() { sorvo::MainThreadTasks::instance().runPending(); }
    // One editor frame on its thread; true once it holds the inspector lock
    // and waits there.
    bool startHeldFrame() {
        hold.hold(ThreadPoint::EditorHoldsInspector, hold.reachedCount(ThreadPoint::EditorHoldsInspector) + 1);
        gfx = std::thread([this] { inspect(); });
        return morvex::test::eventually([&] { return hold.holding(ThreadPoint::EditorHoldsInspector); });
    }
    // Lets the held frame go once the present thread has copied the settings
    // of the present under way (which then waits for the inspector lock).
    bool finishFrameAfterPresentSettings(uint32_t settingsReadBefore) {
        const bool read = morvex::test::eventually([&] {
            runWindowTasks();
            return hold.reachedCount(ThreadPoint::PresentSettingsRead) > settingsReadBefore;
        });
        hold.release(ThreadPoint::EditorHoldsInspector);
        gfx.join();
        return read;
    }

    test::UnorderedThreadHold hold;
    std::thread gfx;
};

// The developer right-clicks the game image while the present thread resizes
// the swap chain to the resized window, then changes the hardware resolve
// while a present resolves the game image: the pick is placed in the window
// size the editor's frame copied, not in the swap chain the present thread is
// resizing, and the switch the present reads is set whole.
TEST_F(EditorBesideThePresentTest, TheEditorReadsWhatThePresentThreadWritesOnlyFromItsCopies) {
    queueWorkload(1, 0, Framebuffer, 30);
    queueShow(1);
    ASSERT_TRUE(waitForPresents(1));
    app->processDeveloperShortcut(Application::DeveloperShortcut::Inspector);
    ASSERT_NE(app->presentQueue->inspector, nullptr);
    inspect();
    // What the state records into: a rectangle over the framebuffer's x 0 to
    // 15, y 10 to 40.
    app->state->lastVI = test::ntscVI(Framebuffer);
    app->state->lastWorkloadIndex = app->workloadQueue->writeCursor();
    WorkloadSlot& recording = app->workloadQueue->slot(app->state->lastWorkloadIndex);
    recording.begin(2);
    recording.addFramebufferPair(Framebuffer, 0, 2, 320, 0);
    FramebufferPair& pair = recording.fbPairs[0];
    pair.changeProjection(0, Projection::Type::Rectangle);
    GameCall call;
    call.callDesc.rect = FixedRect(0, 10 << 2, 15 << 2, 40 << 2);
    pair.addGameCall(call);
    app->sharedQueueResources->threadPoints.listener.store(&hold);

    // The window grows from 400 x 240 to 800 x 600; presents go on until one
    // finds it so, and is held before it resizes the swap chain.
    hold.hold(ThreadPoint::PresentResizesSwapChain, 1);
    SDL_SetWindowSize(window, 800, 600);
    SDL_PumpEvents();
    // A present the old swap chain could not show still reads its settings.
    uint64_t lastPresent = 1;
    ASSERT_TRUE(morvex::test::eventually([&] {
        runWindowTasks();
        if (hold.holding(ThreadPoint::PresentResizesSwapChain)) return true;
        if (hold.reachedCount(ThreadPoint::PresentSettingsRead) + 1 >= lastPresent) queueShow(++lastPresent);
        return false;
    })) << "no present resized the swap chain";
    // In 400 x 240 the game image spans x 40 to 360 and y 0 to 240, and a
    // click at (50, 20) lands on the framebuffer's (10, 20), inside the
    // rectangle; in 800 x 600 the image fills the window, and the click lands
    // on (20, 8).
    changeGui([](ImGuiIO& io) {
        io.MousePos = ImVec2(50.0f, 20.0f);
        io.MouseDown[ImGuiMouseButton_Right] = true;
    });
    ASSERT_TRUE(startHeldFrame());
    uint32_t settingsRead = hold.reachedCount(ThreadPoint::PresentSettingsRead);
    hold.release(ThreadPoint::PresentResizesSwapChain);
    ASSERT_TRUE(finishFrameAfterPresentSettings(settingsRead)) << "the resizing present never read its settings";
    app->presentQueue->waitForPresentId(lastPresent);
    {
        std::lock_guard lock(app->sharedQueueResources->configurationMutex);
        EXPECT_EQ(app->sharedQueueResources->swapChainHeight, 600u) << "the swap chain was not resized";
    }
    EXPECT_EQ(runtime().editor.debugger.popupCalls, (std::vector<DebuggerInspector::CallIndices>{{0, 0, 0}}))
        << "the click was placed in the resized swap chain, not in the window the frame was laid out in";

    // Hardware Resolve, from Automatic to Disabled, in a window tall enough
    // to show it: the combo opens in one frame and its entry is chosen in the
    // next, beside a present.
    ASSERT_TRUE(app->shaderLibrary->usesHardwareResolve.load());
    changeGui([](ImGuiIO& io) {
        io.MouseDown[ImGuiMouseButton_Right] = false;
        ImGui::SetWindowSize("Game editor", ImVec2(400.0f, 540.0f));
    });
    inspect();
    changeGui([](ImGuiIO&) { ImGui::ActivateItem(tabControl("Configuration", "Hardware Resolve")); });
    inspect();
    changeGui([](ImGuiIO&) { ImGui::ActivateItem(openComboEntry(0, "Disabled")); });
    ASSERT_TRUE(startHeldFrame());
    settingsRead = hold.reachedCount(ThreadPoint::PresentSettingsRead);
    queueShow(++lastPresent);
    ASSERT_TRUE(finishFrameAfterPresentSettings(settingsRead)) << "the present never read its settings";
    app->presentQueue->waitForPresentId(lastPresent);
    EXPECT_EQ(app->userConfig.hardwareResolve, UserConfiguration::HardwareResolve::Disabled);
    EXPECT_FALSE(app->shaderLibrary->usesHardwareResolve.load());
    std::lock_guard lock(app->sharedQueueResources->configurationMutex);
    EXPECT_EQ(app->sharedQueueResources->userConfig.hardwareResolve, UserConfiguration::HardwareResolve::Disabled);
}

} // namespace
} // namespace Vesk
