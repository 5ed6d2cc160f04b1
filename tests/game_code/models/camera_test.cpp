// The camera object: creation, the per-frame update with its projection and
// look-at, the background pan, the world wrap and shift, projection of points
// and the snapshots of its framing.

#include <array>
#include <cmath>
#include <numbers>

#include "camera_fixture.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_models/unlisted_functions.h"
#include "math_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::models;

// Reads the 4×4 float matrix at RDRAM address m in row-major order, with row r at m + 16r and
// column c a further 4c bytes. Each float is widened to double so the products below lose nothing
// to float rounding.
DoubleMatrix matrix_at(morvex::test::Rdram& memory, uint32_t m) {
    DoubleMatrix out{};
    for (uint32_t r = 0; r < 4; r++) {
        for (uint32_t c = 0; c < 4; c++) out[r][c] = std::bit_cast<float>(memory.u32(m + 16 * r + 4 * c));
    }
    return out;
}

// A row vector (with w) times a float matrix of RDRAM.
std::array<double, 4> transform(morvex::test::Rdram& memory, uint32_t m, std::array<double, 4> v) {
    const DoubleMatrix matrix = matrix_at(memory, m);
    std::array<double, 4> out{};
    for (uint32_t c = 0; c < 4; c++) {
        // The row vector sits on the left, so out[c] sums v[r] × matrix[r][c]. Row 3 therefore
        // carries the translation, and a w of 0 (a direction) ignores it.
        for (uint32_t r = 0; r < 4; r++) out[c] += v[r] * matrix[r][c];
    }
    return out;
}

void expect_matrix_near(const DoubleMatrix& got, const DoubleMatrix& expected, double tolerance) {
    for (uint32_t r = 0; r < 4; r++) {
        for (uint32_t c = 0; c < 4; c++) {
            // The tolerance is absolute for entries within ±1 and scales with the entry above
            // that, so large entries such as a projection's depth terms are compared relatively.
            EXPECT_NEAR(got[r][c], expected[r][c], tolerance * std::max(1.0, std::abs(expected[r][c]))) << r << ", " << c;
        }
    }
}

// The view maps `eye` to the origin and `target` straight ahead on -z, with
// the world's up (0, -1, 0) up on the screen.
void expect_view_between(morvex::test::Rdram& memory, uint32_t view, Point eye, Point target) {
    const auto at_eye = transform(memory, view, {double(eye.x), double(eye.y), double(eye.z), 1});
    const auto at_target = transform(memory, view, {double(target.x), double(target.y), double(target.z), 1});
    // This is the distance from eye to target; a view that keeps lengths must put the target
    // exactly this far down -z.
    const double d = std::sqrt(std::pow(target.x - eye.x, 2) + std::pow(target.y - eye.y, 2) + std::pow(target.z - eye.z, 2));
    for (uint32_t i = 0; i < 3; i++) EXPECT_NEAR(at_eye[i], 0.0, 5e-3) << i;
    EXPECT_NEAR(at_target[0], 0.0, 5e-3);
    EXPECT_NEAR(at_target[1], 0.0, 5e-3);
    EXPECT_NEAR(at_target[2], -d, 5e-3);
    // A direction with w = 0, so only the rotation acts on it; only the sign of its screen y is
    // checked.
    const auto up = transform(memory, view, {0, -1, 0, 0});
    EXPECT_GT(up[1], 0.0);
}

using Camera = CameraFixture;

