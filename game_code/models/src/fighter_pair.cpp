// The fighter pair as the camera sees it: their separation and heading, kept
// between their minimum distance and 3200 units, a fighter that passed
// through the other put back; and the fighters turned to face each other.

#include <algorithm>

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
namespace player_record = fighting::player_record;

namespace {

constexpr int32_t widest_pair = 3200;
constexpr int32_t crossing_gap = 280;
constexpr int32_t crossing_turn = 512;
constexpr float overlap_margin = 200.0f;
constexpr uint32_t flag_grabbing = 0x1000000;
constexpr uint32_t flag_halved_push = 0x4000000;
constexpr uint32_t flag_pinned = 0x8000;
constexpr uint32_t action_overlaps = 0x80000;
constexpr uint32_t action_flags_word = 0x34;
// Hit points whose heights the overlap test reads: the head, then two more.
constexpr uint32_t head_point = 0;
constexpr uint32_t low_points[2] = {3, 4};

constexpr int32_t facing_reference = 3072;
constexpr int16_t turn_per_frame = 140;
constexpr int16_t settled_turn = 7;
constexpr uint32_t flags_blocking_turns = 0x420010;
constexpr uint32_t flag_facing = 0x200;
constexpr uint32_t flag_turned_away = 0x8;

uint32_t flags_of(uint8_t* rdram, uint32_t record) { return read(rdram, record, player_record::state_flags); }

bool action_has(uint8_t* rdram, uint32_t record, uint32_t bit) {
    const uint32_t action = read(rdram, record, player_record::combat_state_rec);
    return action != 0 && (read_u32(rdram, action + action_flags_word) & bit) != 0;
}

float point_y(uint8_t* rdram, uint32_t record, uint32_t point) {
    return read_f32(rdram, read(rdram, record, player_record::hit_points[point]) + 4);
}

// The lower (smaller y) of a fighter's two low points, truncated.
int32_t lowest_point(uint8_t* rdram, uint32_t record) {
    return trunc_to_s32(std::min(point_y(rdram, record, low_points[0]), point_y(rdram, record, low_points[1])));
}

// Whether the fighters overlap in height (one's head within 200 units of the
// other's low points), or either one's action says they do.
bool overlapping(uint8_t* rdram, uint32_t r1, uint32_t r2) {
    const int32_t h1 = lowest_point(rdram, r1);
    const int32_t h2 = lowest_point(rdram, r2);
    const bool by_height = h1 < h2 ? point_y(rdram, r2, head_point) - overlap_margin < static_cast<float>(h1)
                                   : point_y(rdram, r1, head_point) - overlap_margin < static_cast<float>(h2);
    return by_height || action_has(rdram, r1, action_overlaps) || action_has(rdram, r2, action_overlaps);
}

// The first position moved by `amount` along `angle` (towards it for a
// negative `sign`), the second the same the other way; each step cut to 16
// bits.
void move_apart(uint8_t* rdram, uint32_t p1, uint32_t p2, int16_t amount, int32_t angle, int32_t sign) {
    const int32_t step_x = sign * static_cast<int16_t>(wrapping_product(amount, fixed_cosine(rdram, angle)) >> 12);
    const int32_t step_z = sign * static_cast<int16_t>(wrapping_product(amount, fixed_sine(rdram, angle)) >> 12);
    write_s32(rdram, p1, read_s32(rdram, p1) + step_x);
    write_s32(rdram, p1 + 8, read_s32(rdram, p1 + 8) + step_z);
    write_s32(rdram, p2, read_s32(rdram, p2) - step_x);
    write_s32(rdram, p2 + 8, read_s32(rdram, p2 + 8) - step_z);
}

void settle(uint8_t* rdram, int32_t angle, int32_t distance) {
    write(rdram, pair_prev_angle, read(rdram, pair_angle));
    write(rdram, pair_angle, angle);
    write(rdram, pair_distance, distance);
}

// One fighter turned by at most 140 a frame towards `wanted`, unless its flags
// block turns; its turn amount and facing bits follow.
void turn_towards(uint8_t* rdram, uint32_t player, int32_t wanted, int16_t facing) {
    const uint32_t record = player_record_of(player);
    const uint32_t object = fighter_object(rdram, player);
    const int16_t t = std::clamp<int16_t>(signed_angle_difference(wanted, facing), -turn_per_frame, turn_per_frame);
    if ((flags_of(rdram, record) & flags_blocking_turns) == 0) {
        write(rdram, object, kernel::game_object::angles[1], static_cast<int16_t>(facing_reference - t - facing));
    }
    const int16_t amount = static_cast<int16_t>(t < 0 ? -t : t);
    write(rdram, record, player_record::turn_amount, amount);
    uint32_t flags = flags_of(rdram, record) & ~flag_turned_away;
    flags = amount <= settled_turn ? flags | flag_facing : flags & ~flag_facing;
    write(rdram, record, player_record::state_flags, flags);
}

void turned_away(uint8_t* rdram, uint32_t player) {
    const uint32_t record = player_record_of(player);
    write(rdram, record, player_record::state_flags, (flags_of(rdram, record) | flag_turned_away) & ~flag_facing);
}

} // namespace

