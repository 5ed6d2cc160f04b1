// Camera cutscenes: an animation started by a fighter's move plays over the
// framing that follows the fighters, and the circling shake of the scripted
// scenes turns around a target drifting to its goal.

#include <algorithm>

#include "angle_tables.h"
#include "camera_support.h"
#include "game_common/call.h"
#include "integer_math.h"
#include "game_common/numeric.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_modes/memory_map.h"
#include "game_sdk/functions.h"

using namespace quellmar;
using namespace quellmar::models;
namespace game_object = kernel::game_object;
namespace object_task = kernel::object_task;

namespace {

// This frame-option bit is cleared when the cutscene hands over to the battle camera.
constexpr uint32_t frame_flag_snapshot = 0x1;
// toward moves a value at most this far each frame and never past its goal. From 100 with a goal
// of 103 it reaches 103 at once; with a goal of 90 it goes to 95.
constexpr int32_t drift_per_frame = 5;
// Radius bounds at which the spread reverses sign. The radius is checked before the flip, so it
// can pass a bound by one spread for a frame.
constexpr int32_t widest_circle = 1800;
constexpr int32_t narrowest_circle = 1500;
// Eye-height bounds for the rise. A positive rise flips once y exceeds -360, and a negative rise
// flips once y drops below -1200.
constexpr int32_t lowest_eye = -360;
constexpr int32_t highest_eye = -1200;

int32_t toward(int32_t value, int32_t goal) {
    if (goal < value) return std::max(value - drift_per_frame, goal);
    if (goal > value) return std::min(value + drift_per_frame, goal);
    return value;
}

} // namespace

// camera_cutscene_playback(camera object): the saved framing follows the
// fighters; while the animation runs, its pose is shown; at its last frame
// the battle camera takes over, unless the scene holds the pose.
extern "C" void camera_cutscene_playback(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    // The framing that follows the fighters is restored, advanced one orbit step and saved again
    // every frame. This keeps it current underneath the animation, ready for when the battle
    // camera takes over.
    call_game(rdram, ctx, camera_save_target_pos);
    write_vector(rdram, eye_address(object), read_vector(rdram, saved_eye.address));
    set_camera_target(rdram, read_vector(rdram, saved_target.address));
    write(rdram, background_scroll_x, static_cast<int32_t>(read(rdram, saved_bg_x)));
    write(rdram, background_scroll_y, static_cast<int32_t>(read(rdram, saved_bg_y)));
    write(rdram, bg_param, static_cast<int32_t>(read(rdram, saved_bg_param)));
    write(rdram, tilt, read(rdram, saved_tilt));
    call_game(rdram, ctx, camera_orbit_update, object, 0);
    call_game(rdram, ctx, camera_save_state);

    if (camera_animation_running(rdram, object)) {
        // The timer is advanced as a 16-bit value. With a frame count of 120, the animation ends
        // when the timer reaches 119.
        const int16_t frame = static_cast<int16_t>(read(rdram, object, game_object::timer) + 1);
        write(rdram, object, game_object::timer, frame);
        const uint32_t model = read(rdram, object, game_object::model);
        if (frame >= read(rdram, model, model_record::frame_count) - 1) {
            // Clearing the animation entry stops the animation on both paths, whether or not the
            // scene then holds the pose.
            write_u32(rdram, camera_animation_entry(rdram, object), 0);
            // The battle camera takes over unless the round-end flag and the result-ready flag are
            // both set. In that case the hold is set and control falls through to show the
            // cutscene pose.
            if (read(rdram, modes::round_end_flag) == 0 || read(rdram, modes::round_result_ready) == 0) {
                const uint32_t task = camera_task(rdram, object);
                write(rdram, task, object_task::callback, address_of::camera_battle_update);
                // A delay of 1 starts the battle update on the next frame. The return skips the
                // cutscene pose so that the restored framing stays in place.
                write(rdram, task, object_task::delay, 1);
                clear_bits(rdram, kernel::frame_options, frame_flag_snapshot);
                change_fighter_object_flags(rdram, 0, fighter_in_outro);
                return;
            }
            write(rdram, cutscene_hold, 1);
        }
    }
    // Shown while the animation runs or the pose is held. The background height drops by the
    // cutscene factor times the camera height, truncated.
    clear_bits(rdram, kernel::frame_options, frame_flag_background_frozen);
    write_vector(rdram, eye_address(object), read_vector(rdram, cutscene_eye.address));
    set_camera_target(rdram, read_vector(rdram, cutscene_target.address));
    write(rdram, background_scroll_x, 0);
    const float lifted = read(rdram, cutscene_bg_factor) * static_cast<float>(read(rdram, camera_height));
    write(rdram, background_scroll_y, static_cast<int32_t>(read(rdram, cutscene_bg_y)) - trunc_to_s32(lifted));
    write(rdram, bg_param, static_cast<int32_t>(read(rdram, cutscene_bg_param)));
    write(rdram, tilt, read(rdram, cutscene_tilt));
}

