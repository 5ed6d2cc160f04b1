// The hash keys packs made by outside tools, so each version's byte sequence is
// rebuilt here from the rules, independently, and hashed in one shot.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <xxhash.h>

#include "vesk_textures/vesk_rdp_tmem.h"

namespace {

using Vesk::LoadTile;
using Vesk::TMEMHasher;
using TMEM = std::array<uint8_t, 4096>;

// One tile to hash. It holds the load tile fields the rules read, plus the width, height and TLUT
// value that are passed to the hasher beside the tile.
struct TileCase {
    const char* name;
    uint8_t fmt;
    uint8_t siz;
    uint16_t line;
    uint16_t tmem;
    uint8_t palette;
    uint16_t width;
    uint16_t height;
    uint32_t tlut;
};

// Byte addresses the rules name, in order.
class ExpectedSequence {
public:
    // Texel addresses wrap within area. Area is 2048 bytes for RGBA32, whose texels are read in
    // both halves, and from version 3 for any tile with a TLUT; otherwise it is 4096.
    ExpectedSequence(const TMEM& tmem, const TileCase& tile, uint32_t version)
        : tmem(tmem), tile(tile), version(version) {
        rgba32 = tile.fmt == 0 && tile.siz == 3;
        area = (rgba32 || (tile.tlut != 0 && version >= 3)) ? 2048 : 4096;
    }

    std::vector<uint8_t> build() {
        // Row bytes are (width << siz) / 2, and RGBA32 uses shift 2, so each half holds two bytes
        // per texel. A 13-wide 4-bit row is 6 bytes. A 1-wide 4-bit row would be 0 and is raised
        // to 1.
        const uint32_t shift = rgba32 ? 2 : tile.siz;
        const uint32_t rowBytes = std::max<uint32_t>((uint32_t(tile.width) << shift) / 2, 1);
        const uint32_t stride = tile.line * 8u;
        // For example, tmem 300 with a TLUT gives 2400 % 2048 = 352 from version 3, and 2400
        // before version 3.
        const uint32_t start = (tile.tmem * 8u) % area;
        // RGBA32 reads the same addresses twice, the second time 2048 bytes higher.
        std::vector<uint32_t> halves = rgba32 ? std::vector<uint32_t>{0, 2048} : std::vector<uint32_t>{0};
        for (uint32_t half : halves) {
            // Block mode reads one span from the start. It covers height - 1 strides and a last
            // row: 64x32 RGBA16 gives 128 * 31 + 128 = 4096 bytes. From version 2, a stride wider
            // than a row reads each row on its own and flags the odd rows.
            if (version < 2 || stride <= rowBytes) {
                int64_t length = int64_t(stride) * (int64_t(tile.height) - 1) + rowBytes;
                span(start, uint32_t(length), half, false);
            } else {
                for (uint32_t row = 0; row < tile.height; row++) {
                    // Each row start wraps within area, so a late tmem restarts rows at address 0.
                    span((start + row * stride) % area, rowBytes, half, row % 2 == 1);
                }
            }
        }
        // Any nonzero TLUT appends palette bytes, even for non-CI formats. A 4-bit tile reads its
        // own 128-byte bank of sixteen 8-byte entries; other sizes read 2048 bytes from address
        // 2048. From version 5, only the entries the read texels used are appended, each once and
        // in ascending order, as the set keeps them.
        if (tile.tlut != 0) {
            uint32_t base = tile.siz == 0 ? 2048 + tile.palette * 128 : 2048;
            if (version < 5) {
                uint32_t length = tile.siz == 0 ? 128 : 2048;
                for (uint32_t i = 0; i < length; i++) {
                    bytes.push_back(tmem[base + i]);
                }
            } else {
                for (uint32_t entry : usedEntries) {
                    for (uint32_t i = 0; i < 8; i++) {
                        bytes.push_back(tmem[base + entry * 8 + i]);
                    }
                }
            }
        }
        const uint8_t trailer[12] = {
            uint8_t(tile.width),
            uint8_t(tile.width >> 8),
            uint8_t(tile.height),
            uint8_t(tile.height >> 8),
            uint8_t(tile.tlut),
            uint8_t(tile.tlut >> 8),
            uint8_t(tile.tlut >> 16),
            uint8_t(tile.tlut >> 24),
            uint8_t(tile.line),
            uint8_t(tile.line >> 8),
            tile.siz,
            tile.fmt,
        };
        bytes.insert(bytes.end(), trailer, trailer + 12);
        return bytes;
    }

private:
    // Each texel byte is appended as read, at its address in the chosen half. With a TLUT from
    // version 5, the entries it indexes are also recorded: both nibbles for a 4-bit tile, the
    // whole byte otherwise.
    void texel(uint32_t address, uint32_t half) {
        uint8_t value = tmem[address + half];
        bytes.push_back(value);
        if (version >= 5 && tile.tlut != 0) {
            if (tile.siz == 0) {
                usedEntries.insert(value >> 4);
                usedEntries.insert(value & 15);
            } else {
                usedEntries.insert(value);
            }
        }
    }

