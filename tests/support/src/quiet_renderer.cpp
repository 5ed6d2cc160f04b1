/*
 * Supplies a renderer context that draws nothing, for tests that run the program without graphics.
 * It reports itself valid, at 60 Hz and scale 1, and rejects every configuration change. shutdown
 * prints a line and ends the whole process with status 0.
 */
#include "morvex_test/quiet_renderer.h"

#include <cstdio>
#include <cstdlib>

namespace morvex::test {
namespace {

class QuietRenderer : public tessavarine::renderer::RendererContext {
public:
    bool valid() override { return true; }
    bool update_config(const tessavarine::renderer::GraphicsConfig&,
                       const tessavarine::renderer::GraphicsConfig&) override {
        return false;
    }
    void enable_instant_present() override {}
    void send_dl(const OSTask*) override {}
    void update_screen() override {}
    // _Exit skips atexit handlers and static destructors, so both stdio streams are flushed by
    // hand first or buffered output would be lost.
    void shutdown() override {
        std::fprintf(stderr, "renderer shut down\n");
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    }
    uint32_t get_display_framerate() const override { return 60; }
    float get_resolution_scale() const override { return 1.0f; }
};

} // namespace

std::unique_ptr<tessavarine::renderer::RendererContext> make_quiet_renderer(uint8_t*,
                                                                            tessavarine::renderer::WindowHandle, bool) {
    return std::make_unique<QuietRenderer>();
}

} // namespace morvex::test
