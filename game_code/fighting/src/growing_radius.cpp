// Character 4's kind 0: a projectile whose hit radius grows every update
// until it reaches the other fighter, shaking the screen; met by the other
// side's projectile it leaves a lit fade model at its front edge.

#include "game_models/functions.h"
#include "projectile_records.h"
#include "shake_worker.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr int16_t growing_character = 4;
constexpr int16_t growing_kind = 0;
constexpr int16_t radius_growth = 22;
constexpr uint32_t low_stances = 0x2 | 0x8;
constexpr int32_t front_fade_step = 5;
constexpr int32_t shake_limit_value = 50, shake_count_value = 30;

bool is_growing(uint8_t* rdram, uint32_t p, int32_t kind) {
    return read(rdram, p, player_record::character) == growing_character && kind == growing_kind;
}

} // namespace

// projectile_brul_homing_setup (spawning object, kind, new projectile): the
// growing kind gets its own contact callback and a screen shake.
extern "C" void projectile_brul_homing_setup(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t spawner = a0(ctx);
    const int32_t kind = static_cast<int32_t>(a1(ctx));
    const uint32_t object = a2(ctx);
    if (!is_growing(rdram, owner_of(rdram, spawner), kind)) {
        return;
    }
    write(rdram, object, game_object::collision, address_of::projectile_impact_fade_model);
    const uint32_t shake = call_game(rdram, ctx, func_80030908);
    if (shake != 0) {
        write(rdram, shake, shake_limit, shake_limit_value);
        write(rdram, shake, shake_count, shake_count_value);
    }
}

// func_80022CD0 (projectile): v0 = 1 for the growing kind, which hits through
// its radius (22 more each update, shared by every projectile of its
// template) unless the fighter is in a low stance; 0 for any other.
extern "C" void func_80022CD0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = owner_of(rdram, object);
    if (!is_growing(rdram, p, read(rdram, object, projectile::kind_low))) {
        return_u32(ctx, 0);
        return;
    }
    const uint32_t t = template_of(rdram, object);
    const int16_t radius = static_cast<int16_t>(read(rdram, t, projectile_template::growing_radius) + radius_growth);
    write(rdram, object, game_object::radius, radius);
    write(rdram, t, projectile_template::growing_radius, radius);
    const uint32_t q = opponent_of(rdram, p);
    const uint32_t target = object_of(rdram, q);
    if (ground_distance(rdram, object, target) <= radius &&
        (state_flags_of(rdram, playing_state(rdram, q)) & low_stances) == 0) {
        call_game(rdram, ctx, projectile_hit_opponent, object, q, t, 0);
        const uint32_t fade = make_fade_away_at_feet(rdram, ctx, target,
                                                     model_asset_of(rdram, p, read(rdram, t, projectile_template::impact)));
        if (fade != 0) {
            write(rdram, fade, game_object::alpha, opaque);
            write(rdram, fade, fade_away::step, per_frame(rdram, fade, opaque));
            set_bits(rdram, fade, game_object::flags, object_translucent);
        }
    }
    return_u32(ctx, 1);
}

// projectile_impact_fade_model (projectile, other object or 0 at removal):
// the growing projectile meets one of the other side: it ends, and a lit
// fade model stays at its front edge (its radius ahead along its facing).
extern "C" void projectile_impact_fade_model(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    if ((read(rdram, object, game_object::notice_flags) & collision_callback_at_removal) != 0 &&
        (read(rdram, object, game_object::callback_flags) & collision_callback_at_removal) != 0) {
        call_game(rdram, ctx, projectile_noop, object);
        return;
    }
    const uint32_t p = owner_of(rdram, object);
    const uint32_t t = template_of(rdram, object);
    write(rdram, object, game_object::class_mask, 0);
    write(rdram, object, game_object::test_mask, 0);
    remove_object(rdram, object);
    GuestFrame locals(ctx, 0x28);
    const uint32_t front = locals.local(0x18);
    write_s32(rdram, front, 0);
    write_s32(rdram, front + 4, 0);
    write_s32(rdram, front + 8, -read(rdram, object, game_object::radius));
    call_game(rdram, ctx, math_rotate_vector, front, object + game_object::angles.offset);
    for (const uint32_t axis : {0u, 2u}) {
        write_s32(rdram, front + 4 * axis,
                  static_cast<int32_t>(static_cast<uint32_t>(read_s32(rdram, front + 4 * axis)) +
                                       static_cast<uint32_t>(read(rdram, object, game_object::position[axis]))));
    }
    write(rdram, object, game_object::radius, 0);
    const uint32_t fade =
        make_fade_away(rdram, ctx, front, model_asset_of(rdram, p, read(rdram, t, projectile_template::impact)));
    if (fade != 0) {
        write(rdram, fade, game_object::alpha, opaque);
        write(rdram, fade, fade_away::step, front_fade_step);
        set_bits(rdram, fade, game_object::flags, object_translucent);
        make_impact_target(rdram, fade, p);
        call_game(rdram, ctx, create_light, fade, fade_model_lights[index_of(rdram, p)].address);
    }
}
