// The battle camera: every frame it turns to look at the fighters from the
// side, zooms out as they separate or leave the picture, lifts the view when
// one rises out of its top, follows their midpoint with a dead zone and an
// accelerating speed, pans the background with it and places the eye. Its
// tuning values and running state are the game's data.

#include <algorithm>
#include <cstdlib>

#include "angle_tables.h"
#include "camera_support.h"
#include "game_common/call.h"
#include "integer_math.h"
#include "game_common/numeric.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

using namespace quellmar;
using namespace quellmar::models;
namespace game_object = kernel::game_object;

namespace {

constexpr int32_t turn_settled = 450;
constexpr int32_t turn_speed_settled = 0x20000;
constexpr int32_t turn_speed_top = 0xA0000;
constexpr int32_t turn_speed_up = 0x2000;
constexpr int32_t turn_speed_down = 0x3000;
constexpr int32_t settle_frames = 30;
constexpr int32_t lift_limit = 250;
constexpr int32_t lift_drop = 8;
constexpr int32_t target_lift_drop = 4;
constexpr int32_t farthest = 6500;
constexpr int32_t zoomed_background = 1500;
constexpr int32_t background_floor = -24;
constexpr int32_t pan_limit = 2;

int32_t clamp_step(int32_t value, int32_t step) {
    if (value < -step) return -step;
    if (value > step) return step;
    return value;
}

// A speed accelerated towards its top, or slowed (to at least its floor) when
// the error is small. The slow-down tests the speed less the acceleration.
int32_t next_speed(int32_t speed, bool near, int32_t accel, int32_t decel, int32_t top, int32_t floor) {
    if (near) {
        return speed - accel > floor ? speed - decel : floor;
    }
    return speed + accel < top ? speed + accel : top;
}

struct Projected {
    float x, y, abs_x;
};

Projected project(uint8_t* rdram, morvex_context* ctx, float x, float y, float z) {
    GuestFrame frame(ctx, 0x30);
    const uint32_t point = frame.local(0x10), out = frame.local(0x20);
    write_f32(rdram, point, x);
    write_f32(rdram, point + 4, y);
    write_f32(rdram, point + 8, z);
    call_game(rdram, ctx, camera_project_to_screen, point, out, out + 4, out + 8);
    return {read_f32(rdram, out), read_f32(rdram, out + 4), read_f32(rdram, out + 8)};
}

// A fighter on screen: its position with the height of its head point.
Projected project_fighter(uint8_t* rdram, morvex_context* ctx, uint32_t player) {
    const Vector3 at = read_vector(rdram, read(rdram, fighter_pos[player]));
    const uint32_t head = read(rdram, player_record_of(player), fighting::player_record::hit_points[0]);
    const int32_t head_y = trunc_to_s32(read_f32(rdram, head + 4));
    return project(rdram, ctx, static_cast<float>(at.x), static_cast<float>(head_y), static_cast<float>(at.z));
}

// The turn towards the side view, limited by an accelerating speed; returns
// whether the turn had settled this frame.
bool turn(uint8_t* rdram, uint32_t object, int32_t old_yaw) {
    const int16_t diff = signed_angle_difference(read(rdram, pair_angle_low), static_cast<int16_t>(old_yaw));
    const int32_t side = read(rdram, side_offset);
    int32_t rot = diff < 0 ? diff + side : diff - side;
    int32_t speed = read(rdram, turn_speed);
    if (std::abs(rot) < turn_settled && speed < turn_speed_settled) {
        write(rdram, turn_speed, 0);
        write(rdram, settle_count, settle_frames);
        write(rdram, last_turn, 0);
        write(rdram, object, game_object::kind_words[1], static_cast<uint32_t>(old_yaw));
        return true;
    }
    speed = std::abs(rot) > turn_settled && speed < turn_speed_top ? speed + turn_speed_up : speed - turn_speed_down;
    write(rdram, turn_speed, speed);
    const int32_t limit = speed >> 16;
    write(rdram, turn_step, limit);
    rot = clamp_step(rot, limit);
    write(rdram, last_turn, static_cast<uint8_t>(rot));
    write(rdram, object, game_object::kind_words[1], static_cast<uint32_t>(old_yaw + rot));
    return false;
}

// The zoom moved towards its goal at the zoom speed, or held inside the dead zone.
int32_t smooth_zoom(uint8_t* rdram, int32_t error, int32_t old_dist) {
    if (std::abs(error) < read(rdram, zoom_dead_zone) && read(rdram, last_zoom) == 0) {
        return old_dist;
    }
    const int32_t speed = next_speed(read(rdram, zoom_speed), std::abs(error) < read(rdram, zoom_near),
                                     read(rdram, zoom_accel), read(rdram, zoom_decel), read(rdram, zoom_speed_max),
                                     read(rdram, zoom_speed_min));
    write(rdram, zoom_speed, speed);
    write(rdram, step, speed >> 16);
    const int32_t clamped = clamp_step(error, speed >> 16);
    write(rdram, last_zoom, static_cast<uint8_t>(clamped));
    return old_dist + clamped;
}

// A fighter rising out of the top of the picture lifts the view; a fighter
// near the sides zooms out.
int32_t frame_fighters(uint8_t* rdram, const Projected& one, const Projected& two, int32_t dist, int32_t old_dist) {
    const float highest = std::max(one.y, two.y);
    if (read(rdram, lift) < lift_limit && static_cast<double>(highest) > read(rdram, frame_top_limit)) {
        const float over = static_cast<float>(static_cast<double>(highest) - read(rdram, frame_top_limit));
        write(rdram, lift, trunc_to_s32(static_cast<float>(read(rdram, lift)) + over * 60.0f));
        write(rdram, target_lift, trunc_to_s32(static_cast<float>(read(rdram, target_lift)) - over * 30.0f));
        write(rdram, lift_sum, read(rdram, lift_sum) + read(rdram, lift_rate));
        write(rdram, bg_lift, trunc_to_s32(static_cast<float>(read(rdram, bg_lift)) + over * 2.0f));
        return trunc_to_s32(over * 700.0f + static_cast<float>(old_dist));
    }
    const double hold = read(rdram, frame_top_hold);
    if (static_cast<double>(two.y) > hold || static_cast<double>(one.y) > hold) {
        return old_dist;
    }
    if (read(rdram, lift) <= lift_drop) {
        write(rdram, target_lift, 0);
        write(rdram, lift, 0);
    } else {
        write(rdram, lift, read(rdram, lift) - lift_drop);
        write(rdram, target_lift, read(rdram, target_lift) + target_lift_drop);
    }
    if (read(rdram, bg_lift) != 0) {
        write(rdram, bg_lift, read(rdram, bg_lift) - 1);
    }
    const double side_limit = read(rdram, frame_side_limit);
    if (static_cast<double>(one.abs_x) > side_limit || static_cast<double>(two.abs_x) > side_limit) {
        const float over = static_cast<float>(static_cast<double>(std::max(one.abs_x, two.abs_x)) - side_limit);
        if (static_cast<double>(over) < read(rdram, frame_side_max)) {
            return trunc_to_s32(600.0f * over + static_cast<float>(old_dist));
        }
    }
    return dist;
}

// The target follows the fighters' midpoint once it leaves the dead zone,
// at most the follow speed a frame; the background pans with a settled view.
void follow(uint8_t* rdram, morvex_context* ctx, int32_t mx, int32_t mz, bool settled, bool off_centre) {
    Vector3 target = camera_target_vector(rdram);
    int32_t dx = mx - target.x;
    int32_t dz = mz - target.z;
    const int32_t dead_zone = read(rdram, follow_dead_zone);
    if (std::abs(dx) <= dead_zone && std::abs(dz) <= dead_zone && read(rdram, follow_active) == 0) {
        return;
    }
    const int32_t near = read(rdram, follow_near);
    const int32_t speed =
        next_speed(read(rdram, follow_speed), std::abs(dx) < near && std::abs(dz) < near, read(rdram, follow_accel),
                   read(rdram, follow_decel), read(rdram, follow_speed_max), read(rdram, follow_speed_min));
    write(rdram, follow_speed, speed);
    write(rdram, step, speed >> 16);
    dx = clamp_step(dx, speed >> 16);
    dz = clamp_step(dz, speed >> 16);
    write(rdram, follow_active, dx != 0 || dz != 0 ? 1 : 0);
    target.x += dx;
    target.z += dz;
    set_camera_target(rdram, target);
    if (settled && off_centre && (dx != 0 || dz != 0)) {
        const int32_t pan = std::clamp(background_pan(rdram, ctx, dx, dz), -pan_limit, pan_limit);
        write(rdram, background_scroll_x, read(rdram, background_scroll_x) + pan);
    }
}

} // namespace

