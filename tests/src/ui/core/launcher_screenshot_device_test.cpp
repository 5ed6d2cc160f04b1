// The whole path on a real window under the X server, on lavapipe: the UI's
// draw hook puts the launcher document into the swap-chain image on the first
// frame, and a screenshot of the window read back through X shows it.
#include "morvexui/ui_render_hooks.h"
#include "morvexui/ui_state.h"
#include "ui_fixture.h"

#include "sdl_video.h"
#include "software_renderer.h"
#include "vulkan_fixture.h"

#include "sorvo_window/main_thread_tasks.h"
#include "tessavarine/error_handling.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace morvexui::test {
namespace {

using namespace sorvo;

constexpr int window_width = 640;
constexpr int window_height = 384;

SDL_Window* test_window = nullptr;
SDL_Window* get_test_window() { return test_window; }

ContextId launcher;
ContextId launcher_id() { return launcher; }
std::unique_ptr<MenuController> make_launcher() { return std::make_unique<DocumentMenu>("launcher.rml", &launcher); }

class LauncherScreenshot : public sorvo::test::VulkanTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(sorvo::test::initX11Video()) << SDL_GetError();
        test_window = SDL_CreateWindow("Quell Mar: Morvexed", 0, 0, window_width, window_height, SDL_WINDOW_VULKAN);
        ASSERT_NE(test_window, nullptr) << SDL_GetError();
        MainThreadTasks::instance().setMainThread();
        SDL_PumpEvents();
        VulkanTest::SetUp();
        tessavarine::error_handling::set_headless(true);
        RenderSwapChainDesc desc;
        desc.renderWindow.window = test_window;
        desc.format = RenderFormat::B8G8R8A8_UNORM;
        desc.textureCount = 2;
        swap_chain = queue->createSwapChain(desc);
        ASSERT_TRUE(swap_chain->isValid());
        ASSERT_TRUE(swap_chain->resize());
        acquired = device->createCommandSemaphore();
        for (uint32_t i = 0; i < swap_chain->getTextureCount(); i++) {
            const RenderTexture* colors[] = {swap_chain->getTexture(i)};
            RenderFramebufferDesc framebuffer_desc;
            framebuffer_desc.colorAttachments = colors;
            framebuffer_desc.colorAttachmentsCount = 1;
            framebuffers.push_back(device->createFramebuffer(framebuffer_desc));
            rendered.push_back(device->createCommandSemaphore());
        }
        UiHost host;
        host.get_window = get_test_window;
        host.get_asset_path = test_asset_path;
        set_ui_host(host);
        UiMenus menus;
        menus.create_launcher_menu = make_launcher;
        menus.get_launcher_context_id = launcher_id;
        set_ui_menus(menus);
        get_render_hooks().init(renderInterface.get(), device.get());
    }

    void TearDown() override {
        get_render_hooks().deinit();
        set_ui_menus({});
        set_ui_host({});
        framebuffers.clear();
        swap_chain.reset();
        rendered.clear();
        acquired.reset();
        VulkanTest::TearDown();
        SDL_DestroyWindow(test_window);
        SDL_Quit();
    }

    // One presented frame: the "game image" (a clear) with the UI drawn over it.
    void present_frame() {
        SDL_PumpEvents();
        uint32_t index = 0;
        ASSERT_TRUE(swap_chain->acquireTexture(acquired.get(), &index));
        RenderTexture* image = swap_chain->getTexture(index);
        list->begin();
        list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{image, RenderTextureLayout::COLOR_WRITE});
        list->setFramebuffer(framebuffers[index].get());
        list->clearColor(0, RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
        get_render_hooks().draw(list.get(), framebuffers[index].get());
        list->barriers(RenderBarrierStage::NONE, RenderTextureBarrier{image, RenderTextureLayout::PRESENT});
        list->end();
        RenderCommandSemaphore* waits[] = {acquired.get()};
        RenderCommandSemaphore* signals[] = {rendered[index].get()};
        const RenderCommandList* lists[] = {list.get()};
        queue->executeCommandLists(lists, 1, waits, 1, signals, 1, fence.get());
        queue->waitForCommandFence(fence.get());
        ASSERT_TRUE(swap_chain->present(index, signals, 1));
    }

    // The window's pixels as the X server holds them, RGBA rows.
    uikit::test::Image screenshot() {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        EXPECT_TRUE(SDL_GetWindowWMInfo(test_window, &info));
        ::Display* display = info.info.x11.display;
        XSync(display, False);
        XImage* shot = XGetImage(display, info.info.x11.window, 0, 0, window_width, window_height, AllPlanes, ZPixmap);
        uikit::test::Image image;
        image.width = window_width;
        image.height = window_height;
        image.pixels.resize(size_t(window_width) * window_height * 4);
        for (int y = 0; y < window_height; ++y) {
            for (int x = 0; x < window_width; ++x) {
                const unsigned long pixel = XGetPixel(shot, x, y);
                uint8_t* p = &image.pixels[(size_t(y) * window_width + x) * 4];
                p[0] = uint8_t((pixel & shot->red_mask) >> 16);
                p[1] = uint8_t((pixel & shot->green_mask) >> 8);
                p[2] = uint8_t(pixel & shot->blue_mask);
                p[3] = 255;
            }
        }
        XDestroyImage(shot);
        return image;
    }

    std::unique_ptr<RenderSwapChain> swap_chain;
    std::unique_ptr<RenderCommandSemaphore> acquired;
    std::vector<std::unique_ptr<RenderCommandSemaphore>> rendered;
    std::vector<std::unique_ptr<RenderFramebuffer>> framebuffers;
};

bool near(uikit::Colourb a, uikit::Colourb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

TEST_F(LauncherScreenshot, TheLauncherIsOnTheWindowAfterTheFirstFrame) {
    present_frame();
    ASSERT_TRUE(is_context_shown(launcher));
    // The X server shows a presented image once it has processed the present;
    // more frames wait for that without reading any clock.
    uikit::test::Image shot;
    int title_pixels = 0;
    for (int attempt = 0; attempt < 20 && title_pixels == 0; ++attempt) {
        if (attempt > 0) present_frame();
        shot = screenshot();
        title_pixels = 0;
        for (int y = 0; y < window_height; ++y) {
            for (int x = 0; x < window_width; ++x) {
                if (near(shot.at(x, y), {0xB9, 0x7D, 0xF2, 255}, 12)) ++title_pixels;
            }
        }
    }
    if (const char* folder = std::getenv("UIKIT_WRITE_IMAGES")) shot.write_png(std::string(folder) + "/launcher.png");
    // The launcher's page colour fills the corners and its purple title is drawn.
    EXPECT_TRUE(near(shot.at(2, 2), {0x08, 0x07, 0x0D, 255}, 2));
    EXPECT_TRUE(near(shot.at(window_width - 3, window_height - 3), {0x08, 0x07, 0x0D, 255}, 2));
    EXPECT_GT(title_pixels, 50);
}

} // namespace
} // namespace morvexui::test
