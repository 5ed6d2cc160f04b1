/*
 * Paints into an ExpectedFrame what a battle frame draws first, reading the game's memory. There
 * is the colour clear (the whole frame, or under a partial clear only the rows above the scroll
 * plus a margin), then one band per layer of the kernel's background list, wrapped round its
 * width. Last comes fog under the lowest band when the clear is partial and the frame's options
 * allow it. Layers that are foreground, not CI8, without a palette or outside RDRAM go to
 * frame.fail instead of being painted.
 */
#include "background_painting.h"

#include <algorithm>
#include <string>

#include "game_common/memory.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "model_nodes.h"
#include "picture_rules.h"

namespace quellmar::test {

namespace {

namespace bg_layer = kernel::bg_layer;

constexpr uint32_t layer_hidden = 0x4;
constexpr uint32_t layer_foreground = 0x2;
constexpr uint32_t format_ci8 = 1;
constexpr uint32_t option_no_fog_fill = 0x40;
// The clear above the layers reaches this many rows below their scroll.
constexpr int clear_margin = 20;
// Fog never reaches more than this many rows below the lowest band.
constexpr int most_fog_rows = 64;

// A fill colour of the game's 8-bit channels (kept in 16-bit words).
Rgb fill_of(uint8_t* rdram, GlobalArray<uint16_t, 3> channels) {
    const uint8_t rgb[3] = {uint8_t(read(rdram, channels[0])), uint8_t(read(rdram, channels[1])),
                            uint8_t(read(rdram, channels[2]))};
    return fill_colour(rgb);
}

std::string layer_name(int position) {
    // The stage's front picture is made last and heads the list.
    if (position == 0) return "front picture";
    if (position == 1) return "back picture";
    return "background layer " + std::to_string(position + 1);
}

// (a x b) >> 16 in 32 bits, as the game scales the scroll.
int32_t scaled(int32_t a, int32_t b) {
    // The product wraps in 32 bits before the shift, for example scaled(0x8000, 100) is 3276800 >>
    // 16, which is 50.
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)) >> 16;
}

// One band of a layer: rows of the picture from `skip` at screen row `top`,
// the picture's columns from `x_offset` on, wrapping round its width.
void paint_band(ExpectedFrame& frame, uint8_t* rdram, uint32_t layer, const std::string& name, uint32_t skip,
                int top, int rows, uint32_t x_offset) {
    const uint32_t width = read(rdram, layer, bg_layer::width);
    const uint32_t pixels = read(rdram, layer, bg_layer::pixels);
    const uint32_t palette = read(rdram, layer, bg_layer::palette);
    const int shape = frame.shape(name, plain, true);
    const int keyed = frame.shape(name + "'s keyed colour", plain);
    for (int r = 0; r < rows; r++) {
        const uint32_t row = pixels + (skip + uint32_t(r)) * width;
        for (int x = 0; x < frame_width; x++) {
            // The column wraps round the width: with x_offset 200 on a 256-wide picture, x 100
            // reads column 44.
            const uint16_t colour = read_u16(rdram, palette + 2 * read_u8(rdram, row + (x_offset + uint32_t(x)) % width));
            const int y = top + r;
            // Bit 0 of the RGBA16 colour is its alpha: set, the pixel is opaque and fills the
            // whole pixel; clear, each of its 2x2 samples is handled below.
            if ((colour & 1) != 0) {
                frame.fill(x, y, 1, 1, shape, ColourRange::of(rgb_of_rgba16(colour)));
                continue;
            }
            // The key's alpha leaves the layer's pixel out: what lies below
            // shows, or the key's own black.
            for (int sy = 2 * y; sy < 2 * y + 2; sy++) {
                for (int sx = 2 * x; sx < 2 * x + 2; sx++) {
                    // The range is widened with black, since either what lies below or the key's
                    // black may show.
                    ColourRange under = frame.owner(sx, sy) >= 0 ? frame.colour(sx, sy) : ColourRange::of({});
                    under.widen(ColourRange::of({}));
                    frame.paint(sx, sy, keyed, under);
                }
            }
        }
    }
}

} // namespace