    void run(uint32_t from, uint32_t count, uint32_t half) {
        for (uint32_t i = 0; i < count; i++) {
            texel(from + i, half);
        }
    }

    // A span that crosses the end of area reads to the end, then resumes at 0 for the rest, capped
    // at a so no byte is read twice. With area 2048, a = 1920 and n = 256, it reads 128 bytes,
    // then 128 from 0. A wrapped height-0 length thus reads the whole area exactly once, starting
    // at a.
    void span(uint32_t a, uint32_t n, uint32_t half, bool odd) {
        if (uint64_t(a) + n > area) {
            run(a, area - a, half);
            n = std::min(a, n - (area - a));
            a = 0;
        }
        // From version 4, an odd row reads its whole 8-byte words in order. A partial last word
        // takes bytes from both of its halves. A tail of 6 reads bytes 0 and 1, then 4 to 7. A
        // tail of 3 reads bytes 4 to 6.
        if (odd && version >= 4) {
            uint32_t whole = n / 8 * 8;
            run(a, whole, half);
            uint32_t tail = n % 8;
            uint32_t word = a + whole;
            if (tail >= 5) {
                run(word, tail - 4, half);
                run(word + 4, 4, half);
            } else if (tail >= 1) {
                run(word + 4, tail, half);
            }
        } else {
            run(a, n, half);
        }
    }

    const TMEM& tmem;
    const TileCase& tile;
    uint32_t version;
    bool rgba32;
    uint32_t area;
    std::set<uint32_t> usedEntries;
    std::vector<uint8_t> bytes;
};

// The TMEM is seeded, so a failure reproduces with the same seed.
TMEM randomTMEM(uint32_t seed) {
    std::mt19937 random(seed);
    TMEM tmem;
    for (uint8_t& byte : tmem) {
        byte = uint8_t(random());
    }
    return tmem;
}

// Builds the hasher's load tile from a case. Width, height and TLUT are passed as separate
// arguments.
LoadTile loadTileOf(const TileCase& c) {
    LoadTile tile;
    tile.fmt = c.fmt;
    tile.siz = c.siz;
    tile.line = c.line;
    tile.tmem = c.tmem;
    tile.palette = c.palette;
    // Fields outside the hash; they must not change it.
    tile.cms = 2;
    tile.masks = 5;
    tile.shiftt = 3;
    tile.lrs = 124;
    return tile;
}

// fmt, siz, line, tmem, palette, width, height, tlut
const TileCase tileCases[] = {
    {"CI4 32x32 TLUT", 2, 0, 2, 0, 3, 32, 32, 0x8000},
    {"CI4 odd width", 2, 0, 1, 64, 15, 13, 9, 0xC000},
    {"CI4 width 1", 2, 0, 1, 0, 0, 1, 5, 0x8000},
    {"CI4 block mode", 2, 0, 1, 16, 2, 16, 16, 0x8000},
    {"CI4 tmem in upper half", 2, 0, 2, 300, 1, 32, 8, 0x8000},
    {"CI8 32x32 TLUT", 2, 1, 4, 0, 0, 32, 32, 0x8000},
    {"CI8 wide stride", 2, 1, 8, 16, 0, 20, 30, 0x8000},
    {"CI8 wraps at the palette", 2, 1, 4, 224, 0, 32, 16, 0xC000},
    {"CI8 without TLUT", 2, 1, 3, 8, 0, 21, 11, 0},
    {"IA8 TLUT on non-CI", 3, 1, 3, 0, 0, 24, 8, 0x8000},
    {"IA16 odd tail rows", 3, 2, 4, 10, 0, 7, 6, 0},
    {"IA4", 3, 0, 1, 0, 0, 16, 16, 0},
    {"RGBA16 64x32", 0, 2, 16, 0, 0, 64, 32, 0},
    {"RGBA16 wraps in block mode", 0, 2, 8, 500, 0, 32, 4, 0},
    {"RGBA16 row wrap", 0, 2, 12, 480, 0, 41, 12, 0},
    {"RGBA16 height 0", 0, 2, 16, 0, 0, 64, 0, 0x8000},
    // Block mode (versions 0 and 1) with height 0 and a stride wider than a
    // row: the length is a row less a stride, wrapped to nearly 4 GiB, and the
    // start lies past that difference.
    {"RGBA16 height 0, wide stride, late start", 0, 2, 4, 100, 0, 8, 0, 0},
    {"RGBA32 height 0, wide stride, late start", 0, 3, 4, 100, 0, 4, 0, 0},
    {"RGBA32 32x32", 0, 3, 8, 0, 0, 32, 32, 0},
    {"RGBA32 odd tail", 0, 3, 2, 40, 0, 5, 7, 0},
    {"RGBA32 wraps", 0, 3, 8, 200, 0, 32, 16, 0},
    {"I32 four times the width", 4, 3, 8, 0, 0, 15, 3, 0},
};

// Uses three random TMEMs, every case and versions 0 to 6. Each hash is compared with XXH3_64bits
// over the whole rebuilt sequence. Version 6 follows the version 5 rules here, since every version
// check is a lower bound.
TEST(TMEMHash, EveryVersionHashesTheRulesByteSequence) {
    for (uint32_t seed = 1; seed <= 3; seed++) {
        const TMEM tmem = randomTMEM(seed);
        for (const TileCase& c : tileCases) {
            for (uint32_t version = 0; version <= 6; version++) {
                SCOPED_TRACE(std::string(c.name) + " version " + std::to_string(version));
                std::vector<uint8_t> expected = ExpectedSequence(tmem, c, version).build();
                EXPECT_EQ(TMEMHasher::hash(tmem.data(), loadTileOf(c), c.width, c.height, c.tlut, version),
                          XXH3_64bits(expected.data(), expected.size()));
            }
        }
    }
}

TEST(TMEMHash, VersionFiveHashesOnlyThePaletteEntriesInUse) {
    TMEM tmem = randomTMEM(9);
    // An 8x1 4-bit tile using entries 0, 1 and 15 of bank 2.
    const uint8_t texels[4] = {0x01, 0xF0, 0x10, 0xFF};
    std::copy(texels, texels + 4, tmem.begin());
    LoadTile tile;
    tile.fmt = 2;
    tile.siz = 0;
    tile.line = 1;
    tile.palette = 2;
    const uint32_t base = 2048 + 2 * 128;
    // Version 5 appends the three used 8-byte entries in ascending order, while version 4 appends
    // the bank's full 128 bytes. The four texel bytes are the only row, since 8 texels at 4 bits
    // fill 4 bytes.
    std::vector<uint8_t> v5(texels, texels + 4);
    for (uint32_t entry : {0u, 1u, 15u}) {
        v5.insert(v5.end(), tmem.begin() + base + entry * 8, tmem.begin() + base + entry * 8 + 8);
    }
    std::vector<uint8_t> v4(texels, texels + 4);
    v4.insert(v4.end(), tmem.begin() + base, tmem.begin() + base + 128);
    const uint8_t trailer[12] = {8, 0, 1, 0, 0x00, 0x80, 0, 0, 1, 0, 0, 2};
    v5.insert(v5.end(), trailer, trailer + 12);
    v4.insert(v4.end(), trailer, trailer + 12);
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), tile, 8, 1, 0x8000, 5), XXH3_64bits(v5.data(), v5.size()));
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), tile, 8, 1, 0x8000, 4), XXH3_64bits(v4.data(), v4.size()));
}

