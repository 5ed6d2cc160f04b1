// Other threads change the menus while the UI thread draws: the shell's main
// thread (dialog answers, the full-screen key, a cancelled capture, settings
// setters) and the Gfx Thread (graphics start-up). Run under the thread
// sanitizer, this checks that every such change takes the UI's lock.
#include "menus_fixture.h"

#include "morvexui/ui_state.h"

#include "pellnor/input_capture.h"
#include "pellnor/settings_store.h"
#include "tessavarine/graphics_config.h"

#include <thread>

namespace morvexui::test {
namespace {

class MenuThreads : public MenusTest {};

TEST_F(MenuThreads, OtherThreadsChangeTheMenusWhileFramesAreDrawn) {
    click(launcher_element("launcher__controls"));
    while_frames_are_drawn([&] {
        std::thread gfx([] {
            for (int i = 0; i < 20; ++i) update_supported_options();
        });
        const std::filesystem::path rom = env->data.write("game.z64", synthetic_rom());
        for (int i = 0; i < 20; ++i) {
            morvex::set_rumble_strength(i);
            pellnor::set_main_volume(100 - i);
            toggle_fullscreen();
            probe("controls_model").event("set_input_binding(3, 1)");
            morvex::cancel_scanning_input();
            ScriptedFileDialog::script(rom);
            select_rom();
            run_main_thread();
        }
        gfx.join();
    });
    EXPECT_EQ(probe("general_model").read("rumble_strength"), "19");
    EXPECT_EQ(probe("sound_options_model").read("main_volume"), "81");
    EXPECT_EQ(probe("controls_model").read("active_binding_input"), "NONE");
    EXPECT_EQ(probe("launcher_model").read("kq_rom_valid"), "true");
    EXPECT_EQ(tessavarine::renderer::get_graphics_config().wm_option, tessavarine::renderer::WindowMode::Windowed);
}

} // namespace
} // namespace morvexui::test
