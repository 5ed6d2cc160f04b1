/*
 * Checks how the RDP records TMEM loads and how replaying them fills its TMEM bytes, on a fixture
 * whose RDRAM holds a made-up texel pattern. loadTile, loadBlock and loadTLUT store the range in
 * the tile and append a LoadOperation to data(); replay() hands each one back to the matching load
 * operation method, which writes rdp.tmem. The framebuffer fixture logs its calls as strings, and
 * calls(prefix) picks out discards, inserts and tile copy lookups for comparison. Further tests
 * cover loads from framebuffers, developer warnings and the replacement hash.
 */
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <string>
#include <vector>

#include "vesk_frame_fixture.h"

using namespace Vesk;

namespace {

// Address of the texture image in the fixture's RDRAM, shared by the tests.
constexpr uint32_t TextureAddress = 0x10000;

struct TMEMLoads : test::FrameFixture {
    // N64 byte k of the texture image.
    static uint8_t texel(uint32_t k) { return uint8_t(k * 7 + (k >> 8) * 13); }

    // Writes the pattern into the first `bytes` bytes from TextureAddress.
    void fillTexture(uint32_t bytes) {
        for (uint32_t k = 0; k < bytes; k++) putByte(TextureAddress + k, texel(k));
    }

    // Replays the loads recorded so far into TMEM, as the full sync does.
    void replay() {
        // Passes the tile and texture image stored in each operation, not the RDP's current ones,
        // in recorded order.
        for (const LoadOperation& op : data().loadOperations) {
            switch (op.type) {
            case LoadOperation::Type::Tile: rdp.loadTileOperation(op.tile, op.texture, false); break;
            case LoadOperation::Type::Block: rdp.loadBlockOperation(op.tile, op.texture, false); break;
            case LoadOperation::Type::TLUT: rdp.loadTLUTOperation(op.tile, op.texture, false); break;
            }
        }
    }

    std::vector<std::string> calls(const char* prefix) {
        std::vector<std::string> found;
        // rfind from position 0 matches only calls that begin with the prefix.
        for (const std::string& call : framebuffers.log.calls) {
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        }
        return found;
    }
};

} // namespace

TEST_F(TMEMLoads, LoadsWithoutTexelsAreSkippedButKeepTheirSize) {
    rdp.setTextureImage(0, 2, 64, TextureAddress);
    rdp.setTile(0, 0, 2, 16, 0, 0, 0, 0, 0, 0, 0, 0);
    const struct {
        const char* name;
        LoadOperation::Type type;
        uint16_t uls, ult, lrs, lrt;
        bool recorded;
    } cases[] = {
        {"tile, uls above lrs", LoadOperation::Type::Tile, 8, 0, 4, 4, false},
        {"tile, ult above lrt", LoadOperation::Type::Tile, 0, 8, 4, 4, false},
        {"tile", LoadOperation::Type::Tile, 0, 0, 252, 252, true},
        {"block, lrs 2048", LoadOperation::Type::Block, 0, 0, 2048, 0x800, false},
        {"block, lrs below uls", LoadOperation::Type::Block, 8, 0, 4, 0x800, false},
        {"block, lrs 2047", LoadOperation::Type::Block, 0, 0, 2047, 0x800, true},
        {"TLUT, uls above lrs", LoadOperation::Type::TLUT, 8, 0, 4, 0, false},
        {"TLUT, ult above lrt", LoadOperation::Type::TLUT, 0, 8, 60, 4, false},
        {"TLUT", LoadOperation::Type::TLUT, 0, 0, 60, 0, true},
    };
    // Each case stores its range in tile 0 whether recorded or not; only loads with texels append
    // an operation and mark Texture, so a block with lrs 2048 is dropped while 2047 is kept.
    for (const auto& c : cases) {
        const size_t before = data().loadOperations.size();
        state.drawStatus.reset();
        switch (c.type) {
        case LoadOperation::Type::Tile: rdp.loadTile(0, c.uls, c.ult, c.lrs, c.lrt); break;
        case LoadOperation::Type::Block: rdp.loadBlock(0, c.uls, c.ult, c.lrs, c.lrt); break;
        case LoadOperation::Type::TLUT: rdp.loadTLUT(0, c.uls, c.ult, c.lrs, c.lrt); break;
        }
        const LoadTile& t = rdp.tiles[0];
        EXPECT_EQ(t.uls, c.uls) << c.name;
        EXPECT_EQ(t.ult, c.ult) << c.name;
        EXPECT_EQ(t.lrs, c.lrs) << c.name;
        EXPECT_EQ(t.lrt, c.lrt) << c.name;
        EXPECT_EQ(data().loadOperations.size(), before + (c.recorded ? 1 : 0)) << c.name;
        EXPECT_EQ(state.drawStatus.isChanged(DrawAttribute::Texture), c.recorded) << c.name;
        if (c.recorded) {
            const LoadOperation& op = data().loadOperations.back();
            EXPECT_EQ(op.type, c.type) << c.name;
            EXPECT_EQ(op.tile.lrs, c.lrs) << c.name;
            EXPECT_EQ(op.texture.address, TextureAddress) << c.name;
            EXPECT_EQ(op.uls, c.uls) << c.name;
            EXPECT_EQ(op.lrt, c.lrt) << c.name;
        }
    }
    // A 16-bit block of 2048 texels is 512 words.
    EXPECT_EQ(calls("discard")[1], "discard 0 512 511");
}

