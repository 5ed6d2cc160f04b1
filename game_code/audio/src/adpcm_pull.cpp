// Pulling an ADPCM wave: the compressed 9-byte frames (16 samples each) are
// fetched and the microcode decodes them. The decode output begins with the
// frame held in the decoder state, so the wanted samples start behind it, or
// inside it when part of the last decoded frame is still to be delivered.

#include <algorithm>

#include "audio_library.h"
#include "game_audio/functions.h"
#include "load_filter.h"

using namespace quellmar;
using namespace quellmar::audio;
using morvex::sign_extend_32;

namespace {

// A frame's 9 compressed bytes decode to 16 samples, which take 32 bytes of decode output; the
// counts below convert between these three units.
constexpr int32_t frame_bytes = 9;
constexpr int32_t frame_samples = 16;
constexpr uint32_t decode_count_mask = 0xFFFF;
// With this flag bit, _decodeChunk first emits a SET_LOOP command carrying the filter's loop_state
// address.
constexpr uint32_t flag_loop = 2;

int32_t field(uint8_t* rdram, uint32_t filter, Field<int32_t> f) { return read(rdram, filter, f); }

// _decodeChunk takes its inputs in the caller's saved registers.
uint32_t decode_chunk(uint8_t* rdram, morvex_context* ctx, uint32_t cmd, int32_t bytes, uint32_t filter, int32_t input,
                      uint32_t flags, int32_t output, int32_t samples) {
    // These writes overwrite s0..s6; alAdpcmPull's PreserveCalleeSaved gives them back when it
    // returns.
    ctx->r16 = sign_extend_32(cmd);
    ctx->r17 = sign_extend_32(static_cast<uint32_t>(bytes));
    ctx->r18 = sign_extend_32(filter);
    ctx->r19 = sign_extend_32(static_cast<uint32_t>(input));
    ctx->r20 = sign_extend_32(flags);
    ctx->r21 = sign_extend_32(static_cast<uint32_t>(output));
    ctx->r22 = sign_extend_32(static_cast<uint32_t>(samples));
    _decodeChunk(rdram, ctx);
    return result_u32(ctx);
}

// Bytes into the decode output where the delivered samples begin.
int32_t delivery_offset(int32_t lastsam) { return lastsam != 0 ? 2 * lastsam : 2 * frame_samples; }

// Moves the 16-bit DMEM output operand past the samples to be skipped. For example, lastsam 5 adds
// 10 bytes, and lastsam 0 adds 32 bytes, the whole leading state frame.
void advance_output(uint8_t* rdram, uint32_t outp, int32_t lastsam) {
    write_s16(rdram, outp, static_cast<int16_t>(read_s16(rdram, outp) + delivery_offset(lastsam)));
}

uint32_t one_shot(uint8_t* rdram, morvex_context* ctx, uint32_t f, uint32_t outp, int32_t n, int32_t head,
                  int32_t frames, uint32_t cmd) {
    const uint32_t wave = read(rdram, f, load_filter::wave_table);
    const uint32_t memin = read(rdram, f, load_filter::memin);
    // The address just past the wave's compressed data.
    const uint32_t end =
        read(rdram, wave, wave_table::base) + static_cast<uint32_t>(read(rdram, wave, wave_table::len));
    const int32_t bytes = frame_bytes * frames;
    // `over` counts the bytes of this fetch that lie past the wave's end. `tail` turns them into
    // whole frames of samples, capped at avail. For example, frames 3 with memin 18 bytes short of
    // the end plus 27 gives over 18 and tail 32.
    const int32_t over = std::max(static_cast<int32_t>(memin + static_cast<uint32_t>(bytes) - end), 0);
    const int32_t avail = head + frame_samples * frames;
    const int32_t tail = std::min(over / frame_bytes * frame_samples, avail);
    // Decoding happens only when the lost samples, rounded down to whole frames, are fewer than
    // requested. Otherwise tail is at least 16, and the output is filled only by the clear below.
    const bool decoded = (tail & ~15) < n;
    if (decoded) {
        cmd = decode_chunk(rdram, ctx, cmd, bytes - over, f, 0,
                           static_cast<uint32_t>(field(rdram, f, load_filter::first)), read_s16(rdram, outp),
                           frame_samples * frames - tail);
        const int32_t lastsam = field(rdram, f, load_filter::lastsam);
        advance_output(rdram, outp, lastsam);
        // lastsam keeps where n ends within a frame for the next pull; for example, lastsam 5 and
        // n 40 give 13.
        write(rdram, f, load_filter::lastsam, (lastsam + n) & 15);
        write(rdram, f, load_filter::position, field(rdram, f, load_filter::position) + n);
    } else {
        write(rdram, f, load_filter::lastsam, 0);
    }
    // memin advances by the whole fetch, including bytes past the end.
    write(rdram, f, load_filter::memin, memin + static_cast<uint32_t>(bytes));
    if (tail != 0) {
        write(rdram, f, load_filter::lastsam, 0);
        // read_s16 here sees the operand already advanced by a decode, so the clear of 2 * tail
        // bytes starts behind the avail - tail decoded samples.
        const int32_t off = decoded ? 2 * (avail - tail) : 0;
        cmd = emit(rdram, cmd, op(AUDIO_CMD_CLEAR) | (static_cast<uint32_t>(read_s16(rdram, outp) + off) & 0xFFFFFF),
                   static_cast<uint32_t>(2 * tail));
    }
    return cmd;
}

uint32_t looping(uint8_t* rdram, morvex_context* ctx, uint32_t f, uint32_t outp, int32_t n, int32_t s, int32_t need,
                 int32_t frames, uint32_t cmd) {
    const uint32_t wave = read(rdram, f, load_filter::wave_table);
    const int32_t loop_start = field(rdram, f, load_filter::loop_start);
    const int32_t loop_length = field(rdram, f, load_filter::loop_end) - loop_start;
    cmd = decode_chunk(rdram, ctx, cmd, frame_bytes * frames, f, 0,
                       static_cast<uint32_t>(field(rdram, f, load_filter::first)), read_s16(rdram, outp), need);
    advance_output(rdram, outp, field(rdram, f, load_filter::lastsam));
    // The next passes restart at the loop: lastsam is loop_start's place within its frame, and
    // memin points at the frame after the one holding it. For example, loop_start 37 gives lastsam
    // 5 and memin base + 27.
    int32_t lastsam = loop_start & 15;
    write(rdram, f, load_filter::memin,
          read(rdram, wave, wave_table::base) + static_cast<uint32_t>(frame_bytes * (loop_start >> 4) + frame_bytes));
    write(rdram, f, load_filter::position, loop_start);

    // The first segment's s samples already sit at out; moved is their size in bytes, so each pass
    // places its samples right behind the previous pass's.
    int32_t out = read_s16(rdram, outp);
    int32_t moved = 2 * s;
    int32_t previous_frames = frames;
    int32_t left = n;
    do {
        // A fresh 32-byte aligned area behind everything decoded and placed
        // so far. Rounded up: rounding down, as the game does, can put the
        // decoder's leading state frame over the last samples the previous
        // pass placed, and a loop shorter than a chunk then loses them.
        const int32_t decode_out = (out + (previous_frames + 1) * 32 + 31) & ~31;
        // For example, out 0x100 with 3 previous frames gives 0x100 + 128 + 31, rounded down to
        // 0x180.
        left -= s;
        const int32_t destination = out + moved;
        const int32_t count = field(rdram, f, load_filter::loop_count);
        // The counts -1 and 0 are left unchanged.
        if (count != -1 && count != 0) {
            write(rdram, f, load_filter::loop_count, count - 1);
        }
        s = std::min(left, loop_length);
        // need is the number of samples beyond the loop-state frame. For example, s 40 with
        // lastsam 5 gives need 29 and frames 2, while s 11 or less with lastsam 5 fetches no
        // frame.
        need = s + lastsam - frame_samples;
        if (need < 0) {
            need = 0;
            frames = 0;
        } else {
            frames = (s + lastsam - 1) >> 4;
        }
        cmd = decode_chunk(rdram, ctx, cmd, frame_bytes * frames, f, 0,
                           static_cast<uint32_t>(field(rdram, f, load_filter::first)) | flag_loop, decode_out, need);
        // The pass's samples begin lastsam samples into the loop-state frame.
        cmd = emit(rdram, cmd, op(AUDIO_CMD_DMEM_MOVE) | (static_cast<uint32_t>(decode_out + 2 * lastsam) & 0xFFFFFF),
                   (static_cast<uint32_t>(destination) << 16) | (static_cast<uint32_t>(2 * s) & 0xFFFE));
        previous_frames = frames;
        out = destination;
        moved = 2 * s;
    } while (s < left);
    // left now equals the last pass's sample count, so the state describes where that pass ended.
    write(rdram, f, load_filter::lastsam, (lastsam + left) & 15);
    write(rdram, f, load_filter::position, field(rdram, f, load_filter::position) + left);
    write(rdram, f, load_filter::memin,
          read(rdram, f, load_filter::memin) + static_cast<uint32_t>(frame_bytes * frames));
    return cmd;
}

} // namespace

