// The reverb's pull: the wet send folded to mono goes into a circular delay
// line in RDRAM; each section reads the line at two taps, mixes them with its
// feed-forward and feedback coefficients, may modulate its output tap and
// low-pass its output, writes its buffers back and adds its output into the
// wet right buffer, which finally replaces the wet left one.

#include <utility>

#include "audio_library.h"
#include "game_audio/functions.h"
#include "game_common/numeric.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

// The mix command adds gain × input into output. Mixing the left buffer into itself with this gain
// leaves 0.7071 × L, and adding the right buffer at 0.7071 then gives 0.7071 × (L + R).
constexpr uint32_t mix_gain_fold = 0xDA83; // -0.2929 in Q15
constexpr uint32_t mix_gain_mono = 0x5A82; // 0.7071

// Load, save, resample and filter commands take physical addresses, so every RDRAM address goes
// through the game's osVirtualToPhysical first.
uint32_t physical(uint8_t* rdram, morvex_context* ctx, uint32_t address) {
    return call_game(rdram, ctx, osVirtualToPhysical_morvex, address);
}

// The gain sits in the low 16 bits of the command word. The input DMEM operand is in the upper
// half of the second word and the output operand in the lower half.
uint32_t mix(uint8_t* rdram, uint32_t cmd, int16_t gain, uint16_t input, uint16_t output) {
    return emit(rdram, cmd, op(AUDIO_CMD_MIX) | static_cast<uint16_t>(gain), (uint32_t{input} << 16) | output);
}

// Byte addresses. end is one past the last sample, that is, base + 2 × length.
struct Line {
    uint32_t base;
    uint32_t end;
};

Line line_of(uint8_t* rdram, uint32_t r) {
    const uint32_t base = read(rdram, r, reverb_filter::base);
    return {base, base + 2 * static_cast<uint32_t>(read(rdram, r, reverb_filter::length))};
}

// Moves one piece between the delay line and DMEM: a load or a save, split in
// two where the piece crosses the line's end.
uint32_t transfer(uint8_t* rdram, morvex_context* ctx, bool save, uint32_t r, uint32_t p, uint32_t buf, int32_t n,
                  uint32_t cmd) {
    const Line line = line_of(rdram, r);
    // A position behind the base is moved forward by one line length. For example, with base
    // 0x1000 and end 0x1200, position 0x0F80 becomes 0x1180. Positions are wrapped only in this
    // direction.
    if (p < line.base) {
        p += line.end - line.base;
    }
    const uint32_t bytes = 2 * static_cast<uint32_t>(n);
    // The two directions pack SET_BUFFER differently. A save puts the DMEM operand in the upper
    // half of the second word with the byte count below it. A load puts the operand in the command
    // word and the count alone in the second word.
    const auto piece = [&](uint32_t operand, uint32_t count, uint32_t address) {
        if (save) {
            cmd = emit(rdram, cmd, op(AUDIO_CMD_SET_BUFFER), (operand << 16) | count);
            cmd = emit(rdram, cmd, op(AUDIO_CMD_SAVE), physical(rdram, ctx, address));
        } else {
            cmd = emit(rdram, cmd, op(AUDIO_CMD_SET_BUFFER) | (operand & 0xFFFF), count);
            cmd = emit(rdram, cmd, op(AUDIO_CMD_LOAD), physical(rdram, ctx, address));
        }
    };
    // The piece wraps only when it runs strictly past end. For example, p 0x1180 with 96 samples
    // (0xC0 bytes) reaches 0x1240, so it splits into 64 samples from p and 32 samples from base,
    // placed at buf + 128.
    if (p + bytes > line.end) {
        const uint32_t first = (line.end - p) >> 1;
        const uint32_t rest = (p + bytes - line.end) >> 1;
        piece(buf, (2 * first) & 0xFFFE, p);
        piece(buf + 2 * first, (2 * rest) & 0xFFFE, line.base);
        // After a split, the full byte count is restated so that the commands that follow see the
        // whole piece.
        cmd = emit(rdram, cmd, op(AUDIO_CMD_SET_BUFFER), save ? bytes & 0xFFFF : bytes);
    } else if (save) {
        piece(buf, bytes & 0xFFFF, p);
    } else {
        piece(buf, bytes & 0xFFFE, p);
        cmd = emit(rdram, cmd, op(AUDIO_CMD_SET_BUFFER), bytes);
    }
    return cmd;
}

