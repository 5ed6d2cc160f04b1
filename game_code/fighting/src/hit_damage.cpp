// What a hit does: the reaction the attacking combat state gives for the
// victim's stance and facing, the damage (taken now, stored for the reaction,
// or not at all when blocked), the attacker's damage figures, a knock-out,
// and the spark with both fighters' hold-offs.

#include "hitbox.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

// The attacking state's reactions (combat_state_record +0x0A..+0x1E).
constexpr uint32_t front_stand = 0, front_one = 1, juggle_upright = 2, juggle = 3, front_low = 4, special_20000 = 5,
                   back_stand = 6, back_one = 7, back_low = 8, special_10000 = 9, guard_breaker = 10;

// Victim stance bits (its playing state's flags).
constexpr uint32_t stance_low = 0x2 | 0x8;
constexpr uint32_t stance_any = 0x2 | 0x4 | 0x8;
constexpr uint32_t state_late = 0x80;
constexpr uint32_t state_guard_kind = 0x200;
constexpr uint32_t state_guard = 0x400;
constexpr uint32_t state_juggled = 0x4000;
constexpr uint32_t state_special_10000 = 0x10000;
constexpr uint32_t state_special_20000 = 0x20000;

constexpr int16_t no_hit = 0;
constexpr int16_t blocked_high = 270, blocked_low = 271;
constexpr int16_t guard_broken = 97, guard_broken_kind = 206;
constexpr int16_t deferred_first = 236, deferred_last = 245; // the reaction takes the damage itself
constexpr int16_t ko_back_upright = 118, ko_back_one = 81, ko_front_upright = 70, ko_front_one = 73;
constexpr int16_t late_frame = 12;
constexpr float raised_above = -400.0f;
constexpr float stretched = 200.0f;
constexpr int16_t practice = 40;
constexpr uint16_t mode_knock_out = 0x200;
constexpr uint32_t object_facing_flipped = 0x800000;
constexpr int16_t victim_holdoff = 13, attacker_holdoff = 2;

// The attacker's run marker (object +0x9C): negative while a run of hits lasts.
constexpr Field<int32_t> run_marker{game_object::kind_words.offset + 0x0C};
constexpr Field<int32_t> deferred_damage{game_object::kind_words.offset + 0x08};

int16_t reaction(uint8_t* rdram, uint32_t attacking, uint32_t which) {
    return read(rdram, attacking, combat_state_record::reactions[which]);
}

bool hits_ignored(uint8_t* rdram) {
    return read(rdram, modes::round_end_flag) != 0 && read(rdram, models::replay_flag) == 0;
}

} // namespace

// apply_damage_and_reaction (victim, attacker, attacking combat state): v0 =
// the reaction the victim is forced into, 0 when the hit does nothing.
extern "C" void apply_damage_and_reaction(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const uint32_t q = a1(ctx);
    const uint32_t attacking = a2(ctx);
    const uint32_t victim = object_of(rdram, p);
    const uint32_t stored = state_flags_of(rdram, playing_state(rdram, p));
    uint32_t flags = stored;

    // A low stance stretched upright counts as upright (for the choice only).
    if ((flags & stance_low) != 0 &&
        static_cast<float>(read(rdram, victim, height)) + read(rdram, model_of(rdram, victim), models::model_record::root_local[13]) >
            raised_above &&
        height_of(rdram, hit_point(rdram, p, 3)) - height_of(rdram, hit_point(rdram, p, 0)) > stretched) {
        flags = (flags & ~stance_low) | stance_upright;
    }
    const bool late = (stored & state_late) != 0 && read(rdram, victim, frame) >= late_frame;

    int16_t r = no_hit;
    if ((flags & state_juggled) != 0) {
        r = reaction(rdram, attacking, (flags & stance_upright) != 0 ? juggle_upright : juggle);
    } else if ((flags & state_special_10000) != 0) {
        r = reaction(rdram, attacking, special_10000);
    } else if ((flags & state_special_20000) != 0) {
        r = reaction(rdram, attacking, special_20000);
    } else if ((flags & state_guard) != 0 && reaction(rdram, attacking, guard_breaker) != 0) {
        r = (flags & state_guard_kind) != 0 ? guard_broken_kind : guard_broken;
    } else {
        const bool back = call_game(rdram, ctx, player_check_func_2, victim) != 0;
        const bool front = !back || late;
        r = (flags & stance_any) != 0 ? reaction(rdram, attacking, front ? front_stand : back_stand)
            : (flags & stance_one) != 0 ? reaction(rdram, attacking, front ? front_one : back_one)
                                        : no_hit;
        if ((flags & stance_low) != 0) {
            r = reaction(rdram, attacking, front ? front_low : back_low);
        } else {
            write(rdram, victim, height, 0);
        }
        if (!front) {
            clear_bits(rdram, victim, game_object::flags, object_facing_flipped);
        }
    }
    if (r == no_hit) {
        return_s32(ctx, no_hit);
        return;
    }
    const bool blocked = r == blocked_high || r == blocked_low;
    if (read(rdram, models::replay_flag) != 0) {
        return_s32(ctx, r);
        return;
    }

    // Blocked or not, the hit counts in the attacker's figures.
    const int16_t damage = read(rdram, attacking, combat_state_record::damage);
    const uint32_t attacker = object_of(rdram, q);
    write(rdram, q, player_record::last_hit_damage, damage);
    if (read(rdram, attacker, run_marker) >= 0) {
        write(rdram, q, player_record::combo_damage, damage);
        write(rdram, attacker, run_marker, -1);
    } else {
        write(rdram, q, player_record::combo_damage, wrap_s16(read(rdram, q, player_record::combo_damage) + damage));
    }

    if (r < deferred_first || r > deferred_last) {
        if (!blocked && read(rdram, modes::game_request) != practice) {
            write(rdram, victim, game_object::health, wrap_s16(read(rdram, victim, game_object::health) - damage));
        }
    } else {
        write(rdram, victim, deferred_damage, damage);
    }
    if (read(rdram, victim, game_object::health) < 0) {
        write(rdram, victim, game_object::health, 0);
    }
    if (read(rdram, victim, game_object::health) == 0) {
        set_bits(rdram, kernel::mode_flags, mode_knock_out);
        const bool back = back_turned(rdram, p);
        if ((flags & stance_upright) != 0) {
            r = back ? ko_back_upright : ko_front_upright;
        } else if ((flags & stance_one) != 0) {
            r = back ? ko_back_one : ko_front_one;
        }
    }
    call_game(rdram, ctx, player_force_move, p, static_cast<uint16_t>(r), 1);
    return_s32(ctx, r);
}

// process_hit (victim, attacker, hit point: three s16): the hit's reaction,
// its spark, and the hold-offs of both fighters; nothing once the round is
// decided (unless hits are frozen, when they show without effect).
extern "C" void process_hit(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const uint32_t q = a1(ctx);
    const uint32_t point = a2(ctx);
    if (hits_ignored(rdram)) {
        return;
    }
    const int16_t r = static_cast<int16_t>(call_game(rdram, ctx, apply_damage_and_reaction, p, q, playing_state(rdram, q)));
    if (r == no_hit) {
        return;
    }
    call_game(rdram, ctx, spawn_hit_effect, point, r == blocked_high || r == blocked_low ? 1 : 0, object_of(rdram, p), 0);
    write(rdram, p, player_record::hit_holdoff, victim_holdoff);
    write(rdram, q, player_record::hit_holdoff, attacker_holdoff);
}
