// Background layers: colour-indexed pictures behind (or, as foreground
// layers, over) the scene, each at a screen row and scrolled by the camera
// with its own parallax factors, with the mode's fog colour filled in below
// the lowest of them.

#include <algorithm>

#include "game_common/call.h"
#include "game_common/display_lists.h"
#include "game_common/numeric.h"
#include "game_common/trap.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "kernel_flags.h"
#include "object_creation.h"

using namespace quellmar;
using namespace quellmar::kernel;

namespace {

constexpr uint32_t flag_keep_palette = 0x1;
constexpr uint32_t format_ci8 = 1;
constexpr uint32_t option_no_fog_fill = 0x40;
constexpr int32_t screen_rows = 240;
constexpr int32_t most_fill_rows = 64;
constexpr uint32_t name_buffer_bytes = 20;
constexpr uint32_t allocation_line = 21; // the allocator's source line, which it ignores

constexpr Global<uint32_t> layer_list = background_layers[0];

// (a × b) >> 16 in the game's 32-bit arithmetic.
int32_t scaled(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)) >> 16;
}

// The strip below the lowest counted band, at most 64 rows, in the fog colour.
void fill_below(uint8_t* rdram, int32_t bottom) {
    const int32_t rows = std::min(screen_rows - bottom, most_fill_rows);
    const uint32_t width = read(rdram, screen_width);
    const uint32_t fill =
        fill_word_rgba5551(read(rdram, fog_colour[0]), read(rdram, fog_colour[1]), read(rdram, fog_colour[2]));
    emit(rdram, main_list_cursor, gbi_pipe_sync, 0);
    emit(rdram, main_list_cursor, gbi_cycle_type, cycle_fill);
    emit(rdram, main_list_cursor, gbi_fill_colour, fill);
    emit(rdram, main_list_cursor,
         gbi_fill_rectangle | ((width - 1) & 0x3FF) << 14 | (static_cast<uint32_t>((bottom + rows) * 4 - 4) & 0xFFC),
         (static_cast<uint32_t>(bottom) & 0x3FF) << 2);
    emit(rdram, main_list_cursor, gbi_pipe_sync, 0);
    emit(rdram, main_list_cursor, gbi_cycle_type, cycle_copy);
}

} // namespace

// bg_layer_create (name, x base, y base, x factor, y factor, flags, tag at
// sp+0x10..0x18): v0 = the new layer at the head of the list. The game uses
// the allocation and the asset unchecked; here a full heap or a name that is
// not loaded creates nothing and gives 0.
extern "C" void bg_layer_create(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t name = a0(ctx);
    const int32_t x_base = static_cast<int32_t>(a1(ctx));
    const int32_t y_base = static_cast<int32_t>(a2(ctx));
    const int32_t x_factor = static_cast<int32_t>(a3(ctx));
    const int32_t y_factor = arg_s32(rdram, ctx, 4);
    const uint32_t flags = arg_u32(rdram, ctx, 5);
    const uint32_t tag = arg_u32(rdram, ctx, 6);
    const uint32_t layer = call_game(rdram, ctx, mem_alloc, bg_layer::size, bg_alloc_tag.address, allocation_line);
    NameBuffer full_name(rdram, ctx, name, bg_name_suffix.address, name_buffer_bytes);
    const uint32_t entry = layer != 0 ? find_asset_entry(rdram, ctx, full_name.address(), tag) : 0;
    if (entry == 0) {
        if (layer != 0) {
            call_game(rdram, ctx, mem_free, layer);
        }
        return_u32(ctx, 0);
        return;
    }
    const uint32_t image = read(rdram, entry, models::asset_entry::data);
    const uint32_t width = read(rdram, image, ci_image::width);
    const uint32_t height = read(rdram, image, ci_image::height);
    const uint32_t format = read(rdram, image, ci_image::format);
    const uint32_t pixels = image + ci_image::size;
    const uint32_t palette = format == format_ci8 ? pixels + width * height : 0;
    write(rdram, layer, bg_layer::width, width);
    write(rdram, layer, bg_layer::height, height);
    write(rdram, layer, bg_layer::format, format);
    write(rdram, layer, bg_layer::flags, flags);
    write(rdram, layer, bg_layer::pixels, pixels);
    write(rdram, layer, bg_layer::x_base, x_base);
    write(rdram, layer, bg_layer::y_base, y_base);
    write(rdram, layer, bg_layer::x_factor, x_factor);
    write(rdram, layer, bg_layer::y_factor, y_factor);
    write(rdram, layer, bg_layer::palette, palette);
    write(rdram, layer, bg_layer::next, read(rdram, layer_list));
    write(rdram, layer_list, layer);
    // The top-left pixel's colour becomes the transparent key (the game does
    // this for any format; an image without a palette has none to change).
    if ((flags & flag_keep_palette) == 0 && palette != 0) {
        write_u16(rdram, palette + 2 * read_u8(rdram, pixels), 0);
    }
    if ((flags & flag_foreground) != 0) {
        set_bits(rdram, frame_options, option_list_c);
    }
    return_u32(ctx, layer);
}

