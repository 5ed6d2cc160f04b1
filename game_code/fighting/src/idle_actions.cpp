// Standing and crouching idle: the character's loop parameters, the walking
// radius from the walk points, and footstep dust when the fighter has moved.

#include "fighter_records.h"
#include "game_models/functions.h"
#include "game_sdk/functions.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

namespace model_record = models::model_record;

// State-flag bit of the player record that stops footstep dust even when the fighter has moved far
// enough.
constexpr uint32_t no_dust = 0x400000;
// State flag of the playing state: when set, the fighter stays on the footstep watch instead of
// being handed to action_walk.
constexpr uint32_t state_stays_put = 0x4;
constexpr int16_t idle_delay = 2;
// Frames of footstep watching before the combo damage is cleared.
constexpr int32_t footstep_frames = 50;
constexpr int32_t dust_step = 20;
constexpr uint8_t dust_alpha = 60;
constexpr uint32_t dust_tag = 0xABAB;
constexpr uint32_t least_radius = 150;
// Scales the walking radius to the inner radius, for example 250 * 0xE000 >> 16 = 218.
constexpr uint32_t inner_scale = 0xE000; // seven eighths, 16.16
constexpr int16_t fade_frames = 10;
constexpr uint8_t fade_step = 5;

// Each player index has its own footstep sample slot, shared by idle and func_8002FADC.
uint32_t sample_of(uint32_t index) { return footstep_samples.address + footstep_sample::size * index; }

// `table` is the standing or crouching loop table, with one entry per character.
void idle(uint8_t* rdram, uint32_t object, uint32_t table) {
    const uint32_t p = record_of(rdram, object);
    clear_bits(rdram, p, player_record::state_flags, default_stance);
    const uint32_t entry =
        table + loop_parameters::size * static_cast<uint32_t>(read(rdram, p, player_record::character));
    const uint32_t model = model_of(rdram, object);
    write(rdram, model, model_record::root_motion_x_offset, read(rdram, entry, loop_parameters::start));
    write(rdram, model, model_record::field_a20, read(rdram, entry, loop_parameters::rest));
    wait(rdram, object, idle_delay);
    // func_8002FBC8 runs once the two-frame wait is over.
    then(rdram, object, address_of::func_8002FBC8);
    // The sample is set to where the idle starts, so the first footstep check measures movement
    // from here.
    const uint32_t sample = sample_of(index_of(rdram, p));
    write(rdram, sample, footstep_sample::x, read(rdram, object, game_object::position[0]));
    write(rdram, sample, footstep_sample::z, read(rdram, object, game_object::position[2]));
}

// Half the distance between the two walk points (hit points 3 and 4), at
// least 150.
uint32_t walk_radius(uint8_t* rdram, morvex_context* ctx, uint32_t p) {
    const uint32_t a = read(rdram, p, player_record::hit_points[3]);
    const uint32_t b = read(rdram, p, player_record::hit_points[4]);
    // The x and z of each walk point are at offsets 0 and 8; height is ignored.
    const int32_t dx = trunc_to_s32(read_f32(rdram, a) - read_f32(rdram, b));
    const int32_t dz = trunc_to_s32(read_f32(rdram, a + 8) - read_f32(rdram, b + 8));
    // Coincident points skip the square root and take the minimum straight away.
    if (dx == 0 && dz == 0) {
        return least_radius;
    }
    const uint32_t squared = static_cast<uint32_t>(dx) * static_cast<uint32_t>(dx) +
                             static_cast<uint32_t>(dz) * static_cast<uint32_t>(dz);
    // The sum is passed as a float argument for sqrtf_morvex. For example, dx 300 and dz 400 give
    // 250000, whose root is 500.
    CallArguments(rdram, ctx).f32(static_cast<float>(static_cast<int32_t>(squared)));
    sqrtf_morvex(rdram, ctx);
    // Adding 0.5 before truncating rounds the root, and the shift halves it: 500 becomes 250.
    const uint32_t n = static_cast<uint32_t>(trunc_to_s32(result_f32(ctx) + 0.5f)) >> 1;
    return n < least_radius ? least_radius : n;
}

} // namespace

