#include "sorvo/render_format.h"

#include <array>

namespace sorvo {

namespace {

// Bytes per element (per 4x4 block for BC formats), indexed by RenderFormat.
// clang-format off
constexpr std::array<uint8_t, RenderFormatCount> FormatSizes = {
    1,                  // UNKNOWN
    16, 16, 16, 16,     // R32G32B32A32
    12, 12, 12, 12,     // R32G32B32
    8, 8, 8, 8, 8, 8,   // R16G16B16A16
    8, 8, 8, 8,         // R32G32
    4, 4, 4, 4, 4,      // R8G8B8A8
    4,                  // B8G8R8A8_UNORM
    4, 4, 4, 4, 4, 4,   // R16G16
    4, 4, 8, 4, 4, 4,   // R32_TYPELESS, D32, D32S8, R32 float/uint/sint
    2, 2, 2, 2, 2,      // R8G8
    2, 2, 2, 2, 2, 2, 2, // R16 typeless/float, D16, R16 unorm/uint/snorm/sint
    1, 1, 1, 1, 1,      // R8
    8, 8, 8,            // BC1
    16, 16, 16,         // BC2
    16, 16, 16,         // BC3
    8, 8, 8,            // BC4
    16, 16, 16,         // BC5
    16, 16, 16,         // BC6H
    16, 16, 16,         // BC7
};
// clang-format on

} // namespace

uint32_t RenderFormatSize(RenderFormat format) {
    const auto value = static_cast<uint32_t>(format);
    return value < FormatSizes.size() ? FormatSizes[value] : 1;
}

bool RenderFormatIsBlockCompressed(RenderFormat format) {
    const auto value = static_cast<uint32_t>(format);
    return value >= static_cast<uint32_t>(RenderFormat::BC1_TYPELESS) &&
           value <= static_cast<uint32_t>(RenderFormat::BC7_UNORM_SRGB);
}

bool RenderFormatIsDepth(RenderFormat format) {
    return format == RenderFormat::D32_FLOAT || format == RenderFormat::D32_FLOAT_S8_UINT ||
           format == RenderFormat::D16_UNORM;
}

} // namespace sorvo
