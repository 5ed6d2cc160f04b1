/*
 * Checks how the application handles its configuration file, the machine-dependent sizes it
 * derives, and masking of the Core's register reads. It uses static calls or a short-lived
 * Application built on a temporary folder. inFolder builds the configuration each Application test
 * passes, so every file the tests look for lands under that folder, and fileText reads such a file
 * back as one string. The file tests run in the order create, load, edit and save. They then build
 * a second Application in the same folder to read what the first one saved.
 */
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>

#include "morvex_test/temp_folder.h"
#include "vesk_app/vesk_application.h"

namespace {

namespace fs = std::filesystem;
using morvex::test::TempFolder;
using Vesk::Application;
using Config = Vesk::UserConfiguration;

// Reads the whole file through its stream buffer; the tests call it only on files they expect to
// exist.
std::string fileText(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

Vesk::ApplicationConfiguration inFolder(const fs::path& folder, bool useFile) {
    Vesk::ApplicationConfiguration config;
    // Turns off data-path detection so the folder given below is the one used, which the first
    // test confirms by finding it created.
    config.detectDataPath = false;
    config.appDataPath = folder;
    config.useConfigurationFile = useFile;
    return config;
}

TEST(ApplicationConfiguration, WithoutAFileTheHostsValuesStandAndNothingIsWritten) {
    TempFolder folder;
    Application app({}, inFolder(folder.path() / "data", false));
    app.userConfig.resolution = Config::Resolution::Manual;
    // The folder exists right after construction, before any load or save, so creating it does not
    // depend on the file being in use.
    EXPECT_TRUE(fs::is_directory(folder.path() / "data"));
    EXPECT_FALSE(app.loadConfiguration());
    EXPECT_FALSE(app.saveConfiguration());
    EXPECT_EQ(app.userConfig.resolution, Config::Resolution::Manual);
    EXPECT_FALSE(fs::exists(folder.path() / "data" / "vesk.json"));
}

TEST(ApplicationConfiguration, TheFileIsWrittenThroughTheBackupWriterAndADamagedOneGivesDefaults) {
    TempFolder folder;
    const fs::path data = folder.path() / "deeper" / "data";
    {
        Application app({}, inFolder(data, true));
        // Nothing has been written yet, so the first load fails, even though deeper/data had to be
        // created on the way.
        EXPECT_FALSE(app.loadConfiguration());
        app.userConfig.refreshRateTarget = 144;
        ASSERT_TRUE(app.saveConfiguration());
        // The first save has no earlier file to keep, so no backup appears.
        EXPECT_FALSE(fs::exists(data / "vesk.json.bak"));
        app.userConfig.refreshRateTarget = 75;
        ASSERT_TRUE(app.saveConfiguration());
        // The second save keeps the file holding 144 as vesk.json.bak before writing 75, and
        // leaves no temporary file behind.
        EXPECT_NE(fileText(data / "vesk.json.bak").find("\"refreshRateTarget\": 144"), std::string::npos);
        EXPECT_FALSE(fs::exists(data / "vesk.json.temp"));
    }
    {
        // A new Application in the same folder shows the value reached the disk.
        Application app({}, inFolder(data, true));
        EXPECT_TRUE(app.loadConfiguration());
        EXPECT_EQ(app.userConfig.refreshRateTarget, 75);
    }
    // A damaged file: one line, the defaults, and the file replaced at the next
    // save with the damaged one kept as the backup.
    folder.write("deeper/data/vesk.json", std::string("{\"configuration\": [}"));
    Application app({}, inFolder(data, true));
    // A non-default value, so that the reset to the default 60 on a failed load is visible.
    app.userConfig.refreshRateTarget = 30;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(app.loadConfiguration());
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("JSON parsing error: ", 0), 0u);
    EXPECT_EQ(app.userConfig.refreshRateTarget, 60);
    ASSERT_TRUE(app.saveConfiguration());
    // The damaged bytes become the backup unchanged, while the new file holds the defaults.
    EXPECT_EQ(fileText(data / "vesk.json.bak"), "{\"configuration\": [}");
    EXPECT_NE(fileText(data / "vesk.json").find("\"refreshRateTarget\": 60"), std::string::npos);
}

TEST(ApplicationSizes, CacheThreadsAndReplacementPoolFollowTheMachine) {
    struct Case {
        uint32_t threads;
        uint64_t videoMemory;
        Application::CacheSizes sizes;
    };
    // Each row gives threads and video memory, then the expected two shader counts, texture-stream
    // count and pool bytes; with 1 thread and 256 MiB, or 6 threads and no video memory, the pool
    // is 512 MiB, while 16 threads and 3 GiB give 2 GiB.
    const Case cases[] = {
        {1, 256ull << 20, {1, 1, 1, 512ull << 20}},
        {16, 3ull << 30, {8, 14, 4, 2ull << 30}},
        {6, 0, {3, 4, 1, 512ull << 20}},
    };
    for (const Case& c : cases) {
        const Application::CacheSizes sizes = Application::cacheSizes(c.threads, c.videoMemory);
        EXPECT_EQ(sizes.shaderThreadsFirst, c.sizes.shaderThreadsFirst) << c.threads;
        EXPECT_EQ(sizes.shaderThreadsSecond, c.sizes.shaderThreadsSecond) << c.threads;
        EXPECT_EQ(sizes.textureStreamThreads, c.sizes.textureStreamThreads) << c.threads;
        EXPECT_EQ(sizes.replacementPoolBytes, c.sizes.replacementPoolBytes) << c.threads;
    }
}

TEST(ApplicationSizes, SwapChainImagesFollowTheBufferingAndPresentWaitsTheDevice) {
    Config config;
    sorvo::RenderDeviceCapabilities capabilities;
    const sorvo::RenderWindow window{reinterpret_cast<void*>(0x1234), nullptr};
    // With default settings and capabilities the chain has 2 textures, no present wait and a
    // latency of 0.
    sorvo::RenderSwapChainDesc desc = Application::swapChainDesc(window, config, capabilities);
    EXPECT_EQ(desc.renderWindow.window, window.window);
    EXPECT_EQ(desc.format, sorvo::RenderFormat::B8G8R8A8_UNORM);
    EXPECT_EQ(desc.textureCount, 2u);
    EXPECT_FALSE(desc.presentWaitEnabled);
    EXPECT_EQ(desc.maxFrameLatency, 0u);
    // Buffering and the present-wait capability change together, so this checks only their joint
    // effect.
    config.displayBuffering = 1;
    capabilities.presentWait = true;
    desc = Application::swapChainDesc(window, config, capabilities);
    EXPECT_EQ(desc.textureCount, 3u);
    EXPECT_TRUE(desc.presentWaitEnabled);
    EXPECT_EQ(desc.maxFrameLatency, 2u);
}

TEST(ApplicationCore, VIRegistersAreMaskedToTheirWidths) {
    std::array<uint32_t, 14> vi;
    vi.fill(0xFFFFFFFF);
    Application::Core core;
    // The Core reads its registers through pointers; pointing each at an all-ones word shows which
    // bits decodeVI keeps per field.
    uint32_t** fields[] = {&core.VI_STATUS_REG,  &core.VI_ORIGIN_REG,         &core.VI_WIDTH_REG,
                           &core.VI_INTR_REG,    &core.VI_V_CURRENT_LINE_REG, &core.VI_TIMING_REG,
                           &core.VI_V_SYNC_REG,  &core.VI_H_SYNC_REG,         &core.VI_LEAP_REG,
                           &core.VI_H_START_REG, &core.VI_V_START_REG,        &core.VI_V_BURST_REG,
                           &core.VI_X_SCALE_REG, &core.VI_Y_SCALE_REG};
    for (size_t i = 0; i < vi.size(); i++) *fields[i] = &vi[i];
    const Vesk::VI decoded = core.decodeVI();
    EXPECT_EQ(decoded.status, 0xFFFFFFFFu);
    // Expected masks: origin keeps 24 bits, width 12, intr, vCurrentLine and vSync 10, while
    // status, burst, hSync and yScale keep all 32.
    EXPECT_EQ(decoded.origin, 0xFFFFFFu);
    EXPECT_EQ(decoded.width, 0xFFFu);
    EXPECT_EQ(decoded.intr, 0x3FFu);
    EXPECT_EQ(decoded.vCurrentLine, 0x3FFu);
    EXPECT_EQ(decoded.burst, 0xFFFFFFFFu);
    EXPECT_EQ(decoded.vSync, 0x3FFu);
    EXPECT_EQ(decoded.hSync, 0xFFFFFFFFu);
    EXPECT_EQ(decoded.yScale, 0xFFFFFFFFu);
}

} // namespace
