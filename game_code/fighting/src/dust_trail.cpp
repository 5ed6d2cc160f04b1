// A short trail of dust puffs behind a moving object: an emitter worker that
// drops five puffs at the object's position, one every third frame.

#include "fighter_records.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr int16_t emitter_priority = 0x1000;
constexpr int32_t puffs_after_first = 4;
constexpr int32_t frames_between_puffs = 3;
constexpr uint8_t emitter_alpha = 100;
constexpr int32_t puff_scale = 409600; // 6.25 in 16.16
constexpr uint32_t sprite_tag = 0xABAB;

} // namespace

// func_80028400 (object): starts a trail behind the object.
extern "C" void func_80028400(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t followed = a0(ctx);
    const uint32_t emitter = call_game(rdram, ctx, create_worker, address_of::func_80028360, emitter_priority);
    if (emitter == 0) {
        return;
    }
    write(rdram, emitter, dust_emitter::source_word, read(rdram, followed, game_object::kind_words[0]));
    write(rdram, emitter, dust_emitter::puffs_left, puffs_after_first);
    write(rdram, emitter, dust_emitter::interval, frames_between_puffs);
    write(rdram, emitter, game_object::alpha, emitter_alpha);
    write(rdram, emitter, dust_emitter::countdown, 0);
    write(rdram, emitter, dust_emitter::followed, followed);
}

// func_80028360 (emitter): when its countdown runs out, a puff at the followed
// object's position; a puff that cannot be made is not counted, and the
// emitter goes once its five puffs are out.
extern "C" void func_80028360(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t emitter = a0(ctx);
    const int16_t countdown = static_cast<int16_t>(read(rdram, emitter, dust_emitter::countdown) - 1);
    write(rdram, emitter, dust_emitter::countdown, countdown);
    if (countdown > 0) {
        return;
    }
    write(rdram, emitter, dust_emitter::countdown, wrap_s16(read(rdram, emitter, dust_emitter::interval)));
    const uint32_t followed = read(rdram, emitter, dust_emitter::followed);
    const uint32_t puff = call_game(rdram, ctx, create_3dsprite_with_properties,
                                    followed + game_object::position.offset, dust_properties.address, sprite_tag);
    if (puff == 0) {
        return;
    }
    then(rdram, puff, address_of::func_80028010);
    for (uint32_t axis = 0; axis < 3; axis++) {
        write(rdram, puff, game_object::scale[axis], puff_scale);
    }
    const int32_t left = read(rdram, emitter, dust_emitter::puffs_left) - 1;
    write(rdram, emitter, dust_emitter::puffs_left, left);
    if (left < 0) {
        set_bits(rdram, emitter, game_object::flags, object_deleted);
    }
}
