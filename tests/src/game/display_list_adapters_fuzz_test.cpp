// The Turbo3D translator and the HUD list rewrite on random memory: whatever
// the game's records say, both read only what a 24-bit address reaches and
// write only into their own areas (run under the address sanitizer by
// scripts/test-parsers-sanitized).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "morvex_test/guest_memory.h"
#include "pellnor/hud_list_rewrite.h"
#include "pellnor/turbo3d_translator.h"

namespace quellmar {
namespace {

constexpr uint32_t space = 0x1000000;

struct Area {
    uint32_t start, end;
};
// Where the adapters may write.
constexpr Area outputs[] = {
    {hud_list_address, hud_quads_end}, {hud_projection_address, hud_viewport_address + 16},
    {turbo3d_identity_address, turbo3d_identity_address + 64}, {turbo3d_list_address, turbo3d_scratch_end}};

bool in_outputs(uint32_t offset) {
    for (const Area& area : outputs) {
        if (offset >= area.start && offset < area.end) return true;
    }
    return false;
}

// Words a game's records could plausibly hold: addresses (direct or through a
// segment), small counts and slot numbers, commands, noise.
uint32_t plausible_word(std::mt19937& random) {
    switch (random() % 6) {
    case 0: return 0x80000000u | (random() % 0x400000 & ~7u);
    case 1: return ((random() % 16) << 24) | (random() % 0x1000 & ~3u);
    case 2: return random() % 70 * 0x01010101u;
    case 3: return (random() % 2 == 0 ? 0xE4000000u : 0xB8000000u) | (random() & 0xFFFFFF);
    case 4: return 0;
    default: return random();
    }
}

TEST(DisplayListAdaptersFuzz, RandomRecordsNeverLeadOutsideTheAdaptersAreas) {
    morvex::test::Rdram rdram;
    uint8_t* base = rdram.base();
    std::vector<uint8_t> before(space);
    Turbo3DNotices notices;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        std::mt19937 random(seed);
        // The game's memory, and noise in the adapters' own areas.
        for (uint32_t at = 0; at < 0x400000; at += 4) {
            const uint32_t word = plausible_word(random);
            std::memcpy(base + at, &word, 4);
        }
        for (uint32_t at = hud_list_address; at < turbo3d_scratch_end; at += 4) {
            const uint32_t word = random();
            std::memcpy(base + at, &word, 4);
        }
        std::memcpy(before.data(), base, space);
        const uint32_t list = random() % 0x400000 & ~7u;
        testing::internal::CaptureStderr();
        EXPECT_EQ(translate_turbo3d(base, 0x80000000u | list, random() % 0x20000, notices), turbo3d_list_address);
        const uint32_t hud = rewrite_2d_list(base, random() % 0x400000);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(hud == 0 || hud == hud_list_address) << seed;
        for (uint32_t at = 0; at < space; at += 4) {
            if (!in_outputs(at) && std::memcmp(base + at, before.data() + at, 4) != 0) {
                ADD_FAILURE() << "seed " << seed << " wrote at 0x" << std::hex << at;
                break;
            }
        }
    }
}

} // namespace
} // namespace quellmar
