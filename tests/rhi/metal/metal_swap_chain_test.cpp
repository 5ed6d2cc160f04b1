#include <SDL2/SDL.h>

#include <thread>

#include "../sdl_video.h"

#include "metal_commands.h"
#include "metal_device.h"
#include "metal_fixture.h"
#include "metal_swap_chain.h"
#include "sorvo_window/main_thread_tasks.h"
#include "swap_chain_frames.h"

namespace sorvo::test {
namespace {

using metal_standin::Call;

// A real SDL window under the virtual X server with a stand-in Metal layer as
// its drawing layer.
class MetalSwapChainTest : public MetalTest, public SwapChainFrames {
protected:
    // The window exists and the main thread is recorded before MetalTest::SetUp runs. The layer is
    // made last, and the reference taken by retain() is given back only in TearDown.
    void SetUp() override {
        ASSERT_TRUE(initX11Video()) << SDL_GetError();
        window = SDL_CreateWindow("sorvo metal swap chain test", 0, 0, 256, 192, SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        MainThreadTasks::instance().setMainThread();
        SDL_PumpEvents();
        MetalTest::SetUp();
        layer = CA::MetalLayer::layer()->retain();
    }

    void TearDown() override {
        // Teardown runs in reverse: the per-image objects built from the device go first, then the
        // layer, the device fixture, the window and finally SDL itself.
        destroyFrames();
        if (layer != nullptr) {
            layer->release();
        }
        MetalTest::TearDown();
        SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // maxFrameLatency defaults to 1 and presentWaitEnabled is always set here. The acquire
    // semaphore and the per-image objects are made only once the chain has proved valid.
    void createSwapChain(uint32_t textureCount, uint32_t maxFrameLatency = 1) {
        RenderSwapChainDesc desc;
        desc.renderWindow.window = window;
        desc.renderWindow.view = layer;
        desc.format = RenderFormat::B8G8R8A8_UNORM;
        desc.textureCount = textureCount;
        desc.presentWaitEnabled = true;
        desc.maxFrameLatency = maxFrameLatency;
        swapChain = queue->createSwapChain(desc);
        ASSERT_TRUE(swapChain->isValid());
        acquireSemaphore = device->createCommandSemaphore();
        rebuildPerImageObjects(device.get());
    }

    // The image drawn, or -1 when none was.
    int frame(uint32_t number) {
        // Pumping first delivers pending window events, such as a resize, before the frame runs.
        SDL_PumpEvents();
        uint32_t index = 0;
        return SwapChainFrames::frame(*this, number, &index) ? int(index) : -1;
    }

    MetalSwapChain* metalSwapChain() const { return static_cast<MetalSwapChain*>(swapChain.get()); }

    SDL_Window* window = nullptr;
    CA::MetalLayer* layer = nullptr;
};

TEST_F(MetalSwapChainTest, FramesCycleThroughThreeSlots) {
    createSwapChain(2);
    // Two images were asked for, yet the chain reports three slots. It also gives the layer the
    // device, the BGRA8 pixel format and the window's 256 by 192 size.
    EXPECT_EQ(swapChain->getTextureCount(), 3u);
    EXPECT_EQ(layer->device(), gpu());
    EXPECT_EQ(layer->pixelFormat(), MTL::PixelFormatBGRA8Unorm);
    EXPECT_EQ(layer->drawableSize().width, 256.0);
    EXPECT_EQ(layer->drawableSize().height, 192.0);
    EXPECT_FALSE(swapChain->isEmpty());
    EXPECT_FALSE(swapChain->needsResize());
    EXPECT_EQ(swapChain->getWindow().window, window);
    for (uint32_t i = 0; i < 3; i++) {
        auto* slot = static_cast<MetalDrawable*>(swapChain->getTexture(i));
        // Before any frame a slot has no texture and no view can be made from it, though its desc
        // already carries the window width and the render-target flag. Index 3, one past the last
        // slot, gives nullptr.
        EXPECT_EQ(slot->getTexture(), nullptr);
        EXPECT_EQ(slot->createTextureView(RenderTextureViewDesc()), nullptr);
        EXPECT_EQ(slot->desc.width, 256u);
        EXPECT_EQ(slot->desc.flags, uint32_t(RenderTextureFlag::RENDER_TARGET));
    }
    EXPECT_EQ(swapChain->getTexture(3), nullptr);

    std::vector<int> slots;
    for (uint32_t i = 0; i < 4; i++) {
        slots.push_back(frame(i));
    }
    // Four frames over three slots wrap as 0, 1, 2, then 0 again, and every drawable the layer
    // handed out is presented.
    EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(layer->presentedDrawables(), layer->drawablesHandedOut());
    EXPECT_EQ(layer->presentedDrawables().size(), 4u);
    // Once drawn, slot 0 holds a texture, and setName labels that underlying texture.
    auto* slot = static_cast<MetalDrawable*>(swapChain->getTexture(0));
    ASSERT_NE(slot->getTexture(), nullptr);
    EXPECT_EQ(slot->desc.format, RenderFormat::B8G8R8A8_UNORM);
    slot->setName("Frame");
    EXPECT_EQ(slot->getTexture()->labelText(), "Frame");

    // Each frame: the acquisition's signal, the list, the present.
    std::vector<std::string> labels;
    for (MTL::CommandBuffer* buffer : committed()) {
        labels.push_back(buffer->labelText());
    }
    // Only the first four committed buffers are compared, so at least four must exist.
    ASSERT_GE(labels.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 4),
              (std::vector<std::string>{"Acquire Drawable Command Buffer", "Wait Command Buffer", "Vesk Command List",
                                        "Present Command Buffer"}));
}

// The acquire semaphore and each image's render semaphore pair their signals
// and waits frame after frame.
TEST_F(MetalSwapChainTest, SemaphoresPairAcrossAcquireSubmitAndPresent) {
    createSwapChain(3);
    ASSERT_EQ(frame(0), 0);
    ASSERT_EQ(frame(1), 1);
    // Each signal or wait becomes a short string. It holds the first four letters of the buffer
    // label, then the four letters after "encode" in the call name ("encodeSignalEvent" gives
    // "Sign", "encodeWait" gives "Wait"), then which semaphore, then the value.
    std::vector<std::string> events;
    for (MTL::CommandBuffer* buffer : committed()) {
        for (const Call& call : buffer->recorder().calls()) {
            if (call.name == "encodeSignalEvent" || call.name == "encodeWait") {
                const bool acquire =
                    call.objects[0] == static_cast<MetalCommandSemaphore*>(acquireSemaphore.get())->event;
                events.push_back(buffer->labelText().substr(0, 4) + " " + call.name.substr(6, 4) + " " +
                                 (acquire ? "acquire " : "render ") + std::to_string(call.values[0]));
            }
        }
    }
    // The acquire semaphore's value climbs from 1 to 2 across the two frames. Images 0 and 1 each
    // have their own render semaphore and are each used once, so both are signalled and awaited at
    // 1.
    EXPECT_EQ(events, (std::vector<std::string>{"Acqu Sign acquire 1", "Wait Wait acquire 1", "Vesk Sign render 1",
                                                "Pres Wait render 1", "Acqu Sign acquire 2", "Wait Wait acquire 2",
                                                "Vesk Sign render 1", "Pres Wait render 1"}));
}

TEST_F(MetalSwapChainTest, ResizeFollowsTheWindow) {
    createSwapChain(3);
    ASSERT_EQ(frame(0), 0);
    // The window is resized and events are pumped repeatedly so the chain notices before any
    // further frame.
    SDL_SetWindowSize(window, 320, 240);
    for (int i = 0; i < 20; i++) {
        SDL_PumpEvents();
    }
    EXPECT_TRUE(swapChain->needsResize());
    const int changes = layer->drawableSizeChanges();
    // The next frames must still draw. Across them the layer's drawable size changes exactly once,
    // to 320 by 240, and every slot's desc follows.
    for (uint32_t i = 1; i < 4; i++) {
        ASSERT_NE(frame(i), -1);
    }
    EXPECT_EQ(layer->drawableSizeChanges(), changes + 1);
    EXPECT_EQ(layer->drawableSize().width, 320.0);
    EXPECT_EQ(swapChain->getWidth(), 320u);
    EXPECT_EQ(swapChain->getHeight(), 240u);
    EXPECT_FALSE(swapChain->needsResize());
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(static_cast<MetalDrawable*>(swapChain->getTexture(i))->desc.height, 240u);
    }
    // Already at the window's size: nothing to change.
    EXPECT_TRUE(swapChain->resize());
    EXPECT_EQ(layer->drawableSizeChanges(), changes + 1);
}

TEST_F(MetalSwapChainTest, NoDrawableSkipsTheFrameAndKeepsTheSemaphoreInStep) {
    createSwapChain(3);
    // With no drawables each acquire fails, prints one line to stderr and leaves the out index at
    // its sentinel 7.
    layer->setDrawablesAvailable(false);
    uint32_t index = 7;
    for (int attempt = 0; attempt < 2; attempt++) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(swapChain->acquireTexture(acquireSemaphore.get(), &index));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "No more drawables available for rendering.\n");
    }
    EXPECT_EQ(index, 7u);
    // Each failed attempt still commits a signal of the acquire semaphore, and both carry value 1,
    // so the counter does not move past a frame that never drew. Once drawables return, the next
    // frame acquires slot 0 normally.
    std::vector<int64_t> signalled;
    for (MTL::CommandBuffer* buffer : committed()) {
        for (const Call& call : buffer->recorder().callsNamed("encodeSignalEvent")) {
            signalled.push_back(call.values[0]);
        }
    }
    EXPECT_EQ(signalled, (std::vector<int64_t>{1, 1}));
    layer->setDrawablesAvailable(true);
    EXPECT_EQ(frame(0), 0);
}

