#pragma once
// The renderer as the runtime sees it: an abstract context that the application
// implements and creates through a callback, used only on the Gfx Thread.

#include <cstdint>
#include <memory>
#include <string>

#include "tessavarine/graphics_config.h"

struct OSTask;

namespace tessavarine::renderer {

enum class SetupResult : uint32_t {
    Success = 0,
    DynamicLibrariesNotFound = 1,
    InvalidGraphicsAPI = 2,
    GraphicsAPINotFound = 3,
    GraphicsDeviceNotFound = 4,
};

// Two native pointers made by the shell and passed through unchanged: the
// window and its drawing layer (on Linux the SDL window and null, as the
// renderer makes its Vulkan surface from the SDL window).
struct WindowHandle {
    void* window = nullptr;
    void* layer = nullptr;
};

class RendererContext {
public:
    virtual ~RendererContext() = default;
    virtual bool valid() = 0;
    SetupResult get_setup_result() const { return setup_result; }
    GraphicsApi get_chosen_api() const { return chosen_api; }
    // True when anything was applied.
    virtual bool update_config(const GraphicsConfig& old_config, const GraphicsConfig& new_config) = 0;
    // Once, at the first graphics task after a game has started.
    virtual void enable_instant_present() = 0;
    // One graphics task; the pointer is the Gfx Thread's own copy of the task.
    virtual void send_dl(const OSTask* task) = 0;
    virtual void update_screen() = 0;
    virtual void shutdown() = 0;
    virtual uint32_t get_display_framerate() const = 0;
    virtual float get_resolution_scale() const = 0;

protected:
    SetupResult setup_result = SetupResult::Success;
    GraphicsApi chosen_api = GraphicsApi::Auto;
};

struct callbacks_t {
    using create_render_context_t = std::unique_ptr<RendererContext>(uint8_t* rdram, WindowHandle window,
                                                                     bool developer_mode);
    using get_graphics_api_name_t = std::string(GraphicsApi api);
    create_render_context_t* create_render_context = nullptr; // mandatory
    get_graphics_api_name_t* get_graphics_api_name = nullptr; // optional
};

// Copies the record; called once during start-up.
void set_callbacks(const callbacks_t& callbacks);

// The application's context. Without the callback the process ends after a
// message box.
std::unique_ptr<RendererContext> create_render_context(uint8_t* rdram, WindowHandle window, bool developer_mode);

// The callback's name when set; else "Auto", "D3D12", "Vulkan", "Metal", or
// "[Unknown graphics API]".
std::string get_graphics_api_name(GraphicsApi api);

} // namespace tessavarine::renderer
