// The menus on a real window under the X server, drawn on lavapipe and driven
// by mouse events as the shell's event filter hands them over; the window's
// pixels are read back and checked at a few points (UIKIT_WRITE_IMAGES=<folder>
// keeps the screenshots).
#include "menus_fixture.h"
#include "mod_menu.h"
#include "mod_test_files.h"
#include "ui_window.h"

#include "morvexui/ui_element.h"
#include "morvexui/ui_prompt.h"
#include "morvexui/ui_render_hooks.h"
#include "morvexui/ui_state.h"

#include "vulkan_fixture.h"

#include "morvex_mods/mod_system.h"
#include "morvex_test/shell.h"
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

// The window size fixes the pixel space shared by box_of, the synthesized mouse events and every
// screenshot these tests read.
constexpr int window_width = 1280;
constexpr int window_height = 720;

// A global rather than a fixture member, so the capture-free get_test_window can hand this window
// to the UI host; SetUp sets it once the window is open.
SDL_Window* test_window = nullptr;
SDL_Window* get_test_window() { return test_window; }

// A pixel rectangle that is half-open on its far edges: the loops below stop before x1 and y1. For
// x0 = 100 and x1 = 181, center_x is 140 (integer division).
struct Box {
    int x0, y0, x1, y1;
    int center_x() const { return (x0 + x1) / 2; }
    int center_y() const { return (y0 + y1) / 2; }
};

// The cyan of the selected tab's underline and of the cell being captured,
// also where a thin line covers only part of a pixel of the dark page.
bool accent(uikit::Colourb c) { return c.g > 90 && c.b > 90 && 2 * c.r < c.g; }

// Compares every pixel of the box in the two images and returns false at the first difference. An
// empty box compares equal.
bool same_region(const Image& a, const Image& b, const Box& box) {
    for (int y = box.y0; y < box.y1; ++y) {
        for (int x = box.x0; x < box.x1; ++x) {
            if (!(a.at(x, y) == b.at(x, y))) return false;
        }
    }
    return true;
}

// Counts pixels whose channel sum exceeds 480, an average above 160. For example, (200, 170, 120)
// sums to 490 and counts, while (255, 0, 0) sums to 255 and does not. The tests use this count,
// against thresholds of 20, 50, 100 or 200, as the sign that text or light content is drawn in a
// box.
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

// Each test opens a real window, attaches it to the fixture's Vulkan device and queue, and
// installs the program's UI host and menu host for it. The tests then act only through synthesized
// SDL mouse events and read results back from screenshots.
class MenusWindow : public sorvo::test::VulkanTest {
protected:
    // The window is opened and recorded in test_window before VulkanTest::SetUp, and attach needs
    // both the device and the queue. A failed ASSERT leaves SetUp at that point.
    void SetUp() override {
        window = std::make_unique<UiWindow>(window_width, window_height);
        ASSERT_TRUE(window->open()) << SDL_GetError();
        test_window = window->sdl_window();
        VulkanTest::SetUp();
        tessavarine::error_handling::set_headless(true);
        ASSERT_TRUE(window->attach(device.get(), queue.get()));
        env = std::make_unique<MenusEnvironment>();
        // The environment's host has its get_window replaced, so the UI code sees this window and
        // not the one the environment would give it.
        UiHost host = env->ui_host();
        host.get_window = get_test_window;
        set_ui_host(host);
        // The device lavapipe offers reaches the graphics page as the Gfx
        // Thread's start-up callback would hand it over.
        MenuHost menu = menu_host();
        // Set before update_supported_options below, which runs after set_menu_host and so sees
        // this value.
        menu.max_msaa_level = [] { return 2; };
        set_menu_host(menu);
        // The render hooks get the fixture's render interface and device before the first frame is
        // presented.
        get_render_hooks().init(renderInterface.get(), device.get());
        update_supported_options();
        // One frame is already presented when a test body starts.
        ASSERT_TRUE(window->present_frame(list.get(), fence.get()));
    }