TEST_F(Camera, CreationSetsTheDefaults) {
    ASSERT_NE(camera, 0u);
    EXPECT_EQ(memory.u32(camera + 0x1EC), 0x80039118u);
    EXPECT_EQ(mode(), 0x80038DE0u) << "idle until a mode is installed";
    EXPECT_EQ(memory.u32(camera + 0x1F0), memory.u32(camera + 0x1F4));
    EXPECT_EQ(memory.u32(memory.u32(camera + 0x1F4)), 1u);
    EXPECT_EQ(memory.u32(camera + 0x80), 0x20420u);
    EXPECT_EQ(memory.u16(camera + 0x86), 0xFFFFu);
    EXPECT_EQ(eye(), (Point{0, -583, -2200}));
    EXPECT_EQ(target(), (Point{0, -563, 0}));
    EXPECT_EQ(s32(near_plane.address), 600);
    EXPECT_EQ(s32(far_plane.address), 11000);
    EXPECT_EQ(f32(fovy.address), 30.0f);
    EXPECT_EQ(f32(persp_scale.address), 1.0f);
    EXPECT_EQ(s32(debug_value.address), 180);
    const uint32_t model = memory.u32(camera + 0xC8);
    EXPECT_EQ(memory.u16(model), 1u);
    EXPECT_EQ(memory.u32(model + 0x128), camera_node.address);
    EXPECT_EQ(memory.u32(model + 0xAA8), camera_node_anim.address);
    EXPECT_EQ(memory.u32(model + 0x12C), camera_animation_slot.address);
    EXPECT_EQ(memory.u32(camera_animation_slot.address), 0u);
    EXPECT_EQ(memory.u16(model + 0xA0C), 0xFFFDu);
    EXPECT_EQ(memory.u16(model + 0xA0E), 0xFFFDu);
    EXPECT_EQ(memory.u32(camera_node.address + 0x88), model + 0x10) << "node 0 under the model's root";
    EXPECT_EQ(memory.u32(model + 0x10 + 0x88), 0u) << "the root has no parent";

    // The default look-at is built between (0, 0, -2300) and the origin, not from the eye and
    // target checked above.
    expect_view_between(memory, default_look_at_mtx.address, {0, 0, -2300}, {0, 0, 0});
    // With row vectors the view is applied first, so the view-projection is look-at × perspective
    // in that order.
    expect_matrix_near(matrix_at(memory, default_view_proj_mtx.address),
                       multiply(matrix_at(memory, default_look_at_mtx.address), matrix_at(memory, persp_mtx.address)),
                       1e-5);
}

TEST_F(Camera, CreationWithoutRoomGivesNoCamera) {
    const uint32_t tasks = kernel::task_pool.address;
    const uint32_t free_tasks = memory.u32(tasks + 4);
    // Zeroing the free-task word of the kernel task pool leaves no task for the camera's mode, so
    // creation returns 0.
    memory.set_u32(tasks + 4, 0);
    EXPECT_EQ(call(camera_create), 0u) << "no task for its mode";
    // The pool is restored before the second check, so only the object shortage can make that one
    // fail.
    memory.set_u32(tasks + 4, free_tasks);
    // Allocates 0x1000-byte objects until obj_allocate returns 0, leaving no object for the
    // camera.
    while (call(obj_allocate, {0x1000}) != 0) {
    }
    EXPECT_EQ(call(camera_create), 0u) << "no object";
}

