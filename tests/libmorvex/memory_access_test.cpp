// The byte mapping and the unaligned routines against the same instructions run
// by a real MIPS CPU model (qemu): word forms on o32, doubleword forms on n32.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "morvex/unaligned_access.h"
#include "morvex_abi/guest_memory.h"
#include "morvex_test/guest_memory.h"
#include "morvex_test/mips_oracle.h"

namespace morvex::test {
namespace {

// Same pattern as the reference program's buffer; every byte differs.
constexpr uint8_t pattern[16] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                 0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
// Guest address of the host-side pattern; only printed values are compared with the reference, not
// addresses.
constexpr uint32_t buffer_address = 0x80001000u;

// C source put before every reference program: buffer holds the same 16 bytes as pattern, and
// reset_scratch gives each store a fresh copy, as GuestBuffer::reset does on the host.
const char* pattern_initializer =
    "static unsigned char buffer[16] __attribute__((aligned(8))) = "
    "{0x10,0x21,0x32,0x43,0x54,0x65,0x76,0x87,0x98,0xA9,0xBA,0xCB,0xDC,0xED,0xFE,0x0F};\n"
    "static unsigned char scratch[16] __attribute__((aligned(8)));\n"
    "static void reset_scratch(void) { for (int i = 0; i < 16; i++) scratch[i] = buffer[i]; }\n"
    "static void put_scratch(void) { for (int i = 0; i < 16; i++) put_hex(scratch[i], 2); put_text(\" \"); }\n";

// Uppercase hex zero-padded to the given number of digits, the form the reference program prints;
// 17 bytes hold 16 digits and the terminator.
std::string hex(uint64_t value, int digits) {
    char text[17];
    std::snprintf(text, sizeof(text), "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// Wraps body in test_main after the prelude and pattern, runs it under abi and returns its printed
// output; a failed run yields an empty string, so the caller's comparison fails as well.
std::string run_reference(const std::string& body, MipsAbi abi) {
    std::string failure;
    auto run = run_mips_program("#include \"prelude.h\"\n" + std::string(pattern_initializer) +
                                    "int test_main(void) {\n" + body + "\nreturn 0; }\n",
                                abi, &failure);
    EXPECT_TRUE(run.has_value()) << failure;
    if (!run) {
        return {};
    }
    EXPECT_EQ(run->exit_status, 0) << run->diagnostic;
    return run->output;
}

// Host-side twin of the reference buffer: the 16 pattern bytes at buffer_address in a fresh RDRAM
// image.
class GuestBuffer {
public:
    GuestBuffer() { reset(); }
    void reset() { rdram_.write_bytes(buffer_address, pattern); }
    // Prints through read_u8, so bytes come out in guest order, followed by the space that
    // put_scratch prints.
    std::string dump() const {
        std::string text;
        for (uint32_t i = 0; i < 16; i++) {
            text += hex(read_u8(rdram_.base(), buffer_address + i), 2);
        }
        return text + " ";
    }
    uint8_t* rdram() const { return rdram_.base(); }

private:
    Rdram rdram_;
};

TEST(MemoryAccess, ByteAndHalfwordMappingMatchesMips) {
    std::string reference = run_reference(R"MIPS(
    volatile unsigned int* word = (volatile unsigned int*)scratch;
    word[0] = 0x11223344u;
    for (int i = 0; i < 4; i++) { put_hex(((volatile signed char*)scratch)[i], 8); put_text(" "); }
    for (int i = 0; i < 4; i += 2) { put_hex(((volatile short*)scratch)[i / 2], 8); put_text(" "); }
    ((volatile unsigned char*)scratch)[5] = 0xAB;
    ((volatile unsigned short*)scratch)[3] = 0xCDEF;
    put_hex32(word[1]); put_text(" ");
    put_hex(((volatile unsigned char*)buffer)[7], 2);
)MIPS",
                                          MipsAbi::O32);

    GuestBuffer guest;
    uint8_t* rdram = guest.rdram();
    // A scratch area clear of the pattern, playing the part of the reference's scratch array.
    uint32_t base = buffer_address + 0x100;
    std::string host;
    write_u32(rdram, base, 0x11223344u);
    // The reference's scratch is a zero-initialized static, so the second word is cleared to match
    // before its bytes are written.
    write_u32(rdram, base + 4, 0);
    for (int i = 0; i < 4; i++) {
        // Casting through int8_t and int16_t mirrors the signed char and short reads, so negative
        // values print as sign-extended 32-bit hex.
        host += hex(static_cast<uint32_t>(static_cast<int8_t>(read_u8(rdram, base + i))), 8) + " ";
    }
    for (int i = 0; i < 4; i += 2) {
        host += hex(static_cast<uint32_t>(static_cast<int16_t>(read_u16(rdram, base + i))), 8) + " ";
    }
    write_u8(rdram, base + 5, 0xAB);
    write_u16(rdram, base + 6, 0xCDEF);
    host += hex(read_u32(rdram, base + 4), 8) + " ";
    // Reads byte 7 of the untouched pattern, which must be 0x87 in guest order.
    host += hex(read_u8(rdram, buffer_address + 7), 2);
    EXPECT_EQ(host, reference);
}

TEST(MemoryAccess, DoublewordIsTwoWordsMostSignificantFirst) {
    Rdram rdram;
    // The higher word goes to the lower address, and within it bytes run most significant first,
    // so byte 0x11 reads 0x02.
    write_u64(rdram.base(), 0x80000010u, 0x0102030405060708ull);
    EXPECT_EQ(rdram.u32(0x80000010u), 0x01020304u);
    EXPECT_EQ(rdram.u32(0x80000014u), 0x05060708u);
    EXPECT_EQ(read_u8(rdram.base(), 0x80000011u), 0x02);
    EXPECT_EQ(read_u64(rdram.base(), 0x80000010u), 0x0102030405060708ull);
}

// Word forms at byte offsets 0..3 of the second aligned word, with register
// values whose sign bit is set so that sign extension shows.
TEST(MemoryAccess, UnalignedWordRoutinesMatchMips) {
    std::string reference = run_reference(R"MIPS(
    for (int k = 0; k < 4; k++) {
        unsigned int v = 0xA1B2C3D4u;
        __asm__ volatile("lwl %0, 0(%1)" : "+r"(v) : "r"(buffer + 4 + k) : "memory");
        put_hex32(v); put_text(" ");
        v = 0x0A1B2C3Du;
        __asm__ volatile("lwr %0, 0(%1)" : "+r"(v) : "r"(buffer + 4 + k) : "memory");
        put_hex32(v); put_text(" ");
        reset_scratch();
        __asm__ volatile("swl %0, 0(%1)" : : "r"(0xA1B2C3D4u), "r"(scratch + 4 + k) : "memory");
        put_scratch();
        reset_scratch();
        __asm__ volatile("swr %0, 0(%1)" : : "r"(0xA1B2C3D4u), "r"(scratch + 4 + k) : "memory");
        put_scratch();
    }
)MIPS",
                                          MipsAbi::O32);

    GuestBuffer guest;
    std::string host;
    for (uint32_t k = 0; k < 4; k++) {
        // The routines take 64-bit register values, so addresses and operands are sign-extended as
        // a guest register would hold them.
        uint64_t address = sext32(buffer_address + 4 + k);
        uint64_t loaded = do_lwl(guest.rdram(), sext32(0xA1B2C3D4u), address);
        // A word load must return the sign extension of its own low 32 bits.
        EXPECT_EQ(loaded, sext32(static_cast<uint32_t>(loaded))) << "lwl result is sign-extended";
        host += hex(static_cast<uint32_t>(loaded), 8) + " ";
        loaded = do_lwr(guest.rdram(), sext32(0x0A1B2C3Du), address);
        EXPECT_EQ(loaded, sext32(static_cast<uint32_t>(loaded))) << "lwr result is sign-extended";
        host += hex(static_cast<uint32_t>(loaded), 8) + " ";
        // Each store must start from the pattern, as reset_scratch gives it in the reference, and
        // the reset at the loop's end leaves the pattern in place for the next offset's loads.
        guest.reset();
        do_swl(guest.rdram(), sext32(0xA1B2C3D4u), address);
        host += guest.dump();
        guest.reset();
        do_swr(guest.rdram(), sext32(0xA1B2C3D4u), address);
        host += guest.dump();
        guest.reset();
    }
    EXPECT_EQ(host, reference);
}

// Doubleword forms at byte offsets 0..7 of the second aligned doubleword.
TEST(MemoryAccess, UnalignedDoublewordRoutinesMatchMips) {
    // Run as N32, where registers are 64 bits wide, so a 64-bit value fits the single register
    // each doubleword instruction uses.
    std::string reference = run_reference(R"MIPS(
    for (int k = 0; k < 8; k++) {
        unsigned long long v = 0xA1B2C3D4E5F60718ull;
        __asm__ volatile("ldl %0, 0(%1)" : "+r"(v) : "r"(buffer + 8 + k) : "memory");
        put_hex64(v); put_text(" ");
        v = 0x0A1B2C3D4E5F6071ull;
        __asm__ volatile("ldr %0, 0(%1)" : "+r"(v) : "r"(buffer + 8 + k) : "memory");
        put_hex64(v); put_text(" ");
        reset_scratch();
        __asm__ volatile("sdl %0, 0(%1)" : : "r"(0xA1B2C3D4E5F60718ull), "r"(scratch + 8 + k) : "memory");
        put_scratch();
        reset_scratch();
        __asm__ volatile("sdr %0, 0(%1)" : : "r"(0xA1B2C3D4E5F60718ull), "r"(scratch + 8 + k) : "memory");
        put_scratch();
    }
)MIPS",
                                          MipsAbi::N32);

    GuestBuffer guest;
    std::string host;
    for (uint32_t k = 0; k < 8; k++) {
        uint64_t address = sext32(buffer_address + 8 + k);
        // The merged register value is printed in all 16 digits, matching put_hex64.
        host += hex(do_ldl(guest.rdram(), 0xA1B2C3D4E5F60718ull, address), 16) + " ";
        host += hex(do_ldr(guest.rdram(), 0x0A1B2C3D4E5F6071ull, address), 16) + " ";
        guest.reset();
        do_sdl(guest.rdram(), 0xA1B2C3D4E5F60718ull, address);
        host += guest.dump();
        guest.reset();
        do_sdr(guest.rdram(), 0xA1B2C3D4E5F60718ull, address);
        host += guest.dump();
        guest.reset();
    }
    EXPECT_EQ(host, reference);
}

} // namespace
} // namespace morvex::test