    // Undoes SetUp in reverse order: render hooks, then environment, then the window's attachment,
    // then the device, and only then the window itself.
    void TearDown() override {
        get_render_hooks().deinit();
        env.reset();
        window->detach();
        VulkanTest::TearDown();
        window.reset();
    }

    // Presents one frame and returns whether presenting succeeded. Most callers ignore the result
    // and rely on later checks.
    bool frame() { return window->present_frame(list.get(), fence.get()); }
    // The predicate states what the test waits to see drawn. The tests check the same predicate
    // again with EXPECT, so a shot that never met it still fails the test.
    Image shot_when(const std::function<bool(const Image&)>& shown) {
        return window->screenshot_when(list.get(), fence.get(), shown);
    }

    // Where the element lies on the window (its border box, in pixels).
    Box box_of(uikit::Element* element) {
        // Layout values are read under the UI state mutex, the same lock the tests take before any
        // other direct read of documents.
        std::lock_guard lock(ui_state_mutex());
        // The float offset and sizes are truncated to ints. For an offset of (10.7, 20.2) and a
        // width of 100, x0 is 10 and x1 is 110.
        const uikit::Vector2f at = element->get_absolute_offset();
        return {int(at.x), int(at.y), int(at.x + element->get_offset_width()),
                int(at.y + element->get_offset_height())};
    }
    // The result is not checked for null; it goes straight to box_of or click.
    uikit::Element* in(ContextId context, const std::string& id) {
        return context.get_document()->get_element_by_id(id);
    }

    // A left click at the element's centre, as the shell's event filter passes it on.
    void click(uikit::Element* element) {
        // The pointer is moved onto the element before the press, so the button down and up land
        // where the toolkit already has the pointer.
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
        // The events are only queued above; the frame that follows lets them be handled before the
        // test checks any state.
        frame();
    }

    std::unique_ptr<UiWindow> window;
    std::unique_ptr<MenusEnvironment> env;
};

TEST_F(MenusWindow, ChoosingASyntheticRomWithTheMouseEnablesStart) {
    const ContextId launcher = get_launcher_context_id();
    const Box button = box_of(in(launcher, "launcher__select-rom"));
    // The first shot is taken once the select-ROM button has more than 20 bright pixels, meaning
    // its label is drawn.
    const Image before = shot_when([&](const Image& shot) { return bright_pixels(shot, button) > 20; });
    UiWindow::write_when_asked(before, "launcher_without_rom.png");

    // The dialog will answer with the path where write put the synthetic ROM inside the data
    // folder.
    ScriptedFileDialog::script(env->data.write("dumps/game.z64", synthetic_rom()));
    click(in(launcher, "launcher__select-rom"));
    EXPECT_EQ(ScriptedFileDialog::requests, 1);
    // The dialog's answer is handled by tasks this call runs; the ROM is expected to be in the
    // data folder only after that.
    pellnor::run_ui_thread_tasks();
    EXPECT_TRUE(fs::exists(env->data / "menus.test.n64.z64"));
    // The same place now holds "Start Game".
    const Image after = shot_when([&](const Image& shot) { return !same_region(shot, before, button); });
    UiWindow::write_when_asked(after, "launcher_with_rom.png");
    EXPECT_FALSE(same_region(after, before, button));
    EXPECT_GT(bright_pixels(after, button), 20);
    // The start button's top edge equals the old select button's top edge, which shows it took the
    // same place.
    EXPECT_EQ(box_of(in(launcher, "launcher__start-game")).y0, button.y0);

    click(in(launcher, "launcher__start-game"));
    EXPECT_TRUE(tessavarine::is_game_started());
    EXPECT_FALSE(is_any_context_shown());
    // The game status is reset so that tests run afterwards do not find a game already started.
    tessavarine::game_status().store(tessavarine::GameStatus::None);
}

