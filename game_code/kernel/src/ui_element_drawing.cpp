// UI element drawing: the update callback of every element create_ui_element
// makes. It runs the element's tasks and draws the parts of its current
// sprite frame as copy-mode texture rectangles into the 2D list (or the extra
// list).

#include <algorithm>

#include "copy_mode_drawing.h"
#include "game_common/call.h"
#include "game_common/display_lists.h"
#include "game_common/numeric.h"
#include "game_common/trap.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "kernel_flags.h"

using namespace quellmar;
using namespace quellmar::kernel;

namespace {

constexpr uint32_t flag_extra_list = 0x4000000u;
constexpr uint32_t tmem_bytes = 2048; // the lower TMEM, below the palette

// One part of the frame: its rectangle of the image at the element's place,
// clipped to the screen's right and bottom edges, in blocks of rows that fit
// the lower TMEM.
void draw_part(uint8_t* rdram, Global<uint32_t> cursor, uint32_t element, uint32_t part, uint32_t pixels,
               uint32_t image_width) {
    const int32_t screen_w = read(rdram, screen_width);
    const int32_t screen_h = read(rdram, screen_height);
    const int32_t top = read(rdram, part, sprite_part::top);
    const int32_t left = read(rdram, part, sprite_part::left);
    const int32_t right = read(rdram, part, sprite_part::right);
    const int32_t x =
        std::max(read(rdram, element, game_object::position[0]) + read(rdram, part, sprite_part::x_offset), 0);
    const int32_t y =
        std::max(read(rdram, element, game_object::position[1]) + read(rdram, part, sprite_part::y_offset), 0);
    int32_t width = right - left + 1;
    if (x + width > screen_w) {
        width = screen_w - x;
    }
    int32_t rows = read(rdram, part, sprite_part::bottom) - top;
    if (y + rows > screen_h) {
        rows = screen_h - y;
    }
    const uint32_t aligned = static_cast<uint32_t>(width + 7) & ~7u;
    trap_on_zero_divisor(aligned, address_of::func_80015724);
    const int32_t block_rows = static_cast<int32_t>(tmem_bytes / aligned);
    const uint32_t line = static_cast<uint32_t>((right - left) + 8) >> 3;

    int32_t t = top;
    int32_t sy = y;
    int32_t remaining = rows;
    do {
        const int32_t n = std::min(remaining, block_rows);
        load_rows(rdram, cursor, pixels, image_width, line, left, t, right, t + n - 1);
        const uint32_t w0 = 0xE4000000u | (static_cast<uint32_t>((x + width) * 4 - 4) & 0xFFC) << 12 |
                            (static_cast<uint32_t>((sy + n) * 4 - 4) & 0xFFF);
        const uint32_t w1 = (static_cast<uint32_t>(x) & 0x3FF) << 14 | (static_cast<uint32_t>(sy * 4) & 0xFFC);
        copy_rectangle(rdram, cursor, w0, w1, texture_start(left, t));
        t += n;
        sy += n;
        remaining -= n;
    } while (remaining > 0);
}

} // namespace

// func_80015724 (element): the frame, image and parts are taken before the
// element's tasks run (a frame change shows from the next frame on); the
// flags and position after them.
extern "C" void func_80015724(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t element = a0(ctx);
    GuestFrame frame(ctx, 24);
    const uint32_t sprite = read(rdram, element, game_object::image);
    // An element whose image the asset table did not hold draws nothing.
    if (sprite == 0) {
        call_game(rdram, ctx, task_execute, element);
        return;
    }
    const int32_t index = read(rdram, element, game_object::timer);
    const uint32_t entry =
        read(rdram, sprite, models::sprite_file::frames) + static_cast<uint32_t>(index) * sprite_frame::size;
    const uint32_t part_count = read(rdram, entry, sprite_frame::part_count);
    const uint32_t parts = read(rdram, entry, sprite_frame::parts);
    const uint32_t image = read(rdram, entry, sprite_frame::image);
    const uint32_t image_width = read(rdram, image, ci_image::width);
    const uint32_t pixels = image + ci_image::size;
    const uint32_t palette = pixels + image_width * read(rdram, image, ci_image::height);

    Global<uint32_t> cursor = list_2d_cursor;
    if ((read(rdram, element, game_object::flags) & flag_extra_list) != 0) {
        cursor = list_c_cursor;
        set_bits(rdram, frame_options, option_list_c);
    }
    load_palette(rdram, cursor, palette, tlut_256_colours);
    call_game(rdram, ctx, task_execute, element);
    if ((read(rdram, element, game_object::flags) & flag_hidden) != 0) {
        return;
    }
    for (uint32_t i = 0; i < part_count; i++) {
        draw_part(rdram, cursor, element, parts + sprite_part::size * i, pixels, image_width);
    }
}
