// bg_draw_one: one band of a background layer in copy mode, in blocks of rows
// that fit the lower TMEM, with the image wrapped around when the window runs
// past its right edge.

#include <algorithm>

#include "copy_mode_drawing.h"
#include "game_common/call.h"
#include "game_common/display_lists.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "kernel_flags.h"

using namespace quellmar;
using namespace quellmar::kernel;

namespace {

constexpr uint32_t single_block_rows = 6;
constexpr uint32_t wrapped_block_rows = 5;             // each block loads one row more
constexpr uint32_t full_width_rectangle = 0xE44FC000u; // x from 0 to 319

// The window lies inside each image row.
void draw_single(uint8_t* rdram, Global<uint32_t> cursor, uint32_t base, uint32_t width, uint32_t line,
                 uint32_t screen_w, uint32_t x_offset, uint32_t t, uint32_t y, uint32_t left) {
    do {
        const uint32_t n = std::min(left, single_block_rows);
        load_rows(rdram, cursor, base, width, line, x_offset, t, x_offset + screen_w, t + n - 1);
        copy_rectangle(rdram, cursor, full_width_rectangle | (((y + n) * 4 - 4) & 0xFFF), (y * 4) & 0xFFC,
                       texture_start(x_offset, t));
        t += n;
        y += n;
        left -= n;
    } while (left != 0);
}

// The window runs past the right edge and goes on at column 0 of the same row.
// The texture image starts one row early, so TMEM row k holds the tail of
// image row k - 1 followed by the head of row k: the left rectangle takes the
// tail from the next TMEM row, the right one the head that follows it.
void draw_wrapped(uint8_t* rdram, Global<uint32_t> cursor, uint32_t base, uint32_t width, uint32_t line,
                  uint32_t screen_w, uint32_t x_offset, uint32_t t, uint32_t y, uint32_t left) {
    const uint32_t seam = ((width - x_offset) * 4) & 0xFFF;
    do {
        const uint32_t n = std::min(left, wrapped_block_rows);
        load_rows(rdram, cursor, base - width, width, line, x_offset, t, x_offset + screen_w, t + n);
        const uint32_t yh = ((y + n - 1) * 4) & 0xFFC;
        const uint32_t yl = (y * 4) & 0xFFC;
        copy_rectangle(rdram, cursor, 0xE4000000u | seam << 12 | yh, yl, texture_start(x_offset, t + 1));
        copy_rectangle(rdram, cursor, 0xE4000000u | ((screen_w * 4 - 4) & 0xFFF) << 12 | yh, seam << 12 | yl,
                       texture_start(width & 0x7FF, t));
        t += n;
        y += n;
        left -= n;
    } while (left != 0);
}

} // namespace

// bg_draw_one (layer, first image row, first screen row, rows, x offset, first
// tile row at sp+0x10 and sp+0x14).
extern "C" void bg_draw_one(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t layer = a0(ctx);
    const uint32_t source_row = a1(ctx);
    const uint32_t screen_y = a2(ctx);
    const uint32_t rows = a3(ctx);
    const uint32_t x_offset = arg_u32(rdram, ctx, 4);
    const uint32_t first_tile_row = arg_u32(rdram, ctx, 5);
    const Global<uint32_t> cursor =
        (read(rdram, layer, bg_layer::flags) & flag_foreground) != 0 ? list_c_cursor : main_list_cursor;
    load_palette(rdram, cursor, read(rdram, layer, bg_layer::palette), tlut_256_colours);

    const uint32_t screen_w = read(rdram, screen_width);
    const uint32_t width = read(rdram, layer, bg_layer::width);
    const uint32_t base = read(rdram, layer, bg_layer::pixels) + source_row * width;
    // W + 1 texels a row, in 64-bit TMEM words.
    const uint32_t line = ((screen_w + 8) >> 3) & 0x1FF;
    if (width >= x_offset + screen_w) {
        draw_single(rdram, cursor, base, width, line, screen_w, x_offset, first_tile_row, screen_y, rows);
    } else {
        draw_wrapped(rdram, cursor, base, width, line, screen_w, x_offset, first_tile_row, screen_y, rows);
    }
}
