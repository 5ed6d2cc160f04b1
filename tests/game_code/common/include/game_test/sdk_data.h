#pragma once
// The initialised data the game's SDK routines read, written into a test's
// RDRAM. The game takes these constants from the user's ROM; tests use the
// plain mathematical values (Taylor terms for the polynomials), which the host
// references in the tests read back from the same place.

#include <cstdint>

#include "morvex_test/guest_memory.h"

namespace quellmar::test {

struct SdkConstants {
    double degrees_to_radians = 3.14159265358979323846 / 180.0;
    double sine_terms[5] = {1.0, -1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0};
    double cosine_terms[5] = {1.0, -1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0};
    double inverse_pi = 0.31830988618379067154;
    // pi split so that n * pi_high is exact for the reduced range.
    double pi_high = 3.1415926218032837;
    double pi_low = 3.178650954705639e-08;
    uint32_t quiet_nan_bits = 0x7FBFFFFFu;
};

void install_sdk_constants(morvex::test::Rdram& memory, const SdkConstants& constants = {});

// Seeds the game's guRandom and steps a host copy of the same generator.
void seed_gu_random(morvex::test::Rdram& memory, uint32_t seed);
uint32_t next_gu_random(uint32_t& seed);

} // namespace quellmar::test
