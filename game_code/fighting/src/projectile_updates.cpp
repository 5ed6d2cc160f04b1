// A projectile's frame: following its spawn node, stepping its sprite frames
// or its animation, its lifetime and fade, the hit step, its flight and the
// follow-up projectiles it drops; and its end.

#include "projectile_records.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr uint8_t list_restart = 255;
constexpr uint8_t list_stop = 254;
constexpr uint32_t object_waits = 0x4;
constexpr int16_t burst_character = 0;
constexpr uint32_t burst_kind = 1;

void follow_node(uint8_t* rdram, morvex_context* ctx, uint32_t object, uint32_t t) {
    if ((kind_flags(rdram, t) & kind_follows_node) != 0 && read(rdram, t, projectile_template::spawn_node) >= 0) {
        call_game(rdram, ctx, func_80028120, object_of(rdram, owner_of(rdram, object)), t,
                  object + game_object::position.offset);
    }
}

void fly(uint8_t* rdram, uint32_t object) {
    for (uint32_t axis = 0; axis < 3; axis++) {
        write(rdram, object, game_object::position[axis],
              static_cast<int32_t>(static_cast<uint32_t>(read(rdram, object, game_object::position[axis])) +
                                   static_cast<uint32_t>(read(rdram, object, projectile::velocity[axis]))));
    }
}

void drop_follow_ups(uint8_t* rdram, morvex_context* ctx, uint32_t object, uint32_t t) {
    const int16_t follow_up = read(rdram, t, projectile_template::follow_up);
    if (follow_up < 0) {
        return;
    }
    const int32_t timer = read(rdram, object, projectile::follow_up_timer) - 1;
    write(rdram, object, projectile::follow_up_timer, timer);
    if (timer < 0) {
        write(rdram, object, projectile::follow_up_timer, read(rdram, t, projectile_template::follow_up_every));
        call_game(rdram, ctx, projectile_spawn, object, static_cast<uint32_t>(static_cast<int32_t>(follow_up)));
    }
}

// The fade by the projectile's step: false once nothing is left.
bool fade(uint8_t* rdram, uint32_t object) {
    const int32_t alpha = read(rdram, object, game_object::alpha);
    const int32_t step = read(rdram, object, projectile::fade_step);
    if (alpha < step) {
        write(rdram, object, game_object::alpha, 0);
        return false;
    }
    write(rdram, object, game_object::alpha, static_cast<uint8_t>(alpha - step));
    return true;
}

void end(uint8_t* rdram, morvex_context* ctx, uint32_t object, uint32_t t) {
    call_game(rdram, ctx, projectile_cleanup, object, t);
}

// Counts the lifetime down: false once it has run out.
bool live(uint8_t* rdram, uint32_t object) {
    const int32_t left = read(rdram, object, projectile::lifetime) - 1;
    write(rdram, object, projectile::lifetime, left);
    return left >= 0;
}

// Steps the sprite frame list: false when it ends the projectile.
bool step_sprite(uint8_t* rdram, morvex_context* ctx, uint32_t object, uint32_t t) {
    const int16_t left = static_cast<int16_t>(read(rdram, object, projectile::frames_left) - 1);
    write(rdram, object, projectile::frames_left, left);
    if (left >= 1) {
        return true;
    }
    const uint32_t list = read(rdram, object, projectile::frame_list);
    const uint32_t index = read(rdram, object, projectile::list_position);
    write(rdram, object, projectile::list_position, index + 1);
    write(rdram, object, projectile::frames_left, wrap_s16(read(rdram, object, projectile::hold)));
    uint8_t entry = read_u8(rdram, list + index);
    if (entry == list_restart) {
        write(rdram, object, projectile::list_position, 1);
        entry = read_u8(rdram, list);
    }
    if (entry == list_stop) {
        end(rdram, ctx, object, t);
        return false;
    }
    write(rdram, object, frame, static_cast<int16_t>(entry));
    if ((kind_flags(rdram, t) & kind_fades) != 0 && entry >= read(rdram, t, projectile_template::fade_start) &&
        !fade(rdram, object)) {
        remove_object(rdram, object);
    }
    return true;
}

} // namespace

// projectile_update_sprite (projectile): each sprite frame is held for the
// template's hold (the first one hold + 1 updates); a sprite ends below the
// floor whatever its flags.
extern "C" void projectile_update_sprite(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t t = template_of(rdram, object);
    const uint16_t flags = kind_flags(rdram, t);
    follow_node(rdram, ctx, object, t);
    if (!step_sprite(rdram, ctx, object, t)) {
        return;
    }
    clear_bits(rdram, object, game_object::flags, object_waits);
    if ((flags & kind_lifetime) != 0 && !live(rdram, object)) {
        end(rdram, ctx, object, t);
        return;
    }
    if (read(rdram, object, height) > 0) {
        end(rdram, ctx, object, t);
        return;
    }
    if ((flags & kind_collides) != 0) {
        call_game(rdram, ctx, func_80022EC0, object);
    }
    fly(rdram, object);
    drop_follow_ups(rdram, ctx, object, t);
}

// projectile_update_model (projectile): the animation advances every frame;
// a model with a lifetime loops back to its loop frame and ends below the
// floor; the fade runs every frame and ends the projectile when complete.
extern "C" void projectile_update_model(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t t = template_of(rdram, object);
    const uint16_t flags = kind_flags(rdram, t);
    set_bits(rdram, kernel::frame_options, display_projectile_playing);
    follow_node(rdram, ctx, object, t);
    clear_bits(rdram, object, game_object::flags, object_waits);
    write(rdram, object, frame, static_cast<int16_t>(read(rdram, object, frame) + 1));
    const int32_t frames = frame_count_of(rdram, object);
    if ((flags & kind_lifetime) != 0) {
        if (!live(rdram, object) || read(rdram, object, height) > 0) {
            end(rdram, ctx, object, t);
            return;
        }
        if (read(rdram, object, frame) >= frames) {
            write(rdram, object, frame, wrap_s16(read(rdram, t, projectile_template::loop_frame)));
        }
    }
    if (read(rdram, object, frame) >= frames) {
        end(rdram, ctx, object, t);
        return;
    }
    if ((flags & kind_collides) != 0) {
        call_game(rdram, ctx, func_80022EC0, object);
        fly(rdram, object);
    }
    if ((flags & kind_fades) != 0 && read(rdram, object, frame) >= read(rdram, t, projectile_template::fade_start) &&
        !fade(rdram, object)) {
        end(rdram, ctx, object, t);
        return;
    }
    drop_follow_ups(rdram, ctx, object, t);
}

// projectile_cleanup (projectile, template): the projectile ends; character
// 0's kind 1 stays for its burst instead.
extern "C" void projectile_cleanup(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = owner_of(rdram, object);
    clear_bits(rdram, p, player_record::state_flags, projectile_out);
    if (read(rdram, p, player_record::character) == burst_character) {
        write(rdram, object, burst_counter::frame, 0);
        if (read(rdram, object, projectile::kind) == burst_kind) {
            then(rdram, object, address_of::func_8002A870);
            return;
        }
    }
    remove_object(rdram, object);
    clear_bits(rdram, kernel::frame_options, display_projectile_playing);
}

// projectile_noop (object): nothing.
extern "C" void projectile_noop(uint8_t*, morvex_context*) {}

// func_8002A280 (object): nothing.
extern "C" void func_8002A280(uint8_t*, morvex_context*) {}
