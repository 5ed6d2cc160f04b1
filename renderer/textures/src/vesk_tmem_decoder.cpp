/*
 * Turns a tile held in TMEM bytes into 32-bit RGBA texels on the CPU, in row-major order.
 * decodeToRGBA32 finds each texel's byte offset from the tile's base, stride and texel size, swaps
 * word halves on odd rows and masks the address. It then decodes either through the palette in the
 * upper half (decodeWithPalette) or straight from the bytes (decodeDirect). Results are packed
 * with red in the low byte and alpha in the high byte.
 */
#include "vesk_textures/vesk_rdp_tmem.h"

#include <cstddef>

namespace Vesk {

namespace {

constexpr uint32_t OpaqueBlack = 0xFF000000u;

uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16) | ((a & 0xFF) << 24);
}

// Copies the top bits into the low bits, so 31 maps to 255, 16 to 132 and 0 to 0.
uint32_t expand5(uint32_t v) { return (v << 3) | (v >> 2); }

// 7 maps to 255 and 4 maps to 146.
uint32_t expand3(uint32_t v) { return (v << 5) | (v << 2) | (v >> 1); }

// Five bits each for red, green and blue from the top of the value, and one alpha bit at bit 0;
// for example, 0xFFFF is opaque white.
uint32_t rgba5551(uint32_t c) {
    return pack(expand5(c >> 11), expand5((c >> 6) & 31), expand5((c >> 1) & 31), (c & 1) ? 255 : 0);
}

uint32_t grey(uint32_t v) { return pack(v, v, v, v); }

struct TileLayout {
    uint32_t base;
    uint32_t stride;
    uint32_t mask;
    uint32_t upperHalf;
    uint32_t sizeShift;
    bool rgba32;
};

// TMEM address of the byte at offset `offset` of the tile on a row of the given
// parity: odd rows have the two halves of every 8-byte word swapped.
uint32_t address(const TileLayout& tile, uint32_t offset, bool oddRow) {
    // The mask is applied after the swap, so addresses wrap within 2048 or 4096 bytes.
    return ((tile.base + offset) ^ (oddRow ? 4u : 0u)) & tile.mask;
}

uint32_t decodeWithPalette(const uint8_t* TMEM, const LoadTile& loadTile, uint32_t tlut, uint8_t b0, uint32_t nibble) {
    // 4-bit texels index 16 entries in the bank named by the tile's palette field; 8-bit texels
    // index the whole upper half by b0.
    uint32_t slot = loadTile.siz == 0 ? TMEMUpperHalf + (loadTile.palette & 0xFu) * TMEMPaletteBankBytes +
                                            nibble * TMEMPaletteSlotBytes
                                      : TMEMUpperHalf + uint32_t(b0) * TMEMPaletteSlotBytes;
    // Rounds the address down to a multiple of 8 and keeps it below 4096.
    slot &= 0xFF8;
    uint32_t hi = TMEM[slot];
    uint32_t lo = TMEM[slot + 1];
    switch (tlut) {
    case TLUTModeRGBA16: return rgba5551((hi << 8) | lo);
    case TLUTModeIA16: return pack(hi, hi, hi, lo);
    // TLUT modes other than these two give opaque black.
    default: return OpaqueBlack;
    }
}

