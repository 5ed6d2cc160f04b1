#pragma once
// A frame state whose lists are walked by a real command family, and a check
// that a command consumes exactly its own words: the words it takes after
// itself are half-word-1 commands (which would change the first RDP half word
// if they were interpreted), and a half-word-2 sentinel follows them (which a
// command that took too much would skip).

#include <functional>
#include <string>
#include <vector>

#include "vesk_frame_fixture.h"

namespace Vesk::test {

inline DisplayList command(uint32_t w0, uint32_t w1) {
    DisplayList dl;
    dl.w0 = w0;
    dl.w1 = w1;
    return dl;
}

struct FamilyFixture : FrameFixture {
    static constexpr uint32_t ListAddress = 0xE0000;
    static constexpr uint32_t Sentinel = 0x5E471E1;
    static constexpr uint32_t Untouched = 0x0DDBA11;

    // Command bytes of the half words and the end of list in the family.
    struct Bytes {
        uint8_t half1 = 0xB4;
        uint8_t half2 = 0xB3;
        uint8_t end = 0xB8;
    } bytes;

    explicit FamilyFixture(uint32_t rdramBytes = RDRAMBytes) : FrameFixture(rdramBytes) {}

    void use(GBIUCode ucode, bool hVariant = false) {
        useFamily(ucode, hVariant);
        const bool f3dex2Style = ucode == GBIUCode::F3DEX2 || ucode == GBIUCode::F3DZEX2 ||
                                 ucode == GBIUCode::L3DEX2 || ucode == GBIUCode::S2DEX2;
        if (f3dex2Style) {
            bytes = {0xE1, 0xF1, 0xDF};
        } else if (ucode == GBIUCode::F3DWAVE) {
            bytes = {0xB3, 0xB2, 0xB8};
        } else {
            bytes = {0xB4, 0xB3, 0xB8};
        }
    }

    // A word the command under test consumes after itself, carrying w1.
    DisplayList operand(uint32_t w1, uint32_t w0Low = 0) const { return command(uint32_t(bytes.half1) << 24 | w0Low, w1); }
    DisplayList end() const { return command(uint32_t(bytes.end) << 24, 0); }

    // Walks the command (with its operand words), the sentinel and the end
    // of the list; fails unless exactly those words were consumed.
    void walkConsumed(const std::string& name, std::vector<DisplayList> commands, bool setsHalf1 = false) {
        state.rdpHalf1 = Untouched;
        state.rdpHalf2 = 0;
        commands.push_back(command(uint32_t(bytes.half2) << 24, Sentinel));
        commands.push_back(end());
        run(commands, ListAddress);
        EXPECT_EQ(state.rdpHalf2, Sentinel) << name << ": took the word after it";
        if (!setsHalf1) {
            EXPECT_EQ(state.rdpHalf1, Untouched) << name << ": left one of its words to the walk";
        }
    }
};

} // namespace Vesk::test