TEST_F(Camera, TheUpdateBuildsTheFramesMatrices) {
    set_eye({300, -600, -2000});
    set_target({100, -500, -1800});
    set_s32(camera_height.address, 50);
    set_f32(height_bg_factor.address, 2.0f);
    set_s32(view_yaw.address, 77);
    call(camera_update, {camera});

    // fovy is 30 degrees and the perspective uses half of it, so cot(15°) ≈ 3.732 is the y scale
    // and 3/4 of it the x scale.
    const double cot = 1.0 / std::tan(15.0 * std::numbers::pi / 180.0);
    const DoubleMatrix persp = matrix_at(memory, persp_mtx.address);
    EXPECT_NEAR(persp[0][0], cot * 3.0 / 4.0, 1e-4);
    EXPECT_NEAR(persp[1][1], cot, 1e-4);
    // The depth terms come from near 600 and far 11000: (near + far) / (near - far) = 11600 /
    // -10400, and 2 × near × far / (near - far) goes in row 3. The -1 in column 3 makes w = -z.
    EXPECT_NEAR(persp[2][2], 11600.0 / -10400.0, 1e-4);
    EXPECT_NEAR(persp[3][2], 2.0 * 600 * 11000 / -10400.0, 1e-2);
    EXPECT_EQ(persp[2][3], -1.0);
    const uint32_t buffer = kernel::gfx_buffers.address;
    EXPECT_EQ(memory.u16(buffer + 0x12080), 11u) << "the normaliser in the frame's graphics buffer";

    // camera_height 50 is added to both y values: eye -600 + 50 = -550 and target -500 + 50 =
    // -450.
    expect_view_between(memory, look_at_mtx.address, {300, -550, -2000}, {100, -450, -1800});
    const DoubleMatrix view_proj = matrix_at(memory, view_proj_mtx.address);
    expect_matrix_near(view_proj, multiply(matrix_at(memory, look_at_mtx.address), persp), 1e-5);
    // The fixed-point copy splits each element into an integer halfword at the buffer's start and
    // a fraction halfword 0x20 bytes later. Joining the two gives the element × 65536, truncated.
    const int32_t fixed = static_cast<int32_t>((static_cast<uint32_t>(memory.u16(buffer)) << 16) | memory.u16(buffer + 0x20));
    EXPECT_EQ(fixed, static_cast<int32_t>(std::trunc(view_proj[0][0] * 65536.0)));

    // The yaw from before the update is kept in prev_view_yaw before the new one is computed.
    EXPECT_EQ(s32(prev_view_yaw.address), 77);
    EXPECT_EQ(s32(view_yaw.address), 1536) << "(dz, dx) = (200, -200)";
    // Here dx = -200, dz = 200 and dy = -500 - (-600) = 100. Then |dx| + |dz| = 400, less half the
    // smaller 200, gives 300, so the ratio is 100 / 300.
    EXPECT_EQ(f32(pitch_ratio.address), 100.0f / 300.0f) << "dy over |dx| + |dz| - min / 2";
    // The second billboard angle is 0xF400 less the new yaw, wrapped to 16 bits.
    EXPECT_EQ(static_cast<int16_t>(memory.u16(billboard_angles[1].address)), static_cast<int16_t>(0xF400 - 1536));
    // The first billboard angle is the negated result of func_80012518 on the same rise 100 and
    // run 300.
    EXPECT_EQ(static_cast<int16_t>(memory.u16(billboard_angles[0].address)),
              -static_cast<int16_t>(call(func_80012518, {100, 300})));
    // With the slope 1/3: -10 - 420 / 3 = -150.
    EXPECT_EQ(s32(bg_y_base.address), -150) << "-10 - slope × 420";
    // camera_height 50 × height_bg_factor 2 = 100, which lowers the scroll to -250.
    EXPECT_EQ(s32(background_scroll_y.address), -150 - 100) << "lowered by the height times the factor";
    EXPECT_EQ(s32(background_base_x.address), s32(bg_param.address));

    // While the frame flags freeze the background, it keeps its words.
    set_s32(background_scroll_y.address, 1234);
    memory.set_u32(kernel::frame_options.address, 0x20);
    call(camera_update, {camera});
    EXPECT_EQ(s32(background_scroll_y.address), 1234);
}

TEST_F(Camera, EyeAndTargetOnTheAxisKeepTheLastView) {
    // The eye lies straight above the target, so dx and dz are both 0 and no look-at can be built.
    set_eye({0, -1000, 0});
    set_target({0, 0, 0});
    // Fills the view-projection with 2.0 so that any rewrite would show.
    for (uint32_t i = 0; i < 16; i++) set_f32(view_proj_mtx[i].address, 2.0f);
    memory.set_u32(kernel::gfx_buffers.address, 0);
    call(camera_update, {camera});
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(f32(view_proj_mtx[i].address), 2.0f) << i;
    // Each element 2.0 is 0x00020000 in fixed point. The first word packs the integer halves of
    // elements [0][0] and [0][1], 2 and 2, so it reads 0x00020002 while the float matrix is
    // untouched.
    EXPECT_EQ(memory.u32(kernel::gfx_buffers.address), 0x00020002u) << "its fixed-point copy is still written";
}