// camera_cutscene_shake(camera object): the target drifts to its goal, the
// eye circles it with a radius breathing between 1500 and 1800 and a height
// between -1200 and -360.
extern "C" void camera_cutscene_shake(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    // Circling always releases a held cutscene pose.
    write(rdram, cutscene_hold, 0);
    Vector3 target = camera_target_vector(rdram);
    target.x = toward(target.x, read(rdram, circle_goal[0]));
    target.z = toward(target.z, read(rdram, circle_goal[2]));
    set_camera_target(rdram, target);
    Vector3 eye = read_vector(rdram, eye_address(object));
    // The radius is measured on the ground plane only, as the rounded distance from the target to
    // the eye in x and z.
    const int32_t r = rounded_length(rdram, ctx, eye.x - target.x, eye.z - target.z);

    // The per-frame turn is added to the stored yaw and masked to 12 bits, so the yaw wraps within
    // 0 to 4095.
    const int32_t yaw = (read(rdram, circle_turn) + static_cast<int16_t>(read(rdram, object, game_object::kind_words[1]))) & 0xFFF;
    write(rdram, object, game_object::kind_words[1], static_cast<uint32_t>(yaw));
    int16_t spread = read(rdram, circle_spread);
    // The radius uses the spread from before any flip. With r = 1799 and spread 2, the radius is
    // 1801, the eye is placed at 1801 this frame, and -2 is stored for the next.
    const int32_t radius = r + spread;
    if (spread > 0 && radius > widest_circle) spread = static_cast<int16_t>(-spread);
    if (spread < 0 && radius < narrowest_circle) spread = static_cast<int16_t>(-spread);
    write(rdram, circle_spread, spread);

    eye.x = target.x + (wrapping_product(radius, fixed_cosine(rdram, yaw)) >> 12);
    eye.z = target.z + (wrapping_product(radius, fixed_sine(rdram, yaw)) >> 12);
    int16_t rise = read(rdram, circle_rise);
    // The rise is applied before its bound test, so the eye may step once beyond a bound before
    // turning back.
    eye.y += rise;
    if (rise > 0 && eye.y > lowest_eye) rise = static_cast<int16_t>(-rise);
    if (rise < 0 && eye.y < highest_eye) rise = static_cast<int16_t>(-rise);
    write(rdram, circle_rise, rise);
    write_vector(rdram, eye_address(object), eye);
}

// camera_cutscene_shake_start(camera object, word): the circling set up with
// a random turn (1 to 3) and spread (0 to 2) per frame, heading from the
// target towards the eye, and its first step taken.
extern "C" void camera_cutscene_shake_start(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t kept = a1(ctx);
    const Vector3 eye = read_vector(rdram, eye_address(object));
    const Vector3 target = camera_target_vector(rdram);
    const int32_t dx = eye.x - target.x;
    const int32_t dz = eye.z - target.z;
    const int32_t r1 = static_cast<int32_t>(call_game(rdram, ctx, guRandom));
    // guRandom's word is taken as signed, so the remainder can be -1, 0 or 1. This makes the turn
    // 1, 2 or 3, and makes the spread below 0, 1 or 2.
    write(rdram, circle_turn, static_cast<int16_t>(r1 % 2 + 2));
    // Every circle starts with the eye rising at one unit per frame.
    write(rdram, circle_rise, -1);
    const int32_t r2 = static_cast<int32_t>(call_game(rdram, ctx, guRandom));
    write(rdram, circle_spread, static_cast<int16_t>(r2 % 2 + 1));
    const uint32_t task = camera_task(rdram, object);
    // With delay 0, the shake is the task's mode from the next task pass on.
    write(rdram, task, object_task::callback, address_of::camera_cutscene_shake);
    write(rdram, task, object_task::delay, 0);
    write(rdram, object, game_object::kind_words[3], kept);
    write(rdram, object, game_object::kind_words[1], call_game(rdram, ctx, func_80012518, dz, dx));
    // The first step runs immediately, so the eye starts circling in the same frame the shake is
    // set up.
    call_game(rdram, ctx, camera_cutscene_shake, object);
}
