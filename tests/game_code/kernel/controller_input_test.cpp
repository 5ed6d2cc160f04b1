/*
 * Tests player input handling: the fixture points two controller slots at pad data, builds each
 * player's button map and runs input_init, then each frame writes a pad and runs
 * process_player_input for player 1. Player 1's record is read back, with pressed at offset 0,
 * held at 2, mapped at 6 and the changed byte at 8.
 */
#include <gtest/gtest.h>

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_test/records.h"
#include "morvex_test/guest_memory.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;

constexpr uint32_t player_1 = 0x800AA430u;

class ControllerInput : public testing::Test {
protected:
    void SetUp() override {
        test::write_identity_button_tables(memory);
        for (uint32_t player = 0; player < 2; player++) {
            // Each player's pointer goes to its own 6-byte pad slot, so player 2's data starts 6
            // bytes after player 1's.
            memory.set_u32(controller_pointers.address + 4 * player, controller_data.address + 6 * player);
            call(init_button_map, {player});
        }
        call(input_init);
    }
    // Pushes the arguments as 32-bit words in order, runs the guest function and returns its
    // 32-bit result.
    uint32_t call(morvex_func_t* function, std::initializer_list<uint32_t> args = {}) {
        CallArguments arguments(memory.base(), ctx.get());
        for (uint32_t arg : args) arguments.u32(arg);
        function(memory.base(), ctx.get());
        return result_u32(ctx.get());
    }
    // One frame of player 1 with these N64 buttons and stick.
    void frame(uint16_t buttons, int8_t x = 0, int8_t y = 0) {
        test::write_pad(memory, 0, buttons, x, y);
        call(process_player_input, {0});
    }
    uint16_t held() { return memory.u16(player_1 + 2); }
    uint16_t pressed() { return memory.u16(player_1); }
    void set_byte(Field<uint8_t> field, uint8_t value) { memory.set_u8(player_1 + field.offset, value); }

    morvex::test::Rdram memory;
    std::unique_ptr<morvex_context> ctx = morvex::test::make_context();
};

TEST_F(ControllerInput, StickAddsDirectionsPastForty) {
    struct Case {
        int8_t x, y;
        uint16_t expected;
    };
    // Only a magnitude above 40 counts: x 41 gives 0x2000 and -41 gives 0x8000, y 41 gives 0x1000
    // and -41 gives 0x4000, and (127, -128) sets both, 0x2000 | 0x4000 = 0x6000.
    for (const Case& c : {Case{40, 0, 0}, Case{41, 0, 0x2000}, Case{-40, 0, 0}, Case{-41, 0, 0x8000},
                          Case{0, 41, 0x1000}, Case{0, -41, 0x4000}, Case{127, -128, 0x6000}}) {
        frame(0, c.x, c.y);
        EXPECT_EQ(held(), c.expected) << int(c.x) << ", " << int(c.y);
    }
    // With 0x1000 already held the stick adds nothing, and the mapped word at offset 6 shows just
    // the pad's 0x1000.
    frame(0x1000, 127, 0);
    EXPECT_EQ(held(), 0x1000) << "no stick while a direction is already mapped";
    EXPECT_EQ(memory.u16(player_1 + 6), 0x1000);
    set_byte(controller_record::stick_off, 1);
    frame(0, 127, 127);
    EXPECT_EQ(held(), 0);
}

TEST_F(ControllerInput, MirrorSwapsLeftAndRight) {
    set_byte(controller_record::mirror, 1);
    // Mirroring exchanges 0x2000 and 0x8000 and keeps other bits: 0xA000 has both and stays,
    // 0x8001 becomes 0x2001.
    frame(0x2000);
    EXPECT_EQ(held(), 0x8000);
    frame(0xA000);
    EXPECT_EQ(held(), 0xA000);
    frame(0x8001);
    EXPECT_EQ(held(), 0x2001);
    EXPECT_EQ(memory.u16(player_1 + 6), 0x8001) << "the mapped word is kept before the mirror";
}

TEST_F(ControllerInput, PressesAreReportedUntilTheChangedByteIsCleared) {
    // START held for three frames, nobody clearing the changed byte.
    frame(0x0800);
    EXPECT_EQ(pressed(), 0x0800);
    frame(0x0800);
    EXPECT_EQ(pressed(), 0x0800);
    frame(0x0800);
    EXPECT_EQ(pressed(), 0x0800);

    // Released, then held again with a consumer clearing the byte each frame.
    frame(0);
    // After the release, clearing changed lets the next START count as a new press; the frame
    // after that reports nothing.
    set_byte(controller_record::changed, 0);
    frame(0x0800);
    EXPECT_EQ(pressed(), 0x0800);
    set_byte(controller_record::changed, 0);
    frame(0x0800);
    EXPECT_EQ(pressed(), 0) << "a held START is not pressed again";
    set_byte(controller_record::changed, 0);

    // A direction counts whenever it is held.
    frame(0x2000);
    set_byte(controller_record::changed, 0);
    frame(0x2000);
    EXPECT_EQ(pressed(), 0x2000);
    EXPECT_EQ(memory.u8(player_1 + 8), 1u) << "a held direction keeps marking the record changed";
}

TEST_F(ControllerInput, ButtonMapsRearrangeTheLowBits) {
    EXPECT_EQ(call(remap_buttons, {0, 0x12F5}), 0x12F5u) << "identity";
    // Player 2's map starts 16 bytes in; its first entry, for bit 0, now sends that bit to 0x0004.
    memory.set_u16(button_maps.address + 16, 0x0004); // player 2, bit 0
    EXPECT_EQ(call(remap_buttons, {1, 0x0001}), 0x0004u);
    // 0x0103 becomes 0x0106: bit 0 moves to 0x0004 while 0x0002 and 0x0100 stay in place.
    EXPECT_EQ(call(remap_buttons, {1, 0x0103}), 0x0106u);
    // Player 1's map does not change player 2's.
    EXPECT_EQ(call(remap_buttons, {0, 0x0001}), 0x0001u);
}

TEST_F(ControllerInput, InitResetsOnlyTheStateWords) {
    // Bytes 0 to 13 are made non-zero so the checks show input_init zeroes bytes 0 to 3, 8, 9 and
    // 13 and keeps the rest.
    memory.set_u32(player_1, 0xFFFFFFFFu);
    memory.set_u32(player_1 + 4, 0x12345678u);
    memory.set_u32(player_1 + 8, 0x01010101u);
    memory.set_u16(player_1 + 12, 0x0101);
    call(input_init);
    EXPECT_EQ(memory.u32(player_1), 0u);
    EXPECT_EQ(memory.u32(player_1 + 4), 0x12345678u) << "reference and mapped stay";
    EXPECT_EQ(memory.u8(player_1 + 8), 0u);
    EXPECT_EQ(memory.u8(player_1 + 9), 0u);
    EXPECT_EQ(memory.u8(player_1 + 10), 1u);
    EXPECT_EQ(memory.u8(player_1 + 11), 1u) << "connected stays";
    EXPECT_EQ(memory.u8(player_1 + 12), 1u);
    EXPECT_EQ(memory.u8(player_1 + 13), 0u);
}

} // namespace
} // namespace quellmar