TEST_F(Camera, NoHorizontalDistanceKeepsTheLastSlope) {
    // Again there is no horizontal distance, so the pitch ratio, tilt and background height set
    // below must survive the update.
    set_eye({100, -1000, 100});
    set_target({100, 0, 100});
    set_f32(pitch_ratio.address, 0.25f);
    set_f32(tilt.address, 1.5f);
    set_s32(bg_y_base.address, 33);
    call(camera_update, {camera});
    EXPECT_EQ(f32(pitch_ratio.address), 0.25f);
    EXPECT_EQ(f32(tilt.address), 1.5f);
    // tilt_prev ends equal to the unchanged tilt.
    EXPECT_EQ(f32(tilt_prev.address), 1.5f);
    EXPECT_EQ(s32(bg_y_base.address), 33) << "the pan stops before the background height";
}

TEST_F(Camera, TheBackgroundPansWithTheViewingDirection) {
    // Each case gives the previous tilt, the horizontal offsets, the expected new tilt on a 0-to-4
    // scale and the expected change of bg_param.
    const struct {
        float previous;
        int32_t dx, dz;
        float direction;
        int32_t pan;
    } cases[] = {
        {3.9f, 95, 10, 0.1f, -140},   // across the 4 -> 0 seam: +0.2
        {1.0f, -100, 0, 2.0f, -700},  // a quarter turn
        {2.0f, 0, 100, 1.0f, 700},    // dx <= 0, dz >= 0: 2 - r, r = 1
        {0.5f, 100, -100, 3.3333333f, 817}, // dx > 0, dz <= 0: 4 - r, -1.1666 the short way
    };
    // The pan is about -700 per unit of tilt change, taken the short way round the 4-to-0 seam.
    // For example, 3.9 to 0.1 is +0.2 and gives -140, and 0.5 to 3.333 is -1.1667 and gives 817.
    for (const auto& c : cases) {
        set_f32(tilt.address, c.previous);
        set_s32(bg_param.address, 1000);
        set_f32(pitch_ratio.address, 0.5f);
        const uint32_t adx = static_cast<uint32_t>(std::abs(c.dx)), adz = static_cast<uint32_t>(std::abs(c.dz));
        // func_80038F34 takes the signed offsets followed by their magnitudes.
        call(func_80038F34, {static_cast<uint32_t>(c.dx), static_cast<uint32_t>(c.dz), adx, adz});
        EXPECT_EQ(f32(tilt_prev.address), c.previous);
        EXPECT_NEAR(f32(tilt.address), c.direction, 1e-6) << c.dx << ", " << c.dz;
        EXPECT_EQ(s32(bg_param_prev.address), 1000);
        EXPECT_EQ(s32(bg_param.address), 1000 + c.pan) << c.dx << ", " << c.dz;
        // -10 - pitch ratio 0.5 × 420 = -220, the same height rule as in the update test.
        EXPECT_EQ(s32(bg_y_base.address), -220);
    }
}

TEST_F(Camera, PointsProjectThroughTheViewProjection) {
    // w = z: the identity with its last column moved up a row.
    for (uint32_t i = 0; i < 16; i++) set_f32(view_proj_mtx[i].address, i % 5 == 0 && i != 15 ? 1.0f : 0.0f);
    // Element 11 is [2][3], so every output's w equals the input z.
    set_f32(view_proj_mtx[11].address, 1.0f);
    const uint32_t point = 0x80610000u, out = 0x80610020u;
    auto project = [&](float x, float y, float z) {
        set_f32(point, x), set_f32(point + 4, y), set_f32(point + 8, z);
        // Outputs start at 99 so that an output the call leaves alone cannot pass as a result.
        for (uint32_t i = 0; i < 12; i += 4) set_f32(out + i, 99.0f);
        call(camera_project_to_screen, {point, out, out + 4, out + 8});
        return std::array<float, 3>{f32(out), f32(out + 4), f32(out + 8)};
    };
    // x and y are divided by w = 5: 10 / 5 = 2 and 20 / 5 = 4.
    EXPECT_EQ(project(10, 20, 5), (std::array<float, 3>{2, 4, 2}));
    // A negative x keeps its sign after the divide.
    EXPECT_EQ(project(-10, 20, 5), (std::array<float, 3>{-2, 4, 2}));
    EXPECT_EQ(project(10, 20, 0), (std::array<float, 3>{10, 20, 0})) << "w of 0: undivided, no |x|";
    // run_animation starts a camera animation; while it runs, projection yields zeros.
    run_animation(0x80650000u, 10);
    EXPECT_EQ(project(10, 20, 5), (std::array<float, 3>{0, 0, 0})) << "during a camera animation";
}

