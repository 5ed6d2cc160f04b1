#pragma once
// Until the renderer draws the game, the stand-in renderer context still shows
// the UI: at every screen update it clears a swap-chain image of the window to
// black, lets the UI's draw hook draw over it and presents it. Built and used
// on the Gfx Thread only.

#include <SDL2/SDL.h>

#include <memory>
#include <vector>

#include "sorvo/render_interface.h"

namespace pellnor::renderer {

class UiPresenter {
public:
    // Makes the Vulkan device and the window's swap chain, then builds the UI
    // on them; a failure is said in one line and leaves the window empty.
    explicit UiPresenter(SDL_Window* window);
    ~UiPresenter();
    UiPresenter(const UiPresenter&) = delete;
    UiPresenter& operator=(const UiPresenter&) = delete;

    // One frame of the UI over black.
    void present();

private:
    bool make_framebuffers();

    std::unique_ptr<sorvo::RenderInterface> interface;
    std::unique_ptr<sorvo::RenderDevice> device;
    std::unique_ptr<sorvo::RenderCommandQueue> queue;
    std::unique_ptr<sorvo::RenderCommandList> list;
    std::unique_ptr<sorvo::RenderCommandFence> fence;
    std::unique_ptr<sorvo::RenderSwapChain> swap_chain;
    std::unique_ptr<sorvo::RenderCommandSemaphore> acquired;
    std::vector<std::unique_ptr<sorvo::RenderCommandSemaphore>> rendered;
    std::vector<std::unique_ptr<sorvo::RenderFramebuffer>> framebuffers;
    bool ready = false;
    bool resize_needed = false;
};

} // namespace pellnor::renderer
