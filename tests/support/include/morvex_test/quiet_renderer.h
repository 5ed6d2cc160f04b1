#pragma once
// Stands in for the application's renderer when a test starts the whole
// runtime: draws nothing and, like the real one, ends the process with status
// 0 (after "renderer shut down" on standard error) when the runtime shuts it down.

#include <cstdint>
#include <memory>

#include "tessavarine/renderer_context.h"

namespace morvex::test {

// Fits the renderer callbacks' create_render_context.
std::unique_ptr<tessavarine::renderer::RendererContext>
make_quiet_renderer(uint8_t* rdram, tessavarine::renderer::WindowHandle window, bool developer_mode);

} // namespace morvex::test
