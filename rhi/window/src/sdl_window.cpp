/*
 * Implements the SDL window wrapper on top of MainThreadTasks. On the event thread, or when no
 * event thread is marked, values are read from SDL directly. Other threads get the cached values
 * and post a refresh; the refresh holds the shared State, so it stays valid after the wrapper is
 * gone.
 */
#include "sorvo_window/sdl_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include "sorvo_window/main_thread_tasks.h"

namespace sorvo {

void SDLWindow::State::refreshAttributes() {
    SDLWindowAttributes fresh;
    SDL_GetWindowPosition(window, &fresh.x, &fresh.y);
    // The drawable size in pixels is what a swap chain's images must match.
    int width = 0;
    int height = 0;
    SDL_Vulkan_GetDrawableSize(window, &width, &height);
    // A minimised window reports 0 by 0, which the swap chain treats as nothing to draw into.
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) {
        width = 0;
        height = 0;
    }
    fresh.width = width;
    fresh.height = height;
    std::lock_guard lock(attributesMutex);
    attributes = fresh;
}

void SDLWindow::State::refreshRefreshRate() {
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window);
    // A failed or unknown rate keeps the previous value, so 0 remains until a rate is first read.
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
        refreshRate.store(mode.refresh_rate, std::memory_order_relaxed);
    }
}

SDLWindow::SDLWindow(SDL_Window* window) : window(window), state(std::make_shared<State>()) {
    state->window = window;
    // Blocks until the event thread has read the window, so the first cached values are real ones.
    MainThreadTasks::instance().runSync([state = state]() {
        state->refreshAttributes();
        state->refreshRefreshRate();
    });
}

SDLWindow::~SDLWindow() = default;

void SDLWindow::getWindowAttributes(SDLWindowAttributes* out) {
    MainThreadTasks& tasks = MainThreadTasks::instance();
    const bool onEventThread = tasks.isMainThread() || !tasks.hasMainThread();
    if (onEventThread) {
        state->refreshAttributes();
    }
    {
        std::lock_guard lock(state->attributesMutex);
        *out = state->attributes;
    }
    if (!onEventThread) {
        tasks.post([state = state]() { state->refreshAttributes(); });
    }
}

int32_t SDLWindow::getRefreshRate() {
    MainThreadTasks& tasks = MainThreadTasks::instance();
    if (tasks.isMainThread() || !tasks.hasMainThread()) {
        state->refreshRefreshRate();
        return state->refreshRate.load(std::memory_order_relaxed);
    }
    const int32_t rate = state->refreshRate.load(std::memory_order_relaxed);
    tasks.post([state = state]() { state->refreshRefreshRate(); });
    return rate;
}

void SDLWindow::toggleFullscreen() {
    auto toggle = [state = state]() {
        const bool fullscreen = (SDL_GetWindowFlags(state->window) & SDL_WINDOW_FULLSCREEN) != 0;
        // Switches to desktop full screen rather than an exclusive mode, then refreshes the cached
        // size.
        SDL_SetWindowFullscreen(state->window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        state->refreshAttributes();
    };
    MainThreadTasks& tasks = MainThreadTasks::instance();
    if (tasks.isMainThread() || !tasks.hasMainThread()) {
        toggle();
    } else {
        tasks.post(std::move(toggle));
    }
}

} // namespace sorvo
