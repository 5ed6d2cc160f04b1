/*
 * Writes the numeric constants the SDK's math code reads from RDRAM, storing each double as its
 * raw 64-bit pattern, and mirrors the SDK's random generator so a test can predict its values.
 */
#include "game_test/sdk_data.h"

#include <bit>

#include "game_sdk/memory_map.h"

namespace quellmar::test {

void install_sdk_constants(morvex::test::Rdram& memory, const SdkConstants& c) {
    memory.set_u64(sdk::degrees_to_radians.address, std::bit_cast<uint64_t>(c.degrees_to_radians));
    // Each polynomial has five terms, so SdkConstants must provide five sine and five cosine
    // terms.
    for (uint32_t i = 0; i < 5; i++) {
        memory.set_u64(sdk::sine_polynomial[i].address, std::bit_cast<uint64_t>(c.sine_terms[i]));
        memory.set_u64(sdk::cosine_polynomial[i].address, std::bit_cast<uint64_t>(c.cosine_terms[i]));
    }
    // The sine and cosine code each have their own copies of the same three pi values.
    for (auto [inverse, high, low] : {std::tuple{sdk::sine_inverse_pi, sdk::sine_pi_high, sdk::sine_pi_low},
                                      std::tuple{sdk::cosine_inverse_pi, sdk::cosine_pi_high, sdk::cosine_pi_low}}) {
        memory.set_u64(inverse.address, std::bit_cast<uint64_t>(c.inverse_pi));
        memory.set_u64(high.address, std::bit_cast<uint64_t>(c.pi_high));
        memory.set_u64(low.address, std::bit_cast<uint64_t>(c.pi_low));
    }
    memory.set_u32(sdk::sine_zero.address, 0);
    memory.set_u32(sdk::cosine_zero.address, 0);
    memory.set_u32(sdk::quiet_nan.address, c.quiet_nan_bits);
}

void seed_gu_random(morvex::test::Rdram& memory, uint32_t seed) { memory.set_u32(sdk::gu_random_seed.address, seed); }

// x = 4 * seed + 2, then seed = x * (x + 1) / 4, wrapping at 32 bits. From seed 0: x = 2, 6 >> 2 =
// 1; then x = 6, 42 >> 2 = 10. The seed is updated in place so calls follow one sequence.
uint32_t next_gu_random(uint32_t& seed) {
    const uint32_t x = (seed << 2) + 2;
    seed = (x * (x + 1)) >> 2;
    return seed;
}

} // namespace quellmar::test
