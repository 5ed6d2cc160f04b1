/*
 * Drives a full Application through the ApplicationTest fixture: makeApplication builds it,
 * setupApplication runs set-up and keeps what it printed, and queueWorkload hands work to the
 * workload thread. The tests cover set-up results and messages, and the fallback when a requested
 * antialiasing level is unsupported. They also follow a changed user configuration as it passes
 * under configurationMutex to the workload thread, and check that only then can it be saved. Tests
 * that loop over cases call app.reset() at the end of each, so the next makeApplication starts
 * from nothing.
 */
#include <gtest/gtest.h>

#include <functional>

#include "application_fixture.h"
#include "fake_frame_services.h"
#include "fake_render_objects.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_programs/vesk_shader_library.h"

namespace Vesk::test {
namespace {

using Config = UserConfiguration;

TEST_F(ApplicationTest, SetUpPrintsTheDeviceAndStartsOnVulkan) {
    makeApplication();
    ASSERT_EQ(setupApplication(), Application::SetupResult::Success);
    // The device line must carry the exact name the device reports, followed by a newline.
    EXPECT_NE(setupOutput.find("Device Name: " + app->device->getDescription().name + "\n"), std::string::npos)
        << setupOutput;
    EXPECT_NE(setupOutput.find("Device Vendor: 0x"), std::string::npos) << setupOutput;
    EXPECT_NE(setupOutput.find("Driver Version: 0x"), std::string::npos) << setupOutput;
    // Set-up with the fixture's default configuration picks Vulkan.
    EXPECT_EQ(app->chosenGraphicsAPI, Config::GraphicsAPI::Vulkan);
    EXPECT_NE(app->workloadQueue, nullptr);
    EXPECT_NE(app->presentQueue, nullptr);
    EXPECT_NE(app->state, nullptr);
    EXPECT_TRUE(app->shaderLibrary->videoInterfacePixel.isBuilt());
}

TEST_F(ApplicationTest, SetUpFailuresReturnTheirCodeWithOneLine) {
    struct Case {
        const char* name;
        std::function<void(Application&)> configure;
        Application::SetupResult result;
        const char* line;
    };
    // Each case changes one setting on a fresh application before set-up; D3D12 and Metal are
    // named as unsupported, while GraphicsAPI(5) lies outside the named values and gets the
    // generic message.
    const Case cases[] = {
        {"D3D12", [](Application& a) { a.userConfig.graphicsAPI = Config::GraphicsAPI::D3D12; },
         Application::SetupResult::InvalidGraphicsAPI,
         "D3D12 is not supported on this platform. Please select a different Graphics API.\n"},
        {"Metal", [](Application& a) { a.userConfig.graphicsAPI = Config::GraphicsAPI::Metal; },
         Application::SetupResult::InvalidGraphicsAPI,
         "Metal is not supported on this platform. Please select a different Graphics API.\n"},
        {"unknown", [](Application& a) { a.userConfig.graphicsAPI = Config::GraphicsAPI(5); },
         Application::SetupResult::InvalidGraphicsAPI, "Unknown Graphics API specified in configuration.\n"},
        {"no interface",
         [](Application& a) {
             // A factory returning an empty pointer means the graphics API cannot start.
             a.appConfig.createVulkanInterface = [] { return std::unique_ptr<sorvo::RenderInterface>(); };
         },
         Application::SetupResult::GraphicsAPIFailed, "Unable to initialize graphics API.\n"},
        {"no device",
         [](Application& a) {
             // An interface that exists but offers no device gives the separate device-not-found
             // code.
             a.appConfig.createVulkanInterface = [] { return std::make_unique<DevicelessInterface>(); };
         },
         Application::SetupResult::GraphicsDeviceNotFound, "Unable to find compatible graphics device.\n"},
    };
    for (const Case& test : cases) {
        makeApplication();
        test.configure(*app);
        testing::internal::CaptureStderr();
        EXPECT_EQ(setupApplication(), test.result) << test.name;
        // The whole captured output must equal the one line, so any extra output fails the case.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), test.line) << test.name;
        // A failed set-up leaves no device behind.
        EXPECT_EQ(app->device, nullptr) << test.name;
        app.reset();
    }
}

TEST_F(ApplicationTest, AntialiasingTheTargetsCannotTakeFallsBackToNone) {
    for (Config::Antialiasing requested : {Config::Antialiasing::MSAA4X, Config::Antialiasing::MSAA8X}) {
        makeApplication();
        app->userConfig.antialiasing = requested;
        ASSERT_EQ(setupApplication(), Application::SetupResult::Success);
        const uint32_t wanted = Config::msaaSampleCount(requested);
        // A count is usable only if both the color and the depth format support it, so the masks
        // are ANDed; for example color 0xF and depth 0x7 give 0x7, which shares no bit with
        // MSAA8X's 8, so set-up would fall back to None and a count of 1.
        const uint32_t supported = app->device->getSampleCountsSupported(sorvo::RenderFormat::R8G8B8A8_UNORM) &
                                   app->device->getSampleCountsSupported(sorvo::RenderFormat::D32_FLOAT);
        // The expectation follows the device, so the test holds on hardware with or without the
        // requested count.
        if ((supported & wanted) != 0) {
            EXPECT_EQ(app->userConfig.antialiasing, requested);
            EXPECT_EQ(app->multisampling.sampleCount, wanted);
        } else {
            EXPECT_EQ(app->userConfig.antialiasing, Config::Antialiasing::None);
            EXPECT_EQ(app->multisampling.sampleCount, 1u);
        }
        app.reset();
    }
}

TEST_F(ApplicationTest, AUserConfigurationIsSaveableOnceTheWorkloadThreadTookIt) {
    makeApplication();
    ASSERT_EQ(setupApplication(), Application::SetupResult::Success);
    app->userConfig.resolution = Config::Resolution::Manual;
    // Publishes the change to the shared resources; until a workload takes it, newUserConfig is
    // set and the record is not saveable.
    app->updateUserConfig(true);
    {
        std::lock_guard lock(app->sharedQueueResources->configurationMutex);
        EXPECT_TRUE(app->sharedQueueResources->newUserConfig);
        EXPECT_FALSE(app->sharedQueueResources->userConfigSaveable);
        EXPECT_EQ(app->sharedQueueResources->userConfig.resolution, Config::Resolution::Manual);
    }
    queueWorkload(1, 0, 0, 30);
    // Waiting for the id and then for idle ensures the workload thread is done before the flags
    // are read.
    app->workloadQueue->waitForWorkloadId(1);
    app->workloadQueue->waitForIdle();
    std::lock_guard lock(app->sharedQueueResources->configurationMutex);
    EXPECT_FALSE(app->sharedQueueResources->newUserConfig);
    EXPECT_TRUE(app->sharedQueueResources->userConfigSaveable);
    // Taking the record clears newUserConfig and marks it saveable, and the thread does not count
    // it as a change by the user.
    EXPECT_FALSE(app->sharedQueueResources->userConfigChangedByUser);
}

} // namespace
} // namespace Vesk::test

