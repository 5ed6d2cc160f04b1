// The fighter turns its upper body and head toward the opponent while it
// stands: the yaw to the opponent is split between the upper-body node and the
// root node with limits, reached with an accelerating and decelerating step,
// and a pitch toward the opponent's head is added.

#include <algorithm>

#include "fighter_records.h"
#include "game_models/functions.h"
#include "headings.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

// A playing-state flag bit that keeps tracking on outside the standing actions.
constexpr uint32_t keeps_tracking = 0x4000;
// Actions 0 and 7 always track; any other action tracks only when its state has keeps_tracking.
constexpr int16_t standing_actions[] = {0, 7};
// Added to the opponent's root height so the pitch aims at the head.
constexpr float head_height = 360.0f;
constexpr int32_t target_low = -1100;
constexpr int32_t target_high = 1700;
// The root share stays within ±600; only the overflow beyond that goes to the upper body, bounded
// by upper_low and upper_high.
constexpr int32_t root_limit = 600;
constexpr int32_t upper_low = -500;
constexpr int32_t upper_high = 1100;
constexpr int32_t speed_cap = 60;
// Acceleration grows by 2 each frame until the midpoint, then shrinks by 2, which gives a smooth
// start and stop.
constexpr int32_t jerk = 2;

struct Shares {
    int32_t upper;
    int32_t root;
};

// The step goes to the root share first up to its limit, the rest to the upper
// body; going back, the upper body gives way first.
Shares distribute(Shares s, int32_t step) {
    // Example: upper 0, root 500, step 150 gives root 600, upper 50. Going back from upper 50,
    // root 600 with step -80 gives rest -30, so upper 0, root 570.
    if (s.root > 0) {
        if (step >= 0) {
            if (s.root + step <= root_limit) return {s.upper, s.root + step};
            return {std::min(s.upper + (s.root + step - root_limit), upper_high), root_limit};
        }
        const int32_t rest = s.upper + step;
        if (rest >= 0) return {rest, s.root};
        return {0, std::max(s.root + rest, 0)};
    }
    if (s.root < 0) {
        if (step < 0) {
            if (s.root + step >= -root_limit) return {s.upper, s.root + step};
            return {std::max(s.upper + (s.root + step + root_limit), upper_low), -root_limit};
        }
        const int32_t rest = s.upper + step;
        if (rest <= 0) return {rest, s.root};
        return {0, std::min(s.root + rest, 0)};
    }
    // When the root share is zero, the whole step goes to the root, unclamped.
    return {s.upper, step};
}

void rotate(uint8_t* rdram, morvex_context* ctx, uint32_t matrix, int32_t x, int32_t y) {
    // The three angles (x, y, 0) are placed at offset 0x10 of a 0x18-byte guest stack frame and
    // passed to math_rotate.
    GuestFrame frame(ctx, 0x18);
    const uint32_t angles = frame.local(0x10);
    write_s16(rdram, angles, wrap_s16(x));
    write_s16(rdram, angles + 2, wrap_s16(y));
    write_s16(rdram, angles + 4, 0);
    call_game(rdram, ctx, math_rotate, matrix, angles);
}

} // namespace

// func_8003184C (fighter object): the tracking task's callback, every frame.
extern "C" void func_8003184C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const uint32_t i = index_of(rdram, p);
    // Each accessor reads or writes this player's slot of a two-entry global; put wraps the value
    // to 16 bits.
    const auto get = [&](GlobalArray<int16_t, 2> array) { return static_cast<int32_t>(read(rdram, array[i])); };
    const auto put = [&](GlobalArray<int16_t, 2> array, int32_t value) { write(rdram, array[i], wrap_s16(value)); };

    const int16_t action = read(rdram, p, player_record::action_index);
    const bool on = std::find(std::begin(standing_actions), std::end(standing_actions), action) !=
                        std::end(standing_actions) ||
                    (state_flags_of(rdram, playing_state(rdram, p)) & keeps_tracking) != 0;
    // When tracking is off, target and pitch stay 0, so the shares ease back to neutral.
    int32_t pitch = 0;
    int32_t target = 0;
    if (on) {
        const uint32_t opponent = read(rdram, models::fighter_side[1u - i]);
        const float height = read(rdram, model_of(rdram, opponent), models::model_record::root_world[13]);
        pitch = static_cast<int32_t>(call_game(rdram, ctx, func_80012518, trunc_to_s32(height + head_height),
                                               read(rdram, models::pair_distance)));
        target = static_cast<int16_t>(
            call_game(rdram, ctx, angle_diff, toward_heading(rdram, i), heading_of(rdram, object)));
        // The heading error is truncated to 16 bits, then clamped to [-1100, 1700].
        target = std::clamp(target, target_low, target_high);
    }

    Shares shares{get(track_upper), get(track_root)};
    const int32_t delta = target - (shares.upper + shares.root);
    // Once settled, the motion profile resets and the current total becomes the start of the next
    // move.
    if (delta == 0) {
        put(track_accel, 0);
        put(track_speed, 0);
        put(track_jerk, jerk);
        put(track_start, shares.upper + shares.root);
    }
    // Halfway between start and target; for example, start 0 and target 1000 give 500.
    put(track_midpoint, (target + get(track_start)) >> 1);
    // From rest: accel 2, speed 2; then accel 4, speed 6; then 6 and 12. At 60 the speed is capped
    // and the jerk stops, and a speed below 1 restarts at 2.
    put(track_accel, get(track_accel) + get(track_jerk));
    put(track_speed, get(track_speed) + get(track_accel));
    if (get(track_speed) > speed_cap) {
        put(track_speed, speed_cap);
        put(track_jerk, 0);
    }
    if (get(track_speed) < 1) {
        put(track_speed, jerk);
        put(track_jerk, jerk);
    }
    const int32_t speed = get(track_speed);
    // The step is clamped to delta, so the total never overshoots the target.
    const int32_t step = std::clamp(delta, -speed, speed);
    shares = distribute(shares, step);
    put(track_upper, shares.upper);
    put(track_root, shares.root);

    const int32_t total = get(track_upper) + get(track_root);
    const int32_t midpoint = get(track_midpoint);
    // Once the total passes the midpoint while accelerating, the jerk turns to -2 and the motion
    // slows toward the target.
    if (get(track_accel) > 0 && (step < 0 ? total <= midpoint : total >= midpoint)) {
        put(track_jerk, -jerk);
    }
    // The upper-body node gets the pitch and the upper yaw; the root node gets only the root yaw.
    rotate(rdram, ctx, p + player_record::upper_tracking_node.offset + models::transform_node::local.offset,
           pitch, get(track_upper));
    rotate(rdram, ctx, p + player_record::root_tracking_node.offset + models::transform_node::local.offset, 0,
           get(track_root));
}