// With a frame latency of 2, wait() returns at once after the first present
// and after the second once the first has completed.
TEST_F(MetalSwapChainTest, WaitKeepsPresentsWithinTheFrameLatency) {
    createSwapChain(3, 2);
    metal_standin::Gpu& standin = gpu()->gpu();
    // Held completions keep every present pending until completeNext releases them one at a time.
    standin.holdCompletions(true);
    uint32_t index = 0;
    ASSERT_TRUE(swapChain->acquireTexture(acquireSemaphore.get(), &index));
    ASSERT_TRUE(swapChain->present(index, nullptr, 0));
    // With latency 2 and only one present outstanding, wait() must return without any completion,
    // or the test would block here.
    swapChain->wait();
    ASSERT_TRUE(swapChain->acquireTexture(acquireSemaphore.get(), &index));
    // No present has completed: the slot has not advanced.
    EXPECT_EQ(index, 0u);
    ASSERT_TRUE(swapChain->present(index, nullptr, 0));
    // The second wait blocks until the first present completes, so it runs on its own thread. The
    // main thread releases held completions until none remain, then joins.
    std::thread waiter([this]() { swapChain->wait(); });
    while (standin.completeNext()) {}
    waiter.join();
    {
        // completedCount is read under the presents mutex, while currentIndex is atomic. Both
        // reach 2 once the two presents complete.
        std::lock_guard lock(metalSwapChain()->presents->mutex);
        EXPECT_EQ(metalSwapChain()->presents->completedCount, 2u);
    }
    EXPECT_EQ(metalSwapChain()->presents->currentIndex.load(), 2u);
    // Completions flow normally again before the fixture tears down.
    standin.holdCompletions(false);
}