uint32_t decodeDirect(const LoadTile& loadTile, bool oddColumn, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3,
                      uint32_t nibble) {
    const uint32_t fmt = loadTile.fmt;
    switch (loadTile.siz) {
    case 0:
        switch (fmt) {
        case 0:
        // Multiplying by 17 maps nibble 15 to 255.
        case 4: return grey(nibble * 17);
        // Palette 3 with nibble 5 gives grey 53.
        case 2: return grey((loadTile.palette & 0xFu) * 16 + nibble);
        case 3: {
            // Three bits of intensity and one alpha bit.
            uint32_t i = expand3(nibble >> 1);
            return pack(i, i, i, (nibble & 1) ? 255 : 0);
        }
        default: return OpaqueBlack;
        }
    case 1:
        switch (fmt) {
        case 0:
        case 2:
        case 4: return grey(b0);
        case 3: {
            // 0xA5 gives intensity 170 and alpha 85.
            uint32_t i = (b0 >> 4) * 17;
            return pack(i, i, i, (b0 & 15) * 17);
        }
        default: return OpaqueBlack;
        }
    case 2:
        switch (fmt) {
        case 0: return rgba5551((uint32_t(b0) << 8) | b1);
        case 2:
        case 4: return pack(b0, b1, b0, b1);
        case 3: return pack(b0, b0, b0, b1);
        default: return OpaqueBlack;
        }
    case 3:
        switch (fmt) {
        case 0: return pack(b0, b1, b2, b3);
        case 2:
        case 3:
        // Odd columns read bytes 0 and 1; even columns read bytes 2 and 3.
        case 4: return oddColumn ? pack(b0, b1, b0, b1) : pack(b2, b3, b2, b3);
        default: return OpaqueBlack;
        }
    default: return OpaqueBlack;
    }
}

} // namespace

void TMEMDecoder::decodeToRGBA32(const uint8_t* TMEM, const LoadTile& loadTile, uint32_t width, uint32_t height,
                                 uint32_t tlut, std::vector<uint32_t>& rgba32) {
    // The output is resized before the zero check, so a zero width or height leaves it empty.
    rgba32.resize(size_t(width) * height);
    if (width == 0 || height == 0) {
        return;
    }
    TileLayout tile;
    tile.rgba32 = (loadTile.fmt == 0) && (loadTile.siz == 3);
    // The size field is two bits wide in the RDP's tile command.
    tile.sizeShift = tile.rgba32 ? 2 : (loadTile.siz & 3u);
    // Palette tiles and RGBA32 address only the lower 2048 bytes; other tiles address all 4096.
    tile.mask = (tlut != 0 || tile.rgba32) ? 0x7FF : 0xFFF;
    // For RGBA32, this is OR'd into the addresses of the second byte pair, moving them to the
    // upper half.
    tile.upperHalf = tile.rgba32 ? TMEMUpperHalf : 0;
    tile.base = uint32_t(loadTile.tmem) * 8;
    tile.stride = uint32_t(loadTile.line) * 8;
    const bool wide = loadTile.siz >= 2;
    const bool bits32 = loadTile.siz == 3;

    for (uint32_t y = 0; y < height; y++) {
        const bool oddRow = (y & 1) != 0;
        uint32_t* row = rgba32.data() + size_t(y) * width;
        for (uint32_t x = 0; x < width; x++) {
            // (x << sizeShift) >> 1 gives half a byte per 4-bit texel and 1, 2 or 4 bytes
            // otherwise. RGBA32 uses 2 bytes per half: for x = 5, (5 << 2) >> 1 = 10.
            const uint32_t offset = y * tile.stride + ((x << tile.sizeShift) >> 1);
            uint8_t b0 = TMEM[address(tile, offset, oddRow)];
            uint8_t b1 = 0, b2 = 0, b3 = 0;
            if (wide) {
                b1 = TMEM[address(tile, offset + 1, oddRow)];
            }
            if (bits32) {
                // Other 32-bit formats keep all four bytes in the lower half;
                // RGBA32 keeps blue and alpha at the same offset in the upper half.
                uint32_t second = tile.rgba32 ? offset : offset + 2;
                b2 = TMEM[address(tile, second, oddRow) | tile.upperHalf];
                b3 = TMEM[address(tile, second + 1, oddRow) | tile.upperHalf];
            }
            // Even columns take the high nibble and odd columns the low nibble.
            const uint32_t nibble = (x & 1) ? (b0 & 0xF) : (b0 >> 4);
            row[x] = tlut != 0 ? decodeWithPalette(TMEM, loadTile, tlut, b0, nibble)
                               : decodeDirect(loadTile, (x & 1) != 0, b0, b1, b2, b3, nibble);
        }
    }
}

} // namespace Vesk
