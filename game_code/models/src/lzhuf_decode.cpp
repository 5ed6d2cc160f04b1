// The LZHUF decoder loop: literals and matches into the asset's memory and a
// 4096-byte window, match positions from the fixed code of the game's tables.
// Output stops at the unpacked size, also in the middle of a match, and when
// the stream runs short of it.

#include "game_common/call.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "lzhuf_stream.h"
#include "lzhuf_tree.h"

using namespace quellmar;
using namespace quellmar::models;
using namespace quellmar::models::lzhuf;

namespace {

constexpr uint32_t shift_mask = 31;
constexpr uint32_t prefilled = window - longest_match;
constexpr uint8_t fill_byte = 0x20;

} // namespace

// lzhuf_decode_position() -> the distance of a match minus one (0 to 4095):
// the upper six bits coded by the first byte, the lower six read after it.
extern "C" void lzhuf_decode_position(uint8_t* rdram, morvex_context* ctx) {
    uint32_t i = call_game(rdram, ctx, func_800251D4);
    const uint32_t upper = static_cast<uint32_t>(read(rdram, lzhuf_position_codes[i])) << 6;
    const int32_t more = static_cast<int32_t>(read(rdram, lzhuf_position_lengths[i])) - 2;
    if (more > 0) {
        i = (i << (static_cast<uint32_t>(more) & shift_mask)) | call_game(rdram, ctx, func_80025278, more);
    }
    return_s32(ctx, static_cast<int16_t>(upper | (i & 0x3F)));
}

// lzhuf_decode(): the current stream's file decoded to its unpacked size.
extern "C" void lzhuf_decode(uint8_t* rdram, morvex_context* ctx) {
    call_game(rdram, ctx, func_80025344);
    for (uint32_t i = 0; i < prefilled; i++) {
        write(rdram, lzhuf_ring[i], fill_byte);
    }
    const uint32_t size = read(rdram, read(rdram, lzhuf_entry), asset_entry::unpacked_size);
    uint32_t r = prefilled;
    uint32_t written = 0;
    auto put = [&](uint8_t byte) {
        const uint32_t out = read(rdram, lzhuf_output);
        write_u8(rdram, out, byte);
        write(rdram, lzhuf_output, out + 1);
        write(rdram, lzhuf_ring[r], byte);
        r = (r + 1) & window_mask;
        written++;
    };
    while (written < size && !lzhuf_input_exhausted(rdram)) {
        const uint32_t c = call_game(rdram, ctx, lzhuf_decode_char);
        if (c < 256) {
            put(static_cast<uint8_t>(c));
            continue;
        }
        const uint32_t distance = call_game(rdram, ctx, lzhuf_decode_position);
        const uint32_t start = (r - distance - 1) & window_mask;
        const uint32_t length = c - length_bias;
        for (uint32_t k = 0; k < length && written < size; k++) {
            put(read(rdram, lzhuf_ring[(start + k) & window_mask]));
        }
    }
}