TEST_F(MenusWindow, EveryTabOfTheConfigurationMenuIsDrawn) {
    click(in(get_launcher_context_id(), "launcher__settings"));
    ASSERT_TRUE(is_context_shown(get_config_context_id()));
    const ContextId config = get_config_context_id();
    const char* tabs[] = {"general", "controls", "graphics", "sound", "mods", "debug"};
    // The loop index is also the tab's expected index in the tabset, so the tabs array must keep
    // the tabset's order.
    for (int tab = 0; tab < 6; ++tab) {
        SCOPED_TRACE(tabs[tab]);
        click(in(config, std::string("tab_") + tabs[tab]));
        {
            std::lock_guard lock(ui_state_mutex());
            ASSERT_EQ(get_config_tabset()->get_active_tab(), tab);
        }
        // y1 - 1 is the last pixel row inside the tab's half-open box, where the underline is
        // drawn.
        const Box underline = box_of(in(config, std::string("tab_") + tabs[tab]));
        const Image shot = shot_when(
            [&](const Image& image) { return accent(image.at(underline.center_x(), underline.y1 - 1)); });
        UiWindow::write_when_asked(shot, std::string("config_") + tabs[tab] + ".png");
        // The chosen tab is underlined, the others are not.
        for (int other = 0; other < 6; ++other) {
            const Box box = box_of(in(config, std::string("tab_") + tabs[other]));
            // Exactly one tab, the clicked one, may show the accent colour on its bottom row.
            EXPECT_EQ(accent(shot.at(box.center_x(), box.y1 - 1)), other == tab) << tabs[other];
        }
        // Its page is drawn: text in the page (on the mods page, that there are no mods, and its buttons).
        const Box page = box_of(in(config, std::string("panel_") + tabs[tab]));
        // More than 100 bright pixels on the panel shows that the page's content was drawn, not
        // just its background.
        EXPECT_GT(bright_pixels(shot, page), 100);
    }
}

TEST_F(MenusWindow, ABindingCaptureMarksItsCellUntilCancelledOrCaptured) {
    click(in(get_launcher_context_id(), "launcher__controls"));
    std::vector<uikit::Element*> cells;
    {
        std::lock_guard lock(ui_state_mutex());
        // The collected buttons are filtered under the same lock, before any element pointer is
        // used.
        get_config_context_id().get_document()->get_elements_by_tag_name(cells, "button");
        // The data-for template stays in the document, hidden.
        std::erase_if(cells, [](uikit::Element* e) {
            // A button is kept only if it is a binding cell and its parent is not the data-for
            // template itself.
            return !e->is_class_set("controls__binding") || e->parent()->has_attribute("data-for");
        });
    }
    // The count pins the layout of the controls page, and it is what makes cells[2] the cell the
    // next line names.
    ASSERT_EQ(cells.size(), 42u);
    uikit::Element* cell = cells[2]; // B, first slot
    const Box box = box_of(cell);
    // Checks the top two rows at the centre, because a thin accent line may fall partly into
    // either row.
    auto marked = [&](const Image& image) {
        return accent(image.at(box.center_x(), box.y0)) || accent(image.at(box.center_x(), box.y0 + 1));
    };
    // The idle shot waits only for some bright pixel in the cell, meaning its label is drawn.
    const Image idle = shot_when([&](const Image& image) { return bright_pixels(image, box) > 0; });
    EXPECT_FALSE(marked(idle));

    click(cell);
    // Clicking a cell starts scanning for a controller input.
    EXPECT_TRUE(morvex::is_scanning_device(morvex::InputDevice::Controller));
    const Image capturing = shot_when(marked);
    UiWindow::write_when_asked(capturing, "controls_capturing.png");
    EXPECT_TRUE(marked(capturing));
    // Escape in the shell's event filter cancels on the main thread.
    morvex::cancel_scanning_input();
    EXPECT_FALSE(marked(shot_when([&](const Image& image) { return !marked(image); })));

    click(cell);
    ASSERT_TRUE(morvex::is_scanning_device(morvex::InputDevice::Controller));
    // Delivers a scanned input, which ends the capture and stores it in the clicked cell's slot.
    morvex::set_scanned_input({3, 12});
    const Image captured = shot_when([&](const Image& image) { return !marked(image); });
    UiWindow::write_when_asked(captured, "controls_captured.png");
    EXPECT_FALSE(marked(captured));
    // The cell's pixels change from the idle shot because it now shows the new binding.
    EXPECT_FALSE(same_region(captured, idle, box));
    EXPECT_EQ(morvex::get_input_binding(morvex::GameInput::B, 0, morvex::InputDevice::Controller),
              (morvex::InputField{3, 12}));
}