TEST_F(TMEMLoads, TileLoadOfMoreRowsThanTMEMHoldsWritesOnlyTheLastRows) {
    // 64 x 64 16-bit texels, 128 bytes a row, 8192 bytes in all.
    fillTexture(8192);
    rdp.setTextureImage(0, 2, 64, TextureAddress);
    rdp.setTile(0, 0, 2, 16, 0, 0, 0, 0, 0, 0, 0, 0);
    // Asks for 64 rows, 1024 words, but TMEM holds 4096 bytes, which is 32 rows of 128 bytes.
    rdp.loadTile(0, 0, 0, 63 << 2, 63 << 2);
    EXPECT_EQ(calls("discard"), std::vector<std::string>{"discard 0 1024 511"});
    replay();
    // Rows 32 to 63 fill TMEM; odd TMEM lines trade their 32-bit halves.
    EXPECT_EQ(rdp.tmem[0], texel(32 * 128));
    EXPECT_EQ(rdp.tmem[7], texel(32 * 128 + 7));
    EXPECT_EQ(rdp.tmem[128], texel(33 * 128 + 4));
    EXPECT_EQ(rdp.tmem[132], texel(33 * 128));
    EXPECT_EQ(rdp.tmem[4095], texel(63 * 128 + 123));
    // Odd rows XOR the byte index with 4, so tmem[128] holds texel 4 of row 33 and tmem[132] its
    // texel 0.
    for (uint32_t row = 32; row < 64; row++) {
        const uint32_t swap = (row & 1) ? 4 : 0;
        for (uint32_t k = 0; k < 128; k++) {
            ASSERT_EQ(rdp.tmem[((row - 32) * 128 + k) ^ swap], texel(row * 128 + k)) << row << " " << k;
        }
    }

    // The same load at TMEM word 256 starts at (2048 + 32 x 128) AND 0xFF8 and wraps.
    std::fill(std::begin(rdp.tmem), std::end(rdp.tmem), 0);
    data().loadOperations.clear();
    // Word 256 is byte 2048; 2048 + 4096 = 0x1800, and AND 0xFF8 gives 0x800, so row 32 starts at
    // 2048 and row 48 reaches byte 4096 and wraps to 0.
    rdp.setTile(0, 0, 2, 16, 256, 0, 0, 0, 0, 0, 0, 0);
    rdp.loadTile(0, 0, 0, 63 << 2, 63 << 2);
    replay();
    EXPECT_EQ(rdp.tmem[2048], texel(32 * 128));
    EXPECT_EQ(rdp.tmem[0], texel(48 * 128));
    EXPECT_EQ(rdp.tmem[2048 + 128 + 4], texel(33 * 128));
}

