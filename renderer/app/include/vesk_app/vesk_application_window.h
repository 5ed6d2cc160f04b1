#pragma once
// The renderer's view of the window it draws into: the render window handed to
// the swap chain, the SDL window wrapper for queries that belong on the event
// thread (position, refresh rate, full screen), the SDL window the developer
// inspector uses, and the SDL event filter through which the application sees
// keyboard and mouse events in developer mode.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "sorvo/render_records.h"
#include "sorvo_window/sdl_window.h"

union SDL_Event;
struct SDL_Window;

namespace Vesk {

class ApplicationWindow {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // Whether the window should install its SDL event filter.
        virtual bool usesWindowMessageFilter() = 0;
        // True when the listener consumed the event.
        virtual bool sdlEventFilter(SDL_Event* event) = 0;
    };

    using SDLEventFilter = int (*)(void* userdata, SDL_Event* event);

    ApplicationWindow() = default;
    // Puts back the filter that was installed before ours: SDL would otherwise
    // keep calling into a window that is gone.
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    // Adopts the host's window. The thread id has no use on this platform.
    void setup(const sorvo::RenderWindow& window, Listener* listener, uint32_t threadId);
    // Opens a window of its own (a host that gives none). When SDL's video or
    // the desktop mode is not available it says so and the window stays
    // without one: queries answer 0 and nothing moves.
    void setup(const std::string& title, Listener* listener);
    void setFullScreen(bool enabled);
    // Asks the window system; returns the new rate (0 when unknown).
    uint32_t detectRefreshRate();
    uint32_t getRefreshRate() const { return refreshRate.load(std::memory_order_relaxed); }
    // True when the window's position changed since the last call; the first
    // call always reports a move.
    bool detectWindowMoved();
    // Installs the event filter at the first call that can (Gfx Thread).
    void sdlCheckFilterInstallation();
    // The function installed with SDL; the user data is the window.
    static int sdlEventFilter(void* userdata, SDL_Event* event);

    const sorvo::RenderWindow& getRenderWindow() const { return windowHandle; }
    SDL_Window* getSdlWindow() const { return sdlWindow; }
    // The host gives its SDL window for the inspector after set-up.
    void setSdlWindow(SDL_Window* window) { sdlWindow = window; }
    bool isFullScreen() const { return fullScreen; }
    bool isFilterInstalled() const { return sdlFilterInstalled; }

private:
    // Written at set-up (Gfx Thread).
    sorvo::RenderWindow windowHandle;
    std::unique_ptr<sorvo::SDLWindow> windowWrapper;
    Listener* listener = nullptr;
    // Written by the Gfx Thread at set-up and by the present thread after a
    // move; read by both.
    std::atomic<uint32_t> refreshRate{0};
    // Gfx Thread only.
    bool fullScreen = false;
    // Present thread only (Gfx Thread before the queues start).
    int32_t windowLeft = INT32_MAX;
    int32_t windowTop = INT32_MAX;
    // Gfx Thread only; the filter chain runs on the main thread once installed.
    SDL_Window* sdlWindow = nullptr;
    SDLEventFilter sdlPreviousFilter = nullptr;
    void* sdlPreviousUserdata = nullptr;
    bool sdlFilterInstalled = false;
};

} // namespace Vesk
