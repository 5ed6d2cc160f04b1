// Spawning projectiles: the spawn list of a combat state fires kinds on
// frames of the fighter's animation, and a kind becomes a camera-facing
// sprite or a model instance at a point of the spawning object, flying with
// its template's velocity turned by the spawner's rotation.

#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "projectile_records.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

// A kind of 255 ends a spawn list; projectile_spawn_at_frame has no other exit, so every list must
// end with one.
constexpr uint8_t list_end = 255;
// Spawn lists are 24 bytes apart in data_block_11, so list 2 starts 48 bytes in.
constexpr uint32_t spawn_list_bytes = 24;
constexpr int16_t sprite_priority = 0x1100;
constexpr int16_t model_priority = 0x1000;
constexpr uint32_t object_waits = 0x4;
constexpr int32_t spawn_word = 0x00F00000;
constexpr int16_t faint_character = 1;
constexpr uint8_t faint = 128;

// The fade step of a translucent projectile: 255 over the template's fade
// length, else over the model's frames (the node count of a sprite's model).
// A zero divisor (the game would stop) gives the whole step at once.
int32_t fade_step(uint8_t* rdram, uint32_t object, uint32_t t) {
    const int16_t length = read(rdram, t, projectile_template::fade_length);
    if (length > 0) {
        // A fade length of 5 gives 255 / 5 = 51 per step, so the alpha reaches 0 after five fade
        // updates.
        return static_cast<int32_t>(divide_u32(opaque, static_cast<uint32_t>(static_cast<int32_t>(length))).quotient);
    }
    const int32_t frames = frame_count_of(rdram, object);
    // A model projectile (negative sprite asset) divides by its animation's frame count; sprites,
    // and models whose count is 0, use the model record's node count instead.
    const int32_t divisor = read(rdram, t, projectile_template::sprite_asset) < 0 && frames != 0
                                ? frames
                                : read(rdram, model_of(rdram, object), models::model_record::node_count);
    return divisor == 0 ? opaque : divide_s32(opaque, divisor).quotient;
}

} // namespace

// player_action_init_projectiles (fighter): starts the spawn list of the
// fighter's combat state, or finishes the task when it has none.
extern "C" void player_action_init_projectiles(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const int16_t list = read(rdram, combat_state_at(rdram, p, read(rdram, p, player_record::combat_state)),
                              combat_state_record::projectile_list);
    // A negative list index means the state spawns nothing, so the task ends at once.
    if (list < 0) {
        finish(rdram, object);
        return;
    }
    write(rdram, p, player_record::projectile_cursor,
          read(rdram, p, player_record::data_block_11) + spawn_list_bytes * static_cast<uint32_t>(list));
    // Cleared before the list runs; each model projectile spawned from it writes itself here.
    write(rdram, p, player_record::spawned_projectile, 0);
    then(rdram, object, address_of::projectile_spawn_at_frame);
}

// projectile_spawn_at_frame (fighter): every kind of the spawn list whose
// frame is the fighter's frame, in list order.
extern "C" void projectile_spawn_at_frame(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    // The cursor is never advanced: each call walks the whole list from its start, so an entry
    // fires again on any later call made on the same frame.
    for (uint32_t entry = read(rdram, p, player_record::projectile_cursor);; entry += projectile_spawn_entry::size) {
        const uint8_t kind = read(rdram, entry, projectile_spawn_entry::kind);
        if (kind == list_end) {
            return;
        }
        if (read(rdram, entry, projectile_spawn_entry::frame) == read(rdram, object, frame)) {
            call_game(rdram, ctx, projectile_spawn, object, kind);
        }
    }
}

