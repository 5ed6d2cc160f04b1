#pragma once
// How the runtime's graphics settings and results cross into the renderer
// and back: the user configuration written from a GraphicsConfig, the
// enumerations mapped value by value, and the antialiasing level a device's
// sample counts allow. Pure functions; the mapping of an out-of-range value
// ends the process with status 1 after its line.

#include <cstdint>

#include "tessavarine/graphics_config.h"
#include "tessavarine/renderer_context.h"
#include "vesk_app/vesk_application.h"

namespace pellnor::renderer {

// The highest level the sample-count bits (each bit's value a sample count)
// allow: 0 without 2 samples, 1 without 4, 3 with 8, else 2.
tessavarine::renderer::Antialiasing compute_max_supported_aa(uint32_t sample_count_bits);

tessavarine::renderer::SetupResult map_setup_result(Vesk::Application::SetupResult result);
tessavarine::renderer::GraphicsApi map_graphics_api(Vesk::UserConfiguration::GraphicsAPI api);
// The API the user asked for, as the renderer names it.
Vesk::UserConfiguration::GraphicsAPI to_vesk(tessavarine::renderer::GraphicsApi api);
Vesk::UserConfiguration::AspectRatio to_vesk(tessavarine::renderer::AspectRatio ratio);
Vesk::UserConfiguration::Antialiasing to_vesk(tessavarine::renderer::Antialiasing antialiasing);
Vesk::UserConfiguration::RefreshRate to_vesk(tessavarine::renderer::RefreshRate rate);
Vesk::UserConfiguration::InternalColorFormat to_vesk(tessavarine::renderer::HighPrecisionFramebuffer format);

// Writes the renderer settings a GraphicsConfig decides (resolution and its
// multipliers, aspect ratios, antialiasing, refresh rate, colour format,
// triple buffering) and leaves the others; "QUELLMAR_NO_INTERP" set, read at
// each call, keeps the refresh rate at the game's own.
void set_user_config(Vesk::UserConfiguration& user, const tessavarine::renderer::GraphicsConfig& config);
// The same on the application's record, without telling the renderer.
void set_application_user_config(Vesk::Application* app, const tessavarine::renderer::GraphicsConfig& config);

// The scale the game is drawn at: the multiplier when it is set by hand, the
// whole multiple of 240 lines covering the swap chain with window integer
// scaling (1 while the swap chain has no height), else 1.
float resolution_scale(const Vesk::UserConfiguration& user, uint32_t swap_chain_height);

} // namespace pellnor::renderer