// A 16x8 8-bit tile with 16-byte rows and stride 16 spans 128 bytes. Copying them to tmem 100
// (byte 800), together with the upper half, gives identical texels and palette, even though cms
// and maskt also differ.
TEST(TMEMHash, PlacementDoesNotChangeTheHash) {
    TMEM first = randomTMEM(4);
    TMEM second = randomTMEM(5);
    LoadTile a;
    a.fmt = 2;
    a.siz = 1;
    a.line = 2;
    a.tmem = 0;
    LoadTile b = a;
    b.tmem = 100;
    b.cms = 1;
    b.maskt = 4;
    // Same texels at another address, same palette.
    std::copy(first.begin(), first.begin() + 16 * 8, second.begin() + 100 * 8);
    std::copy(first.begin() + 2048, first.end(), second.begin() + 2048);
    for (uint32_t version = 1; version <= 5; version++) {
        EXPECT_EQ(TMEMHasher::hash(first.data(), a, 16, 8, 0x8000, version),
                  TMEMHasher::hash(second.data(), b, 16, 8, 0x8000, version))
            << version;
    }
    // A 4-bit palette loaded into another bank.
    LoadTile c;
    c.siz = 0;
    c.fmt = 2;
    c.line = 1;
    c.palette = 4;
    LoadTile d = c;
    d.palette = 9;
    // The third TMEM keeps the first one's texels and moves bank 4's 128 bytes into bank 9, which
    // tile d reads.
    TMEM third = first;
    std::copy(first.begin() + 2048 + 4 * 128, first.begin() + 2048 + 5 * 128, third.begin() + 2048 + 9 * 128);
    for (uint32_t version = 1; version <= 5; version++) {
        EXPECT_EQ(TMEMHasher::hash(first.data(), c, 16, 4, 0x8000, version),
                  TMEMHasher::hash(third.data(), d, 16, 4, 0x8000, version))
            << version;
    }
}

} // namespace
