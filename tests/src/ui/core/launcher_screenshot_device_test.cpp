// The whole path on a real window under the X server, on lavapipe: the UI's
// draw hook puts the launcher document into the swap-chain image on the first
// frame, and a screenshot of the window read back through X shows it.
#include "morvexui/ui_render_hooks.h"
#include "morvexui/ui_state.h"
#include "ui_fixture.h"
#include "ui_window.h"

#include "vulkan_fixture.h"

#include "tessavarine/error_handling.h"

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
        window = std::make_unique<UiWindow>(window_width, window_height);
        ASSERT_TRUE(window->open()) << SDL_GetError();
        test_window = window->sdl_window();
        VulkanTest::SetUp();
        tessavarine::error_handling::set_headless(true);
        ASSERT_TRUE(window->attach(device.get(), queue.get()));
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
        window->detach();
        VulkanTest::TearDown();
        window.reset();
    }

    std::unique_ptr<UiWindow> window;
};

bool near(uikit::Colourb a, uikit::Colourb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

int title_pixels(const uikit::test::Image& shot) {
    int count = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (near(shot.at(x, y), {0xB9, 0x7D, 0xF2, 255}, 12)) ++count;
        }
    }
    return count;
}

TEST_F(LauncherScreenshot, TheLauncherIsOnTheWindowAfterTheFirstFrame) {
    ASSERT_TRUE(window->present_frame(list.get(), fence.get()));
    ASSERT_TRUE(is_context_shown(launcher));
    const uikit::test::Image shot = window->screenshot_when(
        list.get(), fence.get(), [](const uikit::test::Image& image) { return title_pixels(image) > 0; });
    UiWindow::write_when_asked(shot, "launcher.png");
    // The launcher's page colour fills the corners and its purple title is drawn.
    EXPECT_TRUE(near(shot.at(2, 2), {0x08, 0x07, 0x0D, 255}, 2));
    EXPECT_TRUE(near(shot.at(window_width - 3, window_height - 3), {0x08, 0x07, 0x0D, 255}, 2));
    EXPECT_GT(title_pixels(shot), 50);
}

} // namespace
} // namespace morvexui::test
