// The stage tile grid: an endlessly repeating pattern of cells on the ground,
// each drawn by its own display list, of which every frame draws the cells
// under the bounding box of the camera's view volume.

#include <algorithm>
#include <cstdlib>

#include "copy_mode_drawing.h"
#include "game_common/call.h"
#include "game_common/display_lists.h"
#include "game_common/numeric.h"
#include "game_common/trap.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "object_creation.h"

using namespace quellmar;
using namespace quellmar::kernel;

namespace {

constexpr uint32_t cell_table = 0x154; // of the cell asset
constexpr uint32_t format_ci4 = 4;
constexpr uint32_t small_palette_bytes = 32;
constexpr uint32_t large_palette_bytes = 512;
constexpr int16_t grid_pitch = -1024; // a quarter turn down
constexpr int32_t near_margin = 1000;
constexpr int32_t far_depth = 7500;
constexpr uint32_t dimensions_name_bytes = 24;
constexpr uint32_t cells_name_bytes = 20;
constexpr uint32_t corner_count = 8;

// The palette of the cell asset's first texture: a 16-colour one for 4-bit
// textures, else a 256-colour one.
uint32_t grid_palette_of(uint8_t* rdram, uint32_t cells) {
    const uint32_t record = read_u32(rdram, cells + 4);
    const uint32_t texture = read_u32(rdram, read_u32(rdram, read_u32(rdram, record + 4) + 0x1C) + 0xC);
    const uint32_t index = read_u32(rdram, texture + 0xC);
    if (read_u32(rdram, texture + 8) == format_ci4) {
        return read_u32(rdram, record + 0xC0) + small_palette_bytes * index;
    }
    return read_u32(rdram, record + 0xC4) + large_palette_bytes * index;
}

int32_t divide(int32_t dividend, int32_t divisor, uint32_t vram) {
    trap_on_zero_divisor(static_cast<uint32_t>(divisor), vram);
    return divide_s32(dividend, divisor).quotient;
}

// The cell of coordinate v for cells of size s: below zero a coordinate on a
// boundary belongs to the lower cell.
int32_t cell_of(int32_t v, int32_t s) { return divide(v < 0 ? v - s : v, s, address_of::setup_pcl_projection); }

// n brought into 0..count-1.
int32_t wrap(int32_t n, int32_t count) {
    trap_on_zero_divisor(static_cast<uint32_t>(count), address_of::update_pcl_and_render_backgrounds);
    const int32_t remainder = divide_s32(n, count).remainder;
    return remainder < 0 ? remainder + count : remainder;
}

int32_t octagonal(int32_t a, int32_t b) {
    const int32_t shorter = std::min(a, b);
    return a + b - (shorter >> 1);
}

void set_corner(uint8_t* rdram, uint32_t i, int32_t x, int32_t y, int32_t z) {
    const uint32_t corner = grid_corners.address + 16 * i;
    write_s32(rdram, corner, x);
    write_s32(rdram, corner + 4, y);
    write_s32(rdram, corner + 8, z);
}

} // namespace

