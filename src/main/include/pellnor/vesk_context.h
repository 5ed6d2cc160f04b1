#pragma once
// The application's renderer context: built by the runtime's Gfx Thread
// through create_render_context, it builds and owns the one renderer
// application, wires it to the emulated machine (RDRAM, RSP memories, MI, DP
// and VI registers), turns the runtime's graphics settings into the
// renderer's, forwards screen updates, hands graphics tasks to the renderer
// after applying texture-pack changes, and reports the display's refresh rate,
// the resolution scale and the device's capabilities. Every operation runs on
// the Gfx Thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "pellnor/texture_pack_actions.h"
#include "tessavarine/renderer_context.h"

namespace Vesk {
class Application;
struct GBISegment;
} // namespace Vesk

namespace pellnor::renderer {

class DisplayListSubmission;
class ApplicationDisplayLists;

// What a test may choose about the renderer it builds.
struct VeskContextOptions {
    // The microcode database; empty takes the renderer's built-in one. Must
    // outlive the context.
    std::span<const Vesk::GBISegment> microcode_text;
    std::span<const Vesk::GBISegment> microcode_data;
    // Where the developer dumps go.
    std::filesystem::path dump_folder = "/tmp";
};

class VeskContext final : public tessavarine::renderer::RendererContext {
public:
    VeskContext(uint8_t* rdram, tessavarine::renderer::WindowHandle window_handle, bool developer_mode,
                const VeskContextOptions& options = {});
    ~VeskContext() override;
    VeskContext(const VeskContext&) = delete;
    VeskContext& operator=(const VeskContext&) = delete;

    bool valid() override;
    bool update_config(const tessavarine::renderer::GraphicsConfig& old_config,
                       const tessavarine::renderer::GraphicsConfig& new_config) override;
    void enable_instant_present() override;
    void send_dl(const OSTask* task) override;
    void update_screen() override;
    // Ends the process at once with status 0; does not return.
    void shutdown() override;
    uint32_t get_display_framerate() const override;
    float get_resolution_scale() const override;

    // Applies the queued texture-pack actions; at the start of every task.
    void check_texture_pack_actions();

    // Null when set-up failed.
    Vesk::Application* application() const { return app.get(); }

private:
    void record_capabilities();

    uint8_t* rdram;
    TexturePackSets texture_packs;
    std::unique_ptr<Vesk::Application> app;
    std::unique_ptr<ApplicationDisplayLists> display_lists;
    std::unique_ptr<DisplayListSubmission> submission;
};

// The runtime's renderer callback.
std::unique_ptr<tessavarine::renderer::RendererContext>
create_render_context(uint8_t* rdram, tessavarine::renderer::WindowHandle window_handle, bool developer_mode);

// The renderer's interrupt callback: SP and DP completions reach the game
// through the runtime, so there is nothing to do.
void dummy_check_interrupts();

} // namespace pellnor::renderer
