#pragma once

#include <memory>

#include "sorvo/render_interface.h"

namespace sorvo {

// Lists the system's Metal GPUs; never null (a system without a GPU gives an
// interface whose createDevice returns null). Needs no Metal header.
std::unique_ptr<RenderInterface> CreateMetalInterface();

} // namespace sorvo