uint32_t load_buffer(uint8_t* rdram, morvex_context* ctx, uint32_t r, uint32_t p, uint32_t buf, int32_t n,
                     uint32_t cmd) {
    // transfer is not called directly here. The work goes through the game-callable _loadBuffer so
    // the command pointer is passed and returned the same way as the game's own calls.
    return call_with_commands(rdram, ctx, _loadBuffer, r, p, buf, static_cast<uint32_t>(n), cmd);
}

uint32_t save_buffer(uint8_t* rdram, morvex_context* ctx, uint32_t r, uint32_t p, uint32_t buf, int32_t n,
                     uint32_t cmd) {
    return call_with_commands(rdram, ctx, _saveBuffer, r, p, buf, static_cast<uint32_t>(n), cmd);
}

} // namespace

// _loadBuffer(reverb, line position, DMEM operand, samples, command pointer).
extern "C" void _loadBuffer(uint8_t* rdram, morvex_context* ctx) {
    // Only the low 16 bits of the DMEM operand are used. The command pointer is the fifth
    // argument, read with arg_u32 at index 4.
    return_u32(ctx, transfer(rdram, ctx, false, a0(ctx), a1(ctx), a2(ctx) & 0xFFFF, static_cast<int32_t>(a3(ctx)),
                             arg_u32(rdram, ctx, 4)));
}

// _saveBuffer(reverb, line position, DMEM operand, samples, command pointer).
extern "C" void _saveBuffer(uint8_t* rdram, morvex_context* ctx) {
    return_u32(ctx, transfer(rdram, ctx, true, a0(ctx), a1(ctx), a2(ctx) & 0xFFFF, static_cast<int32_t>(a3(ctx)),
                             arg_u32(rdram, ctx, 4)));
}

// _doModFunc(section, samples): f0 = the tap offset, a triangle wave between
// -depth and +depth.
extern "C" void _doModFunc(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t d = a0(ctx);
    const int32_t n = static_cast<int32_t>(a1(ctx));
    // The phase advances by mod_inc per sample. For example, inc 0.01 over 184 samples takes phase
    // 1.0 to 2.84.
    float phase =
        read(rdram, d, reverb_section::mod_inc) * static_cast<float>(n) + read(rdram, d, reverb_section::mod_phase);
    // A phase above 2 has 4 subtracted once, so 2.84 becomes -1.16. The returned offset is then
    // depth × (1.16 - 1) = 0.16 × depth.
    if (static_cast<double>(phase) > 2.0) {
        phase = static_cast<float>(static_cast<double>(phase) - 4.0);
    }
    write(rdram, d, reverb_section::mod_phase, phase);
    const float v = static_cast<float>(static_cast<double>(phase < 0.0f ? -phase : phase) - 1.0);
    return_f32(ctx, read(rdram, d, reverb_section::mod_depth) * v);
}