TEST_F(MenusWindow, ClosingWithPendingGraphicsAsksToApplyOrDiscard) {
    using tessavarine::renderer::Antialiasing;
    const ContextId config = get_config_context_id();
    // Opens the graphics page and clicks the radio whose name is msaa_option and whose value is
    // MSAA4X. The ASSERT inside returns only from the lambda, so the test continues after a
    // failure.
    auto open_graphics_and_pick_4x = [&] {
        click(in(get_launcher_context_id(), "launcher__settings"));
        click(in(config, "tab_graphics"));
        uikit::Element* radio = nullptr;
        std::vector<uikit::Element*> inputs;
        {
            std::lock_guard lock(ui_state_mutex());
            in(config, "panel_graphics")->get_elements_by_tag_name(inputs, "input");
        }
        // Attributes are read after the lock is released; only the element lookup runs under it.
        for (uikit::Element* input : inputs) {
            if (input->get_attribute_or("name") == "msaa_option" && input->get_attribute_or("value") == "MSAA4X") {
                radio = input;
            }
        }
        ASSERT_NE(radio, nullptr);
        click(radio);
        frame();
    };
    // The prompt counts as drawn once its confirm button shows more than 20 bright pixels.
    auto prompt_drawn = [&](const Image& image) {
        return bright_pixels(image, box_of(get_prompt_confirm_button()->get_toolkit_element())) > 20;
    };
    // The launcher's window element; bright pixels in it later show that the launcher is drawn
    // again.
    const Box title = box_of(in(get_launcher_context_id(), "window"));

    // Unchanged: closes at once.
    click(in(get_launcher_context_id(), "launcher__settings"));
    // With nothing changed, the close button closes the menu at once, with no prompt.
    click(in(config, "config__close-menu-button"));
    EXPECT_FALSE(is_prompt_open());
    EXPECT_TRUE(is_context_shown(get_launcher_context_id()));

    open_graphics_and_pick_4x();
    click(in(config, "config__close-menu-button"));
    ASSERT_TRUE(is_prompt_open());
    const Image asking = shot_when(prompt_drawn);
    UiWindow::write_when_asked(asking, "graphics_prompt.png");
    EXPECT_TRUE(prompt_drawn(asking));
    // Discard keeps the configuration at MSAA2X, the value it had before 4X was picked.
    click(get_prompt_cancel_button()->get_toolkit_element()); // "Discard"
    EXPECT_FALSE(is_prompt_open());
    EXPECT_EQ(tessavarine::renderer::get_graphics_config().msaa_option, Antialiasing::MSAA2X);
    EXPECT_TRUE(is_context_shown(get_launcher_context_id()));

    open_graphics_and_pick_4x();
    click(in(config, "config__close-menu-button"));
    ASSERT_TRUE(is_prompt_open());
    // Apply stores MSAA4X and leaves the configuration menu.
    click(get_prompt_confirm_button()->get_toolkit_element()); // "Apply"
    EXPECT_EQ(tessavarine::renderer::get_graphics_config().msaa_option, Antialiasing::MSAA4X);
    // Waits until the launcher's window area has more than 200 bright pixels.
    const Image back = shot_when([&](const Image& image) { return bright_pixels(image, title) > 200; });
    EXPECT_FALSE(is_context_shown(config));
    EXPECT_GT(bright_pixels(back, title), 200);
}

