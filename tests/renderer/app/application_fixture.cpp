#include "application_fixture.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <string>
#include <thread>

#include "../../rhi/sdl_video.h"
#include "sorvo_window/main_thread_tasks.h"
#include "vulkan_fixture.h"

namespace Vesk::test {

namespace {

void noInterrupts() {}

} // namespace

VI ntscVI(uint32_t framebuffer) {
    VI vi;
    vi.status = 0x3202;
    // The VI's origin points one line into the image it shows.
    vi.origin = framebuffer + 320 * 2;
    vi.width = 320;
    vi.hStart = (108 << 16) | 748;
    vi.vStart = (37 << 16) | 511;
    vi.xScale = 512;
    vi.yScale = 1024;
    return vi;
}

morvex::test::PrivateXServer ApplicationTest::xServer{800, 600};

void ApplicationTest::SetUp() {
    ASSERT_TRUE(xServer.start()) << "no X server of the test's own";
    sorvo::test::enableValidation();
    ASSERT_TRUE(sorvo::test::initX11Video()) << SDL_GetError();
    window = SDL_CreateWindow("vesk application test", 0, 0, 400, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    sorvo::MainThreadTasks::instance().setMainThread();
    SDL_PumpEvents();

    uint32_t* r = registers.data();
    core.window = {window, nullptr};
    core.RDRAM = rdram.data();
    core.RDRAMSize = rdram.size();
    core.MI_INTR_REG = r++;
    for (uint32_t** dpc : {&core.DPC_START_REG, &core.DPC_END_REG, &core.DPC_CURRENT_REG, &core.DPC_STATUS_REG,
                           &core.DPC_CLOCK_REG, &core.DPC_BUFBUSY_REG, &core.DPC_PIPEBUSY_REG, &core.DPC_TMEM_REG}) {
        *dpc = r++;
    }
    for (uint32_t** vi :
         {&core.VI_STATUS_REG, &core.VI_ORIGIN_REG, &core.VI_WIDTH_REG, &core.VI_INTR_REG, &core.VI_V_CURRENT_LINE_REG,
          &core.VI_TIMING_REG, &core.VI_V_SYNC_REG, &core.VI_H_SYNC_REG, &core.VI_LEAP_REG, &core.VI_H_START_REG,
          &core.VI_V_START_REG, &core.VI_V_BURST_REG, &core.VI_X_SCALE_REG, &core.VI_Y_SCALE_REG}) {
        *vi = r++;
    }
    core.checkInterrupts = noInterrupts;
}

void ApplicationTest::TearDown() {
    app.reset();
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
    const std::string messages = sorvo::test::validationMessages();
    EXPECT_TRUE(messages.empty()) << "validation messages:\n" << messages;
    sorvo::test::removeValidationFiles();
}

ApplicationConfiguration ApplicationTest::testConfiguration() {
    ApplicationConfiguration config;
    config.detectDataPath = false;
    config.useConfigurationFile = false;
    return config;
}

void ApplicationTest::makeApplication(const ApplicationConfiguration& config) {
    ApplicationConfiguration withFolder = config;
    if (withFolder.appDataPath.empty() && !withFolder.detectDataPath) withFolder.appDataPath = folder.path() / "vesk";
    app = std::make_unique<Application>(core, withFolder);
    // These tests act as the front end themselves: no framebuffer layer (its
    // ubershader alone takes seconds to build on the software driver).
    app->setFrameServices(std::make_unique<NoFrameServices>());
    // The idle dispatches would only load the machine.
    app->userConfig.idleWorkActive = false;
}

Application::SetupResult ApplicationTest::setupApplication() {
    testing::internal::CaptureStdout();
    const Application::SetupResult result = app->setup(0);
    setupOutput = testing::internal::GetCapturedStdout();
    return result;
}

void ApplicationTest::queueWorkload(uint64_t id, uint64_t presentId, uint32_t address, uint32_t gameRate) {
    WorkloadSlot& workload = app->workloadQueue->slot(app->workloadQueue->writeCursor());
    workload.begin(id);
    if (address != 0) {
        workload.addFramebufferPair(address, 0, 2, 320, 0);
        workload.fbPairs[0].drawColorRect = FixedRect(0, 0, 320 << 2, 240 << 2);
    }
    workload.workloadId = id;
    workload.presentId = presentId;
    workload.gameRate = gameRate;
    workload.viFbSize = {320, 240};
    workload.repeat = false;
    app->workloadQueue->advanceToNextWorkload();
}

void ApplicationTest::queuePresent(uint64_t id, uint64_t workloadId, const VI& vi) {
    Present& present = app->presentQueue->writePresent();
    present.vi = vi;
    present.presentId = id;
    present.workloadId = workloadId;
    present.repeat = false;
    app->presentQueue->advanceToNextPresent();
}

std::vector<uint32_t> ApplicationTest::windowPixels(int* width, int* height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    std::vector<uint32_t> pixels;
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return pixels;
    }
    Display* display = info.info.x11.display;
    XWindowAttributes attributes;
    XSync(display, False);
    XGetWindowAttributes(display, info.info.x11.window, &attributes);
    XImage* image =
        XGetImage(display, info.info.x11.window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return pixels;
    }
    *width = attributes.width;
    *height = attributes.height;
    pixels.resize(size_t(attributes.width) * attributes.height);
    for (int y = 0; y < attributes.height; y++) {
        for (int x = 0; x < attributes.width; x++) {
            pixels[size_t(y) * attributes.width + x] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
        }
    }
    XDestroyImage(image);
    return pixels;
}

bool ApplicationTest::presentUntilPixel(int x, int y, uint32_t rgb, const VI& vi, uint32_t framebuffer) {
    return presentUntil(vi, framebuffer, [&](const std::vector<uint32_t>& pixels, int width, int height) {
        return x < width && y < height && pixels[size_t(y) * width + x] == rgb;
    });
}

bool ApplicationTest::presentUntil(const VI& vi, uint32_t framebuffer, const ImageCheck& check) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const bool x11 = SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (x11) {
            XRaiseWindow(info.info.x11.display, info.info.x11.window);
            XSync(info.info.x11.display, False);
        }
        lastId++;
        queueWorkload(lastId, lastId - 1, framebuffer, 30);
        queuePresent(lastId, lastId, vi);
        app->presentQueue->waitForPresentId(lastId);
        app->presentQueue->waitForIdle();
        SDL_PumpEvents();
        sorvo::MainThreadTasks::instance().runPending();
        int width = 0;
        int height = 0;
        const std::vector<uint32_t> pixels = windowPixels(&width, &height);
        if (!pixels.empty() && check(pixels, width, height)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace Vesk::test
