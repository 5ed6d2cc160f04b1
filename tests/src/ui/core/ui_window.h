#pragma once
// A real window on an X server of the test process's own, with a swap chain on
// lavapipe: each frame clears a swap-chain image (the stand-in for the game
// image), lets the UI's draw hook draw over it and presents it; screenshots are
// the window's pixels as the X server holds them.
#include "software_renderer.h"

#include "sorvo/render_interface.h"

#include <SDL2/SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvexui::test {

class UiWindow {
public:
    // Starts the X server and SDL's video on it and opens the window; the
    // calling thread becomes the one that pumps its events.
    UiWindow(int width, int height);
    ~UiWindow();
    UiWindow(const UiWindow&) = delete;
    UiWindow& operator=(const UiWindow&) = delete;

    bool open() const { return window != nullptr; }
    SDL_Window* sdl_window() const { return window; }

    // The swap chain and its framebuffers on the queue's device; false when it cannot be made.
    bool attach(sorvo::RenderDevice* device, sorvo::RenderCommandQueue* queue);
    // Releases every GPU object (before the device goes).
    void detach();

    // One presented frame of the UI over black; waits for the GPU.
    bool present_frame(sorvo::RenderCommandList* list, sorvo::RenderCommandFence* fence);
    // The window's pixels, RGBA rows.
    uikit::test::Image screenshot() const;
    // Presents frames until a screenshot passes `shown` (the X server shows a
    // presented image once it has processed the present), at most `frames`;
    // returns the last screenshot.
    uikit::test::Image screenshot_when(sorvo::RenderCommandList* list, sorvo::RenderCommandFence* fence,
                                       const std::function<bool(const uikit::test::Image&)>& shown, int frames = 20);
    // Saves the image when UIKIT_WRITE_IMAGES names a folder.
    static void write_when_asked(const uikit::test::Image& image, const std::string& name);

private:
    SDL_Window* window = nullptr;
    int width;
    int height;
    sorvo::RenderCommandQueue* queue = nullptr;
    std::unique_ptr<sorvo::RenderSwapChain> swap_chain;
    std::unique_ptr<sorvo::RenderCommandSemaphore> acquired;
    std::vector<std::unique_ptr<sorvo::RenderCommandSemaphore>> rendered;
    std::vector<std::unique_ptr<sorvo::RenderFramebuffer>> framebuffers;
};

} // namespace morvexui::test
