// The four hit checks of a fighter (the victim p) against the other fighter's
// attack (q): a punch and a kick, each for a victim on the ground and in the
// air. The first test that finds a point hands it to process_hit.

#include "game_models/functions.h"
#include "hitbox.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr int32_t attacker_on_ground = -20;
constexpr float body_column_lift = 100.0f;
constexpr uint32_t body_radius2 = 80000;
constexpr int16_t floor_column_top = -100;
constexpr uint32_t punch_limb_radius2 = 15000;
constexpr uint32_t kick_limb_radius2 = 50000;
constexpr int32_t punch_reach_bonus = 55000;
constexpr int32_t spark_distance = 100;
constexpr int16_t kick_high = -200;
constexpr uint32_t state_high_kick = 0x1000;
constexpr uint32_t state_low_kick = 0x800;

// The guest locals of one check: the column's reference points L (three s16)
// and T (three s32), a segment A-B, and a single candidate C.
class CheckFrame {
public:
    explicit CheckFrame(morvex_context* ctx) : frame_(ctx, 0x50) {}
    uint32_t l() const { return frame_.local(0x18); }
    uint32_t t() const { return frame_.local(0x20); }
    uint32_t a() const { return frame_.local(0x30); }
    uint32_t b() const { return frame_.local(0x38); }
    uint32_t c() const { return frame_.local(0x40); }

private:
    GuestFrame frame_;
};

uint32_t segment_test(uint8_t* rdram, morvex_context* ctx, uint32_t l, uint32_t t, uint32_t radius2, uint32_t a,
                      uint32_t b) {
    return call_game(rdram, ctx, find_collision_point, l, t, radius2, a, b);
}

// The victim's segment from hit point 0 to hit point 4 against three columns
// of the grounded attacker: its body first, then two limbs at floor level.
void ground_check(uint8_t* rdram, morvex_context* ctx, uint32_t p, uint32_t q, uint32_t limb_1, uint32_t limb_2,
                  uint32_t limb_radius2) {
    const uint32_t attacker = object_of(rdram, q);
    const uint32_t model = model_of(rdram, attacker);
    if (read(rdram, attacker, height) < attacker_on_ground ||
        read(rdram, model, models::model_record::root_local[13]) <
            static_cast<float>(read(rdram, model, models::model_record::root_rest_translation[1]))) {
        return;
    }
    CheckFrame f(ctx);
    write_point(rdram, f.a(), test_point(rdram, hit_point(rdram, p, 0)));
    write_point(rdram, f.b(), test_point(rdram, hit_point(rdram, p, 4)));

    const uint32_t root = read(rdram, hitbox_of(q), hitbox_record::root_point);
    const float rx = read_f32(rdram, root), ry = read_f32(rdram, root + 4), rz = read_f32(rdram, root + 8);
    write_point(rdram, f.l(), {wrap_s16(trunc_to_s32(rx)), wrap_s16(trunc_to_s32(ry - body_column_lift)), wrap_s16(trunc_to_s32(rz))});
    write_s32(rdram, f.t(), trunc_to_s32(rx));
    write_s32(rdram, f.t() + 4, trunc_to_s32(ry));
    write_s32(rdram, f.t() + 8, trunc_to_s32(rz));
    uint32_t hit = segment_test(rdram, ctx, f.l(), f.t(), body_radius2, f.a(), f.b());
    for (const uint32_t limb : {limb_1, limb_2}) {
        if (hit != 0) {
            break;
        }
        const TestPoint g = test_point(rdram, limb);
        write_point(rdram, f.l(), {g[0], floor_column_top, g[2]});
        write_s32(rdram, f.t(), g[0]);
        write_s32(rdram, f.t() + 4, 0);
        write_s32(rdram, f.t() + 8, g[2]);
        hit = segment_test(rdram, ctx, f.l(), f.t(), limb_radius2, f.a(), f.b());
    }
    if (hit != 0) {
        call_game(rdram, ctx, process_hit, p, q, hit);
    }
}

// The victim's column in the air: from its hit point 0 down to its position.
uint32_t air_column(uint8_t* rdram, uint32_t p, const CheckFrame& f) {
    write_point(rdram, f.l(), test_point(rdram, hit_point(rdram, p, 0)));
    return object_of(rdram, p) + game_object::position.offset;
}

// A punch in the air places its hit 100 units from the victim along the
// victim's facing, never above the top of its column.
void place_punch(uint8_t* rdram, morvex_context* ctx, uint32_t p, uint32_t hit, int16_t top) {
    const uint32_t victim = object_of(rdram, p);
    if (read_s16(rdram, hit + 2) < top) {
        write_s16(rdram, hit + 2, top);
    }
    const int32_t theta = (3072 - read(rdram, victim, yaw)) & 0xFFF;
    const int32_t cosine = static_cast<int32_t>(call_game(rdram, ctx, func_80012854, theta));
    const int32_t sine = -static_cast<int32_t>(call_game(rdram, ctx, func_80012854, theta + 1024));
    write_s16(rdram, hit, wrap_s16(read(rdram, victim, game_object::position[0]) +
                                   (static_cast<int32_t>(static_cast<uint32_t>(cosine) * spark_distance) >> 12)));
    write_s16(rdram, hit + 4, wrap_s16(read(rdram, victim, game_object::position[2]) +
                                       (static_cast<int32_t>(static_cast<uint32_t>(sine) * spark_distance) >> 12)));
}

} // namespace

