/*
 * Checks the Metal conversions of the format table against hand-written expectations. One test
 * walks typed rows and checks each against its Metal pixel format and its vertex format, where
 * VertexFormatInvalid marks a format that cannot feed a vertex attribute. The other checks the
 * reverse map from pixel formats back to formats. It then confirms that each format's pixel format
 * survives the round trip through that reverse map.
 */
#include <gtest/gtest.h>

#include "metal_common.h"

namespace sorvo {
namespace {

// The Metal columns of the format table: rows of every kind, and the way back
// from a Metal pixel format to the typed row.
TEST(MetalFormats, PixelAndVertexColumns) {
    // One expected row: the format, the pixel format toMTL must give, and the vertex format
    // toMTLVertexFormat must give.
    struct Row {
        RenderFormat format;
        MTL::PixelFormat pixel;
        MTL::VertexFormat vertex;
    };
    // Typeless, depth and block-compressed rows have pixel formats but no vertex format; the raw
    // value cast in the last row is expected to map to invalid in both columns.
    const Row rows[] = {
        {RenderFormat::UNKNOWN, MTL::PixelFormatInvalid, MTL::VertexFormatInvalid},
        {RenderFormat::R32G32B32A32_TYPELESS, MTL::PixelFormatRGBA32Float, MTL::VertexFormatInvalid},
        {RenderFormat::R32G32B32A32_FLOAT, MTL::PixelFormatRGBA32Float, MTL::VertexFormatFloat4},
        // No three-channel 32-bit pixel formats: four channels as textures,
        // three as attributes.
        {RenderFormat::R32G32B32_FLOAT, MTL::PixelFormatRGBA32Float, MTL::VertexFormatFloat3},
        {RenderFormat::R32G32B32_UINT, MTL::PixelFormatRGBA32Uint, MTL::VertexFormatUInt3},
        {RenderFormat::R32G32B32_SINT, MTL::PixelFormatRGBA32Sint, MTL::VertexFormatInt3},
        {RenderFormat::R16G16B16A16_UNORM, MTL::PixelFormatRGBA16Unorm, MTL::VertexFormatUShort4Normalized},
        {RenderFormat::R32G32_FLOAT, MTL::PixelFormatRG32Float, MTL::VertexFormatFloat2},
        {RenderFormat::R8G8B8A8_UNORM, MTL::PixelFormatRGBA8Unorm, MTL::VertexFormatUChar4Normalized},
        {RenderFormat::B8G8R8A8_UNORM, MTL::PixelFormatBGRA8Unorm, MTL::VertexFormatUChar4Normalized_BGRA},
        {RenderFormat::R16G16_SNORM, MTL::PixelFormatRG16Snorm, MTL::VertexFormatShort2Normalized},
        {RenderFormat::R32_TYPELESS, MTL::PixelFormatR32Float, MTL::VertexFormatInvalid},
        {RenderFormat::D32_FLOAT, MTL::PixelFormatDepth32Float, MTL::VertexFormatInvalid},
        {RenderFormat::D32_FLOAT_S8_UINT, MTL::PixelFormatDepth32Float_Stencil8, MTL::VertexFormatInvalid},
        {RenderFormat::R32_UINT, MTL::PixelFormatR32Uint, MTL::VertexFormatUInt},
        {RenderFormat::R8G8_SINT, MTL::PixelFormatRG8Sint, MTL::VertexFormatChar2},
        {RenderFormat::R16_FLOAT, MTL::PixelFormatR16Float, MTL::VertexFormatHalf},
        {RenderFormat::D16_UNORM, MTL::PixelFormatDepth16Unorm, MTL::VertexFormatInvalid},
        {RenderFormat::R16_UINT, MTL::PixelFormatR16Uint, MTL::VertexFormatUShort},
        {RenderFormat::R8_SNORM, MTL::PixelFormatR8Snorm, MTL::VertexFormatCharNormalized},
        {RenderFormat::BC1_UNORM_SRGB, MTL::PixelFormatBC1_RGBA_sRGB, MTL::VertexFormatInvalid},
        {RenderFormat::BC4_SNORM, MTL::PixelFormatBC4_RSnorm, MTL::VertexFormatInvalid},
        // The typeless BC6H row takes the signed format.
        {RenderFormat::BC6H_TYPELESS, MTL::PixelFormatBC6H_RGBFloat, MTL::VertexFormatInvalid},
        {RenderFormat::BC6H_UF16, MTL::PixelFormatBC6H_RGBUfloat, MTL::VertexFormatInvalid},
        {RenderFormat::BC7_UNORM_SRGB, MTL::PixelFormatBC7_RGBAUnorm_sRGB, MTL::VertexFormatInvalid},
        {static_cast<RenderFormat>(75), MTL::PixelFormatInvalid, MTL::VertexFormatInvalid},
    };
    for (const Row& row : rows) {
        // Tags any failure with the numeric format value, since the row itself isn't printed.
        SCOPED_TRACE(static_cast<uint32_t>(row.format));
        EXPECT_EQ(toMTL(row.format), row.pixel);
        EXPECT_EQ(toMTLVertexFormat(row.format), row.vertex);
    }
}

TEST(MetalFormats, PixelFormatsMapBackToTheirTypedRow) {
    // Several formats share a pixel format, so the reverse map must pick one: RGBA32Float comes
    // back as the four-channel FLOAT row, not TYPELESS or the three-channel row, and Stencil8,
    // which has no row of its own, comes back as UNKNOWN.
    const std::pair<MTL::PixelFormat, RenderFormat> rows[] = {
        {MTL::PixelFormatRGBA32Float, RenderFormat::R32G32B32A32_FLOAT},
        {MTL::PixelFormatR32Float, RenderFormat::R32_FLOAT},
        {MTL::PixelFormatRG8Unorm, RenderFormat::R8G8_UNORM},
        {MTL::PixelFormatBC1_RGBA, RenderFormat::BC1_UNORM},
        {MTL::PixelFormatBC6H_RGBFloat, RenderFormat::BC6H_SF16},
        {MTL::PixelFormatBC6H_RGBUfloat, RenderFormat::BC6H_UF16},
        {MTL::PixelFormatDepth32Float, RenderFormat::D32_FLOAT},
        {MTL::PixelFormatDepth32Float_Stencil8, RenderFormat::D32_FLOAT_S8_UINT},
        {MTL::PixelFormatDepth16Unorm, RenderFormat::D16_UNORM},
        {MTL::PixelFormatBGRA8Unorm, RenderFormat::B8G8R8A8_UNORM},
        {MTL::PixelFormatStencil8, RenderFormat::UNKNOWN},
        {MTL::PixelFormatInvalid, RenderFormat::UNKNOWN},
    };
    for (const auto& [pixel, format] : rows) {
        EXPECT_EQ(toRenderFormat(pixel), format) << pixel;
    }
    // Every row's pixel format maps back to a row of the same pixel format.
    for (uint32_t value = 1; value < RenderFormatCount; value++) {
        const MTL::PixelFormat pixel = toMTL(static_cast<RenderFormat>(value));
        // Rows need not come back as themselves, only their pixel format must: R32G32B32_FLOAT
        // gives RGBA32Float, which maps to R32G32B32A32_FLOAT, whose pixel format is again
        // RGBA32Float; an invalid pixel format maps to UNKNOWN and back to invalid.
        EXPECT_EQ(toMTL(toRenderFormat(pixel)), pixel) << value;
    }
}

} // namespace
} // namespace sorvo
