// Dust at a fighter's feet: the puffs of a jump and of a thrown fighter's
// landing wait until their fighter stands on the floor, then place themselves
// at its feet, pushed along the line from the world origin through it.

#include "fighter_records.h"
#include "game_models/functions.h"
#include "game_sdk/functions.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr uint32_t flag_placed_later = 0x4;
constexpr int32_t puff_scale = 409600; // 6.25 in 16.16
constexpr uint32_t sprite_tag = 0xABAB;
constexpr int16_t jump_dust_delay = 10;
constexpr uint32_t grab_dust_puffs = 13;

struct JumpPuff {
    int32_t start_wait;
    int32_t push;
    uint8_t alpha;
};
constexpr JumpPuff jump_puffs[] = {{0, 150, 60}, {3, 50, 60}, {5, -200, 40}, {7, 100, 40}, {9, -250, 30}};

// A dust puff of the fighter's side at the default position, or 0 when the
// model pool is short.
uint32_t make_puff(uint8_t* rdram, morvex_context* ctx, uint32_t player, int32_t start_wait, int32_t push,
                   uint8_t alpha) {
    const uint32_t puff = call_game(rdram, ctx, create_3dsprite_with_properties, kernel::default_position.address,
                                    dust_properties.address, sprite_tag);
    if (puff == 0) {
        return 0;
    }
    for (uint32_t axis = 0; axis < 3; axis++) {
        write(rdram, puff, game_object::scale[axis], puff_scale);
    }
    write(rdram, puff, game_object::field_8c, 1);
    write(rdram, puff, dust_puff::player, static_cast<int32_t>(player));
    set_bits(rdram, puff, game_object::flags, flag_placed_later);
    write(rdram, puff, dust_puff::start_wait, start_wait);
    write(rdram, puff, dust_puff::push, push);
    write(rdram, puff, game_object::alpha, alpha);
    return puff;
}

uint32_t player_of(uint8_t* rdram, uint32_t fighter) { return index_of(rdram, record_of(rdram, fighter)); }

} // namespace

// func_8002856C (fighter): the five puffs of a jump; the first that cannot be
// made ends the series.
extern "C" void func_8002856C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = player_of(rdram, a0(ctx));
    for (const JumpPuff& p : jump_puffs) {
        const uint32_t puff = make_puff(rdram, ctx, player, p.start_wait, p.push, p.alpha);
        if (puff == 0) {
            return;
        }
        wait(rdram, puff, jump_dust_delay);
    }
}

// func_800287AC (fighter): up to thirteen puffs of a landing, from 250 units
// nearer the origin to 350 beyond, starting three frames apart.
extern "C" void func_800287AC(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = player_of(rdram, a0(ctx));
    for (uint32_t k = 0; k < grab_dust_puffs; k++) {
        const int32_t n = static_cast<int32_t>(k);
        if (make_puff(rdram, ctx, player, 3 * n, -250 + 50 * n, 40) == 0) {
            return;
        }
    }
}

// func_80028558 (puff): the first step of a dust puff.
extern "C" void func_80028558(uint8_t* rdram, morvex_context* ctx) {
    then(rdram, a0(ctx), address_of::func_80028464);
}

// func_80028464 (puff): nothing until the puff's fighter stands on the floor;
// then the puff goes to the fighter's feet, pushed by its distance, and starts
// to animate.
extern "C" void func_80028464(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t puff = a0(ctx);
    const uint32_t fighter = object_of(rdram, player_record_of(static_cast<uint32_t>(wrap_s16(read(rdram, puff, dust_puff::player)))));
    if (read(rdram, fighter, height) != 0) {
        return;
    }
    GuestFrame frame(ctx, 16);
    const uint32_t root = frame.local(0);
    const uint32_t model = model_of(rdram, fighter);
    for (uint32_t axis = 0; axis < 3; axis++) {
        write_s32(rdram, root + 4 * axis, trunc_to_s32(read(rdram, model, models::model_record::root_world[12 + axis])));
    }
    const int32_t push = read(rdram, puff, dust_puff::push);
    if (push == 0) {
        write(rdram, puff, game_object::position[0], read_s32(rdram, root));
        write(rdram, puff, game_object::position[2], read_s32(rdram, root + 8));
    } else {
        call_game(rdram, ctx, func_800281F8, push, root, puff + game_object::position.offset);
    }
    write(rdram, puff, game_object::position[1], 0);
    then(rdram, puff, address_of::func_80028090);
}

// func_800281F8 (distance, point, out): the point moved by the distance along
// the horizontal line from the origin through it (towards the origin when
// negative); y is kept.
extern "C" void func_800281F8(uint8_t* rdram, morvex_context* ctx) {
    const int16_t distance = static_cast<int16_t>(a0(ctx));
    const uint32_t point = a1(ctx);
    const uint32_t out = a2(ctx);
    const int32_t x = read_s32(rdram, point);
    const int32_t y = read_s32(rdram, point + 4);
    const int32_t z = read_s32(rdram, point + 8);
    const uint32_t squares = static_cast<uint32_t>(x) * static_cast<uint32_t>(x) +
                             static_cast<uint32_t>(z) * static_cast<uint32_t>(z);
    ctx->f12.fl = static_cast<float>(static_cast<int32_t>(squares));
    sqrtf_morvex(rdram, ctx);
    const int32_t reach = trunc_to_s32(ctx->f0.fl + 0.5f) + distance;
    const int32_t angle = static_cast<int32_t>(call_game(rdram, ctx, func_80012518, z, x));
    const int32_t cosine = static_cast<int32_t>(call_game(rdram, ctx, func_80012854, angle));
    const int32_t sine = -static_cast<int32_t>(call_game(rdram, ctx, func_80012854, angle + 1024));
    write_s32(rdram, out, static_cast<int32_t>(static_cast<uint32_t>(reach) * static_cast<uint32_t>(cosine)) >> 12);
    write_s32(rdram, out + 8, static_cast<int32_t>(static_cast<uint32_t>(reach) * static_cast<uint32_t>(sine)) >> 12);
    write_s32(rdram, out + 4, y);
}
