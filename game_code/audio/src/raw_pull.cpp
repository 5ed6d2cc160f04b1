// Pulling a raw 16-bit wave: the bytes are only fetched. Past the end of a
// one-shot wave the output is cleared; a loop is followed piece by piece.

#include <algorithm>

#include "audio_library.h"
#include "game_audio/functions.h"
#include "load_filter.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

// Keeps a raw fetch's byte count a multiple of 8 and below 0x10000.
constexpr uint32_t raw_count_mask = 0xFFF8;

int32_t field(uint8_t* rdram, uint32_t filter, Field<int32_t> f) { return read(rdram, filter, f); }

// Fetches n samples of 2 bytes each, but never past base + len. Whatever lies past that point is
// cleared in DMEM instead.
uint32_t one_shot(uint8_t* rdram, morvex_context* ctx, uint32_t f, uint32_t outp, int32_t n, uint32_t cmd) {
    const uint32_t wave = read(rdram, f, load_filter::wave_table);
    const uint32_t memin = read(rdram, f, load_filter::memin);
    const int32_t bytes = 2 * n;
    const uint32_t end =
        read(rdram, wave, wave_table::base) + static_cast<uint32_t>(read(rdram, wave, wave_table::len));
    // Example: base 0x1000, len 0x100, memin 0x10F0, n 16. Then bytes is 32 and end is 0x1100, so
    // over is 16: 16 bytes are fetched and 16 cleared after them.
    int32_t over = std::max(static_cast<int32_t>(memin + static_cast<uint32_t>(bytes) - end), 0);
    if (bytes - over > 0) {
        const WaveFetch fetched = fetch_wave(rdram, ctx, f, cmd, bytes - over, read_s16(rdram, outp), raw_count_mask);
        cmd = fetched.cmd;
        // The operand moves forward by the misalignment so the caller reads from where the wanted
        // bytes start.
        write_s16(rdram, outp, static_cast<int16_t>(read_s16(rdram, outp) + fetched.misalignment));
        // position advances only when bytes were fetched, while memin below always advances by the
        // full request.
        write(rdram, f, load_filter::position, field(rdram, f, load_filter::position) + n);
    } else {
        over = bytes;
    }
    write(rdram, f, load_filter::memin, memin + static_cast<uint32_t>(bytes));
    if (over != 0) {
        // The clear starts right after the fetched bytes, or at the operand itself when nothing
        // was fetched.
        const int32_t silent_from = read_s16(rdram, outp) + std::max(bytes - over, 0);
        cmd = emit(rdram, cmd, op(AUDIO_CMD_CLEAR) | (static_cast<uint32_t>(silent_from) & 0xFFFFFF),
                   static_cast<uint32_t>(over));
    }
    return cmd;
}

// Fetches what is left up to loop_end, then rewinds and appends pieces of the loop until n samples
// are in DMEM.
uint32_t looping(uint8_t* rdram, morvex_context* ctx, uint32_t f, uint32_t outp, int32_t n, uint32_t cmd) {
    const uint32_t wave = read(rdram, f, load_filter::wave_table);
    const int32_t loop_start = field(rdram, f, load_filter::loop_start);
    const int32_t loop_end = field(rdram, f, load_filter::loop_end);
    // s is the number of samples before loop_end. When it is 0 or less, nothing is fetched before
    // the rewind.
    int32_t s = loop_end - field(rdram, f, load_filter::position);
    uint32_t m = 0;
    if (s >= 1) {
        const WaveFetch fetched = fetch_wave(rdram, ctx, f, cmd, 2 * s, read_s16(rdram, outp), raw_count_mask);
        cmd = fetched.cmd;
        m = fetched.misalignment;
    }
    write_s16(rdram, outp, static_cast<int16_t>(read_s16(rdram, outp) + m));
    write(rdram, f, load_filter::position, loop_start);
    write(rdram, f, load_filter::memin, read(rdram, wave, wave_table::base) + 2 * static_cast<uint32_t>(loop_start));
    // d is the DMEM byte offset where the next piece must end up.
    int32_t d = read_s16(rdram, outp);
    int32_t left = n;
    do {
        d += 2 * s;
        left -= s;
        const int32_t count = field(rdram, f, load_filter::loop_count);
        // Counts of -1 and 0 are left as they are; any other count drops by one per pass.
        if (count != -1 && count != 0) {
            write(rdram, f, load_filter::loop_count, count - 1);
        }
        // Example: n 100, first s 20, loop length 30. The pieces are 30, 30 and then 20, ending
        // when s equals left.
        s = std::min(left, loop_end - loop_start);
        // pad raises the load target to the next 8-byte boundary; for example, d 0x14C gets pad 4
        // and loads at 0x150.
        const int32_t pad = (d & 7) != 0 ? 8 - (d & 7) : 0;
        const WaveFetch fetched = fetch_wave(rdram, ctx, f, cmd, 2 * s, d + pad, raw_count_mask);
        cmd = fetched.cmd;
        if (fetched.misalignment != 0 || pad != 0) {
            // Slides the piece down behind the previous one.
            cmd = emit(rdram, cmd,
                       op(AUDIO_CMD_DMEM_MOVE) |
                           (static_cast<uint32_t>(d + pad + static_cast<int32_t>(fetched.misalignment)) & 0xFFFFFF),
                       (static_cast<uint32_t>(d) << 16) | (static_cast<uint32_t>(2 * s) & 0xFFFF));
        }
    } while (s < left);
    // memin stays at loop_start inside the loop, so afterwards only the last piece advances
    // position and memin.
    write(rdram, f, load_filter::position, field(rdram, f, load_filter::position) + s);
    write(rdram, f, load_filter::memin, read(rdram, f, load_filter::memin) + 2 * static_cast<uint32_t>(s));
    return cmd;
}

} // namespace

// alRaw16Pull(filter, &output operand, n, time, command pointer).
extern "C" void alRaw16Pull(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t f = a0(ctx);
    const uint32_t outp = a1(ctx);
    const int32_t n = static_cast<int32_t>(a2(ctx));
    uint32_t cmd = arg_u32(rdram, ctx, 4);
    if (n != 0) {
        // The looping path is taken only when the request runs past loop_end and loop_count is
        // non-zero; otherwise one_shot stops at the wave's end.
        const bool wraps = field(rdram, f, load_filter::position) + n > field(rdram, f, load_filter::loop_end) &&
                           field(rdram, f, load_filter::loop_count) != 0;
        cmd = wraps ? looping(rdram, ctx, f, outp, n, cmd) : one_shot(rdram, ctx, f, outp, n, cmd);
    }
    return_u32(ctx, cmd);
}
