#include "pellnor/window.h"

#include <SDL2/SDL.h>

#include <cstdio>

#include "pellnor/exit_error.h"
#include "pellnor/input_events.h"
#include "pellnor/ui_dispatch.h"
#include "sorvo_window/main_thread_tasks.h"

namespace pellnor {

SDL_Window* window = nullptr;

void* create_gfx() {
    SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
    SDL_SetHint("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "0");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS4_RUMBLE", "1");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", "1");
    SDL_SetHint("SDL_MOUSE_FOCUS_CLICKTHROUGH", "1");
    SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) < 0) {
        std::fprintf(stderr, "Failed to initialize SDL2: %s\n", SDL_GetError());
        exit_error();
    }
    std::printf("SDL Video Driver: %s\n", SDL_GetCurrentVideoDriver());
    // This thread pumps events from now on; window work of other threads is
    // queued for it.
    sorvo::MainThreadTasks::instance().setMainThread();
    return nullptr;
}

tessavarine::renderer::WindowHandle create_window(void*) {
    window = SDL_CreateWindow("Quell Mar: Morvexed", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1600, 960,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_VULKAN);
    if (window == nullptr) {
        std::fprintf(stderr, "Failed to create window: %s\n", SDL_GetError());
        exit_error();
    }
    // The renderer makes its Vulkan surface from the SDL window itself, so the
    // handle carries no separate drawing layer.
    return tessavarine::renderer::WindowHandle{window, nullptr};
}

void update_gfx(void*) {
    morvex::handle_events();
    run_ui_thread_tasks();
}

} // namespace pellnor
