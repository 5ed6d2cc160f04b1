// The orbit framing: both fighters framed at once from the side, without the
// battle camera's smoothing, and the set-up of the geometry the orbit and the
// battle camera share.

#include "angle_tables.h"
#include "camera_support.h"
#include "game_common/call.h"
#include "integer_math.h"
#include "game_common/numeric.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_sdk/functions.h"

using namespace quellmar;
using namespace quellmar::models;
namespace game_object = kernel::game_object;

namespace {

// Zoom past this adds the background slope's share of the excess to the background height: a zoom
// of 2000 with a slope of 150 gives 500 × 150 >> 16 = 1.
constexpr int32_t background_zoom_start = 1500;
// The heading camera_orbit_init gives the camera object before its first orbit step.
constexpr int32_t orbit_yaw = 3072;
// Stored as the eye's base distance; init also uses it, negated, as the z of the eye it leaves in
// place.
constexpr int32_t base_distance = 2300;
// The pitch of the view: the direction of (899, 5045); its length squared
// with 1379 in place of 899 is 27353666.
constexpr int32_t pitch_x = 899;
constexpr int32_t pitch_z = 5045;
// Its rounded root, 5230, becomes the zoom cap and the divisor of init's slopes.
constexpr float orbit_length_squared = 27353666.0f;

int32_t divide(int32_t a, int32_t b) { return divide_s32(a, b).quotient; }


} // namespace

// camera_orbit_update(camera object, apply view): one orbit step.
extern "C" void camera_orbit_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const bool apply_view = (a1(ctx) & 0xFF) != 0;
    // Sets or clears the frame flag that gates camera_update's own background writes; this step
    // writes the background height and base itself further down.
    mark_background_for_replay(rdram);
    call_game(rdram, ctx, camera_push_players_apart, 0);
    // The zoom is kept in the object's third kind word, which init zeroes.
    const int32_t e = zoom_goal(rdram);
    write(rdram, object, game_object::kind_words[2], static_cast<uint32_t>(e));

    const int32_t old_yaw = static_cast<int32_t>(read(rdram, object, game_object::kind_words[1]));
    const int16_t diff = signed_angle_difference(read(rdram, pair_angle_low), static_cast<int16_t>(old_yaw));
    const int32_t side = read(rdram, side_offset);
    // The heading follows the pair's heading, less side_offset in the direction it turned: a
    // difference of 500 with a side of 1024 turns an old yaw of 1000 into 476.
    const int32_t yaw = old_yaw + diff + (diff >= 0 ? -side : side);
    write(rdram, object, game_object::kind_words[1], static_cast<uint32_t>(yaw));
    call_game(rdram, ctx, camera_update_player_facing);
    // Sides are judged against the heading from before this turn, so this takes old_yaw, not yaw.
    set_fighter_sides(rdram, old_yaw);

    const Vector3 p1 = read_vector(rdram, read(rdram, fighter_pos[0]));
    const Vector3 p2 = read_vector(rdram, read(rdram, fighter_pos[1]));
    const Vector3 before = camera_target_vector(rdram);
    // x and z are the fighters' midpoint, and y sinks with the zoom: at zoom 435 and a slope of
    // -5000, -2175000 >> 16 is -34, so y is -514 plus the lift.
    const Vector3 target = {(p1.x + p2.x) >> 1, (wrapping_product(read(rdram, target_y_slope), e) >> 16) + read(rdram, target_lift) + stage_floor_target_y,
                            (p1.z + p2.z) >> 1};
    set_camera_target(rdram, target);
    // place_eye reads the target, so it has to follow set_camera_target.
    place_eye(rdram, object, e, yaw);
    const int32_t dx = target.x - before.x;
    const int32_t dz = target.z - before.z;
    if (dx != 0 || dz != 0) {
        write(rdram, background_scroll_x, read(rdram, background_scroll_x) + background_pan(rdram, ctx, dx, dz));
    }

    const Vector3 eye = read_vector(rdram, eye_address(camera(rdram)));
    const int32_t ex = target.x - eye.x;
    const int32_t ez = target.z - eye.z;
    const uint32_t adx = magnitude(ex), adz = magnitude(ez);
    // A root-free estimate of the horizontal distance: for ex 300 and ez 400 it is 700 - 150 =
    // 550.
    const uint32_t hd = adx + adz - (std::min(adx, adz) >> 1);
    // Straight above or below the target there is no slope: the last one stays.
    if (hd != 0) {
        write(rdram, pitch_ratio, static_cast<float>(target.y - eye.y) / static_cast<float>(hd));
    }
    // Updates tilt, bg_param and bg_y_base from this framing's direction and the pitch ratio just
    // written.
    call_game(rdram, ctx, func_80038F34, ex, ez, adx, adz);
    int32_t background_y = read(rdram, bg_y_base);
    if (e > background_zoom_start) {
        background_y += wrapping_product(e - background_zoom_start, read(rdram, bg_y_slope)) >> 16;
    }
    write(rdram, background_scroll_y, background_y);
    write(rdram, background_base_x, read(rdram, bg_param));

    if (apply_view) {
        // The bounds check may move the eye, so eye and target are read again before the view is
        // built.
        call_game(rdram, ctx, camera_check_bounds, object);
        const Vector3 now_eye = read_vector(rdram, eye_address(object));
        const Vector3 now_target = camera_target_vector(rdram);
        if (!framing_on_axis(now_eye, now_target)) {
            build_view(rdram, ctx, now_eye, now_target, 0);
        }
    }
}

