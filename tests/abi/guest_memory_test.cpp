/*
 * Checks that the guest-memory helpers read and write RDRAM in the N64's big-endian byte order. It
 * also checks how 32-bit guest addresses map to host pointers. A test Rdram serves as backing
 * store, and its own u16/u32 accessors check what the helpers wrote.
 */
#include <gtest/gtest.h>

#include <array>

#include "morvex_abi/guest_memory.h"
#include "morvex_test/guest_memory.h"

namespace morvex {
namespace {

TEST(GuestMemory, ValuesKeepTheN64ByteOrder) {
    morvex::test::Rdram memory;
    uint8_t* rdram = memory.base();
    const std::array<uint8_t, 8> bytes = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    write_bytes(rdram, 0x80001000u, bytes);

    EXPECT_EQ(read_u32(rdram, 0x80001000u), 0x12345678u);
    EXPECT_EQ(read_u16(rdram, 0x80001002u), 0x5678u);
    EXPECT_EQ(read_u8(rdram, 0x80001001u), 0x34u);
    EXPECT_EQ(read_s8(rdram, 0x80001004u), static_cast<int8_t>(0x9A));
    EXPECT_EQ(read_s16(rdram, 0x80001004u), static_cast<int16_t>(0x9ABC));
    EXPECT_EQ(read_u64(rdram, 0x80001000u), 0x123456789ABCDEF0ull) << "the more significant word first";

    write_f64(rdram, 0x80002000u, 1.0);
    // 1.0 as a double has the bits 0x3FF0000000000000, so the high word 0x3FF00000 sits at the
    // lower address and the following word is zero.
    EXPECT_EQ(memory.u32(0x80002000u), 0x3FF00000u);
    EXPECT_EQ(memory.u32(0x80002004u), 0u);
    EXPECT_EQ(read_f64(rdram, 0x80002000u), 1.0);
    write_f32(rdram, 0x80002008u, -2.0f);
    EXPECT_EQ(memory.u32(0x80002008u), 0xC0000000u);
    write_s16(rdram, 0x8000200Eu, -2);
    EXPECT_EQ(memory.u16(0x8000200Eu), 0xFFFEu);
    write_u8(rdram, 0x8000200Cu, 0xAB);
    // The byte at 0x8000200C is the most significant byte of this big-endian word. Byte 0x8000200D
    // was never written and stays zero, and the -2 stored at 0x8000200E fills the low half, which
    // gives 0xAB00FFFE.
    EXPECT_EQ(memory.u32(0x8000200Cu), 0xAB00FFFEu);

    std::array<uint8_t, 3> back{};
    read_bytes(rdram, 0x80001005u, back);
    EXPECT_EQ(back, (std::array<uint8_t, 3>{0xBC, 0xDE, 0xF0}));
}

// Addresses below KSEG0 are sign-extended like any other, so they land in the
// upper half of the reservation instead of wrapping to RDRAM's start.
TEST(GuestMemory, AddressesMapAsTheRegisterRecordHoldsThem) {
    morvex::test::Rdram memory;
    uint8_t* rdram = memory.base();
    EXPECT_EQ(guest_pointer(rdram, 0x80000000u), rdram);
    EXPECT_EQ(guest_pointer(rdram, 0x80001004u), rdram + 0x1004);
    // The expected offsets equal the sign-extended address minus the sign-extended 0x80000000,
    // taken in 64 bits. For 0x00001000 that is 0x1000 - 0xFFFFFFFF80000000 = 0x80001000, and
    // 0xA0000000 gives 0x20000000.
    EXPECT_EQ(guest_pointer(rdram, 0x00001000u), rdram + 0x80001000ull);
    EXPECT_EQ(guest_pointer(rdram, 0xA0000000u), rdram + 0x20000000ull);
}

} // namespace
} // namespace morvex
