// Character 0's kind 1 ends in a burst: three rings, 8 frames apart, at nodes
// 0, 1 and 2 of the projectile's model, each growing by 16 a frame until it
// reaches the other fighter (damaging it, and leaving a lit fade model at its
// feet) or its animation ends.

#include "game_audio/functions.h"
#include "projectile_records.h"
#include "shake_worker.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

// Rings appear at counts 0, 8 and 16, and count / 8 picks the node: count 8 gives node 1.
constexpr int32_t frames_between_rings = 8;
constexpr int32_t last_ring = 16;
// The projectile is flagged deleted at count 24, eight frames after the last ring.
constexpr int32_t burst_end = 24;
constexpr int32_t ring_model = 4;
constexpr int32_t hit_model = 6;
constexpr uint8_t ring_alpha = 160;
// Alpha drops by 4 each ring frame, so from 160 it takes 40 frames to reach 0.
constexpr int32_t ring_fade = 4;
constexpr int32_t ring_growth = 16;
// A blocked hit's fade model uses this fixed step instead of one derived from its alpha.
constexpr int32_t blocked_fade = 32;
constexpr uint32_t ring_sound = 10;
constexpr int32_t shake_limit_value = 40, shake_count_value = 40;

// A ring at node `n` of the projectile's model; 0 when none could be made.
uint32_t make_ring(uint8_t* rdram, morvex_context* ctx, uint32_t object, uint32_t p, uint32_t n) {
    // Reserves guest stack so the position handed to create_model_instance lives in guest memory;
    // it holds three s32 words at offset 0x18.
    GuestFrame locals(ctx, 0x28);
    const uint32_t position = locals.local(0x18);
    // Element 12 of the node's world matrix starts its translation, three floats that are
    // truncated to integers for the ring's position.
    const uint32_t node = read(rdram, model_of(rdram, object), models::model_record::node_transforms) +
                          models::transform_node::size * n + models::transform_node::world[12].offset;
    for (uint32_t axis = 0; axis < 3; axis++) {
        write_s32(rdram, position + 4 * axis, trunc_to_s32(read_f32(rdram, node + 4 * axis)));
    }
    // Each ring runs func_8002A288 as its per-frame callback.
    return call_game(rdram, ctx, create_model_instance, position, impact_priority, address_of::func_8002A288,
                     model_asset_of(rdram, p, ring_model));
}

} // namespace

// func_8002A870 (projectile): the burst starts at the next update.
extern "C" void func_8002A870(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    // Starting at 0 makes the first update spawn the ring at node 0.
    write(rdram, object, burst_counter::frame, 0);
    then(rdram, object, address_of::func_8002A4E0);
}

// func_8002A4E0 (projectile): a frame of the burst.
extern "C" void func_8002A4E0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = owner_of(rdram, object);
    const int32_t count = read(rdram, object, burst_counter::frame);
    if (count == 0 || count == frames_between_rings || count == last_ring) {
        // A ring that could not be made gets no alpha, light or sound, and at count 0 no shake
        // either.
        const uint32_t ring = make_ring(rdram, ctx, object, p, static_cast<uint32_t>(count / frames_between_rings));
        if (ring != 0) {
            write(rdram, ring, game_object::alpha, ring_alpha);
            write(rdram, ring, burst_ring::alpha_step, per_frame(rdram, ring, ring_alpha));
            set_bits(rdram, ring, game_object::flags, object_translucent);
            write(rdram, ring, burst_ring::owner, p);
            // The ring carries the projectile's attack state for the damage applied on contact.
            write(rdram, ring, burst_ring::attack_state, read(rdram, object, projectile::attack_state));
            call_game(rdram, ctx, create_light, ring, burst_ring_lights[index_of(rdram, p)].address);
            call_game(rdram, ctx, sound_play, index_of(rdram, p), ring_sound);
            // Only the first ring starts a shake.
            if (count == 0) {
                const uint32_t shake = call_game(rdram, ctx, func_80030908);
                if (shake != 0) {
                    write(rdram, shake, shake_limit, shake_limit_value);
                    write(rdram, shake, shake_count, shake_count_value);
                }
            }
        }
    }
    if (count == burst_end) {
        set_bits(rdram, object, game_object::flags, object_deleted);
    }
    // The counter still advances on the deleting frame.
    write(rdram, object, burst_counter::frame, count + 1);
}

// func_8002A288 (ring): a frame of a ring.
extern "C" void func_8002A288(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t ring = a0(ctx);
    const uint32_t p = read(rdram, ring, burst_ring::owner);
    const uint32_t q = opponent_of(rdram, p);
    // The frame counter wraps as a 16-bit value.
    const int16_t next = static_cast<int16_t>(read(rdram, ring, frame) + 1);
    write(rdram, ring, frame, next);
    // At the animation's end the ring is removed and the display flag cleared, and the rest of
    // this frame still runs.
    if (next >= frame_count_of(rdram, ring)) {
        remove_object(rdram, ring);
        clear_bits(rdram, kernel::frame_options, display_projectile_playing);
    }
    const uint8_t alpha = read(rdram, ring, game_object::alpha);
    // Testing above 3 keeps the subtraction from wrapping: alpha 4 becomes 0, and 3 or less stays.
    if (alpha > 3) {
        write(rdram, ring, game_object::alpha, static_cast<uint8_t>(alpha - ring_fade));
    }
    const uint32_t target = object_of(rdram, q);
    // Contact means the opponent is nearer on the ground than the ring's radius, which grows by 16
    // a frame: a radius of 100 reaches 164 after four frames.
    if (ground_distance(rdram, ring, target) < read(rdram, ring, game_object::radius)) {
        write(rdram, ring, burst_ring::contact, 0);
        const uint32_t fade = make_fade_away_at_feet(rdram, ctx, target, model_asset_of(rdram, p, hit_model));
        if (fade != 0) {
            call_game(rdram, ctx, create_light, fade, ring_hit_lights[index_of(rdram, p)].address);
            write(rdram, fade, game_object::alpha, ring_alpha);
            // A nonzero result from projectile_apply_damage is taken as blocked and chooses the
            // faster fade.
            const bool blocked = call_game(rdram, ctx, projectile_apply_damage, q, p, ring) != 0;
            write(rdram, fade, fade_away::step, blocked ? blocked_fade : per_frame(rdram, fade, ring_alpha));
            set_bits(rdram, fade, game_object::flags, object_translucent);
        }
        // A ring is removed on contact, so it damages once.
        remove_object(rdram, ring);
    }
    write(rdram, ring, game_object::radius, read(rdram, ring, game_object::radius) + ring_growth);
}