// _decodeChunk: s0 command pointer, s1 bytes to fetch, s2 the filter, s3 DMEM
// input, s4 flags, s5 DMEM output, s6 samples to decode.
extern "C" void _decodeChunk(uint8_t* rdram, morvex_context* ctx) {
    uint32_t cmd = static_cast<uint32_t>(ctx->r16);
    const int32_t bytes = static_cast<int32_t>(ctx->r17);
    const uint32_t f = static_cast<uint32_t>(ctx->r18);
    // input and output are DMEM offsets, taken as their low 16 bits sign-extended.
    const int32_t input = static_cast<int16_t>(ctx->r19);
    const uint32_t flags = static_cast<uint32_t>(ctx->r20);
    const int32_t output = static_cast<int16_t>(ctx->r21);
    const int32_t samples = static_cast<int32_t>(ctx->r22);
    uint32_t m = 0;
    // With no bytes to fetch, m stays 0 and the decode reads from input as given.
    if (bytes > 0) {
        const WaveFetch fetched = fetch_wave(rdram, ctx, f, cmd, bytes, input, decode_count_mask);
        cmd = fetched.cmd;
        m = fetched.misalignment;
    }
    if (flags & flag_loop) {
        cmd = emit(rdram, cmd, op(AUDIO_CMD_SET_LOOP), read(rdram, f, load_filter::loop_state) & 0x1FFFFFFF);
    }
    // Input is moved by the fetch's misalignment, output goes in the upper half, and the sample
    // count is kept to 15 bits and doubled into bytes.
    cmd = emit(rdram, cmd, op(AUDIO_CMD_SET_BUFFER) | ((static_cast<uint32_t>(input) + m) & 0xFFFF),
               (static_cast<uint32_t>(output) << 16) | ((static_cast<uint32_t>(samples) & 0x7FFF) << 1));
    cmd = emit(rdram, cmd, op(AUDIO_CMD_ADPCM_DECODE) | ((flags & 0xFF) << 16),
               read(rdram, f, load_filter::state) & 0x1FFFFFFF);
    // Clearing `first` means only the first decode after it was set passes the caller's flag on.
    write(rdram, f, load_filter::first, 0);
    return_u32(ctx, cmd);
}

