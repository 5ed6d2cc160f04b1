/*
 * Checks the format size table, the block-compressed and depth queries, and comparison between
 * texture and view dimension enums.
 */
#include <gtest/gtest.h>

#include "sorvo/render_enums.h"
#include "sorvo/render_format.h"

namespace {

using sorvo::RenderFormat;

// One run of consecutive format values, from first to last inclusive, that all have the same size
// in bytes.
struct SizeRow {
    uint32_t first;
    uint32_t last;
    uint32_t bytes;
};

// Every value of the table, grouped by rows of equal size.
TEST(RenderFormatSize, MatchesTheTableForEveryValue) {
    // The rows run without gaps from 0 to 74. For example, {1, 4, 16} means values 1 through 4
    // each report 16 bytes.
    const SizeRow rows[] = {
        {0, 0, 1},   {1, 4, 16},  {5, 8, 12},  {9, 18, 8},  {19, 31, 4},  {32, 32, 4}, {33, 33, 8},
        {34, 36, 4}, {37, 48, 2}, {49, 53, 1}, {54, 56, 8}, {57, 62, 16}, {63, 65, 8}, {66, 74, 16},
    };
    uint32_t covered = 0;
    for (const SizeRow& row : rows) {
        for (uint32_t value = row.first; value <= row.last; value++) {
            EXPECT_EQ(sorvo::RenderFormatSize(static_cast<RenderFormat>(value)), row.bytes) << "format " << value;
            covered++;
        }
    }
    // Counting every value checked and comparing with RenderFormatCount shows the rows cover the
    // whole enum: 75 values, 0 through 74.
    EXPECT_EQ(covered, sorvo::RenderFormatCount);
}

TEST(RenderFormatSize, OutOfRangeValuesHaveSizeOne) {
    // Values past the table, up to the largest uint32_t, fall back to a size of 1.
    for (uint32_t value : {75u, 76u, 255u, 0xFFFFFFFFu}) {
        EXPECT_EQ(sorvo::RenderFormatSize(static_cast<RenderFormat>(value)), 1u) << value;
    }
}

TEST(RenderFormat, BlockCompressedAndDepthClassification) {
    EXPECT_FALSE(sorvo::RenderFormatIsBlockCompressed(RenderFormat::R8_SINT));
    EXPECT_TRUE(sorvo::RenderFormatIsBlockCompressed(RenderFormat::BC1_TYPELESS));
    EXPECT_TRUE(sorvo::RenderFormatIsBlockCompressed(RenderFormat::BC7_UNORM_SRGB));
    // Value 75, beyond the enum, is not treated as block compressed.
    EXPECT_FALSE(sorvo::RenderFormatIsBlockCompressed(static_cast<RenderFormat>(75)));

    EXPECT_TRUE(sorvo::RenderFormatIsDepth(RenderFormat::D32_FLOAT));
    EXPECT_TRUE(sorvo::RenderFormatIsDepth(RenderFormat::D32_FLOAT_S8_UINT));
    EXPECT_TRUE(sorvo::RenderFormatIsDepth(RenderFormat::D16_UNORM));
    EXPECT_FALSE(sorvo::RenderFormatIsDepth(RenderFormat::R32_FLOAT));
}

TEST(RenderTextureDimension, EqualsViewDimensionByNumberExceptCube) {
    using sorvo::RenderTextureDimension;
    using sorvo::RenderTextureViewDimension;
    // The == here compares two different enum types by number. A RenderTextureDimension cast from
    // 4 must still differ from TEXTURE_CUBE.
    EXPECT_TRUE(RenderTextureDimension::TEXTURE_1D == RenderTextureViewDimension::TEXTURE_1D);
    EXPECT_TRUE(RenderTextureDimension::TEXTURE_2D == RenderTextureViewDimension::TEXTURE_2D);
    EXPECT_TRUE(RenderTextureDimension::TEXTURE_3D == RenderTextureViewDimension::TEXTURE_3D);
    EXPECT_FALSE(RenderTextureDimension::TEXTURE_2D == RenderTextureViewDimension::TEXTURE_3D);
    EXPECT_FALSE(static_cast<RenderTextureDimension>(4) == RenderTextureViewDimension::TEXTURE_CUBE);
}

} // namespace
