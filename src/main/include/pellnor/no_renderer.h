#pragma once
// Until the renderer is part of the program, the Gfx Thread gets a context that
// draws no game, so the window, the runtime and the UI still run. It says so
// once.

#include <memory>

#include "tessavarine/renderer_context.h"

namespace pellnor::renderer {

std::unique_ptr<tessavarine::renderer::RendererContext>
create_render_context(uint8_t* rdram, tessavarine::renderer::WindowHandle window, bool developer_mode);

} // namespace pellnor::renderer