// action_idle (fighter object): standing.
extern "C" void action_idle(uint8_t* rdram, morvex_context* ctx) { idle(rdram, a0(ctx), idle_loop_table.address); }

// action_crouch (fighter object): crouched.
extern "C" void action_crouch(uint8_t* rdram, morvex_context* ctx) { idle(rdram, a0(ctx), crouch_loop_table.address); }

// func_8002FBC8 (fighter object): the walking radii, then the walk's end or
// the footstep watch.
extern "C" void func_8002FBC8(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const uint32_t n = walk_radius(rdram, ctx, p);
    const uint32_t m = (n * inner_scale) >> 16;
    // The radii are stored squared so distance checks need no root: n 250 gives 62500 and m 218
    // gives 47524.
    write(rdram, p, player_record::walk_radius2, static_cast<int32_t>(n * n));
    write(rdram, p, player_record::walk_radius2_inner, static_cast<int32_t>(m * m));
    // The countdown below is reset in both branches.
    if ((state_flags_of(rdram, playing_state(rdram, p)) & state_stays_put) == 0) {
        call_game(rdram, ctx, action_walk, object);
    } else {
        then(rdram, object, address_of::func_8002FADC);
    }
    write(rdram, object, footstep_countdown, footstep_frames);
}

// func_8002FADC (fighter object), every frame: dust after a move of more than
// 20 units on an axis since the last sample; when the footstep countdown runs
// out the run of hits is over.
extern "C" void func_8002FADC(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const uint32_t sample = sample_of(index_of(rdram, p));
    const int32_t x = read(rdram, object, game_object::position[0]);
    const int32_t z = read(rdram, object, game_object::position[2]);
    const int32_t moved_x =
        static_cast<int32_t>(call_game(rdram, ctx, abs_morvex, read(rdram, sample, footstep_sample::x) - x));
    const int32_t moved_z =
        static_cast<int32_t>(call_game(rdram, ctx, abs_morvex, read(rdram, sample, footstep_sample::z) - z));
    // Movement is measured on each axis separately, not as a distance: a move of 21 on x alone is
    // enough.
    if ((moved_x > dust_step || moved_z > dust_step) &&
        (read(rdram, p, player_record::state_flags) & no_dust) == 0) {
        GuestFrame frame(ctx, 0x20);
        const uint32_t position = frame.local(0x10);
        write_s32(rdram, position, x);
        // A height of 0 puts the dust on the floor at the fighter's x and z.
        write_s32(rdram, position + 4, 0);
        write_s32(rdram, position + 8, z);
        const uint32_t dust =
            call_game(rdram, ctx, create_3dsprite_with_properties, position, footstep_dust.address, dust_tag);
        // The sprite may fail to be created (0); only a created sprite has its alpha set.
        if (dust != 0) {
            write(rdram, dust, game_object::alpha, dust_alpha);
        }
    }
    // The sample follows the fighter every frame, so the threshold applies to the movement since
    // the previous frame, not to the total.
    write(rdram, sample, footstep_sample::x, x);
    write(rdram, sample, footstep_sample::z, z);
    const int32_t countdown = read(rdram, object, footstep_countdown) - 1;
    write(rdram, object, footstep_countdown, countdown);
    // After 50 frames the countdown reaches -1 and the combo damage is cleared; from then on it is
    // cleared on every later frame as well.
    if (countdown < 0) {
        write(rdram, p, player_record::combo_damage, 0);
    }
}

// func_8002FA98 (effect object): fades out over ten frames, two frames a step.
extern "C" void func_8002FA98(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const int16_t f = static_cast<int16_t>(read(rdram, object, frame) + 1);
    write(rdram, object, frame, f);
    // Each call takes 5 off the alpha, 50 in all over the ten calls before deletion.
    write(rdram, object, game_object::alpha, static_cast<uint8_t>(read(rdram, object, game_object::alpha) - fade_step));
    // The frame count reaches 10 on the tenth call, which marks the object deleted.
    if (f >= fade_frames) {
        set_bits(rdram, object, game_object::flags, object_deleted);
    }
    wait(rdram, object, 2);
}
