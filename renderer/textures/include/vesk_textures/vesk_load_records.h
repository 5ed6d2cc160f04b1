#pragma once
// Records of one TMEM load as the display-list side captures them. The texture
// code hashes, decodes and dumps tiles through these.

#include <cstdint>

namespace Vesk {

// Snapshot of one RDP tile descriptor.
struct LoadTile {
    uint8_t fmt = 0;     // 0 RGBA, 1 YUV, 2 CI, 3 IA, 4 I
    uint8_t siz = 0;     // 0 4-bit, 1 8-bit, 2 16-bit, 3 32-bit
    uint16_t line = 0;   // row stride in 8-byte TMEM words
    uint16_t tmem = 0;   // start in 8-byte TMEM words
    uint8_t palette = 0; // 16-entry palette bank of 4-bit textures, 0 to 15
    uint8_t cms = 0;
    uint8_t cmt = 0;
    uint8_t masks = 0;
    uint8_t maskt = 0;
    uint8_t shifts = 0;
    uint8_t shiftt = 0;
    // 10.2 fixed point for tile loads; for block loads uls and ult are texel
    // indices and lrs the last texel index.
    uint16_t uls = 0;
    uint16_t ult = 0;
    uint16_t lrs = 0;
    uint16_t lrt = 0;
};

// The texture image a load reads from.
struct LoadTexture {
    uint32_t address = 0; // RDRAM byte address, 24 bits
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t width = 0; // texels per row
};

struct LoadOperation {
    enum class Type : uint32_t {
        Tile = 0,
        Block = 1,
        TLUT = 2,
    };

    Type type = Type::Tile;
    LoadTile tile;
    LoadTexture texture;
    uint16_t tileIndex = 0;
    uint16_t uls = 0;
    uint16_t ult = 0;
    uint16_t lrs = 0;
    uint16_t lrt = 0;
};

// TLUT modes as the dump files name them.
enum class LoadTLUT : uint32_t {
    None = 0,
    RGBA16 = 1,
    IA16 = 2,
};

// Byte layout of the 4096-byte TMEM image kept by the emulated RDP.
constexpr uint32_t TMEMBytes = 4096;
// Upper half: blue and alpha of 32-bit RGBA texels, and palettes.
constexpr uint32_t TMEMUpperHalf = 2048;
// One 16-bit palette entry per 8-byte slot, repeated four times.
constexpr uint32_t TMEMPaletteSlotBytes = 8;
// Bytes of one 16-entry palette bank of a 4-bit texture.
constexpr uint32_t TMEMPaletteBankBytes = 128;
// TLUT mode bits of the RDP other-mode word.
constexpr uint32_t TLUTModeRGBA16 = 0x8000;
constexpr uint32_t TLUTModeIA16 = 0xC000;

} // namespace Vesk
