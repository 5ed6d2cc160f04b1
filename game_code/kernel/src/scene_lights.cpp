// Scene lights: five coloured lights, each owned by a game object and linked
// newest first into the list the player-model lighting reads every frame.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "kernel_flags.h"
#include "pools.h"

using namespace quellmar;
using namespace quellmar::kernel;

namespace {

constexpr uint32_t light_count = 5;

} // namespace

// reset_lights: an empty list and a fresh pool of five lights.
extern "C" void reset_lights(uint8_t* rdram, morvex_context* ctx) {
    write(rdram, light_list, 0);
    call_game(rdram, ctx, func_8002A8C0, light_pool.address, light_count, light_record::size);
}

// create_light (owner, address of r, g, b bytes): v0 = the light at the head
// of the list, or 0 (nothing changed) when the pool is empty.
extern "C" void create_light(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t owner = a0(ctx);
    const uint32_t rgb = a1(ctx);
    if (pool_free_count(rdram, light_pool.address) == 0) {
        return_u32(ctx, 0);
        return;
    }
    const uint32_t light = pool_take(rdram, light_pool.address);
    set_bits(rdram, owner, game_object::flags, flag_owns_light);
    const uint32_t head = read(rdram, light_list);
    write(rdram, light, light_record::previous, 0);
    write(rdram, light, light_record::next, head);
    if (head != 0) {
        write(rdram, head, light_record::previous, light);
    }
    write(rdram, light_list, light);
    write(rdram, light, light_record::owner, owner);
    for (uint32_t i = 0; i < 3; i++) {
        write(rdram, light, light_record::colour[i], read_u8(rdram, rgb + i));
    }
    write(rdram, owner, game_object::light, light);
    return_u32(ctx, light);
}

// delete_light (light): out of the list and back to the pool; the owner's
// flag and word are the caller's.
extern "C" void delete_light(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t light = a0(ctx);
    const uint32_t previous = read(rdram, light, light_record::previous);
    const uint32_t next = read(rdram, light, light_record::next);
    if (previous != 0) {
        write(rdram, previous, light_record::next, next);
    } else {
        write(rdram, light_list, next);
    }
    if (next != 0) {
        write(rdram, next, light_record::previous, previous);
    }
    pool_give(rdram, light_pool.address, light);
}
