// The menus on a real window under the X server, drawn on lavapipe and driven
// by mouse events as the shell's event filter hands them over; the window's
// pixels are read back and checked at a few points (UIKIT_WRITE_IMAGES=<folder>
// keeps the screenshots).
#include "menus_fixture.h"
#include "ui_window.h"

#include "morvexui/ui_element.h"
#include "morvexui/ui_prompt.h"
#include "morvexui/ui_render_hooks.h"
#include "morvexui/ui_state.h"

#include "vulkan_fixture.h"

#include "pellnor/input_capture.h"
#include "pellnor/ui_dispatch.h"
#include "tessavarine/error_handling.h"
#include "tessavarine/graphics_config.h"
#include "tessavarine/runtime_state.h"
#include "uikit/form_controls.h"

namespace morvexui::test {
namespace {

namespace fs = std::filesystem;
using uikit::test::Image;

constexpr int window_width = 1280;
constexpr int window_height = 720;

SDL_Window* test_window = nullptr;
SDL_Window* get_test_window() { return test_window; }

struct Box {
    int x0, y0, x1, y1;
    int center_x() const { return (x0 + x1) / 2; }
    int center_y() const { return (y0 + y1) / 2; }
};

// The cyan of the selected tab's underline and of the cell being captured,
// also where a thin line covers only part of a pixel of the dark page.
bool accent(uikit::Colourb c) { return c.g > 90 && c.b > 90 && 2 * c.r < c.g; }

bool same_region(const Image& a, const Image& b, const Box& box) {
    for (int y = box.y0; y < box.y1; ++y) {
        for (int x = box.x0; x < box.x1; ++x) {
            if (!(a.at(x, y) == b.at(x, y))) return false;
        }
    }
    return true;
}

int bright_pixels(const Image& image, const Box& box) {
    int count = 0;
    for (int y = box.y0; y < box.y1; ++y) {
        for (int x = box.x0; x < box.x1; ++x) {
            const uikit::Colourb c = image.at(x, y);
            if (c.r + c.g + c.b > 3 * 160) ++count;
        }
    }
    return count;
}

class MenusWindow : public sorvo::test::VulkanTest {
protected:
    void SetUp() override {
        window = std::make_unique<UiWindow>(window_width, window_height);
        ASSERT_TRUE(window->open()) << SDL_GetError();
        test_window = window->sdl_window();
        VulkanTest::SetUp();
        tessavarine::error_handling::set_headless(true);
        ASSERT_TRUE(window->attach(device.get(), queue.get()));
        env = std::make_unique<MenusEnvironment>();
        UiHost host = env->ui_host();
        host.get_window = get_test_window;
        set_ui_host(host);
        // The device lavapipe offers reaches the graphics page as the Gfx
        // Thread's start-up callback would hand it over.
        MenuHost menu = menu_host();
        menu.max_msaa_level = [] { return 2; };
        set_menu_host(menu);
        get_render_hooks().init(renderInterface.get(), device.get());
        update_supported_options();
        ASSERT_TRUE(window->present_frame(list.get(), fence.get()));
    }

    void TearDown() override {
        get_render_hooks().deinit();
        env.reset();
        window->detach();
        VulkanTest::TearDown();
        window.reset();
    }

    bool frame() { return window->present_frame(list.get(), fence.get()); }
    Image shot_when(const std::function<bool(const Image&)>& shown) {
        return window->screenshot_when(list.get(), fence.get(), shown);
    }

    // Where the element lies on the window (its border box, in pixels).
    Box box_of(uikit::Element* element) {
        std::lock_guard lock(ui_state_mutex());
        const uikit::Vector2f at = element->get_absolute_offset();
        return {int(at.x), int(at.y), int(at.x + element->get_offset_width()),
                int(at.y + element->get_offset_height())};
    }
    uikit::Element* in(ContextId context, const std::string& id) {
        return context.get_document()->get_element_by_id(id);
    }

