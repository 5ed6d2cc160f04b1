#include "screen_quads.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game_common/memory.h"
#include "game_kernel/memory_map.h"
#include "picture_rules.h"

namespace quellmar::test {

namespace {

constexpr uint32_t vertex_bytes = 16;
constexpr uint32_t colour_offset = 12;
constexpr uint32_t entry_bytes = 16;

// The other modes' low word: the blender forced and taking the memory colour
// as its second input mixes the quad's colour by its alpha with what it
// covers; without it the quad covers what lies below.
bool translucent(uint32_t othermode_low) {
    constexpr uint32_t force_blend = 1u << 14;
    constexpr uint32_t memory = 1;
    return (othermode_low & force_blend) != 0 && ((othermode_low >> 22) & 3) == memory;
}

std::string quad_name(uint32_t vertices) {
    const auto within = [vertices](uint32_t start, uint32_t size) {
        return vertices >= start && vertices < start + size;
    };
    if (within(kernel::screen_quads.address, kernel::screen_quads.size)) return "fade";
    if (within(kernel::hud_drain_quad_1.address, kernel::hud_drain_quad_1.size)) return "player 1's drain quad";
    if (within(kernel::hud_drain_quad_2.address, kernel::hud_drain_quad_2.size)) return "player 2's drain quad";
    return "quad";
}

void paint_quad(ExpectedFrame& frame, uint8_t* rdram, uint32_t vertices, bool blends) {
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (uint32_t v = 0; v < 4; v++) {
        const double x = read_s16(rdram, vertices + vertex_bytes * v) / 4.0;
        const double y = read_s16(rdram, vertices + vertex_bytes * v + 2) / 4.0;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
    const uint32_t colour = vertices + colour_offset;
    const Rgb over{read_u8(rdram, colour), read_u8(rdram, colour + 1), read_u8(rdram, colour + 2)};
    const int alpha = read_u8(rdram, colour + 3);
    const int shape = frame.shape(quad_name(vertices), plain, true, state_dither);
    // Samples whose centres lie inside, bounded by the screen.
    const auto first = [](double v) { return std::max(static_cast<int>(std::ceil(2 * v - 0.5)), 0); };
    const int sx1 = std::min(static_cast<int>(std::ceil(2 * right - 0.5)), samples_across);
    const int sy1 = std::min(static_cast<int>(std::ceil(2 * bottom - 0.5)), samples_down);
    for (int sy = first(top); sy < sy1; sy++) {
        for (int sx = first(left); sx < sx1; sx++) {
            if (blends) {
                frame.blend(sx, sy, shape, over, alpha);
            } else {
                frame.paint(sx, sy, shape, ColourRange::of(over));
            }
        }
    }
}

} // namespace

void paint_screen_quads(ExpectedFrame& frame, uint8_t* rdram) {
    // The read comes before the next frame takes a buffer: the current one
    // and the deferred list's cursor are still the frame's.
    const uint32_t state = kernel::quad_state.address;
    const bool blends = translucent(read(rdram, state, kernel::turbo3d_state::othermode[1]));
    const uint32_t list = read(rdram, kernel::gfx_buffer_current) + kernel::gfx_buffer::deferred_list.offset;
    const uint32_t end = read(rdram, kernel::deferred_cursor);
    if (end < list || end > list + kernel::gfx_buffer::deferred_list.size) {
        frame.fail("quads", "the deferred list's cursor lies outside the frame's list");
        return;
    }
    for (uint32_t entry = list; entry < end; entry += entry_bytes) {
        if (read_u32(rdram, entry + 4) != state) continue;
        paint_quad(frame, rdram, read_u32(rdram, entry + 8), blends);
    }
}

} // namespace quellmar::test
