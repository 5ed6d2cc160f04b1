// The load filter, first filter of every physical voice: its place in the
// wave it plays, and the wave's loop.

#include "load_filter.h"

#include "audio_library.h"
#include "game_audio/functions.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

// Type codes read from wave_table::type; set_wave_table and reset act on these two only.
constexpr uint8_t wave_adpcm = 0;
constexpr uint8_t wave_raw = 1;
// Size of each of the two state blocks alLoadNew takes from the heap, and the number of bytes
// set_wave_table copies from a loop record into loop_state.
constexpr uint32_t decoder_state_bytes = 32;
constexpr uint32_t loop_state_offset = 0x0C;

// Points the filter at a wave: memin rewinds to the wave's base, the pull is chosen by type, and
// the loop bounds and count are copied onto the filter.
void set_wave_table(uint8_t* rdram, morvex_context* ctx, uint32_t filter, uint32_t wave) {
    write(rdram, filter, load_filter::wave_table, wave);
    write(rdram, filter, load_filter::memin, read(rdram, wave, wave_table::base));
    write(rdram, filter, load_filter::position, 0);
    const uint8_t type = read(rdram, wave, wave_table::type);
    // With any other type the function returns here, so pull, book_bytes and the loop fields keep
    // whatever they held before.
    if (type != wave_adpcm && type != wave_raw) {
        return;
    }
    const uint32_t loop = read(rdram, wave, wave_table::loop);
    if (type == wave_adpcm) {
        write(rdram, filter, audio_filter::pull, address_of::alAdpcmPull);
        // Rounds len down to a multiple of 9 (100 becomes 99). The write goes into the wave table
        // itself, so every filter that plays this wave sees the new length.
        write(rdram, wave, wave_table::len, read(rdram, wave, wave_table::len) / 9 * 9);
        const uint32_t book = read(rdram, wave, wave_table::book);
        // book_bytes is order × predictorCount × 16; for example, order 2 with 4 predictors gives
        // 128.
        write(rdram, filter, load_filter::book_bytes,
              read(rdram, book, adpcm_book::order) * read(rdram, book, adpcm_book::predictorCount) * 16);
    } else {
        write(rdram, filter, audio_filter::pull, address_of::alRaw16Pull);
    }
    // The three loop words sit at the same offsets in both loop records.
    const bool has_loop = loop != 0;
    // Without a loop all three fields are 0. A loop_count of 0 keeps alRaw16Pull off its looping
    // path.
    write(rdram, filter, load_filter::loop_start,
          has_loop ? static_cast<int32_t>(read(rdram, loop, raw_loop::start)) : 0);
    write(rdram, filter, load_filter::loop_end, has_loop ? static_cast<int32_t>(read(rdram, loop, raw_loop::end)) : 0);
    write(rdram, filter, load_filter::loop_count,
          has_loop ? static_cast<int32_t>(read(rdram, loop, raw_loop::count)) : 0);
    // The copy targets the block alLoadNew allocated, so alLoadNew must run before any wave is
    // set.
    if (type == wave_adpcm && has_loop) {
        call_game(rdram, ctx, alCopy, loop + loop_state_offset, read(rdram, filter, load_filter::loop_state),
                  decoder_state_bytes);
    }
}

// Rewinds the filter to the start of its current wave and restores the loop count. The pull and
// loop bounds stay as set_wave_table left them.
void reset(uint8_t* rdram, uint32_t filter) {
    write(rdram, filter, load_filter::first, 1);
    write(rdram, filter, load_filter::lastsam, 0);
    write(rdram, filter, load_filter::position, 0);
    const uint32_t wave = read(rdram, filter, load_filter::wave_table);
    // With no wave set, only first, lastsam and position are reset; memin keeps its value.
    if (wave == 0) {
        return;
    }
    write(rdram, filter, load_filter::memin, read(rdram, wave, wave_table::base));
    const uint8_t type = read(rdram, wave, wave_table::type);
    const uint32_t loop = read(rdram, wave, wave_table::loop);
    // loop_count is reloaded from the record because looping pulls count it down.
    if ((type == wave_adpcm || type == wave_raw) && loop != 0) {
        write(rdram, filter, load_filter::loop_count, static_cast<int32_t>(read(rdram, loop, raw_loop::count)));
    }
}

} // namespace

// alLoadNew(filter, DMA factory, heap): the factory is asked for the DMA
// callback once, with the address of the word it may keep its state in.
extern "C" void alLoadNew(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t filter = a0(ctx);
    const uint32_t factory = a1(ctx);
    const uint32_t heap = a2(ctx);
    // The pull starts as the ADPCM pull; set_wave_table replaces it according to the wave's type.
    call_game(rdram, ctx, alFilterNew, filter, address_of::alAdpcmPull, address_of::alLoadParam, filter_load);
    write(rdram, filter, load_filter::state, heap_alloc(rdram, ctx, heap, 1, decoder_state_bytes));
    write(rdram, filter, load_filter::loop_state, heap_alloc(rdram, ctx, heap, 1, decoder_state_bytes));
    // The factory's only argument is the address of the filter's dma_state word. fetch_wave passes
    // that word back to the callback on each fetch.
    CallArguments(rdram, ctx).u32(filter + load_filter::dma_state.offset);
    call_function(rdram, ctx, factory);
    write(rdram, filter, load_filter::dma, result_u32(ctx));
    write(rdram, filter, load_filter::lastsam, 0);
    write(rdram, filter, load_filter::first, 1);
    // memin stays 0 until set_wave_table gives it the wave's base.
    write(rdram, filter, load_filter::memin, 0);
}

// alLoadParam(filter, code, value): reset and set_wave_table; other codes are ignored.
extern "C" void alLoadParam(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t filter = a0(ctx);
    switch (a1(ctx)) {
    case param_reset: reset(rdram, filter); break;
    case param_set_wave_table: set_wave_table(rdram, ctx, filter, a2(ctx)); break;
    default: break;
    }
}

namespace quellmar::audio {

WaveFetch fetch_wave(uint8_t* rdram, morvex_context* ctx, uint32_t filter, uint32_t cmd, int32_t bytes, int32_t operand,
                     uint32_t count_mask) {
    CallArguments(rdram, ctx)
        .u32(read(rdram, filter, load_filter::memin))
        .s32(bytes)
        .u32(read(rdram, filter, load_filter::dma_state));
    call_function(rdram, ctx, read(rdram, filter, load_filter::dma));
    const uint32_t landed = result_u32(ctx);
    // Example: the callback lands 100 bytes at 0x1003. Then m is 3, and (100 + 3) & ~7 is 96;
    // adding 8 gives 104. The load starts at 0x1000 and its 104 bytes cover all 103 needed.
    const uint32_t m = landed & 7;
    const uint32_t count = (((static_cast<uint32_t>(bytes) + m) & ~7u) + 8) & count_mask;
    // The buffer command goes first, so the load that follows uses this operand and count.
    cmd = emit(rdram, cmd, op(AUDIO_CMD_SET_BUFFER) | (static_cast<uint32_t>(operand) & 0xFFFF), count);
    cmd = emit(rdram, cmd, op(AUDIO_CMD_LOAD), landed - m);
    return {cmd, m};
}

} // namespace quellmar::audio
