// A projectile against the other fighter and against the other side's
// projectiles: damage through the fighters' damage code, the impact
// projectile that takes its place (set up by whether the hit was blocked),
// and the explosion of two projectiles that meet.

#include "hitbox.h"
#include "projectile_records.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr uint32_t passes_projectiles = 0x40000;
constexpr uint32_t holds_fire = 0x2000;
constexpr int32_t projectile_reach = 80000;
constexpr int16_t blocked_high = 270, blocked_low = 271;
constexpr int16_t blocked_lifetime = 16;
constexpr int16_t being_removed = 8;
constexpr uint8_t impact_alpha = 128;

uint32_t impact_template(uint8_t* rdram, uint32_t p, uint32_t t) {
    return template_at(rdram, p, read(rdram, t, projectile_template::impact));
}

// The impact kind lives 16 frames and fades over them after a blocked hit;
// otherwise it plays its whole animation. The change stays in the template.
void set_up_impact(uint8_t* rdram, uint32_t impact, bool blocked) {
    const uint16_t flags = read(rdram, impact, projectile_template::flags);
    if (blocked) {
        write(rdram, impact, projectile_template::lifetime, blocked_lifetime);
        write(rdram, impact, projectile_template::flags, static_cast<uint16_t>(flags | kind_lifetime));
        write(rdram, impact, projectile_template::fade_start, 0);
        write(rdram, impact, projectile_template::fade_length, blocked_lifetime);
    } else {
        write(rdram, impact, projectile_template::lifetime, 0);
        write(rdram, impact, projectile_template::flags, static_cast<uint16_t>(flags & ~kind_lifetime));
        write(rdram, impact, projectile_template::fade_length, -1);
    }
}

uint32_t spawn_impact(uint8_t* rdram, morvex_context* ctx, uint32_t object, uint32_t t) {
    return call_game(rdram, ctx, projectile_spawn, object,
                     static_cast<uint32_t>(static_cast<int32_t>(read(rdram, t, projectile_template::impact))));
}

bool apply_damage(uint8_t* rdram, morvex_context* ctx, uint32_t target, uint32_t p, uint32_t object) {
    return call_game(rdram, ctx, projectile_apply_damage, target, p, object) != 0;
}

} // namespace

// projectile_apply_damage (target, attacker, damaging object): v0 = 1 when
// the hit was blocked. Nothing is applied once the round is decided, unless
// hits are frozen.
extern "C" void projectile_apply_damage(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t target = a0(ctx);
    const uint32_t p = a1(ctx);
    const uint32_t object = a2(ctx);
    if (read(rdram, modes::round_end_flag) != 0 && read(rdram, models::replay_flag) == 0) {
        return_u32(ctx, 0);
        return;
    }
    const int16_t r = static_cast<int16_t>(
        call_game(rdram, ctx, apply_damage_and_reaction, target, p, read(rdram, object, projectile::attack_state)));
    return_u32(ctx, r == blocked_high || r == blocked_low ? 1 : 0);
}

// func_80022EC0 (projectile): the hit step against the other fighter's column.
extern "C" void func_80022EC0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = owner_of(rdram, object);
    const uint32_t q = opponent_of(rdram, p);
    if ((state_flags_of(rdram, playing_state(rdram, q)) & passes_projectiles) != 0) {
        return;
    }
    if (call_game(rdram, ctx, func_80022CD0, object) == 1) {
        return;
    }
    GuestFrame locals(ctx, 0x28);
    const uint32_t column_top = locals.local(0x18);
    const uint32_t point = locals.local(0x20);
    write_point(rdram, column_top, test_point(rdram, hit_point(rdram, q, 0)));
    write_point(rdram, point, {wrap_s16(read(rdram, object, game_object::position[0])),
                               wrap_s16(read(rdram, object, game_object::position[1])),
                               wrap_s16(read(rdram, object, game_object::position[2]))});
    const int32_t reach = read(rdram, hitbox_of(q), hitbox_record::walk_radius2_inner) + projectile_reach;
    if (call_game(rdram, ctx, is_point_in_hit_range, column_top, object_of(rdram, q) + game_object::position.offset,
                  reach, point) == 0) {
        return;
    }
    const uint32_t t = template_of(rdram, object);
    if ((kind_flags(rdram, t) & kind_harmless) == 0 && (read(rdram, p, player_record::state_flags) & holds_fire) == 0) {
        set_up_impact(rdram, impact_template(rdram, p, t), apply_damage(rdram, ctx, q, p, object));
        const uint32_t impact = spawn_impact(rdram, ctx, object, t);
        if (impact != 0) {
            make_impact_target(rdram, impact, p);
        }
    }
    call_game(rdram, ctx, projectile_cleanup, object, t);
    write(rdram, p, player_record::spawned_projectile, 0);
}

// projectile_hit_opponent (projectile, target, template, spawn the impact):
// damage, the impact set up by it (made half transparent), and the end.
extern "C" void projectile_hit_opponent(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t target = a1(ctx);
    const uint32_t t = a2(ctx);
    const bool spawn = (a3(ctx) & 0xFF) != 0;
    const uint32_t p = owner_of(rdram, object);
    set_up_impact(rdram, impact_template(rdram, p, t), apply_damage(rdram, ctx, target, p, object));
    if (spawn) {
        const uint32_t impact = spawn_impact(rdram, ctx, object, t);
        if (impact != 0) {
            write(rdram, impact, game_object::alpha, impact_alpha);
            const int32_t frames = frame_count_of(rdram, impact);
            if (frames != 0) {
                write(rdram, impact, projectile::fade_step, divide_s32(opaque, frames).quotient);
            }
        }
    }
    call_game(rdram, ctx, projectile_cleanup, object, t);
}

// projectile_on_impact (own object, other object or 0 at removal): two
// projectiles of opposite sides meet; nothing while being removed.
extern "C" void projectile_on_impact(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    if (read(rdram, object, game_object::notice_flags) == being_removed) {
        call_game(rdram, ctx, projectile_noop, object);
        return;
    }
    call_game(rdram, ctx, projectile_impact_explosion, object);
}

// projectile_impact_explosion (projectile): it touches nothing more, ends,
// and turns into its impact kind for 16 frames.
extern "C" void projectile_impact_explosion(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = owner_of(rdram, object);
    const uint32_t t = template_of(rdram, object);
    write(rdram, object, game_object::class_mask, 0);
    write(rdram, object, game_object::test_mask, 0);
    remove_object(rdram, object);
    set_up_impact(rdram, impact_template(rdram, p, t), true);
    const uint32_t impact = spawn_impact(rdram, ctx, object, t);
    if (impact != 0) {
        write(rdram, object, game_object::callback_flags,
              static_cast<int16_t>(read(rdram, object, game_object::callback_flags) | collision_callback_at_removal));
        make_impact_target(rdram, impact, p);
    }
}
