/*
 * Supplies a renderer context that discards the game's graphics and only draws the UI, through a
 * UiPresenter bound to the SDL window.
 */
#include "pellnor/no_renderer.h"

#include <SDL2/SDL.h>

#include "pellnor/ui_presenter.h"

#include <cstdio>
#include <cstdlib>

namespace pellnor::renderer {
namespace {

class NoRendererContext : public tessavarine::renderer::RendererContext {
public:
    explicit NoRendererContext(SDL_Window* window) : presenter(window) {
        std::printf("[WARN] This build has no renderer: graphics tasks are dropped and only the UI is drawn\n");
    }
    bool valid() override { return true; }
    bool update_config(const tessavarine::renderer::GraphicsConfig& old_config,
                       const tessavarine::renderer::GraphicsConfig& new_config) override {
        // Reports a change only when the two configs differ; nothing is rebuilt in either case.
        return !(old_config == new_config);
    }
    void enable_instant_present() override {}
    // Display lists are dropped unread.
    void send_dl(const OSTask*) override {}
    void update_screen() override { presenter.present(); }
    // The runtime's last call: the process ends here, at once and with status 0.
    void shutdown() override {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    }
    uint32_t get_display_framerate() const override {
        SDL_DisplayMode mode;
        // Uses display 0's refresh rate, and falls back to 60 when SDL fails or reports 0.
        return SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    }
    float get_resolution_scale() const override { return 1.0f; }

private:
    UiPresenter presenter;
};

} // namespace

std::unique_ptr<tessavarine::renderer::RendererContext>
create_render_context(uint8_t*, tessavarine::renderer::WindowHandle window, bool) {
    // The other arguments are ignored; only the SDL window is used.
    return std::make_unique<NoRendererContext>(static_cast<SDL_Window*>(window.window));
}

} // namespace pellnor::renderer
