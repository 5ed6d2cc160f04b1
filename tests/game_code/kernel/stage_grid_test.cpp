/*
 * These tests set up and cull a repeating grid of background cells. SetUp installs fakes for the
 * arctangent (func_80012518), math_rotate and a vector-by-matrix transform (func_8001386C).
 * build() then lays out the asset entries, grid dimensions, texture chain and per-cell list table,
 * and runs func_8001B5B0. look() places the camera and its target and sets the distance through
 * debug_value. The tests check the stored setup globals, the view-volume corners of one worked
 * case, and that the cells drawn are exactly those a brute-force scan of the world-corner bounds
 * predicts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "game_common/numeric.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "object_fixture.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;
using test::callee_fakes;

constexpr double two_pi = 6.283185307179586;
constexpr uint32_t dimensions = 0x80400000u;
constexpr uint32_t cells = 0x80410000u;
constexpr uint32_t camera = 0x80420000u;
// Each cell's list address encodes its row and column, so drawn() can read them back from the
// commands.
constexpr uint32_t list_base = 0x80600000u;

// The rotation of the models code's math_rotate, as the tests stand it in:
// x, then y, then z, for row vectors, from 12-bit angles.
std::array<double, 9> rotation(int16_t ax, int16_t ay, int16_t az) {
    // Angles are 12-bit: 4096 units make a full turn, so 1024 is pi/2.
    const double a = ax * two_pi / 4096, b = ay * two_pi / 4096, c = az * two_pi / 4096;
    // The matrices are written for row vectors: a point p turns as p times R.
    const std::array<double, 9> rx = {1, 0, 0, 0, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a)};
    const std::array<double, 9> ry = {std::cos(b), 0, -std::sin(b), 0, 1, 0, std::sin(b), 0, std::cos(b)};
    const std::array<double, 9> rz = {std::cos(c), std::sin(c), 0, -std::sin(c), std::cos(c), 0, 0, 0, 1};
    auto mul = [](const std::array<double, 9>& p, const std::array<double, 9>& q) {
        std::array<double, 9> r{};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                for (int k = 0; k < 3; k++) r[3 * i + j] += p[3 * i + k] * q[3 * k + j];
        return r;
    };
    // Because of the row-vector form, rx times ry times rz applies the x turn first, then y, then
    // z.
    return mul(mul(rx, ry), rz);
}

// The cell of coordinate v with cells of size s, by the grid's boundary rule
// (below zero a boundary belongs to the lower cell), found by scanning cells.
int cell_of(int v, int s) {
    // Only cells -400 to 399 are scanned, so the magnitude of v must stay below 400 times s, or
    // the test fails.
    for (int k = -400; k < 400; k++) {
        // With s = 100: v = 100 falls in cell 1, v = 0 in cell 0, v = -1 in cell -1, and v = -100
        // in cell -2.
        const bool inside = v >= 0 ? (k * s <= v && v < (k + 1) * s) : (k * s < v && v <= (k + 1) * s);
        if (inside) return k;
    }
    ADD_FAILURE() << "no cell for " << v;
    return 0;
}

// The result is always in 0 to count - 1, even for negative n. For example, wrap(-1, 8) is 7.
int wrap(int n, int count) { return ((n % count) + count) % count; }

class StageGrid : public test::ObjectFixture {
protected:
    void SetUp() override {
        ObjectFixture::SetUp();
        memory.set_u16(screen_width.address, 320);
        memory.set_u16(screen_height.address, 240);
        callee_fakes().on("func_80012518", [](uint8_t*, morvex_context* c) {
            // The fake returns atan2(a0, a1) in 12-bit angle units, rounded to the nearest whole
            // unit.
            const double angle = std::atan2(static_cast<int32_t>(a0(c)), static_cast<int32_t>(a1(c)));
            return_s32(c, static_cast<int32_t>(std::lround(angle * 4096 / two_pi)));
        });
        callee_fakes().on("math_rotate", [](uint8_t* r, morvex_context* c) {
            const auto m = rotation(read_s16(r, a1(c)), read_s16(r, a1(c) + 2), read_s16(r, a1(c) + 4));
            // The fake first writes a 4x4 float identity (indices 0, 5, 10 and 15). It then puts
            // the 3x3 rotation from the three s16 angles at a1 into the upper-left corner, with
            // rows 16 bytes apart.
            for (uint32_t i = 0; i < 16; i++) write_f32(r, a0(c) + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
            for (uint32_t i = 0; i < 3; i++)
                for (uint32_t j = 0; j < 3; j++) write_f32(r, a0(c) + 16 * i + 4 * j, static_cast<float>(m[3 * i + j]));
        });
        callee_fakes().on("func_8001386C", [](uint8_t* r, morvex_context* c) {
            for (uint32_t j = 0; j < 3; j++) {
                float sum = 0;
                for (uint32_t i = 0; i < 3; i++) {
                    // The fake multiplies the three s32 values at a0, as a row vector, by the 3x3
                    // part of the float matrix at a2. Each result is rounded half away from zero
                    // and stored at a1.
                    sum += static_cast<float>(read_s32(r, a0(c) + 4 * i)) * read_f32(r, a2(c) + 16 * i + 4 * j);
                }
                write_s32(r, a1(c) + 4 * j, round_half_away_s32(sum));
            }
        });
        memory.set_u32(models::camera_object.address, camera);
    }
    // A grid of cols x rows cells, whose cell (r, c) calls the list at
    // list_base + 16 * (r << 8 | c).
    void build(int cols, int rows, int cell_w, int cell_d) {
        int lookups = 0;
        // The fake hands out indices 1, 2, and so on. The first lookup therefore gets the
        // dimensions entry and the second the kmd model entry, both filled in below.
        callee_fakes().on("asset_find", [&lookups](uint8_t*, morvex_context* c) { return_s32(c, 1 + lookups++); });
        memory.set_u32(models::asset_table.address + models::asset_entry::size, dimensions);
        // The cells are a kmd model: its entry holds the model asset R and,
        // in its second data word, the kmd template built from it.
        memory.set_u32(models::asset_table.address + 2 * models::asset_entry::size, 0x80430000u);
        memory.set_u32(models::asset_table.address + 2 * models::asset_entry::size + 4, cells);
        // The four dimension words are, in order, cols, rows, cell width and cell depth.
        for (uint32_t i = 0; i < 4; i++) {
            memory.set_u32(dimensions + 4 * i,
                           static_cast<uint32_t>(std::array<int, 4>{cols, rows, cell_w, cell_d}[i]));
        }
        // R, its texture record (format 4, palette 3) and palette tables.
        memory.set_u32(cells + 4, 0x80430000u);
        memory.set_u32(0x80430004u, 0x80431000u);
        memory.set_u32(0x80431000u + 0x1C, 0x80432000u);
        memory.set_u32(0x80432000u + 0xC, 0x80433000u);
        memory.set_u32(0x80433000u + 8, 4);
        memory.set_u32(0x80433000u + 0xC, 3);
        memory.set_u32(0x80430000u + 0xC0, 0x80440000u);
        for (int r = 0; r < rows; r++) {
            for (int c = 0; c < cols; c++) {
                // The table is row-major from cells + 0x154. For example, r = 2, c = 5 gives index
                // 0x205, so the list is at list_base + 0x2050.
                memory.set_u32(cells + 0x154 + 4 * static_cast<uint32_t>(r * cols + c),
                               list_base + 16 * static_cast<uint32_t>(r << 8 | c));
            }
        }
        call(func_8001B5B0, {0x80450000u, 3});
    }
    void look(std::array<int32_t, 3> from, std::array<int32_t, 3> at, int32_t distance) {
        for (uint32_t i = 0; i < 3; i++) {
            // The camera position is stored at offset 0x20 of the camera object.
            memory.set_u32(camera + 0x20 + 4 * i, static_cast<uint32_t>(from[i]));
            memory.set_u32(models::camera_target.address + 4 * i, static_cast<uint32_t>(at[i]));
        }
        memory.set_u32(models::debug_value.address, static_cast<uint32_t>(distance));
    }
    int16_t s16(Global<int16_t> g) { return read(rdram(), g); }
    // The cells called, in order, as (row, column) of the table.
    std::vector<std::pair<int, int>> drawn() {
        std::vector<std::pair<int, int>> out;
        const auto commands = commands_in(gfx_buffer::main_list.offset, main_list_cursor);
        // The first seven commands are skipped. Each command after them must be 0x06000000, with a
        // list address as its second word.
        for (size_t i = 7; i < commands.size(); i++) {
            EXPECT_EQ(commands[i].first, 0x06000000u);
            // Setting the top bit restores the form the list addresses were written in, before
            // list_base is subtracted.
            const uint32_t index = ((commands[i].second | 0x80000000u) - list_base) / 16;
            out.emplace_back(static_cast<int>(index >> 8), static_cast<int>(index & 0xFF));
        }
        return out;
    }
};

TEST_F(StageGrid, SetUpStoresTheDimensionsPaletteAndFixedMatrix) {
    build(8, 5, 100, 150);
    // The cell table address is kept as the background pass.
    EXPECT_EQ(word(background_pass.address), cells + 0x154);
    EXPECT_EQ(word(grid_cell_asset.address), cells);
    EXPECT_EQ(word(grid_palette.address), 0x80440000u + 32 * 3) << "a 16-colour palette for a 4-bit texture";
    EXPECT_EQ(s16(grid_cells), 40);
    EXPECT_EQ(s16(grid_centre_col), 4);
    EXPECT_EQ(s16(grid_centre_row), 4) << "both centres hold cols / 2";
    // The width is 8 x 100 and the depth 5 x 150.
    EXPECT_EQ(s16(grid_width), 800);
    EXPECT_EQ(s16(grid_depth), 750);
    const auto rotate = callee_fakes().calls_of("math_rotate").back();
    // Read as s16, 0xFC00 is -1024.
    EXPECT_EQ(memory.u16(rotate.args[1]), 0xFC00u) << "a quarter turn down";
    EXPECT_EQ(callee_fakes().texts("math_mtxf2mtx").back(),
              (test::FakeCall{"math_mtxf2mtx", {grid_matrix.address, models::scratch_matrix.address}}.text()));
}

TEST_F(StageGrid, TheViewVolumeOfTheWorkedExample) {
    build(8, 8, 100, 100);
    // With the camera straight above the target, the far corner below works out as 8500 * 320 /
    // 500 = 5440, then 5440 >> 1 = 2720, negated.
    look({0, 1000, 0}, {0, 0, 0}, 500); // straight down: D = 1000
    call(setup_pcl_projection);
    const uint32_t corners = grid_corners.address;
    // The corners are 16 bytes apart, with x, y and z at offsets 0, 4 and 8.
    EXPECT_EQ(static_cast<int32_t>(word(corners)), 480);
    EXPECT_EQ(static_cast<int32_t>(word(corners + 4)), 500);
    EXPECT_EQ(static_cast<int32_t>(word(corners + 8)), 360);
    EXPECT_EQ(static_cast<int32_t>(word(corners + 16 * 6)), -((8500 * 320 / 500) >> 1));
    EXPECT_EQ(static_cast<int32_t>(word(corners + 16 * 6 + 4)), 7500);
}

TEST_F(StageGrid, DrawnCellsAreThoseUnderTheViewVolumeByBruteForce) {
    struct Case {
        std::array<int32_t, 3> from, at;
        int32_t distance;
        int cols, rows, cell_w, cell_d;
    };
    const Case cases[] = {
        {{0, 600, -1200}, {0, 0, 0}, 500, 8, 8, 400, 400},
        {{-3000, 900, 2500}, {-2600, 100, 2200}, 400, 12, 6, 300, 500},
        {{5000, 400, -5000}, {4000, 0, -4000}, 700, 16, 16, 250, 250},
        {{100, 2000, 100}, {-50, 0, 0}, 500, 5, 7, 1000, 800},
    };
    for (const Case& c : cases) {
        // open_frame comes first so that each case reads only its own frame's commands.
        open_frame();
        build(c.cols, c.rows, c.cell_w, c.cell_d);
        look(c.from, c.at, c.distance);
        call(update_pcl_and_render_backgrounds);

        // The box is the corners' bounds in x and z.
        std::vector<int> xs, zs;
        for (uint32_t i = 0; i < 8; i++) {
            // The world corners are read as s16, with x at offset 0 and z at offset 8.
            xs.push_back(static_cast<int16_t>(word(grid_world_corners.address + 16 * i)));
            zs.push_back(static_cast<int16_t>(word(grid_world_corners.address + 16 * i + 8)));
        }
        const int min_x = *std::min_element(xs.begin(), xs.end()), max_x = *std::max_element(xs.begin(), xs.end());
        const int min_z = *std::min_element(zs.begin(), zs.end()), max_z = *std::max_element(zs.begin(), zs.end());
        EXPECT_EQ(s16(grid_min_x), min_x);
        EXPECT_EQ(s16(grid_max_z), max_z);

        // Every cell a coordinate of the box falls in, scanned one unit at a
        // time; one more row before the first.
        const int centre = c.cols / 2;
        std::set<int> columns, rows;
        // Columns grow with x from the centre column. Rows run against z, so a larger z gives a
        // smaller row.
        for (int x = min_x; x <= max_x; x++) columns.insert(centre + cell_of(x, c.cell_w));
        for (int z = min_z; z <= max_z; z++) rows.insert(centre - cell_of(z, c.cell_d));
        // The rows set is ordered, so its first element is the lowest row. Adding one below it
        // gives the extra row.
        rows.insert(*rows.begin() - 1);
        std::vector<std::pair<int, int>> expected;
        for (int row : rows)
            for (int column : columns) expected.emplace_back(wrap(row, c.rows), wrap(column, c.cols));
        EXPECT_EQ(drawn(), expected) << "camera at " << c.from[0] << "," << c.from[2];

        // And every point of the view volume lies over a drawn cell.
        const auto turn =
            rotation(static_cast<int16_t>(memory.u16(callee_fakes().calls_of("math_rotate").back().args[1])),
                     static_cast<int16_t>(memory.u16(callee_fakes().calls_of("math_rotate").back().args[1] + 2)), 0);
        for (double f : {0.0, 0.5, 1.0}) {
            for (double u : {-1.0, 0.0, 1.0}) {
                for (double v : {-1.0, 0.3, 1.0}) {
                    double corner[3];
                    for (int k = 0; k < 3; k++) {
                        const auto near = static_cast<int32_t>(word(grid_corners.address + 4 * k));
                        // Offset 64 is corner 4, which is read as the far counterpart of corner 0.
                        // f blends from the near corner to the far one.
                        const auto far = static_cast<int32_t>(word(grid_corners.address + 64 + 4 * k));
                        corner[k] = near + f * (far - near);
                    }
                    // u and v sweep the x and z half-extents from -1 to 1, sampling across the
                    // volume.
                    const double p[3] = {corner[0] * u, corner[1], corner[2] * v};
                    // The world x and z are p times the turn's first and third columns, plus the
                    // target.
                    const double wx = p[0] * turn[0] + p[1] * turn[3] + p[2] * turn[6] + c.at[0];
                    const double wz = p[0] * turn[2] + p[1] * turn[5] + p[2] * turn[8] + c.at[2];
                    const int column = centre + cell_of(static_cast<int>(std::lround(wx)), c.cell_w);
                    const int row = centre - cell_of(static_cast<int>(std::lround(wz)), c.cell_d);
                    EXPECT_TRUE(columns.count(column) && rows.count(row)) << wx << "," << wz;
                }
            }
        }
    }
}

} // namespace
} // namespace quellmar