TEST_F(Camera, TheWorldWrapsOnceAfterTheFrame) {
    set_target({8960, -480, 0});
    set_eye({8000, -480, -2000});
    call(camera_check_bounds, {camera});
    EXPECT_EQ(memory.u32(kernel::hook_functions[0].address), 0u) << "8960 is inside";

    // Only the target changes before this check, so the target's x decides here. At 9000 the
    // camera installs camera_wrapping_post_render as hook 0 with argument 0 and records a shift of
    // -10240 in x at 0x9C and none in z at 0xA0.
    set_target({9000, -480, 0});
    call(camera_check_bounds, {camera});
    EXPECT_EQ(memory.u32(kernel::hook_functions[0].address), address_of::camera_wrapping_post_render);
    EXPECT_EQ(memory.u32(kernel::hook_arguments[0].address), 0u);
    EXPECT_EQ(s32(camera + 0x9C), -10240);
    EXPECT_EQ(s32(camera + 0xA0), 0);

    const Point fighter = point(fighters[0] + 0x20);
    // Run after the frame, the hook moves the target, the fighters and the eye by the recorded
    // shift and rebuilds the look-at from them.
    EXPECT_EQ(call(camera_wrapping_post_render, {0}), 0u);
    EXPECT_EQ(target(), (Point{9000 - 10240, -480, 0}));
    EXPECT_EQ(point(fighters[0] + 0x20), (Point{fighter.x - 10240, fighter.y, fighter.z}));
    EXPECT_EQ(eye(), (Point{8000 - 10240, -480, -2000})) << "the camera moves with the world";
    expect_view_between(memory, look_at_mtx.address, eye(), target());
    EXPECT_EQ(call(camera_wrapping_post_render, {0}), 0u);
    EXPECT_EQ(target(), (Point{9000 - 10240, -480, 0})) << "inside again: nothing more";

    // Past the bound in -z, the shift is +10240 at 0xA0 and x gets none.
    set_eye({0, -480, -9000});
    set_target({0, -480, -8000});
    call(camera_check_bounds, {camera});
    EXPECT_EQ(s32(camera + 0xA0), 10240);
    EXPECT_EQ(s32(camera + 0x9C), 0);
}