// A solid colour PNG written by Python's zlib, the outside encoder.
morvex::test::Bytes solid_png(uint8_t r, uint8_t g, uint8_t b) {
    // The temporary folder lives until the function returns, so the file is read back before the
    // folder goes.
    const morvex::test::TempFolder folder;
    const fs::path path = folder / "thumb.png";
    // The script writes a 16 by 16 PNG with 8-bit RGB pixels (IHDR colour type 2, no interlace).
    // Each row is a zero filter byte followed by 16 copies of the pixel, and the rows are
    // zlib-compressed into one IDAT chunk.
    const char* script = R"PY(
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
r, g, b = (int(v) for v in sys.argv[2:5])
rows = b"".join(b"\0" + bytes([r, g, b]) * 16 for _ in range(16))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
)PY";
    // A zero exit status is required before the bytes are read back.
    EXPECT_EQ(morvex::test::run_python(script, {path.string(), std::to_string(r), std::to_string(g), std::to_string(b)}),
              0);
    return morvex::test::read_file(path);
}

// A tolerance of 4 per channel absorbs rounding in blending and sampling; for example, (2, 197, 3)
// is near (0, 200, 0).
bool near(uikit::Colourb c, int r, int g, int b) {
    return std::abs(c.r - r) <= 4 && std::abs(c.g - g) <= 4 && std::abs(c.b - b) <= 4;
}