namespace Vesk::test {
namespace {

// Counts calls made through the core's checkInterrupts hook.
int interruptChecks = 0;
void countInterruptChecks() { interruptChecks++; }

TEST_F(ApplicationTest, WithoutTheFramebufferLayersATaskOnlyRaisesItsInterrupts) {
    // Set before makeApplication so the application is built with the counter in place.
    core.checkInterrupts = countInterruptChecks;
    makeApplication();
    ASSERT_EQ(setupApplication(), Application::SetupResult::Success);
    // Reset after set-up so only the calls from the display-list processing below are counted.
    interruptChecks = 0;
    *core.MI_INTR_REG = 0;
    testing::internal::CaptureStderr();
    // No frame services were given, so the framebuffer layers are missing and the task is not
    // drawn; only the interrupt register changes.
    app->processDisplayLists(rdram.data(), 0x1000, 0, true);
    EXPECT_EQ(*core.MI_INTR_REG, 0x21u);
    *core.MI_INTR_REG = 0;
    app->processDisplayLists(rdram.data(), 0x1000, 0x1100, false);
    EXPECT_EQ(*core.MI_INTR_REG, 0x20u);
    // The message appears once, although both calls skipped drawing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Display lists are not drawn: the renderer's framebuffer layers are missing.\n");
    EXPECT_EQ(interruptChecks, 3);
    // Screen updates change nothing either.
    app->updateScreen();
    // updateScreen presents nothing, so the counter stays at 0.
    EXPECT_EQ(app->state->presentCounter, 0u);
}

TEST_F(ApplicationTest, AnInspectorChangeIsSavedOnlyOnceTheWorkloadThreadTookIt) {
    ApplicationConfiguration config = testConfiguration();
    config.useConfigurationFile = true;
    makeApplication(config);
    ASSERT_EQ(setupApplication(), Application::SetupResult::Success);
    const std::filesystem::path file = app->userPaths.configurationPath;
    // Set-up found no file and wrote the values in force.
    ASSERT_TRUE(std::filesystem::exists(file));
    // Removed so that the file's reappearance later proves a new save happened.
    std::filesystem::remove(file);

    // Taken by the first workload; then changed by the inspector.
    queueWorkload(1, 0, 0, 30);
    app->workloadQueue->waitForWorkloadId(1);
    app->workloadQueue->waitForIdle();
    // Changed after workload 1 finished, so no workload has taken the new record yet.
    app->userConfig.refreshRateTarget = 90;
    app->updateUserConfig(true);
    app->configurationSaveRequested = true;

    testing::internal::CaptureStderr();
    app->processDisplayLists(rdram.data(), 0x1000, 0, true);
    // The save stays pending, and no file is written, while the workload thread has not taken the
    // new record.
    EXPECT_TRUE(app->configurationSaveRequested);
    EXPECT_FALSE(std::filesystem::exists(file));

    queueWorkload(2, 0, 0, 30);
    app->workloadQueue->waitForWorkloadId(2);
    app->workloadQueue->waitForIdle();
    // Workload 2 took the record, so this call performs the save and clears the request.
    app->processDisplayLists(rdram.data(), 0x1000, 0, true);
    // Discards what both calls printed.
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(app->configurationSaveRequested);
    ASSERT_TRUE(std::filesystem::exists(file));
    // A second Application reading the same data folder confirms 90 reached the file.
    Application reader(core, [&] {
        ApplicationConfiguration c = config;
        c.appDataPath = app->userPaths.dataPath;
        return c;
    }());
    EXPECT_TRUE(reader.loadConfiguration());
    EXPECT_EQ(reader.userConfig.refreshRateTarget, 90);
}

} // namespace
} // namespace Vesk::test
