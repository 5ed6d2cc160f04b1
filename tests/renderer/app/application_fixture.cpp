/*
 * Runs each renderer application test against a real window. SetUp starts the shared private X
 * server, turns validation on, opens a resizable Vulkan window through SDL's X11 video and wires
 * the host memories to it. TearDown destroys the application before the window and SDL, then fails
 * the test on any validation message. The present loops queue one workload and present per frame,
 * numbered from lastId, and poll the X server's copy of the window until a check passes or 20
 * seconds pass; targetPixels reads a target back through a queue of its own.
 */
#include "application_fixture.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "../../rhi/sdl_video.h"
#include "sorvo_window/main_thread_tasks.h"
#include "vulkan_fixture.h"

namespace Vesk::test {

// Static, so all tests of the fixture share one server; SetUp calls start on it before each test.
morvex::test::PrivateXServer ApplicationTest::xServer{800, 600};

void ApplicationTest::SetUp() {
    ASSERT_TRUE(xServer.start()) << "no X server of the test's own";
    sorvo::test::enableValidation();
    ASSERT_TRUE(sorvo::test::initX11Video()) << SDL_GetError();
    window = SDL_CreateWindow("vesk application test", 0, 0, 400, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // Marks this thread as the main one, whose posted tasks showUntil and waitForPresents later
    // run with runPending.
    sorvo::MainThreadTasks::instance().setMainThread();
    SDL_PumpEvents();

    // Comes only after the window exists, since the core is given this window to draw into.
    wire(window);
}

void ApplicationTest::TearDown() {
    // The application goes first because it draws into the window; validation messages are read
    // only after everything is torn down, so those raised during destruction fail the test too.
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
    // An explicit path or path detection is left alone; otherwise data lands in the test's
    // temporary folder, e.g. testConfiguration() gives folder/vesk.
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
    test::queueWorkload(*app, id, presentId, address, gameRate);
}

void ApplicationTest::queuePresent(uint64_t id, uint64_t workloadId, const VI& vi) {
    test::queuePresent(*app, id, workloadId, vi);
}

Application::SetupResult ApplicationTest::setupAt60Hz() {
    targetSixtyHertz(*app);
    const Application::SetupResult result = setupApplication();
    // Success is a macro of Xlib here: the result's value 0 stands for it.
    if (result == Application::SetupResult(0)) holdFrameBudget(*app);
    return result;
}

void ApplicationTest::putHalf(uint32_t address, uint16_t value) {
    // Each byte address is XORed with 3, so putHalf(0, 0x1234) stores 0x12 at rdram[3] and 0x34 at
    // rdram[2]; halfAt reads back through the same XOR, high byte first.
    rdram[address ^ 3] = uint8_t(value >> 8);
    rdram[(address + 1) ^ 3] = uint8_t(value);
}

uint16_t ApplicationTest::halfAt(uint32_t address) const {
    return uint16_t(rdram[address ^ 3] << 8 | rdram[(address + 1) ^ 3]);
}

std::vector<uint32_t> ApplicationTest::targetPixels(RenderTarget& target) {
    using namespace sorvo;
    const uint32_t width = target.width;
    const uint32_t height = target.height;
    RenderDevice* device = app->device.get();
    auto queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    auto list = queue->createCommandList();
    auto fence = device->createCommandFence();
    // Targets of 16 bits a channel take 8 bytes a pixel, others 4; e.g. 320 x 240 at 4 bytes gives
    // 307200 bytes.
    const bool wide = target.format == RenderFormat::R16G16B16A16_UNORM;
    const uint64_t bytes = uint64_t(width) * height * (wide ? 8 : 4);
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(bytes));
    list->begin();
    // The texture must be in the copy-source layout before the copy reads it.
    list->barriers(RenderBarrierStage::COPY,
                   RenderTextureBarrier{target.texture.get(), RenderTextureLayout::COPY_SOURCE});
    list->copyTextureRegion(
        RenderTextureCopyLocation::PlacedFootprint(readback.get(), target.format, width, height, 1, width),
        RenderTextureCopyLocation::Subresource(target.texture.get()));
    list->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{readback.get(), 1});
    list->end();
    const RenderCommandList* lists[] = {list.get()};
    queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    // Blocks until the fence signals, so the mapped buffer holds the finished copy.
    queue->waitForCommandFence(fence.get());
    std::vector<uint32_t> pixels(size_t(width) * height);
    const uint8_t* mapped = static_cast<const uint8_t*>(readback->map());
    for (size_t i = 0; i < pixels.size(); i++) {
        uint32_t rgb = 0;
        for (uint32_t c = 0; c < 3; c++) {
            uint32_t value = mapped[i * 4 + c];
            if (wide) {
                uint16_t channel;
                std::memcpy(&channel, mapped + i * 8 + 2 * c, 2);
                // Scales 0..65535 to 0..255 rounding to nearest: 0x8000 gives (32768 * 255 +
                // 32767) / 65535 = 128, and 65535 gives 255.
                value = (uint32_t(channel) * 255 + 32767) / 65535;
            }
            // Channel c goes to bits 8c, so red is the low byte and alpha is dropped.
            rgb |= value << (8 * c);
        }
        pixels[i] = rgb;
    }
    readback->unmap();
    return pixels;
}

std::vector<uint32_t> ApplicationTest::windowPixels(int* width, int* height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    std::vector<uint32_t> pixels;
    // An empty result leaves *width and *height untouched; showUntil treats it as no reading yet.
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return pixels;
    }
    Display* display = info.info.x11.display;
    XWindowAttributes attributes;
    // Waits until the server has handled every earlier request, such as the raise, before the
    // window is read.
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
        // The bounds test comes first, so a window smaller than (x, y) yields false instead of
        // indexing past the pixels.
        return x < width && y < height && pixels[size_t(y) * width + x] == rgb;
    });
}

bool ApplicationTest::presentUntil(const VI& vi, uint32_t framebuffer, const ImageCheck& check) {
    return showUntil(
        [&] {
            // Each frame takes the next id: with lastId 0, workload 1 waits for present 0 and
            // present 1 follows workload 1, so frames chain one after another.
            lastId++;
            queueWorkload(lastId, lastId - 1, framebuffer, 30);
            queuePresent(lastId, lastId, vi);
            // The frame is presented before showUntil reads the window.
            app->presentQueue->waitForPresentId(lastId);
        },
        check);
}

bool ApplicationTest::waitForPresents(uint64_t count) { return test::waitForPresents(*app, count); }

bool ApplicationTest::showUntil(const std::function<void()>& showFrame, const ImageCheck& check) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // Checked once; when not X11, nothing is raised and windowPixels stays empty, so the loop runs
    // until the deadline and returns false.
    const bool x11 = SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (x11) {
            // Raised again on every attempt, not once, as another window may have covered it since
            // the last one.
            XRaiseWindow(info.info.x11.display, info.info.x11.window);
            XSync(info.info.x11.display, False);
        }
        showFrame();
        // Only after the present thread is idle are window events pumped, the main-thread tasks
        // run and the window read.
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
