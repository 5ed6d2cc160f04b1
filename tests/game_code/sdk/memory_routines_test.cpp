/*
 * Tests the game's string and memory routines against guest memory held in N64 byte order. The
 * fixture's put and guest helpers write and read bytes through the Rdram helper, so every
 * expectation is stated in guest order. call loads 32-bit arguments, runs a routine on the shared
 * context and returns its 32-bit result. Addresses are mostly odd or unaligned, so any host word
 * swizzling leaking through would show up as wrong bytes.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "game_common/call.h"
#include "game_sdk/functions.h"
#include "morvex_test/guest_memory.h"

namespace quellmar {
namespace {

// Guest data is written in N64 byte order, so within every word the host bytes
// are swizzled; the routines must still see (and produce) the N64 order.
class MemoryRoutines : public testing::Test {
protected:
    // Reads size bytes from address in guest order, the order the routines themselves see.
    std::vector<uint8_t> guest(uint32_t address, size_t size) {
        std::vector<uint8_t> bytes(size);
        memory.read_bytes(address, bytes);
        return bytes;
    }
    // Writes text at address, followed by a zero byte unless terminate is false; raw byte runs
    // pass false so nothing follows them.
    void put(uint32_t address, const std::string& text, bool terminate = true) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        if (terminate) bytes.push_back(0);
        memory.write_bytes(address, bytes);
    }
    // The arguments are loaded into the context in order before the routine runs, and the result
    // register is then read back as 32 bits.
    uint32_t call(morvex_func_t* function, std::initializer_list<uint32_t> args) {
        CallArguments arguments(memory.base(), ctx.get());
        for (uint32_t arg : args) arguments.u32(arg);
        function(memory.base(), ctx.get());
        return result_u32(ctx.get());
    }

    morvex::test::Rdram memory;
    std::unique_ptr<morvex_context> ctx = morvex::test::make_context();
};

TEST_F(MemoryRoutines, StringSearchesReadGuestByteOrder) {
    put(0x80001001u, "Quell Mar");
    // The nine characters occupy 0x80001001 to 0x80001009, so the terminator is at 0x8000100A,
    // where strlen gives 0.
    EXPECT_EQ(call(strlen_morvex, {0x80001001u}), 9u);
    EXPECT_EQ(call(strlen_morvex, {0x8000100Au}), 0u);
    struct Case {
        uint32_t c;
        uint32_t expected;
    };
    // 'l' first appears at offset 3 and 'M' at offset 6. 0x14D has low byte 'M', so it matches
    // like 'M'. Searching for 0 finds the terminator, and a missing character returns 0.
    for (const Case& c : {Case{'M', 0x80001007u}, Case{0x14D, 0x80001007u}, Case{'l', 0x80001004u},
                          Case{0, 0x8000100Au}, Case{'z', 0}}) {
        EXPECT_EQ(call(strchr_morvex, {0x80001001u, c.c}), c.expected) << "c = 0x" << std::hex << c.c;
    }
    put(0x80001101u, "xxAy");
    EXPECT_EQ(call(strchr_morvex, {0x80001101u, 0x141}), 0x80001103u) << "only the low byte of c counts";
}

TEST_F(MemoryRoutines, MemcpyCopiesForwardByteByByte) {
    put(0x80002003u, "abcdefgh", false);
    // memcpy returns its destination address.
    EXPECT_EQ(call(memcpy_morvex, {0x80002101u, 0x80002003u, 8}), 0x80002101u);
    EXPECT_EQ(guest(0x80002101u, 8), std::vector<uint8_t>({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}));
    // An overlapping upward copy repeats the leading bytes, as the game's loop does.
    call(memcpy_morvex, {0x80002004u, 0x80002003u, 4});
    // Each byte is read after the previous write, so the 'a' at the source start propagates
    // through all four destination bytes.
    EXPECT_EQ(guest(0x80002003u, 5), std::vector<uint8_t>({'a', 'a', 'a', 'a', 'a'}));
}

TEST_F(MemoryRoutines, BcopyKeepsOverlappingMovesIntact) {
    put(0x80003001u, "12345678", false);
    // _bcopy takes the source first and the destination second, and returns the destination;
    // moving up by one byte keeps all eight original bytes.
    EXPECT_EQ(call(_bcopy, {0x80003001u, 0x80003002u, 8}), 0x80003002u);
    EXPECT_EQ(guest(0x80003001u, 9), std::vector<uint8_t>({'1', '1', '2', '3', '4', '5', '6', '7', '8'}));
    put(0x80003101u, "12345678", false);
    // Moving down by one byte copies seven bytes, so the last original byte stays in place.
    call(_bcopy, {0x80003102u, 0x80003101u, 7});
    EXPECT_EQ(guest(0x80003101u, 8), std::vector<uint8_t>({'2', '3', '4', '5', '6', '7', '8', '8'}));
    put(0x80003201u, "abc", false);
    // A copy onto itself must leave the bytes unchanged, and a zero length must write nothing at
    // the destination.
    call(_bcopy, {0x80003201u, 0x80003201u, 3});
    call(_bcopy, {0x80003201u, 0x80003301u, 0});
    EXPECT_EQ(memory.u8(0x80003301u), 0u);
    EXPECT_EQ(guest(0x80003201u, 3), std::vector<uint8_t>({'a', 'b', 'c'}));
}

TEST_F(MemoryRoutines, BzeroClearsExactlyTheRange) {
    struct Case {
        uint32_t start;
        int32_t length;
    };
    for (const Case& c : {Case{0x80004001u, 45}, Case{0x80004100u, 64}, Case{0x80004203u, 1}, Case{0x80004300u, 0},
                          Case{0x80004400u, -4}}) {
        // area is the 256-byte aligned block holding start; filling its first 0x80 bytes with 0xEE
        // exposes any write outside the range.
        const uint32_t area = c.start & ~0xFFu;
        std::vector<uint8_t> ones(0x80, 0xEE);
        memory.write_bytes(area, ones);
        call(_bzero, {c.start, static_cast<uint32_t>(c.length)});
        const std::vector<uint8_t> bytes = guest(area, 0x80);
        for (uint32_t i = 0; i < 0x80; i++) {
            const uint32_t address = area + i;
            // Zero or negative lengths clear nothing. For example, 45 bytes from 0x80004001 clear
            // 0x80004001 through 0x8000402D.
            const bool cleared =
                c.length > 0 && address >= c.start && address < c.start + static_cast<uint32_t>(c.length);
            EXPECT_EQ(bytes[i], cleared ? 0 : 0xEE) << std::hex << c.start << " byte " << address;
        }
    }
}

TEST_F(MemoryRoutines, UnalignedWordsAreBigEndian) {
    // The word's bytes must land most significant first, even at the unaligned address 0x80005003.
    call(u32_to_string, {0xCAFEBABEu, 0x80005003u});
    EXPECT_EQ(guest(0x80005003u, 4), std::vector<uint8_t>({0xCA, 0xFE, 0xBA, 0xBE}));
    EXPECT_EQ(call(func_800450E0, {0x80005003u}), 0xCAFEBABEu);
    // Bit 31 is set, so the 64-bit result register holds the word sign-extended.
    EXPECT_EQ(ctx->r2, 0xFFFFFFFFCAFEBABEull);
}

} // namespace
} // namespace quellmar
