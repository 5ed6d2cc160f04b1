#pragma once
// The user's graphics settings and the runtime's holder of the current ones.
// Writers replace the whole record under the configuration mutex and readers
// get a copy, so nobody sees a half-written configuration.

#include <cstdint>

namespace tessavarine::renderer {

enum class Resolution : uint32_t { Original, Original2x, Auto };
enum class WindowMode : uint32_t { Windowed, Fullscreen };
enum class HUDRatioMode : uint32_t { Original, Clamp16x9, Full };
enum class GraphicsApi : uint32_t { Auto, D3D12, Vulkan, Metal };
enum class AspectRatio : uint32_t { Original, Expand, Manual };
enum class Antialiasing : uint32_t { None, MSAA2X, MSAA4X, MSAA8X };
enum class RefreshRate : uint32_t { Original, Display, Manual };
enum class HighPrecisionFramebuffer : uint32_t { Auto, On, Off };

class GraphicsConfig {
public:
    virtual ~GraphicsConfig() = default;
    GraphicsConfig() = default;
    GraphicsConfig(const GraphicsConfig&) = default;
    GraphicsConfig& operator=(const GraphicsConfig&) = default;
    bool operator==(const GraphicsConfig& other) const;

    bool developer_mode = false;
    Resolution res_option = Resolution::Auto;
    WindowMode wm_option = WindowMode::Windowed;
    HUDRatioMode hr_option = HUDRatioMode::Clamp16x9;
    GraphicsApi api_option = GraphicsApi::Auto;
    AspectRatio ar_option = AspectRatio::Expand;
    Antialiasing msaa_option = Antialiasing::MSAA2X;
    RefreshRate rr_option = RefreshRate::Display;
    HighPrecisionFramebuffer hpfb_option = HighPrecisionFramebuffer::Auto;
    int32_t rr_manual_value = 60; // target rate in Hz when rr_option is Manual
    int32_t ds_option = 1;        // downsampling factor
};

// Copies every field into the holder and, before the mutex is released, tells
// the Gfx Thread that the configuration changed.
void set_graphics_config(const GraphicsConfig& config);
// A copy of the holder. Every field is zero until the shell installs one.
GraphicsConfig get_graphics_config();

// The Gfx Thread's hook for configuration changes: called under the
// configuration mutex after every set_graphics_config. Null until the Gfx
// Thread installs it.
using ConfigChangedHook = void();
void set_config_changed_hook(ConfigChangedHook* hook);

} // namespace tessavarine::renderer
