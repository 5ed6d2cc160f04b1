// guRandom: the SDK's pseudo-random generator over the game's seed word.

#include "game_common/call.h"
#include "game_sdk/functions.h"
#include "game_sdk/memory_map.h"

using namespace quellmar;

extern "C" void guRandom(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t x = (read(rdram, sdk::gu_random_seed) << 2) + 2;
    const uint32_t seed = (x * (x + 1)) >> 2;
    write(rdram, sdk::gu_random_seed, seed);
    return_u32(ctx, seed);
}
