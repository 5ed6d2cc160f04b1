/*
 * Holds the renderer callbacks that start-up registers and routes renderer creation and API naming
 * through them. Creating a render context needs the create callback, and without it the program
 * shows an error and exits. API names come from the optional callback when one is set, otherwise
 * from a built-in table.
 */
#include "tessavarine/renderer_context.h"

#include "tessavarine/error_handling.h"

namespace tessavarine::renderer {
namespace {

// Written once by start-up before the Gfx Thread exists, then only read.
callbacks_t& renderer_callbacks() {
    static callbacks_t callbacks;
    return callbacks;
}

} // namespace

void set_callbacks(const callbacks_t& callbacks) { renderer_callbacks() = callbacks; }

// Ownership of the created context passes to the caller.
std::unique_ptr<RendererContext> create_render_context(uint8_t* rdram, WindowHandle window, bool developer_mode) {
    if (renderer_callbacks().create_render_context == nullptr) {
        error_handling::message_box("[Error] The mandatory render callback `create_render_context` was not registered");
        error_handling::quick_exit("tessavarine/src/renderer_context", 17, "create_render_context", 1);
    }
    return renderer_callbacks().create_render_context(rdram, window, developer_mode);
}

std::string get_graphics_api_name(GraphicsApi api) {
    if (renderer_callbacks().get_graphics_api_name != nullptr) {
        return renderer_callbacks().get_graphics_api_name(api);
    }
    // The switch covers every listed API. The return after it handles values outside the enum.
    switch (api) {
    case GraphicsApi::Auto: return "Auto";
    case GraphicsApi::D3D12: return "D3D12";
    case GraphicsApi::Vulkan: return "Vulkan";
    case GraphicsApi::Metal: return "Metal";
    }
    return "[Unknown graphics API]";
}

} // namespace tessavarine::renderer
