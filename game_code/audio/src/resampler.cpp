// The resampler, second filter of every physical voice: the pitch ratio as a
// 1.15 step for the microcode, the source samples a pull needs, and the
// fraction of an input sample carried from one pull to the next.

#include "audio_library.h"
#include "game_audio/functions.h"
#include "game_common/numeric.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

// Size of the state block whose physical address each resample command carries.
constexpr uint32_t resampler_state_bytes = 32;
// Operand handed to the source's pull, which may move it; the load filter's pulls add their
// misalignment to it.
constexpr int16_t source_output = 0x140;

} // namespace

// alResampleNew(filter, heap).
extern "C" void alResampleNew(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t filter = a0(ctx);
    const uint32_t heap = a1(ctx);
    call_game(rdram, ctx, alFilterNew, filter, address_of::alResamplePull, address_of::alResampleParam,
              filter_resample);
    write(rdram, filter, resample_filter::state, heap_alloc(rdram, ctx, heap, 1, resampler_state_bytes));
    // first starts at 1, so the first resample command after creation or a reset carries the flag.
    write(rdram, filter, resample_filter::ratio, 1.0f);
    write(rdram, filter, resample_filter::first, 1);
    write(rdram, filter, resample_filter::motion, 0);
    write(rdram, filter, resample_filter::upitch, 0);
    write(rdram, filter, resample_filter::reserved0, 0);
    write(rdram, filter, resample_filter::reserved1, 0);
    write(rdram, filter, resample_filter::delta, 0.0f);
}

// alResampleParam(filter, code, value): v0 = 0.
extern "C" void alResampleParam(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t filter = a0(ctx);
    const uint32_t code = a1(ctx);
    const uint32_t value = a2(ctx);
    switch (code) {
    case param_set_source: write(rdram, filter, audio_filter::source, value); break;
    // A reset clears the carried fraction and unity mode, then passes the reset on to the source.
    case param_reset:
        write(rdram, filter, resample_filter::first, 1);
        write(rdram, filter, resample_filter::motion, 0);
        write(rdram, filter, resample_filter::upitch, 0);
        write(rdram, filter, resample_filter::delta, 0.0f);
        forward_param(rdram, ctx, filter, param_reset, 0);
        break;
    case param_set_pitch: write(rdram, filter, resample_filter::ratio, float_of(value)); break;
    case param_unity_pitch: write(rdram, filter, resample_filter::upitch, 1); break;
    case param_start:
        write(rdram, filter, resample_filter::motion, 1);
        forward_param(rdram, ctx, filter, param_start, 0);
        break;
    // Codes this filter does not handle go on to the source unchanged.
    default: forward_param(rdram, ctx, filter, code, value); break;
    }
    return_u32(ctx, 0);
}

// alResamplePull(filter, &output operand, n, time, command pointer): the
// output lands at the caller's operand, which stays as it is.
extern "C" void alResamplePull(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t filter = a0(ctx);
    const uint32_t outp = a1(ctx);
    const int32_t n = static_cast<int32_t>(a2(ctx));
    const int32_t sample_time = static_cast<int32_t>(a3(ctx));
    uint32_t cmd = arg_u32(rdram, ctx, 4);
    // inp is a stack word in guest memory, so the source pull can write back where its samples
    // landed.
    GuestFrame frame(ctx, 0x20);
    const uint32_t inp = frame.local(0x18);
    write_s16(rdram, inp, source_output);
    if (n == 0) {
        return_u32(ctx, cmd);
        return;
    }
    const uint32_t source = read(rdram, filter, audio_filter::source);
    // The caller's operand is only read, never written.
    const uint32_t out = static_cast<uint16_t>(read_s16(rdram, outp));
    // In unity-pitch mode, n samples are pulled and moved to out with no resample command, and
    // ratio and delta are left untouched.
    if (read(rdram, filter, resample_filter::upitch) != 0) {
        cmd = pull_filter(rdram, ctx, source, inp, n, sample_time, cmd);
        cmd = emit(rdram, cmd, op(AUDIO_CMD_DMEM_MOVE) | (static_cast<uint32_t>(read_s16(rdram, inp)) & 0xFFFFFF),
                   (out << 16) | (static_cast<uint32_t>(2 * n) & 0xFFFE));
        return_u32(ctx, cmd);
        return;
    }
    float ratio = read(rdram, filter, resample_filter::ratio);
    if (static_cast<double>(ratio) > read(rdram, resample_max_ratio)) {
        ratio = read(rdram, resample_ratio_clamp);
    }
    // Rounds the ratio down to a multiple of 1/32768 and stores it, so the filter keeps the value
    // the microcode steps by: 1.5 stays 1.5.
    ratio = static_cast<float>(trunc_to_s32(ratio * 32768.0f));
    ratio = ratio / 32768.0f;
    write(rdram, filter, resample_filter::ratio, ratio);
    // The carried fraction joins this pull's need. With n 184, ratio 1.5 and delta 0.25, x is
    // 276.25, so 276 samples are pulled and 0.25 carries over.
    const float x = static_cast<float>(n) * ratio + read(rdram, filter, resample_filter::delta);
    const int32_t count = trunc_to_s32(x);
    write(rdram, filter, resample_filter::delta, x - static_cast<float>(count));
    cmd = pull_filter(rdram, ctx, source, inp, count, sample_time, cmd);
    // Sets the input at the operand as the source left it, the output at out, and the count at 2n
    // bytes rounded to even.
    cmd = emit(rdram, cmd, op(AUDIO_CMD_SET_BUFFER) | (static_cast<uint32_t>(read_s16(rdram, inp)) & 0xFFFF),
               (out << 16) | (static_cast<uint32_t>(2 * n) & 0xFFFE));
    // The step is ratio × 32768 kept to 16 bits; 1.5 gives 0xC000.
    const uint32_t step = static_cast<uint32_t>(trunc_to_s32(ratio * 32768.0f)) & 0xFFFF;
    const uint32_t first = static_cast<uint32_t>(read(rdram, filter, resample_filter::first)) & 0xFF;
    cmd = emit(rdram, cmd, op(AUDIO_CMD_RESAMPLE) | (first << 16) | step,
               call_game(rdram, ctx, osVirtualToPhysical_morvex, read(rdram, filter, resample_filter::state)));
    // Only the first resample command after creation or a reset carries the flag.
    write(rdram, filter, resample_filter::first, 0);
    return_u32(ctx, cmd);
}