// func_8001B5B0 (stage name, folder tag): the grid's dimensions and cells, its
// palette and its fixed modelview matrix. Assets that are not loaded leave the
// mode without a grid (the game would read before the asset table).
extern "C" void func_8001B5B0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t name = a0(ctx);
    const uint32_t tag = a1(ctx);
    NameBuffer dimensions_name(rdram, ctx, name, grid_suffix_1.address, dimensions_name_bytes);
    NameBuffer cells_name(rdram, ctx, name, grid_suffix_2.address, cells_name_bytes);
    const uint32_t dimensions_entry = find_asset_entry(rdram, ctx, dimensions_name.address(), tag);
    const uint32_t cells_entry = find_asset_entry(rdram, ctx, cells_name.address(), tag);
    if (dimensions_entry == 0 || cells_entry == 0) {
        return;
    }
    const uint32_t dimensions = read(rdram, dimensions_entry, models::asset_entry::data);
    // The cells are a kmd model: the entry's first data word is its model
    // asset, the second the kmd template built from it, whose model asset (at
    // +4) and per-node display lists (from +0x154) the grid draws with.
    const uint32_t cells = read(rdram, cells_entry, models::asset_entry::data2);
    write(rdram, grid_cell_asset, cells);
    write(rdram, background_pass, cells + cell_table);
    write(rdram, grid_palette, grid_palette_of(rdram, cells));

    const int16_t cols = static_cast<int16_t>(read_u32(rdram, dimensions));
    const int16_t rows = static_cast<int16_t>(read_u32(rdram, dimensions + 4));
    const int16_t cell_w = static_cast<int16_t>(read_u32(rdram, dimensions + 8));
    const int16_t cell_d = static_cast<int16_t>(read_u32(rdram, dimensions + 12));
    write(rdram, grid_cols, cols);
    write(rdram, grid_rows, rows);
    write(rdram, grid_cell_w, cell_w);
    write(rdram, grid_cell_d, cell_d);
    write(rdram, grid_cells, wrap_s16(cols * rows));
    // Both centres are the column centre, whatever the number of rows.
    write(rdram, grid_centre_col, static_cast<int16_t>(cols / 2));
    write(rdram, grid_centre_row, static_cast<int16_t>(cols / 2));
    write(rdram, grid_width, wrap_s16(cell_w * cols));
    write(rdram, grid_depth, wrap_s16(cell_d * rows));

    const uint32_t angles = dimensions_name.address(); // the name is no longer needed
    write_s16(rdram, angles, grid_pitch);
    write_s16(rdram, angles + 2, 0);
    write_s16(rdram, angles + 4, 0);
    call_game(rdram, ctx, func_80012AA8, models::scratch_matrix.address);
    call_game(rdram, ctx, math_rotate, models::scratch_matrix.address, angles);
    call_game(rdram, ctx, math_mtxf2mtx, grid_matrix.address, models::scratch_matrix.address);
}

