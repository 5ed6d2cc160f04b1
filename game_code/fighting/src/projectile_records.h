#pragma once
// What the projectile routines share: a projectile's owner and template, the
// template flags, the impact template a kind turns into, the octagonal ground
// distance between objects, and the collision group a projectile is put in by
// its owner's side.

#include <cstdint>

#include "fighter_records.h"

namespace quellmar::fighting {

// projectile_template +0x2C.
inline constexpr uint16_t kind_fades = 0x01;
inline constexpr uint16_t kind_follows_node = 0x02;
inline constexpr uint16_t kind_collides = 0x04;
inline constexpr uint16_t kind_translucent = 0x08;
inline constexpr uint16_t kind_lifetime = 0x10;
inline constexpr uint16_t kind_harmless = 0x20;
inline constexpr uint16_t kind_lit = 0x40;

inline constexpr uint32_t object_translucent = 0x2000;
inline constexpr uint16_t collision_callback_on_contact = 0x2;
inline constexpr uint16_t collision_callback_at_removal = 0x8;
inline constexpr int32_t impact_radius = 300;
inline constexpr uint32_t display_projectile_playing = 0x10;
inline constexpr int16_t impact_priority = 4096;

inline uint32_t owner_of(uint8_t* rdram, uint32_t object) { return read(rdram, object, projectile::owner); }
inline uint32_t template_of(uint8_t* rdram, uint32_t object) { return read(rdram, object, projectile::kind_template); }
inline uint16_t kind_flags(uint8_t* rdram, uint32_t t) { return read(rdram, t, projectile_template::flags); }

// Template `kind` of the owner's character data.
inline uint32_t template_at(uint8_t* rdram, uint32_t p, int32_t kind) {
    return read(rdram, p, player_record::data_block_10) + projectile_template::size * static_cast<uint32_t>(kind);
}
// Numbered sprite file `n` and numbered model file `n` of the owner's folder.
inline uint32_t sprite_asset_of(uint8_t* rdram, uint32_t p, int32_t n) {
    return read_u32(rdram, p + player_record::asset_slots.offset + 4u * static_cast<uint32_t>(n));
}
inline uint32_t model_asset_of(uint8_t* rdram, uint32_t p, int32_t n) { return sprite_asset_of(rdram, p, 3 + n); }

// The game's octagonal ground distance between two objects.
inline int32_t ground_distance(uint8_t* rdram, uint32_t a, uint32_t b) {
    const auto apart = [&](uint32_t axis) {
        const int32_t d = read(rdram, a, game_object::position[axis]) - read(rdram, b, game_object::position[axis]);
        return static_cast<uint32_t>(d < 0 ? -d : d);
    };
    const uint32_t dx = apart(0), dz = apart(2);
    return static_cast<int32_t>(dx + dz - ((dx < dz ? dx : dz) >> 1));
}

// Puts a projectile of `p`'s side where the other side's projectiles find it:
// player 1's can be touched (+0x7A), player 0's test (+0x7C).
inline void join_side(uint8_t* rdram, uint32_t object, uint32_t p) {
    write(rdram, object, index_of(rdram, p) == 1 ? game_object::class_mask : game_object::test_mask, 2);
}

// An impact object: touched by the other side's projectiles without a
// callback of its own.
inline void make_impact_target(uint8_t* rdram, uint32_t impact, uint32_t p) {
    write(rdram, impact, game_object::callback_flags,
          static_cast<int16_t>(read(rdram, impact, game_object::callback_flags) & ~collision_callback_on_contact));
    join_side(rdram, impact, p);
    write(rdram, impact, game_object::radius, impact_radius);
}

inline void remove_object(uint8_t* rdram, uint32_t object) {
    set_bits(rdram, object, game_object::flags, object_deleted);
    finish(rdram, object);
}

inline int32_t frame_count_of(uint8_t* rdram, uint32_t object) {
    return read(rdram, model_of(rdram, object), models::model_record::frame_count);
}
// `amount` shared over a model's frames; a model without frames (where the
// game would divide by 0) takes it all in one step.
inline int32_t per_frame(uint8_t* rdram, uint32_t object, int32_t amount) {
    const int32_t frames = frame_count_of(rdram, object);
    return frames == 0 ? amount : divide_s32(amount, frames).quotient;
}

// A model that fades away, made at `position` (three s32).
inline uint32_t make_fade_away(uint8_t* rdram, morvex_context* ctx, uint32_t position, uint32_t asset) {
    return call_game(rdram, ctx, create_model_instance, position, impact_priority, address_of::projectile_fade_away, asset);
}
// The same at a fighter's feet (its x and z, on the floor).
inline uint32_t make_fade_away_at_feet(uint8_t* rdram, morvex_context* ctx, uint32_t fighter, uint32_t asset) {
    GuestFrame locals(ctx, 0x28);
    const uint32_t position = locals.local(0x18);
    write_s32(rdram, position, read(rdram, fighter, game_object::position[0]));
    write_s32(rdram, position + 4, 0);
    write_s32(rdram, position + 8, read(rdram, fighter, game_object::position[2]));
    return make_fade_away(rdram, ctx, position, asset);
}

} // namespace quellmar::fighting
