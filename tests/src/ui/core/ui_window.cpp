/*
 * Runs a real SDL Vulkan window on a private X server for UI tests that need on-screen pixels.
 * attach builds a two-image swap chain with one framebuffer and one render-done semaphore per
 * image, plus a shared acquire semaphore. present_frame acquires an image, records a black clear
 * and the UI draw hook between layout barriers, submits, waits on the fence and presents.
 * screenshot reads the window back through Xlib as RGBA; detach must run before the device goes.
 */
#include "ui_window.h"

#include "morvexui/ui_render_hooks.h"

#include "sdl_video.h"

#include "morvex_test/private_x_server.h"

#include "sorvo_window/main_thread_tasks.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace morvexui::test {

using namespace sorvo;

UiWindow::UiWindow(int width, int height) : width(width), height(height) {
    // Screenshots read the screen: no other test's window may cover this one.
    static morvex::test::PrivateXServer server(1920, 1080);
    // The server is static, so it starts once for the process; if it or SDL video cannot start,
    // window stays null and open() reports false.
    if (!server.start() || !sorvo::test::initX11Video()) return;
    window = SDL_CreateWindow("Quell Mar: Morvexed", 0, 0, width, height, SDL_WINDOW_VULKAN);
    MainThreadTasks::instance().setMainThread();
    SDL_PumpEvents();
}

UiWindow::~UiWindow() {
    // Swap-chain objects go before the window they present to.
    detach();
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
}

bool UiWindow::attach(RenderDevice* device, RenderCommandQueue* command_queue) {
    queue = command_queue;
    RenderSwapChainDesc desc;
    desc.renderWindow.window = window;
    desc.format = RenderFormat::B8G8R8A8_UNORM;
    desc.textureCount = 2;
    swap_chain = queue->createSwapChain(desc);
    // On failure, objects made so far remain until detach releases them.
    if (swap_chain == nullptr || !swap_chain->isValid() || !swap_chain->resize()) return false;
    acquired = device->createCommandSemaphore();
    // One framebuffer and one rendered semaphore per swap-chain image, indexed by the image index
    // acquireTexture returns.
    for (uint32_t i = 0; i < swap_chain->getTextureCount(); i++) {
        const RenderTexture* colors[] = {swap_chain->getTexture(i)};
        RenderFramebufferDesc framebuffer_desc;
        framebuffer_desc.colorAttachments = colors;
        framebuffer_desc.colorAttachmentsCount = 1;
        framebuffers.push_back(device->createFramebuffer(framebuffer_desc));
        rendered.push_back(device->createCommandSemaphore());
    }
    return true;
}

void UiWindow::detach() {
    framebuffers.clear();
    swap_chain.reset();
    rendered.clear();
    acquired.reset();
}

bool UiWindow::present_frame(RenderCommandList* list, RenderCommandFence* fence) {
    SDL_PumpEvents();
    uint32_t index = 0;
    if (!swap_chain->acquireTexture(acquired.get(), &index)) return false;
    RenderTexture* image = swap_chain->getTexture(index);
    list->begin();
    // The image moves to COLOR_WRITE before drawing and to PRESENT after it.
    list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{image, RenderTextureLayout::COLOR_WRITE});
    list->setFramebuffer(framebuffers[index].get());
    list->clearColor(0, RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    get_render_hooks().draw(list, framebuffers[index].get());
    list->barriers(RenderBarrierStage::NONE, RenderTextureBarrier{image, RenderTextureLayout::PRESENT});
    list->end();
    RenderCommandSemaphore* waits[] = {acquired.get()};
    RenderCommandSemaphore* signals[] = {rendered[index].get()};
    const RenderCommandList* lists[] = {list};
    // The submission waits on the acquire semaphore and signals this image's rendered semaphore,
    // which present then waits on.
    queue->executeCommandLists(lists, 1, waits, 1, signals, 1, fence);
    // Blocking on the fence means the list can be recorded again for the next frame.
    queue->waitForCommandFence(fence);
    return swap_chain->present(index, signals, 1);
}

uikit::test::Image UiWindow::screenshot() const {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    uikit::test::Image image;
    // Without window-system info an empty image comes back.
    if (!SDL_GetWindowWMInfo(window, &info)) return image;
    ::Display* display = info.info.x11.display;
    // XSync makes the X server finish pending requests before the pixels are read.
    XSync(display, False);
    XImage* shot = XGetImage(display, info.info.x11.window, 0, 0, width, height, AllPlanes, ZPixmap);
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            uint8_t* p = &image.pixels[(size_t(y) * width + x) * 4];
            // The shifts take red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7 of
            // each pixel; alpha is always opaque.
            p[0] = uint8_t((pixel & shot->red_mask) >> 16);
            p[1] = uint8_t((pixel & shot->green_mask) >> 8);
            p[2] = uint8_t(pixel & shot->blue_mask);
            p[3] = 255;
        }
    }
    XDestroyImage(shot);
    return image;
}

uikit::test::Image UiWindow::screenshot_when(RenderCommandList* list, RenderCommandFence* fence,
                                             const std::function<bool(const uikit::test::Image&)>& shown, int frames) {
    uikit::test::Image shot;
    for (int i = 0; i < frames; ++i) {
        present_frame(list, fence);
        shot = screenshot();
        // Stops at the first screenshot shown accepts; otherwise the last one is returned after
        // frames tries, so callers check it again.
        if (shown(shot)) break;
    }
    return shot;
}

void UiWindow::write_when_asked(const uikit::test::Image& image, const std::string& name) {
    if (const char* folder = std::getenv("UIKIT_WRITE_IMAGES")) image.write_png(std::string(folder) + "/" + name);
}

} // namespace morvexui::test