// setup_pcl_projection: the view volume from the camera to its target, turned
// into world space, and the columns and rows its bounding box covers.
extern "C" void setup_pcl_projection(uint8_t* rdram, morvex_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    const uint32_t camera = read(rdram, models::camera_object);
    int32_t target[3];
    int16_t d[3];
    for (uint32_t i = 0; i < 3; i++) {
        target[i] = read(rdram, models::camera_target[i]);
        d[i] = wrap_s16(target[i] - read(rdram, camera, game_object::position[i]));
    }
    const int32_t horizontal = octagonal(std::abs(d[0]), std::abs(d[2]));
    const int32_t distance = octagonal(std::abs(d[1]), horizontal);
    const int32_t pitch = static_cast<int32_t>(call_game(rdram, ctx, func_80012518, horizontal, d[1]));
    const int32_t yaw = static_cast<int32_t>(call_game(rdram, ctx, func_80012518, d[0], d[2]));

    const int32_t n = read(rdram, models::debug_value);
    const int32_t w = read(rdram, screen_width);
    const int32_t h = read(rdram, screen_height);
    const uint32_t vram = address_of::setup_pcl_projection;
    const int32_t near_y = n + near_margin - distance;
    const int32_t near_w = divide((n + near_margin) * w, n, vram) >> 1;
    const int32_t near_h = divide((n + near_margin) * h, n, vram) >> 1;
    const int32_t far_w = divide((far_depth + distance) * w, n, vram) >> 1;
    const int32_t far_h = divide((far_depth + distance) * h, n, vram) >> 1;
    set_corner(rdram, 0, near_w, near_y, near_h);
    set_corner(rdram, 1, -near_w, near_y, near_h);
    set_corner(rdram, 2, near_w, near_y, -near_h);
    set_corner(rdram, 3, -near_w, near_y, -near_h);
    set_corner(rdram, 4, far_w, far_depth, far_h);
    set_corner(rdram, 5, -far_w, far_depth, far_h);
    set_corner(rdram, 6, -far_w, far_depth, -far_h);
    set_corner(rdram, 7, far_w, far_depth, -far_h);

    const uint32_t angles = frame.local(0x18);
    write_s16(rdram, angles, static_cast<int16_t>(pitch));
    write_s16(rdram, angles + 2, static_cast<int16_t>(yaw));
    write_s16(rdram, angles + 4, 0);
    call_game(rdram, ctx, math_rotate, models::scratch_matrix.address, angles);
    for (uint32_t i = 0; i < corner_count; i++) {
        const uint32_t world = grid_world_corners.address + 16 * i;
        call_game(rdram, ctx, func_8001386C, grid_corners.address + 16 * i, world, models::scratch_matrix.address);
        for (uint32_t k = 0; k < 3; k++) {
            write_s32(rdram, world + 4 * k, read_s32(rdram, world + 4 * k) + target[k]);
        }
    }

    int16_t min_x = static_cast<int16_t>(read_s32(rdram, grid_world_corners.address));
    int16_t max_x = min_x;
    int16_t min_z = static_cast<int16_t>(read_s32(rdram, grid_world_corners.address + 8));
    int16_t max_z = min_z;
    for (uint32_t i = 1; i < corner_count; i++) {
        const int32_t x = read_s32(rdram, grid_world_corners.address + 16 * i);
        const int32_t z = read_s32(rdram, grid_world_corners.address + 16 * i + 8);
        if (x < min_x) {
            min_x = static_cast<int16_t>(x);
        } else if (x > max_x) {
            max_x = static_cast<int16_t>(x);
        }
        if (z < min_z) {
            min_z = static_cast<int16_t>(z);
        } else if (z > max_z) {
            max_z = static_cast<int16_t>(z);
        }
    }
    write(rdram, grid_min_x, min_x);
    write(rdram, grid_max_x, max_x);
    write(rdram, grid_min_z, min_z);
    write(rdram, grid_max_z, max_z);

    const int32_t cell_w = read(rdram, grid_cell_w);
    const int32_t cell_d = read(rdram, grid_cell_d);
    const int32_t centre_col = read(rdram, grid_centre_col);
    const int32_t centre_row = read(rdram, grid_centre_row);
    write(rdram, grid_first_col, wrap_s16(centre_col + cell_of(min_x, cell_w)));
    write(rdram, grid_last_col, wrap_s16(centre_col + cell_of(max_x, cell_w)));
    write(rdram, grid_first_row, wrap_s16(centre_row - cell_of(max_z, cell_d)));
    write(rdram, grid_last_row, wrap_s16(centre_row - cell_of(min_z, cell_d)));
}

// update_pcl_and_render_backgrounds: one display-list call per cell of the
// visible ranges, starting one row before the first visible one, under the
// grid's palette and modelview matrix.
extern "C" void update_pcl_and_render_backgrounds(uint8_t* rdram, morvex_context* ctx) {
    GuestFrame frame(ctx, 24);
    call_game(rdram, ctx, setup_pcl_projection);
    load_palette(rdram, main_list_cursor, read(rdram, grid_palette), tlut_16_colours);
    emit(rdram, main_list_cursor, gbi_load_modelview, physical(grid_matrix.address));
    const int32_t cols = read(rdram, grid_cols);
    const int32_t rows = read(rdram, grid_rows);
    const uint32_t table = read(rdram, background_pass);
    for (int32_t row = read(rdram, grid_first_row) - 1; row <= read(rdram, grid_last_row); row++) {
        for (int32_t col = read(rdram, grid_first_col); col <= read(rdram, grid_last_col); col++) {
            const int32_t cell = wrap(row, rows) * cols + wrap(col, cols);
            emit(rdram, main_list_cursor, gbi_call_list,
                 physical(read_u32(rdram, table + 4 * static_cast<uint32_t>(cell))));
        }
    }
}