// _loadOutputBuffer(reverb, section, DMEM operand, samples, command pointer):
// a modulated tap is read at a varying delay through the resampler.
extern "C" void _loadOutputBuffer(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t r = a0(ctx);
    const uint32_t d = a1(ctx);
    const uint32_t buf = a2(ctx) & 0xFFFF;
    const int32_t n = static_cast<int32_t>(a3(ctx));
    uint32_t cmd = arg_u32(rdram, ctx, 4);
    const uint32_t input = read(rdram, r, reverb_filter::input);
    const int32_t out_tap = read(rdram, d, reverb_section::out_tap);
    const uint32_t m = read(rdram, d, reverb_section::modulator);
    // Without a modulator, the tap is loaded plainly from out_tap samples behind the write
    // position.
    if (m == 0) {
        return_u32(ctx, load_buffer(rdram, ctx, r, input - 2 * static_cast<uint32_t>(out_tap), buf, n, cmd));
        return;
    }
    const int32_t span = out_tap - read(rdram, d, reverb_section::in_tap);
    const float t = (call_game(rdram, ctx, _doModFunc, d, n), result_f32(ctx));
    // The offset as a Q15 fraction of the tap span. For example, span 100 and t 5 give k = 1638
    // and a ratio of about 0.95001.
    const int32_t k = trunc_to_s32(t / static_cast<float>(span) * 32768.0f);
    const float ratio = static_cast<float>(1.0 - static_cast<double>(static_cast<float>(k) / 32768.0f));
    // The fractional part of the sample count carries over. For example, 184 samples at ratio 0.95
    // with delta 0.3 give 175.1, so count is 175 and the new delta is 0.1.
    const float x = static_cast<float>(n) * ratio + read(rdram, m, resample_filter::delta);
    const int32_t count = trunc_to_s32(x);
    write(rdram, m, resample_filter::delta, x - static_cast<float>(count));
    const int32_t lag = read(rdram, d, reverb_section::mod_lag);
    const uint32_t p = input - 2 * static_cast<uint32_t>(out_tap - lag);
    // The load starts at the 8-byte boundary at or below p, and off is how many samples p lies
    // past it. For example, a p ending in binary 1010 gives off 1 and loads from the address
    // ending in 1000.
    const uint32_t off = (p >> 1) & 3;
    cmd = load_buffer(rdram, ctx, r, p & ~6u, dmem_modulated, count + static_cast<int32_t>(off), cmd);
    // Resampler input starts off samples into dmem_modulated, output goes to buf, and the output
    // length is n samples.
    cmd = emit(rdram, cmd, op(AUDIO_CMD_SET_BUFFER) | ((dmem_modulated + 2 * off) & 0xFFFF),
               (buf << 16) | (static_cast<uint32_t>(2 * n) & 0xFFFE));
    const uint32_t first = static_cast<uint32_t>(read(rdram, m, resample_filter::first)) & 0xFF;
    // The first flag goes in bits 16 to 23, and the pitch ratio in Q15 goes in the low halfword.
    cmd =
        emit(rdram, cmd,
             op(AUDIO_CMD_RESAMPLE) | (first << 16) | (static_cast<uint32_t>(trunc_to_s32(ratio * 32768.0f)) & 0xFFFF),
             physical(rdram, ctx, read(rdram, m, resample_filter::state)));
    write(rdram, m, resample_filter::first, 0);
    // The lag changes by count - n each pull. For example, 175 read for 184 produced lowers it by
    // 9.
    write(rdram, d, reverb_section::mod_lag, lag + count - n);
    return_u32(ctx, cmd);
}

// _filterBuffer(low-pass, DMEM operand, samples, command pointer): in place.
extern "C" void _filterBuffer(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t lp = a0(ctx);
    const uint32_t buf = a1(ctx) & 0xFFFF;
    const int32_t n = static_cast<int32_t>(a2(ctx));
    uint32_t cmd = a3(ctx);
    // The filter works in place, with input and output both set to buf.
    cmd = emit(rdram, cmd, op(AUDIO_CMD_SET_BUFFER) | buf, (buf << 16) | (static_cast<uint32_t>(2 * n) & 0xFFFE));
    // Loads the coefficient table stored in the low-pass record for the pole-filter command that
    // follows.
    cmd = emit(rdram, cmd, op(AUDIO_CMD_LOAD_BOOK) | 0x20, physical(rdram, ctx, lp + reverb_lowpass::coef.offset));
    const uint32_t first = static_cast<uint32_t>(read(rdram, lp, reverb_lowpass::first)) & 0xFF;
    cmd =
        emit(rdram, cmd,
             op(AUDIO_CMD_POLE_FILTER) | (first << 16) | static_cast<uint16_t>(read(rdram, lp, reverb_lowpass::fgain)),
             physical(rdram, ctx, read(rdram, lp, reverb_lowpass::state)));
    // Only the first filtered block runs with the state unprimed.
    write(rdram, lp, reverb_lowpass::first, 0);
    return_u32(ctx, cmd);
}