// camera_battle_update(camera object): the camera mode of a fight.
extern "C" void camera_battle_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const bool replay = read(rdram, replay_flag) != 0;
    mark_background_for_replay(rdram);
    call_game(rdram, ctx, camera_push_players_apart, 0);
    const int32_t goal = zoom_goal(rdram);
    const int32_t old_dist = static_cast<int32_t>(read(rdram, object, game_object::kind_words[2]));
    const int32_t old_yaw = static_cast<int32_t>(read(rdram, object, game_object::kind_words[1]));

    call_game(rdram, ctx, camera_update_player_facing);
    set_fighter_sides(rdram, old_yaw);
    const bool settled = turn(rdram, object, old_yaw);
    int32_t dist = smooth_zoom(rdram, goal - old_dist, old_dist);

    const Projected one = project_fighter(rdram, ctx, 0);
    const Projected two = project_fighter(rdram, ctx, 1);
    dist = std::min(frame_fighters(rdram, one, two, dist, old_dist), farthest);
    write(rdram, object, game_object::kind_words[2], static_cast<uint32_t>(dist));

    const float lifted = read(rdram, bg_height_factor) * static_cast<float>(read(rdram, camera_height));
    int32_t background_y = read(rdram, bg_lift) + read(rdram, bg_y_base) - trunc_to_s32(lifted);
    if (dist > zoomed_background && background_y < background_floor) {
        background_y = background_floor;
    }
    write(rdram, background_scroll_y, background_y);

    Vector3 target = camera_target_vector(rdram);
    target.y = (wrapping_product(read(rdram, target_y_slope), dist) >> 16) + read(rdram, target_lift) + stage_floor_target_y;
    set_camera_target(rdram, target);

    const Vector3 p1 = read_vector(rdram, read(rdram, fighter_pos[0]));
    const Vector3 p2 = read_vector(rdram, read(rdram, fighter_pos[1]));
    const int32_t mx = (p1.x + p2.x) >> 1;
    const int32_t mz = (p1.z + p2.z) >> 1;
    const Projected middle =
        project(rdram, ctx, static_cast<float>(mx), static_cast<float>(stage_floor_target_y), static_cast<float>(mz));
    follow(rdram, ctx, mx, mz, settled, read(rdram, pan_threshold) < middle.abs_x);

    place_eye(rdram, object, dist, static_cast<int32_t>(read(rdram, object, game_object::kind_words[1])));
    write(rdram, background_base_x, read(rdram, bg_param));

    const bool held = ((read(rdram, player_record_of(0), fighting::player_record::state_flags) |
                        read(rdram, player_record_of(1), fighting::player_record::state_flags)) &
                       flag_held) != 0;
    if ((!camera_animation_running(rdram, object) && !held) || replay) {
        call_game(rdram, ctx, camera_check_bounds, object);
    }
}
