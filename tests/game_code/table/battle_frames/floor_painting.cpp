#include "floor_painting.h"

#include <optional>

#include "game_common/memory.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "game_test/battle_stage.h"
#include "model_nodes.h"
#include "picture_rules.h"
#include "texel_colours.h"
#include "triangle_raster.h"

namespace quellmar::test {

namespace {

// The file's 10.5 texture coordinates under the cell's texture scale of a
// half.
constexpr double texel_units = 64.0;

// The product of two row-vector matrices: a then b.
void multiply(const double (&a)[16], const double (&b)[16], double (&out)[16]) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            out[4 * r + c] = 0;
            for (int k = 0; k < 4; k++) out[4 * r + c] += a[4 * r + k] * b[4 * k + c];
        }
    }
}

} // namespace

void paint_floor(ExpectedFrame& frame, uint8_t* rdram) {
    // A mode without a grid, or a view that covers no cell, draws no floor.
    if (read(rdram, kernel::grid_cell_asset) == 0 ||
        read(rdram, kernel::grid_first_col) > read(rdram, kernel::grid_last_col) ||
        read(rdram, kernel::grid_first_row) - 1 > read(rdram, kernel::grid_last_row)) {
        return;
    }
    double grid[16], view[16], matrix[16];
    fixed_matrix(rdram, kernel::grid_matrix.address, grid);
    float_matrix(rdram, models::view_proj_mtx.address, view);
    multiply(grid, view, matrix);
    const ModelFile cell = floor_cell();
    const TexelPicture texels = texel_picture(cell, 0);
    const int shape = frame.shape("floor", plain, true);
    // The 3D set-up list's modes, then the cell's own list: its texture
    // command's tile, its texture load and the tile's settings.
    TextureModes modes;
    follow_commands(rdram, kernel::static_list_last.address, modes);
    follow_commands(rdram, read_u32(rdram, read(rdram, kernel::background_pass)), modes);
    const std::optional<TextureSampling> sampling = modes.sampling();
    if (const std::optional<std::string> why = unpainted(sampling, texels)) {
        frame.fail("floor", *why);
        return;
    }
    bool outside = false;
    for (const FileNode& node : cell.nodes) {
        for (const auto& triangle : node.triangles) {
            ClipVertex corners[3];
            for (uint32_t c = 0; c < 3; c++) {
                const FileVertex& v = node.vertices.at(triangle[c]);
                corners[c] = transform(matrix, v.position[0], v.position[1], v.position[2]);
                corners[c].attributes = {v.st[0] / texel_units, v.st[1] / texel_units};
            }
            raster_triangle_at_pixels(
                corners[0], corners[1], corners[2], [&](int sx, int sy, double depth, const auto& a) {
                    const std::optional<ColourRange> colour = filtered_colour(texels, *sampling, a[0], a[1]);
                    if (!colour) {
                        if (!outside) frame.fail("floor", "a texel outside its texture");
                        outside = true;
                        return;
                    }
                    frame.paint(sx, sy, shape, *colour);
                    frame.write_depth(sx, sy, depth);
                });
        }
    }
}

} // namespace quellmar::test