TEST_F(MetalSwapChainTest, VsyncRefreshRateAndAMissingLayer) {
    createSwapChain(3);
    // Vsync starts on, and turning it off reaches the layer's displaySyncEnabled at once.
    EXPECT_TRUE(swapChain->isVsyncEnabled());
    swapChain->setVsyncEnabled(false);
    EXPECT_FALSE(layer->displaySyncEnabled());
    EXPECT_FALSE(swapChain->isVsyncEnabled());
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0);
    // The refresh rate is the display mode's, with a negative rate reported as 0.
    EXPECT_EQ(swapChain->getRefreshRate(), uint32_t(std::max(mode.refresh_rate, 0)));

    // A desc with a window but no view has no Metal layer. Creation prints an error and returns an
    // invalid chain that is empty, needs a resize, fails to resize and fails to acquire.
    RenderSwapChainDesc desc;
    desc.renderWindow.window = window;
    testing::internal::CaptureStderr();
    auto layerless = queue->createSwapChain(desc);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to create a swap chain: the window has no Metal layer.\n");
    EXPECT_FALSE(layerless->isValid());
    EXPECT_TRUE(layerless->isEmpty());
    EXPECT_TRUE(layerless->needsResize());
    EXPECT_FALSE(layerless->resize());
    uint32_t index = 0;
    EXPECT_FALSE(layerless->acquireTexture(acquireSemaphore.get(), &index));
}

} // namespace
} // namespace sorvo::test