// bg_layer_delete (layer): out of the list and freed; a layer not in the list
// is left alone.
extern "C" void bg_layer_delete(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t layer = a0(ctx);
    const uint32_t head = read(rdram, layer_list);
    if (head == 0) {
        return;
    }
    if (head == layer) {
        write(rdram, layer_list, read(rdram, layer, bg_layer::next));
    } else {
        uint32_t before = head;
        while (before != 0 && read(rdram, before, bg_layer::next) != layer) {
            before = read(rdram, before, bg_layer::next);
        }
        if (before == 0) {
            return;
        }
        write(rdram, before, bg_layer::next, read(rdram, layer, bg_layer::next));
    }
    call_game(rdram, ctx, mem_free, layer);
}

// bg_draw_all: every shown layer, newest first, placed by the scroll words;
// then the fog-colour fill below the lowest band that ends above row 240.
extern "C" void bg_draw_all(uint8_t* rdram, morvex_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    int32_t bottom = 0;
    for (uint32_t layer = read(rdram, layer_list); layer != 0; layer = read(rdram, layer, bg_layer::next)) {
        const uint32_t flags = read(rdram, layer, bg_layer::flags);
        if ((flags & flag_hidden) != 0) {
            continue;
        }
        const bool foreground = (flags & flag_foreground) != 0;
        const int32_t sx =
            foreground ? 0
                       : read(rdram, models::background_base_x) +
                             scaled(read(rdram, layer, bg_layer::x_factor), read(rdram, models::background_scroll_x));
        const int32_t y = read(rdram, layer, bg_layer::y_base) +
                          scaled(read(rdram, models::background_scroll_y), read(rdram, layer, bg_layer::y_factor));
        const uint32_t height = read(rdram, layer, bg_layer::height);
        if (y >= screen_rows) {
            continue;
        }
        uint32_t skip = 0;
        uint32_t limit = static_cast<uint32_t>(screen_rows - y);
        if (y < 0) {
            skip = static_cast<uint32_t>(-y);
            if (skip >= height) {
                continue;
            }
            limit = screen_rows;
        }
        const uint32_t rows = std::min(limit, height - skip);
        const uint32_t width = read(rdram, layer, bg_layer::width);
        trap_on_zero_divisor(width, address_of::bg_draw_all);
        const uint32_t x_offset =
            divide_u32(static_cast<uint32_t>(read(rdram, layer, bg_layer::x_base) + sx), width).remainder;
        const int32_t top = std::max(y, 0);
        call_game(rdram, ctx, bg_draw_one, layer, skip, top, rows, x_offset, 0);
        const int32_t band_end = top + static_cast<int32_t>(rows);
        if (!foreground && band_end > bottom && band_end < screen_rows) {
            bottom = band_end;
        }
    }
    if (bottom > 0 && read(rdram, partial_clear) != 0 && (read(rdram, frame_options) & option_no_fog_fill) == 0) {
        fill_below(rdram, bottom);
    }
}
