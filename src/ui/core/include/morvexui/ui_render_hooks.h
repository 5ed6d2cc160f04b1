#pragma once
// The UI's side of the renderer's draw hook. The renderer stores the three
// functions and calls them: init once on the Gfx Thread after its device
// exists; draw once per presented frame on its present thread, with the
// present pass's open command list and the swap-chain framebuffer already
// bound, after the game image is in it; deinit at tear-down (the process ends
// without it). The shell passes get_render_hooks() to the renderer.
#include "sorvo/render_interface.h"

#include <SDL2/SDL_events.h>

#include <cstdint>

namespace morvexui {

void init_hook(sorvo::RenderInterface* interface, sorvo::RenderDevice* device);
void draw_hook(sorvo::RenderCommandList* command_list, sorvo::RenderFramebuffer* framebuffer);
void deinit_hook();

struct UiRenderHooks {
    void (*init)(sorvo::RenderInterface*, sorvo::RenderDevice*) = nullptr;
    void (*draw)(sorvo::RenderCommandList*, sorvo::RenderFramebuffer*) = nullptr;
    void (*deinit)() = nullptr;
};
UiRenderHooks get_render_hooks();

// Controller input as navigation keys (SDL key codes; 0 for none).
int32_t cont_button_to_key(const SDL_ControllerButtonEvent& button);
int32_t cont_axis_to_key(const SDL_ControllerAxisEvent& axis, float value);
// Sets SDL's background-joystick hint when the setting changed.
void apply_background_input_mode();

} // namespace morvexui