TEST_F(TMEMLoads, BlockLoadTradesHalvesOnEveryOddLineOfItsCounter) {
    fillTexture(2048);
    rdp.setTextureImage(0, 2, 1, TextureAddress);
    rdp.setTile(7, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // 1024 16-bit texels, dxt = 0x800 / 8: a new line every 8 words.
    rdp.loadBlock(7, 0, 0, 1023, 256);
    EXPECT_EQ(calls("discard"), std::vector<std::string>{"discard 0 256 511"});
    replay();
    for (uint32_t word = 0; word < 256; word++) {
        const uint32_t swap = ((word / 8) & 1) ? 4 : 0;
        for (uint32_t k = 0; k < 8; k++) {
            ASSERT_EQ(rdp.tmem[(word * 8 + k) ^ swap], texel(word * 8 + k)) << word << " " << k;
        }
    }
    EXPECT_EQ(rdp.tmem[64], texel(68));
    EXPECT_EQ(rdp.tmem[68], texel(64));
}

TEST_F(TMEMLoads, TLUTEntriesAreWrittenFourTimes) {
    rdp.setTextureImage(0, 2, 16, TextureAddress);
    for (uint32_t i = 0; i < 16; i++) {
        putByte(TextureAddress + 2 * i, uint8_t(0xA0 + i));
        putByte(TextureAddress + 2 * i + 1, uint8_t(0xB0 + i));
    }
    // TMEM word 256 is byte 2048, where the entries are written.
    rdp.setTile(0, 0, 0, 0, 256, 0, 0, 0, 0, 0, 0, 0);
    rdp.loadTLUT(0, 0, 0, 15 << 2, 0);
    EXPECT_EQ(calls("discard"), std::vector<std::string>{"discard 256 4 511"});
    replay();
    // Each 16-bit entry fills 8 bytes as four copies, so 16 entries cover bytes 2048 to 2175 and
    // the bytes on either side stay 0.
    for (uint32_t i = 0; i < 16; i++) {
        for (uint32_t copy = 0; copy < 4; copy++) {
            EXPECT_EQ(rdp.tmem[2048 + 8 * i + 2 * copy], 0xA0 + i);
            EXPECT_EQ(rdp.tmem[2048 + 8 * i + 2 * copy + 1], 0xB0 + i);
        }
    }
    EXPECT_EQ(rdp.tmem[2048 + 128], 0);
    EXPECT_EQ(rdp.tmem[2047], 0);
}

TEST_F(TMEMLoads, RGBA32TexelsAreSplitAcrossTheTwoHalves) {
    // Two rows of two 32-bit texels: R G B A per texel.
    const uint8_t texels[16] = {0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23,
                                0x30, 0x31, 0x32, 0x33, 0x40, 0x41, 0x42, 0x43};
    for (uint32_t k = 0; k < 16; k++) putByte(TextureAddress + k, texels[k]);
    rdp.setTextureImage(0, 3, 2, TextureAddress);
    // A tile line of 1 word puts the second row at byte 8, moved to 12 by the odd-line swap.
    rdp.setTile(0, 0, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.loadTile(0, 0, 0, 1 << 2, 1 << 2);
    EXPECT_EQ(calls("discard"), std::vector<std::string>{"discard 0 1 255"});
    replay();
    const std::vector<uint8_t> low(rdp.tmem, rdp.tmem + 16);
    const std::vector<uint8_t> high(rdp.tmem + 0x800, rdp.tmem + 0x810);
    // Red and green low, blue and alpha high; the second line is swapped.
    EXPECT_EQ(low, (std::vector<uint8_t>{0x10, 0x11, 0x20, 0x21, 0, 0, 0, 0, 0, 0, 0, 0, 0x30, 0x31, 0x40, 0x41}));
    EXPECT_EQ(high, (std::vector<uint8_t>{0x12, 0x13, 0x22, 0x23, 0, 0, 0, 0, 0, 0, 0, 0, 0x32, 0x33, 0x42, 0x43}));
}

TEST_F(TMEMLoads, LoadsFromFramebuffersRecordRegionsAndReuseTileCopies) {
    rdp.setTextureImage(0, 2, 64, TextureAddress);
    rdp.setTile(0, 0, 2, 16, 0, 0, 0, 0, 0, 0, 0, 0);
    // Registers a framebuffer at the texture address, so the loads read from it.
    framebuffers.add(TextureAddress, 2, 64, 64, 5);
    rdp.loadTile(0, 0, 0, 63 << 2, 7 << 2);
    rdp.loadTile(0, 0, 0, 63 << 2, 7 << 2);
    // The first load looks up a tile copy, gets id 1 and queues a CreateTileCopy; the second
    // reuses copy 1 without a lookup. 65536 to 66560 is 8 rows of 128 bytes.
    const std::vector<std::string> expected = {
        "discard 0 128 511",          "tile 65536 66560 64 8", "insert 65536 0 128 511 0 1 list",
        "findTileCopyId 64 8",        "region 0 copy 1",       "discard 0 128 511",
        "tile 65536 66560 64 8",      "insert 65536 0 128 511 0 1 list", "region 1 copy 1",
    };
    EXPECT_EQ(framebuffers.log.calls, expected);
    ASSERT_EQ(state.pendingFramebufferOperations.size(), 1u);
    EXPECT_EQ(state.pendingFramebufferOperations[0].type, FramebufferOperation::Type::CreateTileCopy);
    EXPECT_EQ(state.pendingFramebufferOperations[0].createTileCopy.id, 1u);

    // A new use epoch forgets the copies; a TLUT inserts regions without one;
    // with GPU copies off nothing is looked up.
    framebuffers.log.calls.clear();
    framebuffers.usedTimestamp++;
    rdp.loadTile(0, 0, 0, 63 << 2, 7 << 2);
    rdp.setTile(1, 0, 0, 0, 256, 0, 0, 0, 0, 0, 0, 0);
    rdp.loadTLUT(1, 0, 0, 15 << 2, 0);
    configuration.copyGPU = false;
    rdp.loadTile(0, 0, 0, 63 << 2, 7 << 2);
    EXPECT_EQ(calls("findTileCopyId").size(), 1u);
    // The TLUT's insert has no list argument, and the load with copyGPU off adds no insert.
    EXPECT_EQ(calls("insert"), (std::vector<std::string>{"insert 65536 0 128 511 0 1 list", "insert 65536 256 4 511 0 1"}));
    EXPECT_FALSE(rdp.loadTileCopyCheck(0, 0, 0, 63 << 2, 7 << 2));
    configuration.copyGPU = true;
    EXPECT_TRUE(rdp.loadTileCopyCheck(0, 0, 0, 63 << 2, 7 << 2));
    // A range with uls above lrs is refused.
    EXPECT_FALSE(rdp.loadTileCopyCheck(0, 8, 0, 4, 7 << 2));
    framebuffers.tilesDescribable = false;
    EXPECT_FALSE(rdp.loadTileCopyCheck(0, 0, 0, 63 << 2, 7 << 2));
}

TEST_F(TMEMLoads, SizeMismatchesWarnInDeveloperModeOnly) {
    // Texture image siz 3 against tile siz 2; this first TLUT runs outside developer mode and
    // warns nothing.
    rdp.setTextureImage(0, 3, 16, TextureAddress);
    rdp.setTile(2, 0, 2, 0, 256, 0, 0, 0, 0, 0, 0, 0);
    rdp.loadTLUT(2, 0, 0, 15 << 2, 0);
    EXPECT_TRUE(work().warnings.empty());
    configuration.developer = true;
    rdp.loadTLUT(2, 0, 0, 15 << 2, 0);
    rdp.loadTile(2, 0, 0, 4, 4);
    rdp.loadBlock(2, 0, 0, 4, 0);
    // The TLUT gives two warnings, one per mismatched siz, both naming operation 1; the numbers
    // follow the load operations from 0, counting the quiet first TLUT.
    ASSERT_EQ(work().warnings.size(), 4u);
    const std::string expected[4] = {
        "Load Operation #1: RDP::loadTLUT called with incorrect texture image siz 3. Loading TLUTs that don't use "
        "16-bit formats might not work correctly.",
        "Load Operation #1: RDP::loadTLUT called with incorrect tile descriptor #2 with siz 2. Loading TLUTs that "
        "don't use 4-bit formats as their tile size might not work correctly.",
        "Load Operation #2: RDP::loadTile called with texture image siz 3 and tile descriptor #2 with siz 2. Pixel "
        "size mismatch might not work correctly.",
        "Load Operation #3: RDP::loadBlock called with texture image siz 3 and tile descriptor #2 with siz 2. Pixel "
        "size mismatch might not work correctly.",
    };
    const uint32_t indices[4] = {1, 1, 2, 3};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(work().warnings[i].message, expected[i]);
        EXPECT_EQ(work().warnings[i].kind, 0u);
        EXPECT_EQ(work().warnings[i].index, indices[i]);
    }
}

TEST_F(TMEMLoads, ReplacementHashCoversTheTexelsAndTheRecordFields) {
    fillTexture(256);
    rdp.setTextureImage(0, 2, 64, TextureAddress);
    rdp.setTile(0, 0, 2, 16, 0, 0, 0, 0, 0, 0, 0, 0);
    // One row of four 16-bit texels: 8 bytes, then siz, fmt, load and palette.
    uint8_t bytes[14];
    std::memcpy(bytes, memory.data() + TextureAddress, 8);
    const uint8_t siz = 2, fmt = 0;
    const uint16_t load = 0, palette = 0;
    std::memcpy(bytes + 8, &siz, 1);
    std::memcpy(bytes + 9, &fmt, 1);
    std::memcpy(bytes + 10, &load, 2);
    std::memcpy(bytes + 12, &palette, 2);
    const uint64_t expected = XXH3_64bits(bytes, sizeof(bytes));

    uint64_t hash = 0;
    // No replacement holds the hash yet, so the check returns false but still fills in hash.
    EXPECT_FALSE(rdp.loadTileReplacementCheck(0, 0, 0, 3 << 2, 0, siz, fmt, load, palette, hash));
    EXPECT_EQ(hash, expected);
    textureCache.replacements.push_back(expected);
    hash = 0;
    EXPECT_TRUE(rdp.loadTileReplacementCheck(0, 0, 0, 3 << 2, 0, siz, fmt, load, palette, hash));
    EXPECT_EQ(hash, expected);
    hash = 0;
    // An empty range returns false and leaves hash untouched.
    EXPECT_FALSE(rdp.loadTileReplacementCheck(0, 8, 0, 4, 0, siz, fmt, load, palette, hash));
    EXPECT_EQ(hash, 0u);
    // Texels beyond RDRAM are not read.
    rdp.setTextureImage(0, 2, 64, test::FrameFixture::RDRAMBytes - 4);
    EXPECT_FALSE(rdp.loadTileReplacementCheck(0, 0, 0, 3 << 2, 0, siz, fmt, load, palette, hash));
    EXPECT_EQ(hash, 0u);
}

TEST_F(TMEMLoads, ReplayOfTexelsOutsideRDRAMLeavesTMEMAlone) {
    rdp.setTextureImage(0, 2, 64, test::FrameFixture::RDRAMBytes - 64);
    rdp.setTile(0, 0, 2, 16, 0, 0, 0, 0, 0, 0, 0, 0);
    for (uint32_t k = 0; k < 64; k++) putByte(test::FrameFixture::RDRAMBytes - 64 + k, 0xEE);
    // Each row needs 128 bytes but only 64 lie inside RDRAM; those reach TMEM, while the rest of
    // the row and the later rows stay 0.
    rdp.loadTile(0, 0, 0, 63 << 2, 3 << 2);
    replay();
    EXPECT_EQ(rdp.tmem[0], 0xEE);
    EXPECT_EQ(rdp.tmem[63], 0xEE);
    EXPECT_EQ(rdp.tmem[64], 0);
    EXPECT_EQ(rdp.tmem[128], 0);
}
