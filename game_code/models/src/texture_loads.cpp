#include "texture_loads.h"

#include <algorithm>

#include "game_common/display_lists.h"
#include "game_models/memory_map.h"
#include "model_file_checks.h"

namespace quellmar::models {

namespace {

constexpr uint32_t kind_4bit = 4;
constexpr uint32_t palette_4bit_bytes = 32;
constexpr uint32_t palette_8bit_bytes = 512;

constexpr uint32_t set_palette_image = 0xFD100000u; // RGBA, 16-bit texels
constexpr uint32_t set_texel_image = 0xFD500000u;   // colour-indexed, 16-bit blocks
constexpr uint32_t set_tile = 0xF5000000u;
constexpr uint32_t palette_tile = 0x07000000u;    // tile 7
constexpr uint32_t palette_tile_w0 = 0x00000100u; // TMEM 0x100 words: the palette half
constexpr uint32_t load_tile_w0 = 0x00500000u;    // colour-indexed, 16-bit loads
constexpr uint32_t load_tile_w1 = 0x07080200u;    // tile 7, clamped in s and t
constexpr uint32_t load_palette = 0xF0000000u;
constexpr uint32_t palette_16 = 0x0703C000u;  // tile 7, colours 0..15
constexpr uint32_t palette_256 = 0x073FC000u; // tile 7, colours 0..255
constexpr uint32_t load_block = 0xF3000000u;
constexpr uint32_t set_tile_size = 0xF2000000u;
constexpr uint32_t draw_tile_4bit = 0xF5400000u;
constexpr uint32_t draw_tile_8bit = 0xF5480000u;
constexpr uint32_t draw_tile_w1 = 0x00080200u; // tile 0, palette 0, clamped
constexpr uint32_t max_block_texels = 2047;

// Two 4-bit texels or one 8-bit texel a byte.
uint32_t texel_bytes(uint32_t w, uint32_t h, bool four_bit) { return four_bit ? (w * h + 1) / 2 : w * h; }

} // namespace

void emit_texture_load(uint8_t* rdram, CommandWriter& list, const TextureLoad& load) {
    const uint32_t w = read(rdram, load.texture, model_texture::width);
    const uint32_t h = read(rdram, load.texture, model_texture::height);
    const bool four_bit = read(rdram, load.texture, model_texture::kind) == kind_4bit;
    const uint32_t number = read(rdram, load.texture, model_texture::palette);
    const uint32_t texels = load.texture + model_texture::size;

    if (!load.skip_palette) {
        const uint32_t palette_bytes = four_bit ? palette_4bit_bytes : palette_8bit_bytes;
        // A format-1 file has no palette blocks: each texture carries its
        // palettes after its texels, as the game's other format-1 pictures do.
        const uint32_t palettes =
            read(rdram, load.asset, model_asset::format) == format_1
                ? texels + texel_bytes(w, h, four_bit)
                : read(rdram, load.asset, four_bit ? model_asset::palettes_4bit : model_asset::palettes_8bit);
        const uint32_t palette = palettes + palette_bytes * number;
        // Only a palette inside the model's file is edited.
        if (load.transparent_colour_0 &&
            file_extent(rdram, read(rdram, load.asset, model_asset::file)).holds(palette, 2)) {
            write_u8(rdram, palette + 1, read_u8(rdram, palette + 1) & 0xFE);
        }
        list.emit(set_palette_image, physical(palette));
        list.emit(gbi_tile_sync, 0);
        list.emit(set_tile | palette_tile_w0, palette_tile);
        list.emit(load_palette, four_bit ? palette_16 : palette_256);
        list.emit(gbi_pipe_sync, 0);
    }
    list.emit(set_texel_image, physical(texels));
    list.emit(set_tile | load_tile_w0, load_tile_w1);
    list.emit(gbi_load_sync, 0);

    // The block load counts 16-bit words of texels and steps its line counter
    // once per 8 bytes of a row.
    const uint32_t words = four_bit ? (w * h + 3) >> 2 : (w * h + 1) >> 1;
    const uint32_t last = std::min(words - 1, max_block_texels);
    const uint32_t row_words = std::max(1u, four_bit ? w >> 4 : w >> 3);
    const uint32_t dxt = (max_block_texels + row_words) / row_words;
    list.emit(load_block, palette_tile | last << 12 | dxt);

    list.emit(gbi_pipe_sync, 0);
    const uint32_t line = four_bit ? ((w + 14) >> 4) << 9 : ((w + 7) >> 3) << 9;
    list.emit((four_bit ? draw_tile_4bit : draw_tile_8bit) + line, draw_tile_w1);
    list.emit(set_tile_size, (w - 1) << 14 | (h - 1) << 2);
}

} // namespace quellmar::models
