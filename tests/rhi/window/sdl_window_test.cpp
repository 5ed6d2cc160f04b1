/*
 * Tests the SDLWindow wrapper and MainThreadTasks against a real SDL window on the X11 video
 * driver. The fixture marks the test's thread as the main thread, which pumps SDL events and runs
 * queued tasks. offThread runs work on a worker while that pumping goes on, so a worker waiting on
 * the event thread can finish. The tests check that work from other threads waits for runPending,
 * that off-thread attribute reads serve a cached value until a queued refresh runs, and that
 * fullscreen toggles from workers wait for the pump.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "../sdl_video.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "sorvo_window/main_thread_tasks.h"
#include "sorvo_window/sdl_window.h"

namespace sorvo {
namespace {

// The test's own thread plays the event thread: it owns the window, pumps
// events and runs the queued window work.
class SDLWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::initX11Video()) << SDL_GetError();
        window = SDL_CreateWindow("sorvo window test", 10, 20, 320, 240, SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        // Registering this thread before any wrapper exists makes calls from it count as
        // main-thread calls, which run inline instead of being queued.
        MainThreadTasks::instance().setMainThread();
        // Handles the events from window creation, plus any tasks already queued, before a test
        // reads the window.
        pump();
    }

    void TearDown() override {
        // Runs tasks still queued, such as refreshes left behind by a destroyed wrapper, while the
        // window they may touch still exists.
        MainThreadTasks::instance().runPending();
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
    }

    void pump() {
        SDL_PumpEvents();
        MainThreadTasks::instance().runPending();
    }

    // Runs work on a second thread while this one keeps pumping.
    template <typename Work>
    void offThread(Work work) {
        std::atomic<bool> done{false};
        std::thread thread([&] {
            work();
            done = true;
        });
        // Pumping continues until the worker is done; a worker waiting for the event thread would
        // otherwise never finish, and join would block forever.
        while (!done) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        thread.join();
    }

    SDL_Window* window = nullptr;
};

TEST_F(SDLWindowTest, MainThreadTasksRunOnTheEventThread) {
    MainThreadTasks& tasks = MainThreadTasks::instance();
    EXPECT_TRUE(tasks.isMainThread());
    const std::thread::id eventThread = std::this_thread::get_id();
    std::thread::id ranOn;
    bool workerSeesMain = true;
    offThread([&] {
        workerSeesMain = tasks.isMainThread();
        tasks.runSync([&] { ranOn = std::this_thread::get_id(); });
    });
    EXPECT_FALSE(workerSeesMain);
    EXPECT_EQ(ranOn, eventThread);

    // On the event thread itself the work runs at once.
    bool inline_ = false;
    tasks.runSync([&] { inline_ = true; });
    EXPECT_TRUE(inline_);

    int posted = 0;
    tasks.post([&] { posted++; });
    tasks.post([&] { posted++; });
    EXPECT_EQ(posted, 0);
    // post queues even on the main thread, so neither task runs until runPending, which returns
    // the number it ran.
    EXPECT_EQ(tasks.runPending(), 2u);
    EXPECT_EQ(posted, 2);
}

TEST_F(SDLWindowTest, OffThreadReadsLagOneRefreshBehind) {
    SDLWindow wrapper(window);
    SDLWindowAttributes attributes;
    wrapper.getWindowAttributes(&attributes);
    EXPECT_EQ(attributes.width, 320);
    EXPECT_EQ(attributes.height, 240);

    // Several pumps give the resize time to take effect; the ASSERT stops the test if the window
    // never reached 400 pixels wide.
    SDL_SetWindowSize(window, 400, 300);
    for (int i = 0; i < 20; i++) {
        SDL_PumpEvents();
    }
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    ASSERT_EQ(width, 400);

    // The first read off the event thread returns the cached size and queues a
    // refresh; once the event thread has run it, the next read is current.
    SDLWindowAttributes first;
    SDLWindowAttributes second;
    std::atomic<int> stage{0};
    // The stage counter orders the steps: the worker reads (1), the main thread runs the queued
    // refresh (2), and the worker reads again (3).
    std::thread worker([&] {
        wrapper.getWindowAttributes(&first);
        stage = 1;
        while (stage != 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        wrapper.getWindowAttributes(&second);
        stage = 3;
    });
    while (stage != 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Runs the refresh queued by the first read, on the event thread, which updates the wrapper's
    // cached size.
    MainThreadTasks::instance().runPending();
    stage = 2;
    while (stage != 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    EXPECT_EQ(first.width, 320);
    EXPECT_EQ(first.height, 240);
    EXPECT_EQ(second.width, 400);
    EXPECT_EQ(second.height, 300);
}

TEST_F(SDLWindowTest, WrapperMadeOffThreadWaitsForTheEventThread) {
    std::unique_ptr<SDLWindow> wrapper;
    // The constructor waits for the event thread, so it finishes only because offThread keeps
    // pumping.
    offThread([&] { wrapper = std::make_unique<SDLWindow>(window); });
    SDLWindowAttributes attributes;
    offThread([&] { wrapper->getWindowAttributes(&attributes); });
    EXPECT_EQ(attributes.width, 320);
    // Queued refreshes may outlive the wrapper without harm.
    std::thread([&] { wrapper->getRefreshRate(); }).join();
    wrapper.reset();
    MainThreadTasks::instance().runPending();
}

TEST_F(SDLWindowTest, RefreshRateComesFromTheDisplay) {
    SDLWindow wrapper(window);
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode), 0);
    EXPECT_EQ(wrapper.getRefreshRate(), mode.refresh_rate);
    int32_t offThreadRate = -1;
    // Nothing pumps during this join, so the worker's read cannot depend on a queued task running.
    std::thread([&] { offThreadRate = wrapper.getRefreshRate(); }).join();
    EXPECT_EQ(offThreadRate, mode.refresh_rate);
}

TEST_F(SDLWindowTest, FullscreenToggleFromAWorkerHappensOnThePump) {
    SDLWindow wrapper(window);
    ASSERT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    std::thread([&] { wrapper.toggleFullscreen(); }).join();
    // Nothing happened yet: the toggle waits for the event thread.
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    pump();
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    // On the event thread the toggle takes effect at once, with no pump needed.
    wrapper.toggleFullscreen();
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
}

} // namespace
} // namespace sorvo
