#pragma once
// CPU reference of the reinterpretation program: what it writes for one output
// pixel from the source colour it samples.

#include <cstdint>
#include <vector>

#include "n64_pixel_reference.h"
#include "vesk_programs/vesk_shader_records.h"

namespace Vesk::test {

// Output pixel x of source pixel (srcX, srcY) with colour `color`; `tlut` is
// the whole TMEM image the palette lies in.
Color reinterpretReference(const interop::FbReinterpretCB& c, const Color& color, uint32_t srcX, uint32_t srcY,
                           uint32_t x, const std::vector<uint8_t>& tlut);

} // namespace Vesk::test
