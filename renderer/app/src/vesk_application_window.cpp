/*
 * Wraps an SDL window, either one it creates or one handed in, for refresh-rate, fullscreen and
 * position queries, and routes SDL events through a listener. Both setup overloads end in the
 * RenderWindow version, which stores the listener and builds the sorvo wrapper. The title version
 * first creates a centred 1280 by 720 resizable Vulkan window. sdlCheckFilterInstallation installs
 * a static filter that asks the listener first and then chains to any earlier filter, and the
 * destructor puts that earlier filter back.
 */
#include "vesk_app/vesk_application_window.h"

#include <SDL2/SDL.h>

#include <cstdio>

namespace Vesk {

namespace {

constexpr int OwnWindowWidth = 1280;
constexpr int OwnWindowHeight = 720;

} // namespace

ApplicationWindow::~ApplicationWindow() {
    // Restoring the earlier filter stops SDL from calling sdlEventFilter with this object's
    // pointer after it is gone.
    if (sdlFilterInstalled) {
        SDL_SetEventFilter(sdlPreviousFilter, sdlPreviousUserdata);
    }
}

void ApplicationWindow::setup(const sorvo::RenderWindow& window, Listener* newListener, uint32_t) {
    listener = newListener;
    windowHandle = window;
    windowWrapper = std::make_unique<sorvo::SDLWindow>(static_cast<SDL_Window*>(window.window));
    // The native window is the SDL window here, so the inspector's window needs
    // no lookup by id.
    if (listener->usesWindowMessageFilter() && sdlWindow == nullptr && SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        sdlWindow = static_cast<SDL_Window*>(window.window);
    }
}

void ApplicationWindow::setup(const std::string& title, Listener* newListener) {
    if (SDL_VideoInit(nullptr) != 0) {
        printf("Failed to init SDL2 video: %s\n", SDL_GetError());
        return;
    }
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
        printf("Failed to get SDL2 desktop display mode: %s\n", SDL_GetError());
        return;
    }
    // Centres on display 0, e.g. a 1920x1080 desktop places the window at (320, 180).
    SDL_Window* window =
        SDL_CreateWindow(title.c_str(), (desktop.w - OwnWindowWidth) / 2, (desktop.h - OwnWindowHeight) / 2,
                         OwnWindowWidth, OwnWindowHeight, SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
    if (window == nullptr) {
        printf("Failed to create SDL2 window: %s\n", SDL_GetError());
        return;
    }
    sdlWindow = window;
    setup(sorvo::RenderWindow{window, nullptr}, newListener, 0);
}

void ApplicationWindow::setFullScreen(bool enabled) {
    // Toggling flips the current mode, so a request matching the stored flag is ignored to keep
    // flag and window in step.
    if (enabled == fullScreen || windowWrapper == nullptr) {
        return;
    }
    windowWrapper->toggleFullscreen();
    fullScreen = enabled;
}

uint32_t ApplicationWindow::detectRefreshRate() {
    const int32_t rate = windowWrapper != nullptr ? windowWrapper->getRefreshRate() : 0;
    // No wrapper, or a zero or negative rate from it, stores 0.
    refreshRate.store(rate > 0 ? uint32_t(rate) : 0, std::memory_order_relaxed);
    return getRefreshRate();
}

bool ApplicationWindow::detectWindowMoved() {
    if (windowWrapper == nullptr) {
        return false;
    }
    sorvo::SDLWindowAttributes attributes;
    windowWrapper->getWindowAttributes(&attributes);
    // The last seen corner is kept, so each change in position is reported once.
    if (attributes.x == windowLeft && attributes.y == windowTop) {
        return false;
    }
    windowLeft = attributes.x;
    windowTop = attributes.y;
    return true;
}

void ApplicationWindow::sdlCheckFilterInstallation() {
    if (listener == nullptr || !listener->usesWindowMessageFilter() || sdlFilterInstalled || sdlWindow == nullptr) {
        return;
    }
    // With no filter set, the saved pair is cleared so sdlEventFilter does not chain to stale
    // values.
    if (SDL_GetEventFilter(&sdlPreviousFilter, &sdlPreviousUserdata) == SDL_FALSE) {
        sdlPreviousFilter = nullptr;
        sdlPreviousUserdata = nullptr;
    }
    SDL_SetEventFilter(&ApplicationWindow::sdlEventFilter, this);
    sdlFilterInstalled = true;
}

int ApplicationWindow::sdlEventFilter(void* userdata, SDL_Event* event) {
    auto* window = static_cast<ApplicationWindow*>(userdata);
    // Returning 0 drops an event the listener claims; otherwise the earlier filter decides, and
    // with none the event is kept by returning 1.
    if (window->listener->sdlEventFilter(event)) {
        return 0;
    }
    if (window->sdlPreviousFilter != nullptr) {
        return window->sdlPreviousFilter(window->sdlPreviousUserdata, event);
    }
    return 1;
}

} // namespace Vesk