// alFxPull(reverb, &output operand, n, time, command pointer).
extern "C" void alFxPull(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t r = a0(ctx);
    const int32_t n = static_cast<int32_t>(a2(ctx));
    // First fills the wet buffers by pulling the reverb's source, which alSynAllocFX sets to the
    // aux bus, for n samples.
    uint32_t cmd = pull_filter(rdram, ctx, read(rdram, r, audio_filter::source), a1(ctx), n,
                               static_cast<int32_t>(a3(ctx)), arg_u32(rdram, ctx, 4));
    const uint32_t bytes = 2 * static_cast<uint32_t>(n);
    cmd = emit(rdram, cmd, op(AUDIO_CMD_SET_BUFFER), bytes & 0xFFFE);
    cmd = mix(rdram, cmd, static_cast<int16_t>(mix_gain_fold), dmem_wet_left, dmem_wet_left);
    cmd = mix(rdram, cmd, static_cast<int16_t>(mix_gain_mono), dmem_wet_right, dmem_wet_left);
    uint32_t input = read(rdram, r, reverb_filter::input);
    // The folded mono input is written at the current write position. The right buffer is then
    // cleared to collect the sections' outputs.
    cmd = save_buffer(rdram, ctx, r, input, dmem_wet_left, n, cmd);
    cmd = emit(rdram, cmd, op(AUDIO_CMD_CLEAR) | dmem_wet_right, bytes);

    // Two DMEM buffers alternate between input and output roles so that a chained section can
    // reuse the previous output without reloading it.
    uint16_t inbuf = dmem_main_0;
    uint16_t outbuf = dmem_main_1;
    // A zero starting value makes the first section load its input from the line.
    uint32_t prev = 0;
    const uint32_t sections = read(rdram, r, reverb_filter::sections);
    for (uint32_t s = 0; s < read(rdram, r, reverb_filter::count); s++) {
        const uint32_t d = sections + s * reverb_section::size;
        const int32_t out_tap = read(rdram, d, reverb_section::out_tap);
        // Taps are counted in samples behind the write position and turned into byte addresses
        // here. transfer wraps addresses that fall behind the base.
        const uint32_t in_ptr = input - 2 * static_cast<uint32_t>(read(rdram, d, reverb_section::in_tap));
        const uint32_t out_ptr = input - 2 * static_cast<uint32_t>(out_tap);
        const int16_t ffcoef = read(rdram, d, reverb_section::ffcoef);
        const int16_t fbcoef = read(rdram, d, reverb_section::fbcoef);
        const int16_t gain = read(rdram, d, reverb_section::gain);
        const uint32_t lowpass = read(rdram, d, reverb_section::lowpass);
        const bool modulated = read(rdram, d, reverb_section::modulator) != 0;
        if (in_ptr == prev) {
            // The previous section's output is this one's input.
            std::swap(inbuf, outbuf);
        } else {
            cmd = load_buffer(rdram, ctx, r, in_ptr, inbuf, n, cmd);
        }
        cmd = call_with_commands(rdram, ctx, _loadOutputBuffer, r, d, outbuf, static_cast<uint32_t>(n), cmd);
        if (ffcoef != 0) {
            // Feed-forward adds ffcoef × input into the output.
            cmd = mix(rdram, cmd, ffcoef, inbuf, outbuf);
            if (!modulated && lowpass == 0) {
                cmd = save_buffer(rdram, ctx, r, out_ptr, outbuf, n, cmd);
            }
        }
        if (fbcoef != 0) {
            // Feedback adds fbcoef × output into the input, and that input is then written back at
            // the input tap.
            cmd = mix(rdram, cmd, fbcoef, outbuf, inbuf);
            cmd = save_buffer(rdram, ctx, r, in_ptr, inbuf, n, cmd);
        }
        if (lowpass != 0) {
            cmd = call_game(rdram, ctx, _filterBuffer, lowpass, outbuf, n, cmd);
        }
        // Modulated sections never write their output tap back to the line.
        if (!modulated) {
            cmd = save_buffer(rdram, ctx, r, out_ptr, outbuf, n, cmd);
        }
        if (gain != 0) {
            // Each section with a nonzero gain adds into the right accumulator.
            cmd = mix(rdram, cmd, gain, outbuf, dmem_wet_right);
        }
        prev = input + 2 * static_cast<uint32_t>(out_tap);
    }
    const Line line = line_of(rdram, r);
    input += bytes;
    // The wrap happens only when the position passes end. For example, base 0x1000 and end 0x1200
    // with input 0x11C0 plus 0x170 gives 0x1330, which wraps to 0x1130.
    if (input > line.end) {
        input -= line.end - line.base;
    }
    write(rdram, r, reverb_filter::input, input);
    cmd =
        emit(rdram, cmd, op(AUDIO_CMD_DMEM_MOVE) | dmem_wet_right, (uint32_t{dmem_wet_left} << 16) | (bytes & 0xFFFE));
    return_u32(ctx, cmd);
}
