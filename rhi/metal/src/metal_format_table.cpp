/*
 * Maps engine RenderFormat values to Metal pixel and vertex formats, and maps Metal pixel formats
 * back to engine formats. The forward direction indexes a constexpr table by the enum's integer
 * value, so row order is the only link between a row and its format: the table must hold exactly
 * one row per RenderFormat, in enum order, with the trailing comment naming each row. The reverse
 * direction uses a map that reverseFormats builds from the same table on first use. toMTL and
 * toMTLVertexFormat answer Invalid for values past the table, and toRenderFormat answers UNKNOWN
 * for pixel formats the table never produces.
 */
#include <array>
#include <map>

#include "metal_common.h"

namespace sorvo {

namespace {

// The Metal columns of the format table, indexed by RenderFormat. TYPELESS
// values take the first typed member of their row (BC6H_TYPELESS the signed
// format); Metal has no three-channel 32-bit pixel formats, so those rows take
// the four-channel ones for textures and keep three channels as attributes.
struct MetalFormat {
    // The texture and render-target format. It is PixelFormatInvalid only in the UNKNOWN row, so a
    // TYPELESS texture still gets a concrete Metal format, borrowed from its typed sibling.
    MTL::PixelFormat pixel;
    // VertexFormatInvalid in the UNKNOWN, TYPELESS, depth and block-compressed rows, so none of
    // those can describe a vertex attribute. R32G32B32 rows keep three channels here even though
    // their pixel column is four-channel.
    MTL::VertexFormat vertex;
    // Set on rows whose pixel format is borrowed. reverseFormats skips these rows, so a Metal
    // format never maps back to a TYPELESS RenderFormat.
    bool typeless;
};

using namespace MTL;

// clang-format off
constexpr std::array<MetalFormat, RenderFormatCount> MetalFormats = {{
    {PixelFormatInvalid, VertexFormatInvalid, false},                           // UNKNOWN
    {PixelFormatRGBA32Float, VertexFormatInvalid, true},                        // R32G32B32A32_TYPELESS
    {PixelFormatRGBA32Float, VertexFormatFloat4, false},                        // R32G32B32A32_FLOAT
    {PixelFormatRGBA32Uint, VertexFormatUInt4, false},                          // R32G32B32A32_UINT
    {PixelFormatRGBA32Sint, VertexFormatInt4, false},                           // R32G32B32A32_SINT
    {PixelFormatRGBA32Float, VertexFormatInvalid, true},                        // R32G32B32_TYPELESS
    {PixelFormatRGBA32Float, VertexFormatFloat3, false},                        // R32G32B32_FLOAT
    {PixelFormatRGBA32Uint, VertexFormatUInt3, false},                          // R32G32B32_UINT
    {PixelFormatRGBA32Sint, VertexFormatInt3, false},                           // R32G32B32_SINT
    {PixelFormatRGBA16Float, VertexFormatInvalid, true},                        // R16G16B16A16_TYPELESS
    {PixelFormatRGBA16Float, VertexFormatHalf4, false},                         // R16G16B16A16_FLOAT
    {PixelFormatRGBA16Unorm, VertexFormatUShort4Normalized, false},             // R16G16B16A16_UNORM
    {PixelFormatRGBA16Uint, VertexFormatUShort4, false},                        // R16G16B16A16_UINT
    {PixelFormatRGBA16Snorm, VertexFormatShort4Normalized, false},              // R16G16B16A16_SNORM
    {PixelFormatRGBA16Sint, VertexFormatShort4, false},                         // R16G16B16A16_SINT
    {PixelFormatRG32Float, VertexFormatInvalid, true},                          // R32G32_TYPELESS
    {PixelFormatRG32Float, VertexFormatFloat2, false},                          // R32G32_FLOAT
    {PixelFormatRG32Uint, VertexFormatUInt2, false},                            // R32G32_UINT
    {PixelFormatRG32Sint, VertexFormatInt2, false},                             // R32G32_SINT
    {PixelFormatRGBA8Unorm, VertexFormatInvalid, true},                         // R8G8B8A8_TYPELESS
    {PixelFormatRGBA8Unorm, VertexFormatUChar4Normalized, false},               // R8G8B8A8_UNORM
    {PixelFormatRGBA8Uint, VertexFormatUChar4, false},                          // R8G8B8A8_UINT
    {PixelFormatRGBA8Snorm, VertexFormatChar4Normalized, false},                // R8G8B8A8_SNORM
    {PixelFormatRGBA8Sint, VertexFormatChar4, false},                           // R8G8B8A8_SINT
    {PixelFormatBGRA8Unorm, VertexFormatUChar4Normalized_BGRA, false},          // B8G8R8A8_UNORM
    {PixelFormatRG16Float, VertexFormatInvalid, true},                          // R16G16_TYPELESS
    {PixelFormatRG16Float, VertexFormatHalf2, false},                           // R16G16_FLOAT
    {PixelFormatRG16Unorm, VertexFormatUShort2Normalized, false},               // R16G16_UNORM
    {PixelFormatRG16Uint, VertexFormatUShort2, false},                          // R16G16_UINT
    {PixelFormatRG16Snorm, VertexFormatShort2Normalized, false},                // R16G16_SNORM
    {PixelFormatRG16Sint, VertexFormatShort2, false},                           // R16G16_SINT
    {PixelFormatR32Float, VertexFormatInvalid, true},                           // R32_TYPELESS
    {PixelFormatDepth32Float, VertexFormatInvalid, false},                      // D32_FLOAT
    {PixelFormatDepth32Float_Stencil8, VertexFormatInvalid, false},             // D32_FLOAT_S8_UINT
    {PixelFormatR32Float, VertexFormatFloat, false},                            // R32_FLOAT
    {PixelFormatR32Uint, VertexFormatUInt, false},                              // R32_UINT
    {PixelFormatR32Sint, VertexFormatInt, false},                               // R32_SINT
    {PixelFormatRG8Unorm, VertexFormatInvalid, true},                           // R8G8_TYPELESS
    {PixelFormatRG8Unorm, VertexFormatUChar2Normalized, false},                 // R8G8_UNORM
    {PixelFormatRG8Uint, VertexFormatUChar2, false},                            // R8G8_UINT
    {PixelFormatRG8Snorm, VertexFormatChar2Normalized, false},                  // R8G8_SNORM
    {PixelFormatRG8Sint, VertexFormatChar2, false},                             // R8G8_SINT
    {PixelFormatR16Float, VertexFormatInvalid, true},                           // R16_TYPELESS
    {PixelFormatR16Float, VertexFormatHalf, false},                             // R16_FLOAT
    {PixelFormatDepth16Unorm, VertexFormatInvalid, false},                      // D16_UNORM
    {PixelFormatR16Unorm, VertexFormatUShortNormalized, false},                 // R16_UNORM
    {PixelFormatR16Uint, VertexFormatUShort, false},                            // R16_UINT
    {PixelFormatR16Snorm, VertexFormatShortNormalized, false},                  // R16_SNORM
    {PixelFormatR16Sint, VertexFormatShort, false},                             // R16_SINT
    {PixelFormatR8Unorm, VertexFormatInvalid, true},                            // R8_TYPELESS
    {PixelFormatR8Unorm, VertexFormatUCharNormalized, false},                   // R8_UNORM
    {PixelFormatR8Uint, VertexFormatUChar, false},                              // R8_UINT
    {PixelFormatR8Snorm, VertexFormatCharNormalized, false},                    // R8_SNORM
    {PixelFormatR8Sint, VertexFormatChar, false},                               // R8_SINT
    {PixelFormatBC1_RGBA, VertexFormatInvalid, true},                           // BC1_TYPELESS
    {PixelFormatBC1_RGBA, VertexFormatInvalid, false},                          // BC1_UNORM
    {PixelFormatBC1_RGBA_sRGB, VertexFormatInvalid, false},                     // BC1_UNORM_SRGB
    {PixelFormatBC2_RGBA, VertexFormatInvalid, true},                           // BC2_TYPELESS
    {PixelFormatBC2_RGBA, VertexFormatInvalid, false},                          // BC2_UNORM
    {PixelFormatBC2_RGBA_sRGB, VertexFormatInvalid, false},                     // BC2_UNORM_SRGB
    {PixelFormatBC3_RGBA, VertexFormatInvalid, true},                           // BC3_TYPELESS
    {PixelFormatBC3_RGBA, VertexFormatInvalid, false},                          // BC3_UNORM
    {PixelFormatBC3_RGBA_sRGB, VertexFormatInvalid, false},                     // BC3_UNORM_SRGB
    {PixelFormatBC4_RUnorm, VertexFormatInvalid, true},                         // BC4_TYPELESS
    {PixelFormatBC4_RUnorm, VertexFormatInvalid, false},                        // BC4_UNORM
    {PixelFormatBC4_RSnorm, VertexFormatInvalid, false},                        // BC4_SNORM
    {PixelFormatBC5_RGUnorm, VertexFormatInvalid, true},                        // BC5_TYPELESS
    {PixelFormatBC5_RGUnorm, VertexFormatInvalid, false},                       // BC5_UNORM
    {PixelFormatBC5_RGSnorm, VertexFormatInvalid, false},                       // BC5_SNORM
    {PixelFormatBC6H_RGBFloat, VertexFormatInvalid, true},                      // BC6H_TYPELESS
    {PixelFormatBC6H_RGBUfloat, VertexFormatInvalid, false},                    // BC6H_UF16
    {PixelFormatBC6H_RGBFloat, VertexFormatInvalid, false},                     // BC6H_SF16
    {PixelFormatBC7_RGBAUnorm, VertexFormatInvalid, true},                      // BC7_TYPELESS
    {PixelFormatBC7_RGBAUnorm, VertexFormatInvalid, false},                     // BC7_UNORM
    {PixelFormatBC7_RGBAUnorm_sRGB, VertexFormatInvalid, false},                // BC7_UNORM_SRGB
}};
// clang-format on

// Each Metal pixel format back to the first typed row that names it.
const std::map<MTL::PixelFormat, RenderFormat>& reverseFormats() {
    // A function-local static is initialised exactly once, even if several threads make the first
    // call together; later calls only read the finished map.
    static const std::map<MTL::PixelFormat, RenderFormat> formats = [] {
        std::map<MTL::PixelFormat, RenderFormat> made;
        // Starting at 1 skips UNKNOWN, so PixelFormatInvalid is never a key and a lookup of it
        // falls through to UNKNOWN in toRenderFormat.
        for (uint32_t value = 1; value < RenderFormatCount; value++) {
            if (!MetalFormats[value].typeless) {
                // emplace does not replace an existing key, so when typed rows share a pixel
                // format the earlier row wins. For example, R32G32B32A32_FLOAT and R32G32B32_FLOAT
                // both give PixelFormatRGBA32Float, and the four-channel row, listed first, is
                // what RGBA32Float maps back to. For PixelFormatBC6H_RGBFloat the TYPELESS row is
                // skipped and BC6H_SF16 wins.
                made.emplace(MetalFormats[value].pixel, static_cast<RenderFormat>(value));
            }
        }
        return made;
    }();
    return formats;
}

} // namespace

MTL::PixelFormat toMTL(RenderFormat format) {
    const auto value = static_cast<uint32_t>(format);
    // The bounds check means a value cast into the enum beyond RenderFormatCount yields Invalid
    // instead of reading past the array. A TYPELESS input yields the typed sibling's format, e.g.
    // R8G8B8A8_TYPELESS gives PixelFormatRGBA8Unorm.
    return value < RenderFormatCount ? MetalFormats[value].pixel : MTL::PixelFormatInvalid;
}

MTL::VertexFormat toMTLVertexFormat(RenderFormat format) {
    const auto value = static_cast<uint32_t>(format);
    // Same bounds rule as toMTL. A valid row may still answer VertexFormatInvalid (D32_FLOAT,
    // BC7_UNORM, any TYPELESS row), which callers see as "not usable as an attribute".
    return value < RenderFormatCount ? MetalFormats[value].vertex : MTL::VertexFormatInvalid;
}

RenderFormat toRenderFormat(MTL::PixelFormat format) {
    const auto& formats = reverseFormats();
    // A round trip is not always the identity. toRenderFormat(toMTL(R32G32B32_FLOAT)) is
    // R32G32B32A32_FLOAT, and toRenderFormat(toMTL(R16_TYPELESS)) is R16_FLOAT, because of how the
    // reverse map resolves shared formats.
    auto found = formats.find(format);
    return found != formats.end() ? found->second : RenderFormat::UNKNOWN;
}

} // namespace sorvo
