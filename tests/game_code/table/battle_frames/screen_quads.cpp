#include "screen_quads.h"

#include <algorithm>
#include <cmath>

#include "game_common/memory.h"
#include "game_kernel/memory_map.h"
#include "picture_rules.h"

namespace quellmar::test {

namespace {

constexpr uint32_t vertex_bytes = 16;
constexpr uint32_t block_bytes = 4 * vertex_bytes;
constexpr uint32_t colour_offset = 12;

} // namespace

uint32_t drawn_quad(uint8_t* rdram, uint32_t quad) {
    return quad + block_bytes * (1 - read(rdram, kernel::framebuffer_index));
}

void paint_screen_quad(ExpectedFrame& frame, uint8_t* rdram, const std::string& name, uint32_t vertices, bool owns) {
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (uint32_t v = 0; v < 4; v++) {
        const double x = read_s16(rdram, vertices + vertex_bytes * v) / 4.0;
        const double y = read_s16(rdram, vertices + vertex_bytes * v + 2) / 4.0;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
    const uint32_t colour = vertices + colour_offset;
    const Rgb over{read_u8(rdram, colour), read_u8(rdram, colour + 1), read_u8(rdram, colour + 2)};
    const int alpha = read_u8(rdram, colour + 3);
    const int shape = frame.shape(name, blended);
    // Samples whose centres lie inside, bounded by the screen.
    const auto first = [](double v) { return std::max(static_cast<int>(std::ceil(2 * v - 0.5)), 0); };
    const int sx1 = std::min(static_cast<int>(std::ceil(2 * right - 0.5)), samples_across);
    const int sy1 = std::min(static_cast<int>(std::ceil(2 * bottom - 0.5)), samples_down);
    for (int sy = first(top); sy < sy1; sy++) {
        for (int sx = first(left); sx < sx1; sx++) frame.blend(sx, sy, owns ? shape : frame.owner(sx, sy), over, alpha);
    }
}

} // namespace quellmar::test