// func_80028120 (object, template, out: three s32): the template's offset in
// the frame of node `spawn_node` of the object's model, in world units.
extern "C" void func_80028120(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t t = a1(ctx);
    const uint32_t out = a2(ctx);
    const uint32_t scratch = models::scratch_matrix.address;
    call_game(rdram, ctx, func_80012AF4, scratch);
    call_game(rdram, ctx, math_translate, scratch, t + projectile_template::spawn_offset.offset);
    // spawn_node indexes the model's node array; projectile_spawn and follow_node call this only
    // when it is 0 or more.
    const uint32_t node = read(rdram, model_of(rdram, object), models::model_record::node_transforms) +
                          models::transform_node::size * static_cast<uint32_t>(static_cast<int32_t>(read(rdram, t, projectile_template::spawn_node)));
    call_game(rdram, ctx, func_80012BBC, scratch, node + models::transform_node::world.offset);
    for (uint32_t axis = 0; axis < 3; axis++) {
        // Elements 12 to 14 of the shared scratch matrix are read as the point and truncated to
        // s32; the next user of the matrix overwrites them.
        write_s32(rdram, out + 4 * axis, trunc_to_s32(read(rdram, models::scratch_matrix[12 + axis])));
    }
}

// projectile_spawn (spawning object: a fighter or a projectile, kind): v0 =
// the new projectile, 0 when the pools are full.
extern "C" void projectile_spawn(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t spawner = a0(ctx);
    const int32_t kind = static_cast<int32_t>(a1(ctx));
    const uint32_t p = owner_of(rdram, spawner);
    const uint32_t t = template_at(rdram, p, kind);
    const uint16_t flags = kind_flags(rdram, t);
    const uint32_t angles = spawner + game_object::angles.offset;

    // The spawn position lives in a 0x28-byte guest stack frame so that the called game functions
    // can be handed its guest address.
    GuestFrame locals(ctx, 0x28);
    const uint32_t position = locals.local(0x18);
    // A negative spawn node means the template offset is turned by the spawner's angles and added
    // to its position; otherwise the node's point is used as is.
    if (read(rdram, t, projectile_template::spawn_node) < 0) {
        for (uint32_t axis = 0; axis < 3; axis++) {
            write_s32(rdram, position + 4 * axis, read(rdram, t, projectile_template::spawn_offset[axis]));
        }
        call_game(rdram, ctx, math_rotate_vector, position, angles);
        for (uint32_t axis = 0; axis < 3; axis++) {
            // The sum is done in unsigned arithmetic so an overflow wraps instead of being
            // undefined.
            write_s32(rdram, position + 4 * axis,
                      static_cast<int32_t>(static_cast<uint32_t>(read_s32(rdram, position + 4 * axis)) +
                                           static_cast<uint32_t>(read(rdram, spawner, game_object::position[axis]))));
        }
    } else {
        call_game(rdram, ctx, func_80028120, spawner, t, position);
    }

    const int16_t sprite = read(rdram, t, projectile_template::sprite_asset);
    // frame_list is a signed byte offset into data_block_9; the byte there is the sprite's first
    // frame.
    const uint32_t frames = read(rdram, p, player_record::data_block_9) +
                            static_cast<uint32_t>(static_cast<int32_t>(read(rdram, t, projectile_template::frame_list)));
    const int16_t hold = read(rdram, t, projectile_template::hold);
    uint32_t object = 0;
    if (sprite >= 0) {
        object = call_game(rdram, ctx, create_3dsprite, position, sprite_priority, address_of::projectile_update_sprite,
                           sprite_asset_of(rdram, p, sprite));
    } else {
        object = call_game(rdram, ctx, create_model_instance, position, model_priority, address_of::projectile_update_model,
                           model_asset_of(rdram, p, read(rdram, t, projectile_template::model_asset)));
    }
    // Returning here leaves the player record and template untouched.
    if (object == 0) {
        return_u32(ctx, 0);
        return;
    }
    if (sprite >= 0) {
        // A sprite starts on the first byte of its frame list; frames_left counts down from hold
        // before the list is stepped.
        write(rdram, object, frame, static_cast<int16_t>(read_u8(rdram, frames)));
        write(rdram, object, projectile::hold, static_cast<uint32_t>(static_cast<int32_t>(hold)));
        write(rdram, object, projectile::frames_left, hold);
    } else {
        set_bits(rdram, object, game_object::flags, object_waits);
        write(rdram, read(rdram, object, game_object::first_task), object_task::delay, hold);
        write(rdram, p, player_record::spawned_projectile, object);
    }

    // A colliding kind joins the owner's side, gets the impact radius and projectile_on_impact for
    // contact and removal, and sets projectile_out, which projectile_cleanup clears.
    if ((flags & kind_collides) != 0) {
        join_side(rdram, object, p);
        write(rdram, object, game_object::callback_flags,
              static_cast<int16_t>(read(rdram, object, game_object::callback_flags) | collision_callback_on_contact));
        write(rdram, object, game_object::radius, impact_radius);
        write(rdram, object, game_object::collision, address_of::projectile_on_impact);
        write(rdram, object, game_object::callback_flags,
              static_cast<int16_t>(read(rdram, object, game_object::callback_flags) | collision_callback_at_removal));
        set_bits(rdram, p, player_record::state_flags, projectile_out);
    }
    if ((flags & kind_lit) != 0) {
        // Each player's light colour is a 4-byte word chosen by player index: index 1 uses bytes 4
        // to 7 of light_colours.
        call_game(rdram, ctx, create_light, object,
                  t + projectile_template::light_colours.offset + 4u * index_of(rdram, p));
    }

    write(rdram, object, projectile::owner, p);
    write(rdram, object, projectile::list_position, 0);
    write(rdram, object, projectile::frame_list, frames);
    write(rdram, object, projectile::lifetime, read(rdram, t, projectile_template::lifetime));
    write(rdram, object, projectile::kind_template, t);
    write(rdram, object, projectile::attack_state, playing_state(rdram, p));
    write(rdram, object, projectile::kind, static_cast<uint32_t>(kind));
    for (uint32_t axis = 0; axis < 3; axis++) {
        write(rdram, object, projectile::velocity[axis], read(rdram, t, projectile_template::velocity[axis]));
        write(rdram, object, projectile::spawn_words[axis], spawn_word);
    }
    // Velocity is copied from the template and then turned in place by the spawner's angles, so a
    // follow-up spawned by a projectile is turned by that projectile's angles.
    call_game(rdram, ctx, math_rotate_vector, object + projectile::velocity.offset, angles);
    // drop_follow_ups decrements this each update and spawns when it goes below 0: a first value
    // of 2 spawns on the third update.
    write(rdram, object, projectile::follow_up_timer, read(rdram, t, projectile_template::follow_up_first));
    // Yaw comes from the owner's fighter object, even when the spawner is another projectile.
    write(rdram, object, yaw, read(rdram, object_of(rdram, p), yaw));
    // The template is shared by every projectile of its kind, so each spawn resets its growing
    // radius for all of them.
    write(rdram, t, projectile_template::growing_radius, 0);

    if ((flags & (kind_fades | kind_translucent)) != 0) {
        write(rdram, object, game_object::alpha, opaque);
        set_bits(rdram, object, game_object::flags, object_translucent);
        write(rdram, object, projectile::fade_step, fade_step(rdram, object, t));
        // For character 1 with model asset 0, the alpha and step just set are replaced: alpha 128
        // and a per_frame step computed from it.
        if (read(rdram, p, player_record::character) == faint_character &&
            read(rdram, t, projectile_template::model_asset) == 0) {
            write(rdram, object, game_object::alpha, faint);
            write(rdram, object, projectile::fade_step, per_frame(rdram, object, faint));
        }
    }
    // The homing setup is called for every kind with the spawner, the kind and the new projectile,
    // after all its fields are written.
    call_game(rdram, ctx, projectile_brul_homing_setup, spawner, static_cast<uint32_t>(kind), object);
    return_u32(ctx, object);
}