// camera_orbit_init(camera object): the pitch and zoom geometry, the fighters'
// positions watched, one orbit step, then the framing's defaults.
extern "C" void camera_orbit_init(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    // The target's y drops to the stage floor before the geometry is worked out; x and z stay.
    Vector3 target = camera_target_vector(rdram);
    target.y = stage_floor_target_y;
    set_camera_target(rdram, target);

    const int32_t theta = static_cast<int32_t>(call_game(rdram, ctx, func_80012518, pitch_x, pitch_z));
    write(rdram, orbit_angle, theta);
    // eye_rise and eye_run are func_80012854 at theta + 1024 and at theta; place_eye scales both
    // by the zoom.
    write(rdram, eye_rise, -static_cast<int32_t>(call_game(rdram, ctx, func_80012854, theta + 1024)));
    write(rdram, eye_run, static_cast<int32_t>(call_game(rdram, ctx, func_80012854, theta)));
    write(rdram, eye_base_distance, base_distance);
    CallArguments(rdram, ctx).f32(orbit_length_squared);
    sqrtf_morvex(rdram, ctx);
    // Adding half before truncating rounds the result: the root of 27353666 is about 5230.07, so d
    // is 5230.
    const int32_t d = trunc_to_s32(static_cast<double>(result_f32(ctx)) + 0.5);
    write(rdram, zoom_cap, d);
    // Zoom per unit of separation in 16.16: 5230 × 65536 / 2400 gives 142813.
    write(rdram, zoom_slope, divide(wrapping_product(d, 65536), 2400));
    write(rdram, orbit_value_358, divide(-22740992, d));
    write(rdram, eye_base_y, stage_floor_target_y);
    write(rdram, target_y_slope, divide(-26214400, d));
    write(rdram, bg_y_slope, divide(786432, d));
    write(rdram, orbit_value_36c, 291271);

    for (uint32_t player = 0; player < 2; player++) {
        // fighter_pos holds the address of each fighter's position, which every orbit step reads.
        write(rdram, fighter_pos[player], fighter_object(rdram, player) + kernel::game_object::position.offset);
    }
    write(rdram, object, game_object::kind_words[1], static_cast<uint32_t>(orbit_yaw));
    write(rdram, object, game_object::kind_words[2], 0);
    // One step with apply_view 0 fills the pitch ratio, tilt and background values without
    // building a view.
    call_game(rdram, ctx, camera_orbit_update, object, 0);

    // After the step, eye, target and lifts go back to their defaults, so the framing the step
    // placed does not survive init.
    write(rdram, camera_height, 0);
    write_vector(rdram, eye_address(object), {0, stage_floor_target_y, -base_distance});
    set_camera_target(rdram, {0, stage_floor_target_y, 0});
    write(rdram, lift, 0);
    write(rdram, target_lift, 0);
    write(rdram, bg_lift, 0);
}
