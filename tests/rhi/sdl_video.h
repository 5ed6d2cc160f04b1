#pragma once

#include <SDL2/SDL.h>

#include <chrono>
#include <thread>

namespace sorvo::test {

// Starts SDL's video on the X server the tests run under. When many test
// processes connect at once a connection can fail for a moment, and SDL would
// then quietly fall back to a driver without windows; insist on X11 and try
// again shortly instead.
inline bool initX11Video() {
    for (int attempt = 0; attempt < 50; attempt++) {
        // SDL_Quit clears hints, so the choice is made again every attempt.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_Init(SDL_INIT_VIDEO) == 0) {
            return true;
        }
        SDL_Quit();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace sorvo::test