// alAdpcmPull(filter, &output operand, n, time, command pointer).
extern "C" void alAdpcmPull(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t f = a0(ctx);
    const uint32_t outp = a1(ctx);
    const int32_t n = static_cast<int32_t>(a2(ctx));
    uint32_t cmd = arg_u32(rdram, ctx, 4);
    // A zero count returns the command pointer unchanged, with no book load emitted.
    if (n == 0) {
        return_u32(ctx, cmd);
        return;
    }
    // Required because decode_chunk overwrites s0..s6.
    PreserveCalleeSaved saved(ctx);
    const uint32_t book = read(rdram, read(rdram, f, load_filter::wave_table), wave_table::book);
    // Addresses in commands keep only their low 29 bits.
    cmd = emit(rdram, cmd,
               op(AUDIO_CMD_LOAD_BOOK) | (static_cast<uint32_t>(field(rdram, f, load_filter::book_bytes)) & 0xFFFFFF),
               (book + 8) & 0x1FFFFFFF);
    const int32_t position = field(rdram, f, load_filter::position);
    // The pull wraps only when it runs past loop_end and loop_count is nonzero. For example,
    // position 90, n 40 and loop_end 100 give s 10.
    const bool wraps =
        position + n > field(rdram, f, load_filter::loop_end) && field(rdram, f, load_filter::loop_count) != 0;
    const int32_t s = wraps ? field(rdram, f, load_filter::loop_end) - position : n;
    const int32_t lastsam = field(rdram, f, load_filter::lastsam);
    // head is the number of samples still left in the last decoded frame. For example, lastsam 10
    // and s 40 give head 6, need 34 and frames 3.
    const int32_t head = lastsam != 0 ? frame_samples - lastsam : 0;
    const int32_t need = std::max(s - head, 0);
    const int32_t frames = (need + 15) >> 4;
    cmd = wraps ? looping(rdram, ctx, f, outp, n, s, need, frames, cmd)
                : one_shot(rdram, ctx, f, outp, n, head, frames, cmd);
    return_u32(ctx, cmd);
}