// camera_push_players_apart(pushed): the pair measured, crossings undone,
// the separation corrected, the effective distance published.
extern "C" void camera_push_players_apart(uint8_t* rdram, morvex_context* ctx) {
    bool pushed = (a0(ctx) & 0xFF) != 0;
    const uint32_t p1 = read(rdram, fighter_pos[0]);
    const uint32_t p2 = read(rdram, fighter_pos[1]);
    const uint32_t r1 = player_record_of(0);
    const uint32_t r2 = player_record_of(1);
    for (;;) {
        write(rdram, pair_prev_dx, read(rdram, pair_dx));
        write(rdram, pair_prev_dz, read(rdram, pair_dz));
        const Vector3 a = read_vector(rdram, p1);
        const Vector3 b = read_vector(rdram, p2);
        const int32_t dx = a.x - b.x;
        const int32_t dz = a.z - b.z;
        write(rdram, pair_dx, dx);
        write(rdram, pair_height, -std::min(a.y, b.y));
        write(rdram, pair_dz, dz);
        const int16_t angle = static_cast<int16_t>(call_game(rdram, ctx, func_80012518, dz, dx));
        const int16_t dist = static_cast<int16_t>(dx == 0 && dz == 0 ? 0 : rounded_length(rdram, ctx, dx, dz));

        const uint32_t f1 = flags_of(rdram, r1), f2 = flags_of(rdram, r2);
        if (((f1 | f2) & flag_held) != 0 || (f1 & flag_grabbing) != 0 ||
            ((f2 & flag_grabbing) != 0 && dist < widest_pair)) {
            settle(rdram, angle, dist);
            return;
        }
        const bool overlap = overlapping(rdram, r1, r2);
        if (!pushed && overlap &&
            std::abs(signed_angle_difference(angle, read(rdram, pair_angle_low))) > crossing_turn) {
            // The heading flipped while they overlap: one passed through the
            // other. Both go back to their sides, 280 apart.
            pushed = true;
            move_apart(rdram, p1, p2, static_cast<int16_t>((dist + crossing_gap) >> 1), angle, -1);
            continue;
        }

        int32_t correction = 0;
        const int32_t minimum = read(rdram, pair_min_distance);
        if (dist < minimum && !((f1 & flag_pinned) != 0 && (f2 & flag_pinned) == 0)) {
            correction = static_cast<int16_t>(minimum - dist);
            if (action_has(rdram, r1, action_overlaps) || action_has(rdram, r2, action_overlaps) ||
                ((f1 | f2) & flag_halved_push) != 0) {
                correction = static_cast<int16_t>(correction >> 1);
            }
        } else if (dist > widest_pair) {
            correction = widest_pair - dist;
        }
        settle(rdram, angle, dist + correction);
        if (correction != 0 && (overlap || dist > widest_pair)) {
            move_apart(rdram, p1, p2, static_cast<int16_t>(correction >> 1), read(rdram, pair_angle_low), 1);
        }
        return;
    }
}

// camera_update_player_facing(): fighter 1 turned to face away from the
// reference heading, fighter 2 along it, each by at most 140 a frame.
extern "C" void camera_update_player_facing(uint8_t* rdram, morvex_context*) {
    const int16_t reference = read(rdram, pair_angle_low);
    const int16_t f1 = static_cast<int16_t>((facing_reference - read(rdram, fighter_object(rdram, 0), kernel::game_object::angles[1])) & 0xFFF);
    const int16_t f2 = static_cast<int16_t>((facing_reference - read(rdram, fighter_object(rdram, 1), kernel::game_object::angles[1])) & 0xFFF);
    write(rdram, facing_1, f1);
    write(rdram, facing_2, f2);
    if (std::abs(signed_angle_difference(reference, f1)) >= 1024) {
        turn_towards(rdram, 0, reference - 2048, f1);
    } else {
        turned_away(rdram, 0);
    }
    if (std::abs(signed_angle_difference(reference, f2)) >= 1024) {
        turned_away(rdram, 1);
    } else {
        turn_towards(rdram, 1, reference, f2);
    }
}
