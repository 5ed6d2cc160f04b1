// Texture scrolling: registered 4-bit textures whose texels rotate by one
// place after every frame (or every second frame, row by row), turned by a
// post-render hook.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"

using namespace quellmar;
using namespace quellmar::kernel;
namespace model_record = models::model_record;

namespace {

constexpr uint32_t texels_per_word = 8;
constexpr uint32_t flag_colour_tracking = 0x2000;
constexpr uint32_t texture_entry_size = 16;
constexpr uint32_t node_entry_size = 32;
constexpr uint32_t texture_data = 0x10;

// Every texel of `words` words moves one place towards the first; the first
// texel becomes the last. One load and one store per word.
void rotate(uint8_t* rdram, uint32_t data, uint32_t words) {
    const uint32_t first = read_u32(rdram, data);
    for (uint32_t k = 0; k + 1 < words; k++) {
        write_u32(rdram, data + 4 * k, read_u32(rdram, data + 4 * k) << 4 | read_u32(rdram, data + 4 * (k + 1)) >> 28);
    }
    const uint32_t last = data + 4 * (words - 1);
    write_u32(rdram, last, read_u32(rdram, last) << 4 | first >> 28);
}

uint32_t registered(uint8_t* rdram, uint32_t i) { return read(rdram, scrolling_textures[i]); }

} // namespace

// register_texture_for_scrolling (texture header): once per texture. The game
// does not test the table's bound; a seventeenth texture would land on the
// count itself, so it is not taken.
extern "C" void register_texture_for_scrolling(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t texture = a0(ctx);
    const uint32_t count = read(rdram, scrolling_count);
    for (uint32_t i = 0; i < count; i++) {
        if (registered(rdram, i) == texture) {
            return;
        }
    }
    if (count < scrolling_textures.count) {
        write(rdram, scrolling_textures[count], texture);
        write(rdram, scrolling_count, count + 1);
    }
}

// enable_texture_scrolling_for_object (model object, mode): every texture of
// the model's nodes that takes part; the first object after the table was
// emptied installs the hook of its mode (low byte 0: row by row).
extern "C" void enable_texture_scrolling_for_object(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint8_t mode = static_cast<uint8_t>(a1(ctx));
    GuestFrame frame(ctx, 32);
    const uint32_t record = read(rdram, object, game_object::model);
    const uint32_t asset = read(rdram, record, model_record::model_template_ptr);
    const int16_t count = read(rdram, record, model_record::node_count);
    if (read(rdram, scrolling_count) == 0) {
        const uint32_t hook =
            mode != 0 ? address_of::scroll_textures_global_mode : address_of::scroll_textures_row_by_row_mode;
        call_game(rdram, ctx, set_post_render_hook, hook, 0);
    }
    const uint32_t nodes = read_u32(rdram, read(rdram, asset, models::model_template::asset) + 4);
    for (int32_t i = 0; i < count; i++) {
        const uint32_t node = nodes + node_entry_size * static_cast<uint32_t>(i);
        const uint32_t entries = read_u32(rdram, node + 0x1C);
        const uint32_t textures = read_u32(rdram, node + 0x18);
        for (uint32_t j = 0; j < textures; j++) {
            const uint32_t entry = entries + texture_entry_size * j;
            if (read_s32(rdram, entry) >= 0) {
                call_game(rdram, ctx, register_texture_for_scrolling, read_u32(rdram, entry + 0xC));
            }
        }
    }
    set_bits(rdram, object, game_object::flags, flag_colour_tracking);
}

// scroll_textures_global_mode (hook): each texture rotates as a whole. A
// texture of fewer than eight texels has no whole word and is left alone
// (the game would write before its data).
extern "C" void scroll_textures_global_mode(uint8_t* rdram, morvex_context* ctx) {
    for (uint32_t i = 0; i < read(rdram, scrolling_count); i++) {
        const uint32_t texture = registered(rdram, i);
        const uint32_t words = read(rdram, texture, scroll_texture::width) *
                               read(rdram, texture, scroll_texture::height) / texels_per_word;
        if (words != 0) {
            rotate(rdram, texture + texture_data, words);
        }
    }
    return_u32(ctx, 1);
}

// scroll_textures_row_by_row_mode (hook): on frames with an even counter, each
// row of each texture rotates on its own.
extern "C" void scroll_textures_row_by_row_mode(uint8_t* rdram, morvex_context* ctx) {
    return_u32(ctx, 1);
    if ((read(rdram, frame_counter) & 1) != 0) {
        return;
    }
    for (uint32_t i = 0; i < read(rdram, scrolling_count); i++) {
        const uint32_t texture = registered(rdram, i);
        const uint32_t row_words = read(rdram, texture, scroll_texture::width) / texels_per_word;
        const uint32_t height = read(rdram, texture, scroll_texture::height);
        if (row_words == 0) {
            continue;
        }
        for (uint32_t row = 0; row < height; row++) {
            rotate(rdram, texture + texture_data + 4 * row_words * row, row_words);
        }
    }
}

// reset_scrollable_textures: the table is empty for the next mode.
extern "C" void reset_scrollable_textures(uint8_t* rdram, morvex_context*) { write(rdram, scrolling_count, 0); }