TEST_F(Camera, ShiftingTheWorldMovesObjectsAndEmptiesTrails) {
    const uint32_t fixed = call(obj_allocate, {0x1000});
    // An object whose word 0x80 holds 0x10000 is expected to stay where it is when the world
    // shifts.
    memory.set_u32(fixed + 0x80, 0x10000);
    set_point(fixed + 0x20, {5, 6, 7});
    for (uint32_t player = 0; player < 2; player++) {
        for (uint32_t k = 0; k < 4; k++) {
            // Each of the two players has four trails, 0x1458 bytes apart from 0xDE8 in its
            // record. Their counters are set nonzero so that the shift's clearing shows.
            const uint32_t trail = records[player] + 0xDE8 + 0x1458 * k;
            memory.set_u32(trail + 0x1D0, 9);
            memory.set_u32(trail + 0x0C + 0x4C, 3);
            memory.set_u32(trail + 0xEC + 0x50 + 0x4C, 2);
        }
    }
    // The two arguments are the x and z shifts; -50 is passed as its 32-bit pattern.
    call(camera_shift_world, {100, static_cast<uint32_t>(-50)});
    EXPECT_EQ(point(fighters[0] + 0x20), (Point{-400, 0, -50}));
    EXPECT_EQ(point(fighters[1] + 0x20), (Point{600, 0, -50}));
    EXPECT_EQ(point(fixed + 0x20), (Point{5, 6, 7}));
    for (uint32_t player = 0; player < 2; player++) {
        for (uint32_t k = 0; k < 4; k++) {
            const uint32_t trail = records[player] + 0xDE8 + 0x1458 * k;
            EXPECT_EQ(memory.u32(trail + 0x1D0), 0u) << player << k;
            EXPECT_EQ(memory.u32(trail + 0x0C + 0x4C), 0u) << player << k;
            EXPECT_EQ(memory.u32(trail + 0xEC + 0x50 + 0x4C), 0u) << player << k;
            EXPECT_EQ(memory.u32(trail + 0xEC + 0x48), 3u) << "rings of four again";
        }
    }

    set_target({1000, -480, -300});
    // camera_reset_origin moves the world by minus the target's x and z. Fighter 0 goes from
    // (-400, 0, -50) to (-1400, 0, 250), and the target goes to (0, -480, 0) with its y kept.
    EXPECT_EQ(call(camera_reset_origin), 0u);
    EXPECT_EQ(point(fighters[0] + 0x20), (Point{-1400, 0, 250}));
    EXPECT_EQ(target(), (Point{0, -480, 0}));
}

TEST_F(Camera, FramingsAreSavedAndSnapshotted) {
    set_eye({1, 2, 3});
    set_target({4, 5, 6});
    set_s32(background_scroll_x.address, 0x12345);
    set_s32(background_scroll_y.address, -7);
    set_s32(bg_param.address, 0x10009);
    set_f32(tilt.address, 2.5f);
    memory.set_u16(kernel::running_mode.address, 18);
    memory.set_u32(kernel::frame_options.address, 0x100);
    call(camera_save_state);
    EXPECT_EQ(point(saved_eye.address), (Point{1, 2, 3}));
    EXPECT_EQ(point(saved_target.address), (Point{4, 5, 6}));
    // Background values are saved as halfwords: 0x12345 keeps 0x2345, -7 becomes 0xFFF9, and
    // bg_param 0x10009 keeps 9.
    EXPECT_EQ(memory.u16(saved_bg_x.address), 0x2345u);
    EXPECT_EQ(memory.u16(saved_bg_y.address), 0xFFF9u);
    EXPECT_EQ(memory.u16(saved_bg_param.address), 9u);
    EXPECT_EQ(f32(saved_tilt.address), 2.5f);
    EXPECT_EQ(memory.u32(kernel::frame_options.address), 0x100u) << "mode 18 and up";
    // With running mode 17, below 18, saving also sets bit 0 of frame_options.
    memory.set_u16(kernel::running_mode.address, 17);
    call(camera_save_state);
    EXPECT_EQ(memory.u32(kernel::frame_options.address), 0x101u);

    // camera_save_target_pos copies the same framing into the cutscene slots.
    call(camera_save_target_pos);
    EXPECT_EQ(point(cutscene_eye.address), (Point{1, 2, 3}));
    EXPECT_EQ(point(cutscene_target.address), (Point{4, 5, 6}));
    EXPECT_EQ(memory.u16(cutscene_bg_y.address), 0xFFF9u);
    EXPECT_EQ(memory.u16(cutscene_bg_x.address), 0x2345u);
    EXPECT_EQ(memory.u16(cutscene_bg_param.address), 9u);
    EXPECT_EQ(f32(cutscene_tilt.address), 2.5f);
}

