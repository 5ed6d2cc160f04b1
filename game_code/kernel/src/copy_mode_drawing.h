#pragma once
// The commands of the game's 2D drawing in copy mode: 8-bit colour-indexed
// images whose palette sits at TMEM word 0x100, loaded a block of rows at a
// time into the lower TMEM and drawn as texture rectangles one texel per pixel.

#include <cstdint>

#include "game_common/memory.h"

namespace quellmar::kernel {

inline constexpr uint32_t tlut_256_colours = 0x073FC000u;
inline constexpr uint32_t tlut_16_colours = 0x0703C000u;

// SETTIMG of the palette, TILESYNC, SETTILE 7 at TMEM word 0x100, LOADSYNC,
// LOADTLUT (`tlut_word`), PIPESYNC.
void load_palette(uint8_t* rdram, Global<uint32_t> cursor, uint32_t palette, uint32_t tlut_word);

// SETTIMG of the image (8-bit colour indices, `image_width` wide), SETTILE 7
// with `line` TMEM words per row, LOADSYNC, LOADTILE of columns uls..lrs and
// rows ult..lrt, PIPESYNC, SETTILE 0 and SETTILESIZE with the same corners.
// Both tiles clamp in s and t.
void load_rows(uint8_t* rdram, Global<uint32_t> cursor, uint32_t image, uint32_t image_width, uint32_t line,
               uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t lrt);

// TEXRECT (w0, w1) on tile 0, RDPHALF_2 with the S10.5 texture start `st`,
// RDPHALF_CONT with dsdx 4.0 (four pixels a clock in copy mode) and dtdy 1.0.
void copy_rectangle(uint8_t* rdram, Global<uint32_t> cursor, uint32_t w0, uint32_t w1, uint32_t st);

// The texture start of copy_rectangle: s whole texels in the upper half, t in
// the lower, both S10.5.
inline uint32_t texture_start(uint32_t s, uint32_t t) { return s << 21 | ((t << 5) & 0xFFE0); }

} // namespace quellmar::kernel
