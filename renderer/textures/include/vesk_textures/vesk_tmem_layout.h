#pragma once
// TMEM layout as the texture code reads it. The load records themselves
// (LoadTile, LoadTexture, LoadOperation) sit in the renderer's base, shared with
// the display-list side, which captures them.

#include <cstdint>

#include "vesk_base/vesk_load_records.h"

namespace Vesk {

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
