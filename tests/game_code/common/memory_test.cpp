/*
 * The test expects typed globals, global arrays, fields and field arrays to read and write guest
 * RDRAM at their own width and offsets.
 */
#include <gtest/gtest.h>

#include "game_common/memory.h"
#include "morvex_test/guest_memory.h"

namespace quellmar {
namespace {

TEST(GuestMemory, TypedGlobalsAndFieldsUseTheirWidth) {
    morvex::test::Rdram memory;
    uint8_t* rdram = memory.base();
    constexpr Global<uint16_t> flags{0x80003002u};
    constexpr GlobalArray<uint32_t, 4> table{0x80003010u};
    constexpr Field<int16_t> health{0x70};
    constexpr FieldArray<uint8_t, 4> colour{0x200};

    write(rdram, flags, 0xBEEF);
    EXPECT_EQ(memory.u32(0x80003000u), 0x0000BEEFu);
    // Element 3 of a four-byte array lies at 0x80003010 + 3 * 4 = 0x8000301C.
    write(rdram, table[3], 0xCAFEF00Du);
    EXPECT_EQ(memory.u32(0x8000301Cu), 0xCAFEF00Du);
    write(rdram, 0x80004000u, health, -400);
    EXPECT_EQ(read(rdram, 0x80004000u, health), -400);
    // The field at object + 0x70 holds -400 as the 16-bit pattern 65536 - 400 = 0xFE70.
    EXPECT_EQ(memory.u16(0x80004070u), 0xFE70u);
    write(rdram, 0x80004000u, colour[2], 0x7F);
    EXPECT_EQ(memory.u8(0x80004202u), 0x7Fu);
}

} // namespace
} // namespace quellmar
