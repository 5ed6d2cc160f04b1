// Copy-mode 2D drawing commands shared by the background layers, the UI
// elements and the stage grid.

#include "copy_mode_drawing.h"

#include "game_common/display_lists.h"

namespace quellmar::kernel {

namespace {

constexpr uint32_t gbi_texture_image = 0xFD000000u;
constexpr uint32_t image_rgba16 = 0x00100000u; // RGBA, 16-bit
constexpr uint32_t image_ci8 = 0x00480000u;    // colour index, 8-bit
constexpr uint32_t gbi_set_tile = 0xF5000000u;
constexpr uint32_t palette_tile = 0x07000000u; // tile 7
constexpr uint32_t tmem_palette = 0x100;
constexpr uint32_t clamped_tile_7 = 0x07080200u;
constexpr uint32_t clamped_tile_0 = 0x00080200u;
constexpr uint32_t gbi_load_tlut = 0xF0000000u;
constexpr uint32_t gbi_load_tile = 0xF4000000u;
constexpr uint32_t gbi_tile_size = 0xF2000000u;
constexpr uint32_t gbi_half_2 = 0xB3000000u;
constexpr uint32_t gbi_half_continue = 0xB2000000u;
constexpr uint32_t copy_steps = 0x10000400u; // dsdx 4.0, dtdy 1.0

} // namespace

// Each emit writes one command pair at cursor. tlut_word is the LOADTLUT second word, either
// tlut_256_colours or tlut_16_colours.
void load_palette(uint8_t* rdram, Global<uint32_t> cursor, uint32_t palette, uint32_t tlut_word) {
    emit(rdram, cursor, gbi_texture_image | image_rgba16, physical(palette));
    emit(rdram, cursor, gbi_tile_sync, 0);
    emit(rdram, cursor, gbi_set_tile | tmem_palette, palette_tile);
    emit(rdram, cursor, gbi_load_sync, 0);
    emit(rdram, cursor, gbi_load_tlut, tlut_word);
    emit(rdram, cursor, gbi_pipe_sync, 0);
}

void load_rows(uint8_t* rdram, Global<uint32_t> cursor, uint32_t image, uint32_t image_width, uint32_t line,
               uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t lrt) {
    // Corners are in 10.2 fixed point, hence the factor 4. Example: uls 5 and ult 3 give (20 <<
    // 12) | 12 = 0x1400C.
    const uint32_t upper_left = ((uls * 4) & 0xFFC) << 12 | ((ult * 4) & 0xFFF);
    // Example: lrs 319 and lrt 7 give (1276 << 12) | 28 = 0x4FC01C.
    const uint32_t lower_right = ((lrs * 4) & 0xFFC) << 12 | ((lrt * 4) & 0xFFC);
    // The same first word serves SETTILE for tile 7 and tile 0, with the row pitch `line` placed
    // from bit 9. Only the second word differs.
    const uint32_t tile = gbi_set_tile | image_ci8 | line << 9;
    // The width field holds width minus one, so a 320-wide image stores 0x13F.
    emit(rdram, cursor, gbi_texture_image | image_ci8 | ((image_width - 1) & 0xFFF), physical(image));
    emit(rdram, cursor, tile, clamped_tile_7);
    emit(rdram, cursor, gbi_load_sync, 0);
    // palette_tile is reused here only for its tile number 7 in the top byte, which names the load
    // tile.
    emit(rdram, cursor, gbi_load_tile | upper_left, palette_tile | lower_right);
    emit(rdram, cursor, gbi_pipe_sync, 0);
    emit(rdram, cursor, tile, clamped_tile_0);
    emit(rdram, cursor, gbi_tile_size | upper_left, lower_right);
}

// The caller builds w0 and w1. This adds the two half-words that carry the texture start and the
// copy-mode steps.
void copy_rectangle(uint8_t* rdram, Global<uint32_t> cursor, uint32_t w0, uint32_t w1, uint32_t st) {
    emit(rdram, cursor, w0, w1);
    emit(rdram, cursor, gbi_half_2, st);
    emit(rdram, cursor, gbi_half_continue, copy_steps);
}

} // namespace quellmar::kernel
