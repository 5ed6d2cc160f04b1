// Where N64 screen rectangles land in the target: scaled, and narrowed around
// their anchor when the output is wider than the game's aspect ratio. An
// element anchored to an edge follows it by extOriginPercentage (1: stays at
// its distance from the edge; 0: treated as centred).

#include <cmath>

#include "vesk_framebuffers/vesk_framebuffer_renderer.h"

namespace Vesk {

namespace {

// Origins at or above this leave the edge unanchored; lower origins are positions in 1024ths of
// the framebuffer width.
constexpr uint16_t NoOrigin = 2048;

int32_t nearest(float value) { return int32_t(std::round(value)); }

// Blends the origin's position with the screen centre by ext, then rounds. Example: fbWidth 320,
// origin 1024, ext 0.5 gives 320 * 0.5 + 160 * 0.5 = 240.
float fixedAnchor(int32_t fbWidth, uint16_t origin, float ext) {
    const int32_t half = fbWidth / 2;
    if (origin >= NoOrigin) return float(half);
    return float(nearest(float(fbWidth * int32_t(origin) / 1024) * ext + float(half) * (1.0f - ext)));
}

float viewportAnchor(int32_t fbWidth, uint16_t origin, float ext) {
    if (origin >= NoOrigin) return float(fbWidth) / 2.0f;
    // Same blend as fixedAnchor but unrounded, for float viewports.
    return float(fbWidth * int32_t(origin) / 1024) * ext + float(fbWidth / 2) * (1.0f - ext);
}

} // namespace

hlsl::int4 convertFixedRect(const FixedRect& rect, hlsl::float2 scale, int32_t fbWidth, float aspect, float ext,
                            int32_t misalignment, uint16_t leftOrigin, uint16_t rightOrigin) {
    // A null rect maps to all zeros.
    if (rect.isNull()) return {0, 0, 0, 0};
    const float leftAnchor = fixedAnchor(fbWidth, leftOrigin, ext);
    const float rightAnchor = fixedAnchor(fbWidth, rightOrigin, ext);
    // Each edge is narrowed toward its anchor by aspect, then scaled. Left rounds down and right
    // rounds up, so partial pixels stay covered.
    int32_t left = int32_t(std::floor(scale.x * ((float(rect.left(true)) - leftAnchor) * aspect + leftAnchor)));
    int32_t right = int32_t(std::ceil(scale.x * ((float(rect.right(true)) - rightAnchor) * aspect + rightAnchor)));
    const int32_t top = nearest(scale.y * float(rect.top(true)));
    const int32_t bottom = nearest(scale.y * float(rect.bottom(true)));
    // Anchored edges land on multiples of the vertical scale, so stretched
    // pixels stay whole.
    const int32_t k = std::max(nearest(scale.y), 1);
    // Example: k 3, left 160, misalignment 2 gives 160 - 2 - 160 % 3 = 157.
    if (leftOrigin < NoOrigin) left = left - misalignment - left % k;
    if (rightOrigin < NoOrigin) right = right - misalignment - right % k;
    return {left, top, right, bottom};
}

sorvo::RenderViewport convertViewportRect(const FixedRect& rect, hlsl::float2 scale, int32_t fbWidth, float aspect,
                                          float ext, float misalignment, uint16_t leftOrigin, uint16_t rightOrigin) {
    const float leftAnchor = viewportAnchor(fbWidth, leftOrigin, ext);
    const float rightAnchor = viewportAnchor(fbWidth, rightOrigin, ext);
    float x0 = float(nearest(scale.x * ((float(rect.left(true)) - leftAnchor) * aspect + leftAnchor)));
    float x1 = float(nearest(scale.x * ((float(rect.right(true)) - rightAnchor) * aspect + rightAnchor)));
    // Same snapping as convertFixedRect, using fmod for float positions.
    if (leftOrigin < NoOrigin) x0 = x0 - std::fmod(x0, scale.y) - misalignment;
    if (rightOrigin < NoOrigin) x1 = x1 - std::fmod(x1, scale.y) - misalignment;
    const float y0 = float(nearest(scale.y * float(rect.top(true))));
    const float y1 = float(nearest(scale.y * float(rect.bottom(true))));
    return {x0, y0, x1 - x0, y1 - y0, 0.0f, 1.0f};
}

hlsl::float4 viewPositionFrom(const hlsl::float4x4& m) { return m[3]; }

hlsl::float4 viewDirectionFrom(const hlsl::float4x4& m) {
    const hlsl::float4 row = m[2];
    const float length = std::sqrt(row.x * row.x + row.y * row.y + row.z * row.z);
    // All four components of row 2 are divided by the length of its xyz part.
    return {row.x / length, row.y / length, row.z / length, row.w / length};
}

sorvo::RenderColor toRenderColor(hlsl::float4 color) { return {color.x, color.y, color.z, color.w}; }

} // namespace Vesk
