// Element sizes of the DXGI formats a DDS file can hold, by DXGI number: bytes
// of one texel, or of one 4 by 4 block for the block-compressed formats.
#include "dds/dds.h"

#include <array>

namespace dds {

namespace {

struct DxgiTraits {
    uint8_t bytes = 0;
    bool blocks = false;
};

// Numbers 0 to 115 of DXGI_FORMAT; zero bytes marks a format the reader does
// not lay out.
constexpr std::array<DxgiTraits, 116> traits = [] {
    std::array<DxgiTraits, 116> t{};
    auto range = [&t](uint32_t first, uint32_t last, uint8_t bytes, bool blocks = false) {
        for (uint32_t i = first; i <= last; i++) t[i] = {bytes, blocks};
    };
    range(1, 4, 16);   // R32G32B32A32
    range(5, 8, 12);   // R32G32B32
    range(9, 14, 8);   // R16G16B16A16
    range(15, 18, 8);  // R32G32
    range(19, 22, 8);  // R32G8X24 and its depth views
    range(23, 26, 4);  // R10G10B10A2, R11G11B10_FLOAT
    range(27, 32, 4);  // R8G8B8A8
    range(33, 38, 4);  // R16G16
    range(39, 47, 4);  // R32, D32_FLOAT, R24G8 and its depth views
    range(48, 52, 2);  // R8G8
    range(53, 59, 2);  // R16, D16_UNORM
    range(60, 65, 1);  // R8, A8_UNORM
    range(67, 67, 4);  // R9G9B9E5_SHAREDEXP
    range(70, 72, 8, true);   // BC1
    range(73, 78, 16, true);  // BC2, BC3
    range(79, 81, 8, true);   // BC4
    range(82, 84, 16, true);  // BC5
    range(85, 86, 2);  // B5G6R5, B5G5R5A1
    range(87, 93, 4);  // B8G8R8A8, B8G8R8X8, R10G10B10_XR_BIAS_A2
    range(94, 99, 16, true);  // BC6H, BC7
    range(115, 115, 2);       // B4G4R4A4
    return t;
}();

} // namespace

uint32_t dxgi_block_bytes(uint32_t dxgi_format) {
    return dxgi_format < traits.size() ? traits[dxgi_format].bytes : 0;
}

bool dxgi_is_block_compressed(uint32_t dxgi_format) {
    return dxgi_format < traits.size() && traits[dxgi_format].blocks;
}

} // namespace dds