TEST_F(Camera, AnimationsStartFromTheirOrigin) {
    const uint32_t model = memory.u32(camera + 0xC8);
    set_point(model + 0x414, {7, 8, 9});
    // camera_set_animation installs the animation pointer in the slot and resets the model's frame
    // words at 0xA0C and 0xA0E and the camera's at 0x84 and 0x86. It puts the eye at the origin
    // and the target at y -480.
    call(camera_set_animation, {camera, 0x80650000u});
    EXPECT_EQ(memory.u32(camera_animation_slot.address), 0x80650000u);
    EXPECT_EQ(memory.u16(model + 0xA0E), 0xFFFFu);
    EXPECT_EQ(memory.u16(model + 0xA0C), 0u);
    EXPECT_EQ(memory.u16(camera + 0x84), 0u);
    EXPECT_EQ(memory.u16(camera + 0x86), 0xFFFFu);
    EXPECT_EQ(target(), (Point{0, -480, 0}));
    EXPECT_EQ(eye(), (Point{0, 0, 0}));
    // The word at 0x52 becomes 1024 here; func_80038E8C below sets it from its third argument
    // instead.
    EXPECT_EQ(memory.u16(camera + 0x52), 1024u);
    EXPECT_EQ(point(model + 0x414), (Point{0, 0, 0}));
    EXPECT_EQ(point(anim_origin.address), (Point{0, 0, 0}));
    EXPECT_EQ(s32(model + 0xA08), 0x7FFF);
    // far_plane is spoiled and node 1's offset set again so that the next call's effect on both
    // shows.
    set_s32(far_plane.address, 5);
    set_point(model + 0x414, {7, 8, 9});
    const uint32_t at = 0x80610000u;
    set_point(at, {100, 200, 300});
    // func_80038E8C starts the animation at the point given: the eye and the animation origin take
    // it, and the target takes its x and z with y -480. It also restores far_plane to 11000.
    call(func_80038E8C, {camera, at, 512, 0x80660000u});
    EXPECT_EQ(memory.u32(camera_animation_slot.address), 0x80660000u);
    EXPECT_EQ(eye(), (Point{100, 200, 300}));
    EXPECT_EQ(target(), (Point{100, -480, 300}));
    EXPECT_EQ(point(anim_origin.address), (Point{100, 200, 300}));
    EXPECT_EQ(memory.u16(camera + 0x52), 512u);
    EXPECT_EQ(point(model + 0x414), (Point{7, 8, 9})) << "the placed start leaves node 1";
    EXPECT_EQ(s32(far_plane.address), 11000);
}

TEST_F(Camera, TheUpdatePlaysTheCameraAnimation) {
    run_animation(0x80650000u, 20);
    const uint32_t model = memory.u32(camera + 0xC8);
    // The record's offset (0, 0, 100) and eye height -777 are what the update reads to place
    // target and eye.
    set_point(model + 0x404, {0, 0, 100});
    set_s32(model + 0x9D8, -777);
    call(camera_update, {camera});
    // On a frame not yet applied, the update drives the model through these three calls in this
    // order.
    EXPECT_EQ(callee_fakes().texts(), (std::vector<std::string>{FakeCall{"model_change_animation", {camera}}.text(),
                                                                 FakeCall{"model_process_animation", {camera}}.text(),
                                                                 FakeCall{"model_update_animated_params", {camera}}.text()}));
    EXPECT_EQ(memory.u16(model + 0xA0E), 0u);
    EXPECT_EQ(memory.u16(camera + 0x86), 0u);
    EXPECT_EQ(target(), (Point{100, 0, 0})) << "the offset turned a quarter about y";
    EXPECT_EQ(point(model + 0x404), (Point{0, 0, 100})) << "the record's offset stays";
    EXPECT_EQ(eye().y, -777);
    callee_fakes().clear_calls();
    set_s32(model + 0x9D8, -700);
    call(camera_update, {camera});
    EXPECT_TRUE(callee_fakes().calls().empty()) << "the same frame is not applied again";
    EXPECT_EQ(eye().y, -700) << "but the eye height follows every frame";
}

} // namespace
} // namespace quellmar::test