    // A left click at the element's centre, as the shell's event filter passes it on.
    void click(uikit::Element* element) {
        const Box box = box_of(element);
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = box.center_x();
        motion.motion.y = box.center_y();
        queue_event(motion);
        for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
            SDL_Event button{};
            button.type = type;
            button.button.button = SDL_BUTTON_LEFT;
            button.button.x = box.center_x();
            button.button.y = box.center_y();
            queue_event(button);
        }
        frame();
    }

    std::unique_ptr<UiWindow> window;
    std::unique_ptr<MenusEnvironment> env;
};

TEST_F(MenusWindow, ChoosingASyntheticRomWithTheMouseEnablesStart) {
    const ContextId launcher = get_launcher_context_id();
    const Box button = box_of(in(launcher, "launcher__select-rom"));
    const Image before = shot_when([&](const Image& shot) { return bright_pixels(shot, button) > 20; });
    UiWindow::write_when_asked(before, "launcher_without_rom.png");

    ScriptedFileDialog::script(env->data.write("dumps/game.z64", synthetic_rom()));
    click(in(launcher, "launcher__select-rom"));
    EXPECT_EQ(ScriptedFileDialog::requests, 1);
    pellnor::run_ui_thread_tasks();
    EXPECT_TRUE(fs::exists(env->data / "menus.test.n64.z64"));
    // The same place now holds "Start Game".
    const Image after = shot_when([&](const Image& shot) { return !same_region(shot, before, button); });
    UiWindow::write_when_asked(after, "launcher_with_rom.png");
    EXPECT_FALSE(same_region(after, before, button));
    EXPECT_GT(bright_pixels(after, button), 20);
    EXPECT_EQ(box_of(in(launcher, "launcher__start-game")).y0, button.y0);

    click(in(launcher, "launcher__start-game"));
    EXPECT_TRUE(tessavarine::is_game_started());
    EXPECT_FALSE(is_any_context_shown());
    tessavarine::game_status().store(tessavarine::GameStatus::None);
}

TEST_F(MenusWindow, EveryTabOfTheConfigurationMenuIsDrawn) {
    click(in(get_launcher_context_id(), "launcher__settings"));
    ASSERT_TRUE(is_context_shown(get_config_context_id()));
    const ContextId config = get_config_context_id();
    const char* tabs[] = {"general", "controls", "graphics", "sound", "mods", "debug"};
    for (int tab = 0; tab < 6; ++tab) {
        SCOPED_TRACE(tabs[tab]);
        click(in(config, std::string("tab_") + tabs[tab]));
        {
            std::lock_guard lock(ui_state_mutex());
            ASSERT_EQ(get_config_tabset()->get_active_tab(), tab);
        }
        const Box underline = box_of(in(config, std::string("tab_") + tabs[tab]));
        const Image shot = shot_when(
            [&](const Image& image) { return accent(image.at(underline.center_x(), underline.y1 - 1)); });
        UiWindow::write_when_asked(shot, std::string("config_") + tabs[tab] + ".png");
        // The chosen tab is underlined, the others are not.
        for (int other = 0; other < 6; ++other) {
            const Box box = box_of(in(config, std::string("tab_") + tabs[other]));
            EXPECT_EQ(accent(shot.at(box.center_x(), box.y1 - 1)), other == tab) << tabs[other];
        }
        // Its page is drawn: text in the page (on the mods page, that there are no mods, and its buttons).
        const Box page = box_of(in(config, std::string("panel_") + tabs[tab]));
        EXPECT_GT(bright_pixels(shot, page), 100);
    }
}

TEST_F(MenusWindow, ABindingCaptureMarksItsCellUntilCancelledOrCaptured) {
    click(in(get_launcher_context_id(), "launcher__controls"));
    std::vector<uikit::Element*> cells;
    {
        std::lock_guard lock(ui_state_mutex());
        get_config_context_id().get_document()->get_elements_by_tag_name(cells, "button");
        // The data-for template stays in the document, hidden.
        std::erase_if(cells, [](uikit::Element* e) {
            return !e->is_class_set("controls__binding") || e->parent()->has_attribute("data-for");
        });
    }
    ASSERT_EQ(cells.size(), 42u);
    uikit::Element* cell = cells[2]; // B, first slot
    const Box box = box_of(cell);
    auto marked = [&](const Image& image) {
        return accent(image.at(box.center_x(), box.y0)) || accent(image.at(box.center_x(), box.y0 + 1));
    };
    const Image idle = shot_when([&](const Image& image) { return bright_pixels(image, box) > 0; });
    EXPECT_FALSE(marked(idle));

    click(cell);
    EXPECT_TRUE(morvex::is_scanning_device(morvex::InputDevice::Controller));
    const Image capturing = shot_when(marked);
    UiWindow::write_when_asked(capturing, "controls_capturing.png");
    EXPECT_TRUE(marked(capturing));
    // Escape in the shell's event filter cancels on the main thread.
    morvex::cancel_scanning_input();
    EXPECT_FALSE(marked(shot_when([&](const Image& image) { return !marked(image); })));

    click(cell);
    ASSERT_TRUE(morvex::is_scanning_device(morvex::InputDevice::Controller));
    morvex::set_scanned_input({3, 12});
    const Image captured = shot_when([&](const Image& image) { return !marked(image); });
    UiWindow::write_when_asked(captured, "controls_captured.png");
    EXPECT_FALSE(marked(captured));
    EXPECT_FALSE(same_region(captured, idle, box));
    EXPECT_EQ(morvex::get_input_binding(morvex::GameInput::B, 0, morvex::InputDevice::Controller),
              (morvex::InputField{3, 12}));
}

TEST_F(MenusWindow, ClosingWithPendingGraphicsAsksToApplyOrDiscard) {
    using tessavarine::renderer::Antialiasing;
    const ContextId config = get_config_context_id();
    auto open_graphics_and_pick_4x = [&] {
        click(in(get_launcher_context_id(), "launcher__settings"));
        click(in(config, "tab_graphics"));
        uikit::Element* radio = nullptr;
        std::vector<uikit::Element*> inputs;
        {
            std::lock_guard lock(ui_state_mutex());
            in(config, "panel_graphics")->get_elements_by_tag_name(inputs, "input");
        }
        for (uikit::Element* input : inputs) {
            if (input->get_attribute_or("name") == "msaa_option" && input->get_attribute_or("value") == "MSAA4X") {
                radio = input;
            }
        }
        ASSERT_NE(radio, nullptr);
        click(radio);
        frame();
    };
    auto prompt_drawn = [&](const Image& image) {
        return bright_pixels(image, box_of(get_prompt_confirm_button()->get_toolkit_element())) > 20;
    };
    const Box title = box_of(in(get_launcher_context_id(), "window"));

    // Unchanged: closes at once.
    click(in(get_launcher_context_id(), "launcher__settings"));
    click(in(config, "config__close-menu-button"));
    EXPECT_FALSE(is_prompt_open());
    EXPECT_TRUE(is_context_shown(get_launcher_context_id()));

    open_graphics_and_pick_4x();
    click(in(config, "config__close-menu-button"));
    ASSERT_TRUE(is_prompt_open());
    const Image asking = shot_when(prompt_drawn);
    UiWindow::write_when_asked(asking, "graphics_prompt.png");
    EXPECT_TRUE(prompt_drawn(asking));
    click(get_prompt_cancel_button()->get_toolkit_element()); // "Discard"
    EXPECT_FALSE(is_prompt_open());
    EXPECT_EQ(tessavarine::renderer::get_graphics_config().msaa_option, Antialiasing::MSAA2X);
    EXPECT_TRUE(is_context_shown(get_launcher_context_id()));

    open_graphics_and_pick_4x();
    click(in(config, "config__close-menu-button"));
    ASSERT_TRUE(is_prompt_open());
    click(get_prompt_confirm_button()->get_toolkit_element()); // "Apply"
    EXPECT_EQ(tessavarine::renderer::get_graphics_config().msaa_option, Antialiasing::MSAA4X);
    const Image back = shot_when([&](const Image& image) { return bright_pixels(image, title) > 200; });
    EXPECT_FALSE(is_context_shown(config));
    EXPECT_GT(bright_pixels(back, title), 200);
}

} // namespace
} // namespace morvexui::test
