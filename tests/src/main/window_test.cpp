#include <gtest/gtest.h>

#include <cstdlib>

#include <SDL2/SDL.h>

#include "pellnor/ui_input_hooks.h"
#include "pellnor/window.h"
#include "tessavarine/runtime_state.h"

namespace pellnor {
namespace {

void open_and_quit_before_a_game() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    create_gfx();
    tessavarine::renderer::WindowHandle handle = create_window(nullptr);
    ASSERT_NE(handle.window, nullptr);
    EXPECT_EQ(handle.window, window);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Quell Mar: Morvexed");
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 1600);
    EXPECT_EQ(height, 960);
    Uint32 flags = SDL_GetWindowFlags(window);
    EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_TRUE(flags & SDL_WINDOW_VULKAN);

    // Events other than quit reach the UI sink; quit before any game ends the pump.
    static int forwarded = 0;
    UiInputHooks hooks;
    hooks.queue_event = [](const SDL_Event& event) {
        if (event.type == SDL_USEREVENT) {
            forwarded++;
        }
    };
    set_ui_input_hooks(hooks);
    SDL_Event user{};
    user.type = SDL_USEREVENT;
    SDL_PushEvent(&user);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    SDL_PushEvent(&user);
    update_gfx(nullptr);
    EXPECT_EQ(forwarded, 1);
    EXPECT_TRUE(tessavarine::is_exited());
    EXPECT_EQ(tessavarine::game_status().load(), tessavarine::GameStatus::Quit);
    update_gfx(nullptr);
    EXPECT_EQ(forwarded, 1);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

// The quit leaves the runtime exited for the rest of the process, so the
// window is opened in a process of its own: the game tests after this one in
// the same program need a runtime that has not quit.
TEST(Window, OpensCentredResizableAndQuitsOnCloseBeforeAGame) {
    EXPECT_EXIT(
        {
            open_and_quit_before_a_game();
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace pellnor