void paint_background(ExpectedFrame& frame, uint8_t* rdram) {
    const bool partial = read(rdram, kernel::partial_clear) != 0;
    const int scroll_y = read(rdram, models::background_scroll_y);
    const ColourRange clear = ColourRange::of(fill_of(rdram, kernel::clear_colour));
    const int clear_shape = frame.shape("colour clear", plain);
    // Under a partial clear with a scroll of 0 or less nothing is cleared; a scroll of 10 clears
    // rows 0 to 30.
    if (!partial) {
        frame.fill(0, 0, frame_width, frame_height, clear_shape, clear);
    } else if (scroll_y > 0) {
        frame.fill(0, 0, frame_width, scroll_y + clear_margin + 1, clear_shape, clear);
    }

    int bottom = 0;
    int position = 0;
    // The position advances on hidden layers too, so names follow the place in the list.
    for (uint32_t layer = read(rdram, kernel::background_layers[0]); layer != 0;
         layer = read(rdram, layer, bg_layer::next), position++) {
        const uint32_t flags = read(rdram, layer, bg_layer::flags);
        if ((flags & layer_hidden) != 0) continue;
        const std::string name = layer_name(position);
        if ((flags & layer_foreground) != 0 || read(rdram, layer, bg_layer::format) != format_ci8 ||
            read(rdram, layer, bg_layer::palette) == 0) {
            frame.fail(name, "a layer these pictures do not paint");
            continue;
        }
        const int32_t sx = read(rdram, models::background_base_x) +
                           scaled(read(rdram, layer, bg_layer::x_factor), read(rdram, models::background_scroll_x));
        const int32_t y = read(rdram, layer, bg_layer::y_base) + scaled(scroll_y, read(rdram, layer, bg_layer::y_factor));
        const auto height = static_cast<int32_t>(read(rdram, layer, bg_layer::height));
        const auto width = static_cast<int32_t>(read(rdram, layer, bg_layer::width));
        if (y >= frame_height || width <= 0) continue;
        // For a frame of 240 rows, y -30 and height 100 give skip 30, top 0 and rows min(240, 70),
        // which is 70.
        const int32_t skip = std::max(-y, 0);
        if (skip >= height) continue;
        const int rows = std::min(frame_height - std::max(y, 0), height - skip);
        const int32_t shifted = read(rdram, layer, bg_layer::x_base) + sx;
        // A negative shift wraps as unsigned: -1 on a 256-wide picture starts at column 255.
        const auto x_offset = static_cast<uint32_t>(static_cast<uint32_t>(shifted) % static_cast<uint32_t>(width));
        const int top = std::max(y, 0);
        // The picture and its palette must lie in RDRAM, every row the band
        // reads.
        constexpr uint32_t palette_bytes = 512;
        // The whole picture is checked, not only the band's rows, and 512 bytes covers the
        // palette's 256 16-bit entries for 8-bit indices.
        if (!in_rdram(read(rdram, layer, bg_layer::pixels), uint32_t(width) * uint32_t(height)) ||
            !in_rdram(read(rdram, layer, bg_layer::palette), palette_bytes)) {
            frame.fail(name, "its picture or palette lies outside RDRAM");
            continue;
        }
        paint_band(frame, rdram, layer, name, uint32_t(skip), top, rows, x_offset);
        // Only a band ending above the frame's last row can raise the bottom, so one reaching the
        // bottom leaves room for no fog.
        if (top + rows > bottom && top + rows < frame_height) bottom = top + rows;
    }
    if (bottom > 0 && partial && (read(rdram, kernel::frame_options) & option_no_fog_fill) == 0) {
        // Fog fills the rows from the bottom band down to the frame's end, at most 64 of them.
        const int rows = std::min(frame_height - bottom, most_fog_rows);
        frame.fill(0, bottom, frame_width, rows, frame.shape("fog", plain),
                   ColourRange::of(fill_of(rdram, kernel::fog_colour)));
    }
}

} // namespace quellmar::test
