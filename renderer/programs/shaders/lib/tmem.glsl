// Decoding one texel of a tile from the emulated TMEM image. The includer
// defines VESK_TMEM_FETCH(table, address): the byte at a TMEM address (0 to
// 4095) of the given TMEM image.
#ifndef VESK_TMEM_GLSL
#define VESK_TMEM_GLSL

#include "formats.glsl"

const uint TMEMUpperHalf = 0x800u;
const uint TLUTTypeRGBA16 = 0x8000u;
const uint TLUTTypeIA16 = 0xC000u;

struct TMEMTile {
    uint fmt;
    uint siz;
    uint address;
    uint stride;
    uint tlut;
    uint palette;
};

// TMEM address of byte `offset` of the tile. Odd rows have the 32-bit words of
// each row swapped in pairs (the RDP's interleave of odd lines).
uint TMEMAddress(TMEMTile tile, uint offset, uint y, uint mask, uint upper) {
    uint address;
    if ((y & 1u) != 0u) {
        // A zero stride has a single row; the division is skipped.
        uint rowStart = tile.stride == 0u ? 0u : (offset / tile.stride) * tile.stride;
        address = tile.address + rowStart + (((offset - rowStart) / 4u) ^ 1u) * 4u + (offset & 3u);
    } else {
        address = tile.address + offset;
    }
    return ((address & mask) | upper) & 0xFFFu;
}

// A palette entry: 16 bits at an 8-byte stride in the upper half of TMEM.
vec4 TMEMPaletteColor(uint table, uint entryAddress, uint tlut) {
    uint entry = VESK_TMEM_FETCH(table, (entryAddress + 1u) & 0xFFFu) |
                 (VESK_TMEM_FETCH(table, entryAddress & 0xFFFu) << 8);
    vec4 colour = vec4(0.0, 0.0, 0.0, 1.0);
    if (tlut == TLUTTypeRGBA16) {
        colour = RGBA16ToFloat4(entry);
    } else if (tlut == TLUTTypeIA16) {
        colour = IA88ToFloat4(entry);
    }
    return colour;
}

vec4 TMEMDirectColor(TMEMTile tile, bool oddColumn, uint b0, uint b1, uint b2, uint b3, uint nibble) {
    vec4 colour = vec4(0.0, 0.0, 0.0, 1.0);
    if (tile.siz == 3u) {
        if (tile.fmt == 0u) {
            colour = vec4(float(b0), float(b1), float(b2), float(b3)) / 255.0;
        } else if (tile.fmt == 2u || tile.fmt == 3u || tile.fmt == 4u) {
            colour = oddColumn ? vec4(float(b0), float(b1), float(b0), float(b1)) / 255.0
                               : vec4(float(b2), float(b3), float(b2), float(b3)) / 255.0;
        }
    } else if (tile.siz == 2u) {
        if (tile.fmt == 0u) {
            colour = RGBA16ToFloat4(b1 | (b0 << 8));
        } else if (tile.fmt == 2u || tile.fmt == 4u) {
            colour = vec4(float(b0), float(b1), float(b0), float(b1)) / 255.0;
        } else if (tile.fmt == 3u) {
            colour = IA88ToFloat4(b1 | (b0 << 8));
        }
    } else if (tile.siz == 1u) {
        if (tile.fmt == 0u || tile.fmt == 2u || tile.fmt == 4u) {
            colour = I8ToFloat4(b0);
        } else if (tile.fmt == 3u) {
            colour = IA44ToFloat4(b0);
        }
    } else if (tile.siz == 0u) {
        if (tile.fmt == 0u || tile.fmt == 4u) {
            colour = I4ToFloat4(nibble);
        } else if (tile.fmt == 2u) {
            colour = I8ToFloat4((tile.palette << 4) | nibble);
        } else if (tile.fmt == 3u) {
            colour = IA31ToFloat4(nibble);
        }
    }
    return colour;
}

vec4 DecodeTMEM(uint table, TMEMTile tile, uvec2 coord) {
    bool isRGBA32 = tile.fmt == 0u && tile.siz == 3u;
    bool hasTLUT = tile.tlut > 0u;
    uint mask = (isRGBA32 || hasTLUT) ? 0x7FFu : 0xFFFu;
    uint offset = coord.y * tile.stride + ((coord.x << (isRGBA32 ? 2u : tile.siz)) >> 1);
    uint b0 = VESK_TMEM_FETCH(table, TMEMAddress(tile, offset, coord.y, mask, 0u));
    uint b1 = VESK_TMEM_FETCH(table, TMEMAddress(tile, offset + 1u, coord.y, mask, 0u));
    uint nibble = (coord.x & 1u) != 0u ? (b0 & 15u) : (b0 >> 4);
    vec4 colour;
    if (hasTLUT) {
        uint entryAddress = tile.siz == 0u ? TMEMUpperHalf + (tile.palette << 7) + (nibble << 3)
                                           : TMEMUpperHalf + (b0 << 3);
        colour = TMEMPaletteColor(table, entryAddress, tile.tlut);
    } else {
        // The second half of a 32-bit RGBA texel sits at the same offset in the
        // upper half of TMEM.
        uint secondOffset = isRGBA32 ? offset : offset + 2u;
        uint upper = isRGBA32 ? TMEMUpperHalf : 0u;
        uint b2 = VESK_TMEM_FETCH(table, TMEMAddress(tile, secondOffset, coord.y, mask, upper));
        uint b3 = VESK_TMEM_FETCH(table, TMEMAddress(tile, secondOffset + 1u, coord.y, mask, upper));
        colour = TMEMDirectColor(tile, (coord.x & 1u) != 0u, b0, b1, b2, b3, nibble);
    }
    return colour;
}

#endif