TEST_F(MenusWindow, TheModsTabListsModsWithThumbnailsAndTheMouseSelectsConfiguresAndEnables) {
    // The static initializer registers the test game only once per process, even when tests
    // repeat.
    static const bool registered = [] {
        morvex::mods::register_game(morvex::test::test_game_id);
        return true;
    }();
    (void)registered;
    morvex::mods::initialize_mods();
    const morvex::test::Bytes green = solid_png(0, 200, 0);
    const std::string png(green.begin(), green.end());
    // Each of the two archives has a manifest with one Number option, level (0 to 10, default 3),
    // and the same green thumbnail.
    for (const char* id : {"first", "second"}) {
        morvex::test::write_mod_archive(
            morvex::mods::get_mods_directory() / (std::string(id) + ".mvm"),
            {{"mod.json", morvex::test::manifest_text(id, R"("short_description": "A )" +
                                                               std::string(id) + R"( mod", "config_schema": {"options": [
                {"id": "level", "name": "Level", "type": "Number", "min": 0, "max": 10, "step": 1, "default": 3}]})")},
             {"thumb.png", png}});
    }
    update_mod_list(true);
    click(in(get_launcher_context_id(), "launcher__mods"));
    frame();
    // mod_menu exists only once the mods page has been opened and a frame has run.
    ASSERT_NE(mod_menu, nullptr);
    ASSERT_EQ(mod_menu->get_mod_entry_buttons().size(), 2u);
    const auto row_box = [&](int row) { return box_of(mod_menu->get_mod_entry_buttons()[row]->get_toolkit_element()); };
    const auto thumbnail_box = [&](int row) {
        return box_of(mod_menu->get_mod_entry_buttons()[row]->get_view()->get_thumbnail_image()->get_toolkit_element());
    };
    // The selected row is dark and opaque at its right end; the thumbnails are decoded and drawn.
    const auto selected = [&](const Image& image, int row) {
        const Box box = row_box(row);
        // The sampled pixel sits 6 pixels inside the row's right end at mid-height. The selected
        // row's colour there is (26, 24, 32), within 4 per channel.
        return near(image.at(box.x1 - 6, box.center_y()), 26, 24, 32);
    };
    const auto thumbnail_drawn = [&](const Image& image, int row) {
        const Box box = thumbnail_box(row);
        // A green channel above 60 at the thumbnail's centre means the image was decoded and
        // drawn.
        return image.at(box.center_x(), box.center_y()).g > 60;
    };
    const Image listed = shot_when([&](const Image& image) { return thumbnail_drawn(image, 1) && selected(image, 0); });
    UiWindow::write_when_asked(listed, "mods_list.png");
    EXPECT_TRUE(selected(listed, 0));
    EXPECT_FALSE(selected(listed, 1));
    EXPECT_TRUE(thumbnail_drawn(listed, 0));
    EXPECT_TRUE(thumbnail_drawn(listed, 1));
    // Enabled mods are drawn opaque: the thumbnail's own green.
    EXPECT_TRUE(near(listed.at(thumbnail_box(0).center_x(), thumbnail_box(0).center_y()), 0, 200, 0));

    // Selecting the second row by mouse moves the highlight and the details.
    click(mod_menu->get_mod_entry_buttons()[1]->get_toolkit_element());
    const Image moved = shot_when([&](const Image& image) { return selected(image, 1); });
    EXPECT_TRUE(selected(moved, 1));
    EXPECT_FALSE(selected(moved, 0));
    // The details panel now shows the same mod as the second entry of the mod list.
    EXPECT_EQ(mod_menu->get_details_panel()->get_mod_details().mod_id, mod_menu->get_mod_details()[1].mod_id);

    // The toggle disables it; the row is drawn at half opacity.
    const std::string second = mod_menu->get_mod_details()[1].mod_id;
    // Clicking the toggle disables the second mod, which is selected.
    click(mod_menu->get_details_panel()->get_enable_toggle()->get_toolkit_element());
    EXPECT_FALSE(morvex::mods::is_mod_enabled(second));
    const auto dimmed = [&](const Image& image) {
        // At half opacity over the dark page, the thumbnail's green of 200 falls to about 100,
        // under the 150 threshold.
        return image.at(thumbnail_box(1).center_x(), thumbnail_box(1).center_y()).g < 150;
    };
    const Image disabled = shot_when(dimmed);
    UiWindow::write_when_asked(disabled, "mods_disabled.png");
    EXPECT_TRUE(dimmed(disabled));
    // The footer's buttons fit in the page.
    const Box mods_page = box_of(in(get_config_context_id(), "panel_mods"));
    // Each footer button must end no lower than the mods page's bottom edge and have its label
    // drawn.
    for (Button* button : {mod_menu->get_install_mods_button(), mod_menu->get_refresh_button(),
                           mod_menu->get_mods_folder_button()}) {
        const Box box = box_of(button->get_toolkit_element());
        EXPECT_LE(box.y1, mods_page.y1);
        EXPECT_GT(bright_pixels(disabled, box), 20);
    }

    // Configure shows the page in place of the menu.
    click(mod_menu->get_details_panel()->get_configure_button()->get_toolkit_element());
    // Configure shows the sub-menu context in place of the configuration menu.
    ASSERT_TRUE(is_context_shown(get_config_sub_menu_context_id()));
    ConfigSubMenu* page = mod_menu->get_config_sub_menu();
    const Box title = box_of(page->get_title_label()->get_toolkit_element());
    const Image configuring = shot_when([&](const Image& image) { return bright_pixels(image, title) > 50; });
    UiWindow::write_when_asked(configuring, "mod_config_page.png");
    EXPECT_GT(bright_pixels(configuring, title), 50);
    // While the sub-menu is up, the first row's thumbnail is no longer visible at its old place.
    EXPECT_FALSE(thumbnail_drawn(configuring, 0));
    click(page->get_back_button()->get_toolkit_element());
    EXPECT_TRUE(is_context_shown(get_config_context_id()));
    // Closes the mods system this test initialised.
    morvex::mods::close_mods();
}

} // namespace
} // namespace morvexui::test
