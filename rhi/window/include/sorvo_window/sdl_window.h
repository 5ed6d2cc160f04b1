#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

struct SDL_Window;

namespace sorvo {

// The window's drawable area: position in screen coordinates, size in pixels.
struct SDLWindowAttributes {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Wraps the application's SDL window for code that runs off the event thread
// (swap chains, the renderer's window object). Window calls run on the event
// thread; other threads get the last known values at once and queue a refresh,
// so they see a change one call later.
class SDLWindow {
public:
    // Reads the values at once on the event thread; elsewhere waits until the
    // event thread has read them, so it must not be called from a thread the
    // event thread is waiting for.
    explicit SDLWindow(SDL_Window* window);
    ~SDLWindow();
    SDLWindow(const SDLWindow&) = delete;
    SDLWindow& operator=(const SDLWindow&) = delete;

    void getWindowAttributes(SDLWindowAttributes* out);
    // Refresh rate of the display showing the window in hertz; 0 until known.
    int32_t getRefreshRate();
    // Switches between windowed and desktop full screen; off the event thread
    // it queues the switch and returns.
    void toggleFullscreen();

    SDL_Window* getWindow() const { return window; }

private:
    // Shared with the refreshes queued on the event thread, which may run
    // after the wrapper is gone.
    struct State {
        SDL_Window* window = nullptr;
        // Guards attributes; written on the event thread, read anywhere.
        std::mutex attributesMutex;
        SDLWindowAttributes attributes;
        // Written on the event thread, read anywhere.
        std::atomic<int32_t> refreshRate{0};

        void refreshAttributes();
        void refreshRefreshRate();
    };

    SDL_Window* window = nullptr;
    std::shared_ptr<State> state;
};

} // namespace sorvo