// check_punch_ground (victim, attacker).
extern "C" void check_punch_ground(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const uint32_t q = a1(ctx);
    ground_check(rdram, ctx, p, q,
                 point_or(rdram, q, hitbox_record::has_offset_b, hitbox_record::offset_node_b, hit_point(rdram, q, 2)),
                 point_or(rdram, q, hitbox_record::has_offset_a, hitbox_record::offset_node_a, hit_point(rdram, q, 1)),
                 punch_limb_radius2);
}

// check_kick_ground (victim, attacker).
extern "C" void check_kick_ground(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const uint32_t q = a1(ctx);
    ground_check(rdram, ctx, p, q,
                 point_or(rdram, q, hitbox_record::has_offset_c, hitbox_record::offset_node_c, hit_point(rdram, q, 3)),
                 point_or(rdram, q, hitbox_record::has_offset_d, hitbox_record::offset_node_d, hit_point(rdram, q, 4)),
                 kick_limb_radius2);
}

// check_punch_air (victim, attacker): the attacker's two fists (as segments
// to their offset points where it has them) and its optional eighth point.
extern "C" void check_punch_air(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const uint32_t q = a1(ctx);
    const uint32_t hitbox = hitbox_of(q);
    CheckFrame f(ctx);
    const uint32_t t = air_column(rdram, p, f);
    const int32_t inner = read(rdram, hitbox_of(p), hitbox_record::walk_radius2_inner);
    struct Fist {
        uint32_t point;
        Field<uint8_t> present;
        FieldArea<280> node;
    };
    const Fist fists[] = {{hit_point(rdram, q, 2), hitbox_record::has_offset_b, hitbox_record::offset_node_b},
                          {hit_point(rdram, q, 1), hitbox_record::has_offset_a, hitbox_record::offset_node_a}};
    uint32_t hit = 0;
    for (const Fist& fist : fists) {
        write_point(rdram, f.a(), test_point(rdram, fist.point));
        if (read(rdram, hitbox, fist.present) != 0) {
            write_point(rdram, f.b(), test_point(rdram, hitbox + fist.node.offset + node_world_position));
            hit = segment_test(rdram, ctx, f.l(), t, static_cast<uint32_t>(inner + punch_reach_bonus), f.a(), f.b());
        } else if (call_game(rdram, ctx, is_point_in_hit_range, f.l(), t, inner, f.a()) != 0) {
            hit = f.a();
        }
        if (hit != 0) {
            break;
        }
    }
    if (hit == 0 && read(rdram, hitbox, hitbox_record::has_point_7) != 0) {
        const uint32_t candidate = point_or(rdram, q, hitbox_record::has_offset_e, hitbox_record::offset_node_e,
                                           read(rdram, hitbox, hitbox_record::hit_point_7));
        write_point(rdram, f.c(), test_point(rdram, candidate));
        if (call_game(rdram, ctx, is_point_in_hit_range, f.l(), t, read(rdram, hitbox_of(p), hitbox_record::walk_radius2),
                      f.c()) != 0) {
            hit = f.c();
        }
    }
    if (hit != 0) {
        place_punch(rdram, ctx, p, hit, read_s16(rdram, f.l() + 2));
        call_game(rdram, ctx, process_hit, p, q, hit);
    }
}

// check_kick_air (victim, attacker): the attacker's shins, from hit points 6
// and 5 to its feet, each tested when the attacker's state names that kick or
// the foot is high.
extern "C" void check_kick_air(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const uint32_t q = a1(ctx);
    CheckFrame f(ctx);
    const uint32_t t = air_column(rdram, p, f);
    const uint32_t kick = state_flags_of(rdram, playing_state(rdram, q));
    struct Shin {
        uint32_t foot;
        uint32_t knee;
        uint32_t victim_level; // the victim's hit point deciding the radius
        uint32_t state_kick;
    };
    const Shin shins[] = {
        {point_or(rdram, q, hitbox_record::has_offset_d, hitbox_record::offset_node_d, hit_point(rdram, q, 4)),
         hit_point(rdram, q, 6), hit_point(rdram, p, 6), state_high_kick},
        {point_or(rdram, q, hitbox_record::has_offset_c, hitbox_record::offset_node_c, hit_point(rdram, q, 3)),
         hit_point(rdram, q, 5), hit_point(rdram, p, 5), state_low_kick},
    };
    const uint32_t victim_hitbox = hitbox_of(p);
    for (const Shin& shin : shins) {
        const TestPoint foot = test_point(rdram, shin.foot);
        write_point(rdram, f.a(), test_point(rdram, shin.knee));
        write_point(rdram, f.b(), foot);
        const bool below = static_cast<float>(foot[1]) < height_of(rdram, shin.victim_level);
        const int32_t radius2 = read(rdram, victim_hitbox, below ? hitbox_record::walk_radius2_inner : hitbox_record::walk_radius2);
        if ((kick & shin.state_kick) == 0 && foot[1] >= kick_high) {
            continue;
        }
        const uint32_t hit = segment_test(rdram, ctx, f.l(), t, static_cast<uint32_t>(radius2), f.a(), f.b());
        if (hit != 0) {
            call_game(rdram, ctx, process_hit, p, q, hit);
            return;
        }
    }
}
