#include "vesk_textures/vesk_rdp_tmem.h"

#include <algorithm>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace Vesk {

namespace {

// One hashing pass over a tile. Each rule of a later hash version is a test of
// the form version >= N, so versions below 1 hash like 1 and above 5 like 5.
class TileHashPass {
public:
    TileHashPass(const uint8_t* TMEM, const LoadTile& tile, uint32_t tlut, uint32_t version)
        : TMEM(TMEM), version(version), fourBit(tile.siz == 0), markPalette(version >= 5 && tlut != 0) {
        XXH3_64bits_reset(&state);
        bool rgba32 = (tile.fmt == 0) && (tile.siz == 3);
        // From version 3 on, a palette tile only indexes the lower half; the
        // upper half holds the palette itself.
        areaSize = (rgba32 || (tlut != 0 && version >= 3)) ? TMEMUpperHalf : TMEMBytes;
    }

    uint32_t area() const { return areaSize; }

    // One span of texel bytes starting below the end of the texel area.
    void span(uint32_t address, uint32_t length, uint32_t halfOffset, bool oddRow) {
        // A block-mode length near 4 GiB (height 0) would wrap a 32-bit end
        // back below the area and escape the clamp.
        if (uint64_t(address) + length > areaSize) {
            uint32_t head = areaSize - address;
            texels(address, head, halfOffset);
            // The rest continues at 0 but never reaches the span's start again.
            length = std::min(address, length - head);
            address = 0;
        }
        if (oddRow && version >= 4) {
            // Odd rows have the two halves of every 8-byte word swapped, so
            // the texels of a partial last word lie in its other half.
            uint32_t whole = length & ~7u;
            texels(address, whole, halfOffset);
            uint32_t tail = length & 7u;
            uint32_t word = address + whole;
            if (tail >= 5) {
                texels(word, tail - 4, halfOffset);
                texels(word + 4, 4, halfOffset);
            } else if (tail >= 1) {
                texels(word + 4, tail, halfOffset);
            }
        } else {
            texels(address, length, halfOffset);
        }
    }

    void raw(uint32_t address, uint32_t length) { XXH3_64bits_update(&state, TMEM + address, length); }

    // Palette slots of the entries the texels named, in ascending order.
    void usedPaletteEntries(uint32_t base) {
        uint64_t used[4] = {};
        if (fourBit) {
            // Each byte names two entries, one per nibble.
            for (uint32_t value = 0; value < 256; value++) {
                if (seenBytes[value] != 0) {
                    used[0] |= (uint64_t(1) << (value >> 4)) | (uint64_t(1) << (value & 0xF));
                }
            }
        } else {
            for (uint32_t value = 0; value < 256; value++) {
                used[value >> 6] |= uint64_t(seenBytes[value] != 0) << (value & 63);
            }
        }
        for (uint32_t group = 0; group < 4; group++) {
            uint64_t bits = used[group];
            while (bits != 0) {
                uint32_t entry = group * 64 + uint32_t(__builtin_ctzll(bits));
                raw(base + entry * TMEMPaletteSlotBytes, TMEMPaletteSlotBytes);
                bits &= bits - 1;
            }
        }
    }

    void trailer(uint16_t width, uint16_t height, uint32_t tlut, uint16_t line, uint8_t siz, uint8_t fmt) {
        uint8_t bytes[12] = {
            uint8_t(width),
            uint8_t(width >> 8),
            uint8_t(height),
            uint8_t(height >> 8),
            uint8_t(tlut),
            uint8_t(tlut >> 8),
            uint8_t(tlut >> 16),
            uint8_t(tlut >> 24),
            uint8_t(line),
            uint8_t(line >> 8),
            siz,
            fmt,
        };
        XXH3_64bits_update(&state, bytes, sizeof(bytes));
    }

    uint64_t digest() { return XXH3_64bits_digest(&state); }

private:
    void texels(uint32_t address, uint32_t length, uint32_t halfOffset) {
        if (length == 0) {
            return;
        }
        // address + length never exceeds the texel area, so with the half
        // offset the bytes stay inside TMEM.
        const uint8_t* bytes = TMEM + (address | halfOffset);
        XXH3_64bits_update(&state, bytes, length);
        if (!markPalette) {
            return;
        }
        // The byte values are gathered while hashing, so the palette needs
        // no second walk over the texels.
        for (uint32_t i = 0; i < length; i++) {
            seenBytes[bytes[i]] = 1;
        }
    }

    XXH3_state_t state;
    const uint8_t* TMEM;
    uint32_t version;
    uint32_t areaSize = TMEMBytes;
    bool fourBit;
    bool markPalette;
    uint8_t seenBytes[256] = {}; // 1 for every texel byte value hashed so far
};

} // namespace

uint64_t TMEMHasher::hash(const uint8_t* TMEM, const LoadTile& loadTile, uint16_t width, uint16_t height, uint32_t tlut,
                          uint32_t version) {
    TileHashPass pass(TMEM, loadTile, tlut, version);
    const bool rgba32 = (loadTile.fmt == 0) && (loadTile.siz == 3);
    const uint32_t mask = pass.area() - 1;
    const uint32_t start = (uint32_t(loadTile.tmem) * 8) & mask;
    // The size field is two bits wide in the RDP's tile command.
    const uint32_t sizeShift = rgba32 ? 2 : (loadTile.siz & 3u);
    const uint32_t rowBytes = std::max<uint32_t>((uint32_t(width) << sizeShift) / 2, 1);
    const uint32_t stride = uint32_t(loadTile.line) * 8;
    const uint32_t halves = rgba32 ? 2 : 1;

    if (version < 2 || stride <= rowBytes) {
        // Wraps like the 32-bit original for height 0; the span clamps it.
        uint32_t length = stride * (uint32_t(height) - 1) + rowBytes;
        for (uint32_t half = 0; half < halves; half++) {
            pass.span(start, length, half * TMEMUpperHalf, false);
        }
    } else {
        for (uint32_t half = 0; half < halves; half++) {
            for (uint32_t row = 0; row < height; row++) {
                pass.span((start + row * stride) & mask, rowBytes, half * TMEMUpperHalf, (row & 1) != 0);
            }
        }
    }

    if (tlut != 0) {
        const bool fourBit = loadTile.siz == 0;
        // The palette field is four bits wide in the RDP's tile command.
        const uint32_t base = TMEMUpperHalf + (fourBit ? (loadTile.palette & 0xFu) * TMEMPaletteBankBytes : 0);
        if (version < 5) {
            pass.raw(base, fourBit ? TMEMPaletteBankBytes : TMEMUpperHalf);
        } else {
            pass.usedPaletteEntries(base);
        }
    }

    pass.trailer(width, height, tlut, loadTile.line, loadTile.siz, loadTile.fmt);
    return pass.digest();
}

} // namespace Vesk
