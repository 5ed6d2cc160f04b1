#pragma once
// The shell's graphics callbacks: SDL video and controller set-up, the one
// application window, and the per-iteration event pump on the main thread.

#include <SDL2/SDL_video.h>

#include "tessavarine/renderer_context.h"

namespace pellnor {

// The program's one window; null before create_window. Read by the renderer
// context, the UI and the harness's screenshots.
extern SDL_Window* window;

// Sets SDL's hints and starts video and game controllers; ends the process
// with status 1 when SDL cannot start. The shell keeps no graphics context of
// its own, so the result is always null.
void* create_gfx();
// Opens "Quell Mar: Morvexed", 1600 by 960, centred and resizable, ready for a
// Vulkan surface; ends the process with status 1 when that fails.
tessavarine::renderer::WindowHandle create_window(void* graphics_context);
// Main thread, every millisecond: pumps SDL events and runs work queued for
// the main thread.
void update_gfx(void* graphics_context);

} // namespace pellnor
