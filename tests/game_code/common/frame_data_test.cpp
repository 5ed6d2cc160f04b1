// The synthetic cartridge's frame data against the rules of the game's frames
// that draw with it.
#include <gtest/gtest.h>

#include "game_kernel/memory_map.h"
#include "game_test/frame_data.h"

namespace quellmar::test {
namespace {

constexpr uint32_t set_other_mode_low = 0xB9;
constexpr uint32_t end_list = 0xB8;
// More than the static list's room holds.
constexpr uint32_t most_commands = 64;

// The low other-mode word the list at `start` leaves in force over `mode`.
uint32_t other_mode_low_after(const morvex::test::Rdram& memory, uint32_t start, uint32_t mode) {
    for (uint32_t at = start; at < start + 8 * most_commands; at += 8) {
        const uint32_t word = memory.u32(at);
        const uint32_t command = word >> 24;
        if (command == end_list) break;
        if (command != set_other_mode_low) continue;
        const uint32_t shift = (word >> 8) & 0xFF;
        const uint32_t length = word & 0xFF;
        const uint32_t mask = uint32_t((uint64_t(1) << length) - 1) << shift;
        mode = (mode & ~mask) | (memory.u32(at + 4) & mask);
    }
    return mode;
}

// The ground is the first thing a frame draws in 3D, right after the static 3D
// set-up. While a spark plays, the game draws its models without the depth
// buffer and keeps the frame before's instead of clearing it: a ground
// compared against it is not drawn wherever the camera has moved back since
// (the new ground lies behind the old). It writes depth all the same, which
// hides what lies under it.
TEST(FrameData, TheGroundWritesDepthWithoutComparingIt) {
    SyntheticCartridge cartridge;
    install_frame_data(cartridge);
    // Whatever the frame's 2D part left, the set-up says the ground's mode.
    const uint32_t mode = other_mode_low_after(cartridge.memory(), kernel::static_list_last.address,
                                               othermode_depth_compare | othermode_depth_update);
    EXPECT_EQ(mode & othermode_depth_compare, 0u);
    EXPECT_NE(mode & othermode_depth_update, 0u);
}

} // namespace
} // namespace quellmar::test
