/*
 * Tests parseLowMipCache on files built by buildFile. A good file gives records with normalised
 * paths, mips placed on 512-byte file offsets, and derived sizes and row lengths. One bad record
 * or a cut file makes the whole parse fail with a specific error and leaves the record list empty.
 */
#include <gtest/gtest.h>

#include "low_mip_cache_file.h"
#include "vesk_textures/vesk_low_mip_cache.h"

namespace {

using Vesk::LowMipCacheError;
using Vesk::LowMipCacheRecord;
using Vesk::test::buildFile;
using Vesk::test::DXGI_BC1_UNORM;
using Vesk::test::DXGI_R8G8B8A8_UNORM;
using Vesk::test::MipSpec;
using Vesk::test::RecordSpec;
using Vesk::test::rgba;

// Per-format data the parser asks for: {8, true} for BC1, {4, false} for any other code.
Vesk::LowMipFormatInfo formatInfo(uint32_t dxgi) {
    if (dxgi == DXGI_BC1_UNORM) {
        return {8, true};
    }
    return {4, false};
}

LowMipCacheError parse(const std::vector<uint8_t>& file, std::vector<LowMipCacheRecord>& records) {
    return Vesk::parseLowMipCache(file.data(), file.size(), formatInfo, records);
}

TEST(LowMipCache, ReadsRecordsWithTheirMipPlacement) {
    // "tex\\a.dds" is 9 characters, so the first header is 28 + 48 + 9 = 85 bytes and its first
    // mip lands at 512.
    std::vector<uint8_t> file = buildFile({rgba("tex\\a.dds", 64, 16, 6), rgba("b.dds", 8, 8, 4)});
    std::vector<LowMipCacheRecord> records;
    ASSERT_EQ(parse(file, records), LowMipCacheError::None);
    ASSERT_EQ(records.size(), 2u);
    const LowMipCacheRecord& a = records[0];
    EXPECT_EQ(a.path, "tex/a.dds");
    ASSERT_EQ(a.mips.size(), 6u);
    EXPECT_EQ(a.mips[0].offset, 512u);
    EXPECT_EQ(a.mips[5].width, 2u); // mip 5 of 64 x 16
    // 16 >> 5 is 0, so the height is kept at 1.
    EXPECT_EQ(a.mips[5].height, 1u);
    // Counted in texels: the 256-byte pitch over 4 bytes a texel.
    EXPECT_EQ(a.mips[0].rowLength, 64u);
    uint64_t total = 0;
    for (const Vesk::LowMipCacheMip& mip : a.mips) {
        EXPECT_EQ(mip.offset % 512, 0u);
        total += mip.size;
    }
    EXPECT_EQ(a.memorySize, total);
    // The next record starts right after the last mip's data, unpadded.
    const Vesk::LowMipCacheMip& last = a.mips.back();
    // The mips of a end at 7168 + 8 = 7176; b's header adds 28 + 32 + 5 = 65 bytes, giving 7241,
    // which rounds up to 7680.
    EXPECT_EQ(records[1].mips[0].offset, (last.offset + last.size + 28 + 8 * 4 + 5 + 511) / 512 * 512);
}

TEST(LowMipCache, HeaderEndingAt700PutsTheFirstMipAt1024) {
    // A 664-byte path makes the header 28 + 8 + 664 = 700 bytes.
    RecordSpec r = rgba(std::string(700 - 28 - 8, 'p'), 4, 4, 1);
    std::vector<LowMipCacheRecord> records;
    ASSERT_EQ(parse(buildFile({r}), records), LowMipCacheError::None);
    EXPECT_EQ(records[0].mips[0].offset, 1024u);
}

TEST(LowMipCache, BlockCompressedRowLengthCountsTexels) {
    RecordSpec r{"bc.dds", 4, 4, DXGI_BC1_UNORM, {{8, 8}}};
    std::vector<LowMipCacheRecord> records;
    ASSERT_EQ(parse(buildFile({r}), records), LowMipCacheError::None);
    // A 4 x 4 BC1 mip whose rows are 8 bytes still reports 4, the width in texels.
    EXPECT_EQ(records[0].mips[0].rowLength, 4u);
}

TEST(LowMipCache, ABadRecordRejectsTheWholeFile) {
    RecordSpec badMagic = rgba("c.dds", 4, 4, 1);
    badMagic.magic = "LOMX";
    RecordSpec version4 = rgba("c.dds", 4, 4, 1);
    version4.version = 4;
    RecordSpec version0 = rgba("c.dds", 4, 4, 1);
    version0.version = 0;
    RecordSpec tooManyMips = rgba("c.dds", 4, 4, 3);
    // 4 x 4 allows three mips (4, 2, 1), so a fourth is too many.
    tooManyMips.mips.push_back({4, 4});
    RecordSpec noMips = rgba("c.dds", 4, 4, 0);
    RecordSpec zeroWidth = rgba("c.dds", 0, 4, 1);
    RecordSpec shortRows = rgba("c.dds", 8, 8, 1);
    // 8 texels at 4 bytes need 32 bytes a row, more than 16.
    shortRows.mips[0].rowPitch = 16;
    RecordSpec shortData = rgba("c.dds", 8, 8, 1);
    shortData.mips[0].size = 100; // the copy reads 256 bytes
    struct Case {
        const char* what;
        RecordSpec third;
        LowMipCacheError expected;
    };
    const Case cases[] = {
        {"bad magic", badMagic, LowMipCacheError::BadMagic},
        {"version 4", version4, LowMipCacheError::BadVersion},
        {"version 0", version0, LowMipCacheError::None},
        {"more mips than the size allows", tooManyMips, LowMipCacheError::BadDimensions},
        {"no mips", noMips, LowMipCacheError::BadDimensions},
        {"zero width", zeroWidth, LowMipCacheError::BadDimensions},
        {"rows shorter than the width", shortRows, LowMipCacheError::BadRowPitch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<LowMipCacheRecord> records;
        // Each case is the third record after two good ones, so a late error must also drop the
        // records already read.
        EXPECT_EQ(parse(buildFile({rgba("a.dds", 8, 8, 2), rgba("b.dds", 4, 4, 3), c.third}), records), c.expected);
        // On failure no record is kept; version 0 is accepted and all three are returned.
        EXPECT_EQ(records.size(), c.expected == LowMipCacheError::None ? 3u : 0u);
    }
    // The data of the last mip is cut by the end of the file.
    std::vector<LowMipCacheRecord> records;
    // shortData comes last, so the file ends 100 bytes into a mip the parser reads as 256 bytes.
    EXPECT_EQ(parse(buildFile({rgba("a.dds", 8, 8, 2), shortData}), records), LowMipCacheError::Truncated);
    EXPECT_TRUE(records.empty());
}

TEST(LowMipCache, TruncatedFilesAreRejected) {
    const std::vector<uint8_t> whole = buildFile({rgba("a.dds", 16, 16, 3), rgba("b.dds", 8, 4, 2)});
    std::vector<LowMipCacheRecord> records;
    ASSERT_EQ(parse(whole, records), LowMipCacheError::None);
    const uint64_t firstEnd = records[0].mips.back().offset + records[0].mips.back().size;
    // Tries every prefix length. Only the one ending exactly at the first record's last mip is a
    // complete file, because no padding follows a last mip.
    for (size_t length = 1; length < whole.size(); length++) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + length);
        LowMipCacheError error = parse(cut, records);
        if (length == firstEnd) {
            EXPECT_EQ(error, LowMipCacheError::None); // one whole record is a valid file
        } else {
            EXPECT_EQ(error, LowMipCacheError::Truncated) << length;
            EXPECT_TRUE(records.empty());
        }
    }
    // Sizes near the top of the 32-bit range must not wrap around.
    RecordSpec huge = rgba("h.dds", 4, 4, 1);
    std::vector<uint8_t> file = buildFile({huge});
    // Offsets 20, 24, 28 and 32 hold the mip count, path length, first mip size and first row
    // pitch; each is set to 0xFFFFFFFF and must not be accepted.
    for (uint32_t at : {20u, 24u, 28u, 32u}) {
        std::vector<uint8_t> damaged = file;
        damaged[at] = damaged[at + 1] = damaged[at + 2] = damaged[at + 3] = 0xFF;
        EXPECT_NE(parse(damaged, records), LowMipCacheError::None) << at;
    }
}

} // namespace
