// One audio frame: the clients whose time has come start, change and stop
// voices, then the filter tree is pulled in chunks of at most 160 samples,
// each chunk appending its commands to the frame's command list.

#include "audio_library.h"
#include "game_audio/functions.h"
#include "game_common/numeric.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

// The client due first: the smallest time left, the first in list order on a tie.
uint32_t next_client(uint8_t* rdram, uint32_t synth) {
    const int32_t now = read(rdram, synth, audio_synth::curSamples);
    uint32_t chosen = read(rdram, synth, audio_synth::head);
    for (uint32_t client = chosen; client != 0; client = read(rdram, client, synth_client::next)) {
        if (wrapping_sub(read(rdram, client, synth_client::samplesLeft), now) <
            wrapping_sub(read(rdram, chosen, synth_client::samplesLeft), now)) {
            chosen = client;
        }
    }
    return chosen;
}

// Samples for a time in microseconds, rounded to nearest: the product in
// single precision, the division by the game's constant in double.
int32_t samples_for(float rate, float micros, double divisor) {
    return trunc_to_s32(static_cast<float>(static_cast<double>(rate * micros) / divisor + 0.5));
}

} // namespace

// _timeToSamples(synth, microseconds): rounded down to a multiple of 16.
extern "C" void _timeToSamples(uint8_t* rdram, morvex_context* ctx) {
    const float rate = static_cast<float>(read(rdram, a0(ctx), audio_synth::outputRate));
    const float micros = static_cast<float>(static_cast<int32_t>(a1(ctx)));
    return_s32(ctx, samples_for(micros, rate, read(rdram, synth_sample_scale)) & ~15);
}

// Their work is part of alAudioFrame.
extern "C" void _timeToSamplesNoRound(uint8_t*, morvex_context*) {}
extern "C" void __nextSampleTime(uint8_t*, morvex_context*) {}

// alAudioFrame(command list, &command count, output buffer, frames): v0 = the
// end of the commands written.
extern "C" void alAudioFrame(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t cmd_list = a0(ctx);
    const uint32_t cmd_len = a1(ctx);
    uint32_t out = a2(ctx);
    int32_t out_len = static_cast<int32_t>(a3(ctx));
    const uint32_t synth = read(rdram, synth_ptr);
    GuestFrame frame(ctx, 0x20);
    const uint32_t dmem_start = frame.local(0x18);
    write_u16(rdram, dmem_start, 0);

    if (read(rdram, synth, audio_synth::head) == 0) {
        write_u32(rdram, cmd_len, 0);
        return_u32(ctx, cmd_list);
        return;
    }

    uint32_t client = next_client(rdram, synth);
    write(rdram, synth, audio_synth::paramSamples, read(rdram, client, synth_client::samplesLeft));
    while (wrapping_sub(read(rdram, synth, audio_synth::paramSamples), read(rdram, synth, audio_synth::curSamples)) <
           out_len) {
        write(rdram, synth, audio_synth::paramSamples, read(rdram, synth, audio_synth::paramSamples) & ~15);
        CallArguments(rdram, ctx).u32(client);
        call_function(rdram, ctx, read(rdram, client, synth_client::handler));
        const int32_t micros = result_s32(ctx);
        const float rate = static_cast<float>(read(rdram, synth, audio_synth::outputRate));
        write(rdram, client, synth_client::samplesLeft,
              wrapping_add(read(rdram, client, synth_client::samplesLeft),
                           samples_for(rate, static_cast<float>(micros), read(rdram, synth_client_time_scale))));
        client = next_client(rdram, synth);
        write(rdram, synth, audio_synth::paramSamples, read(rdram, client, synth_client::samplesLeft));
    }

    uint32_t cmd = cmd_list;
    const uint32_t output_filter = read(rdram, synth, audio_synth::outputFilter);
    while (out_len > 0) {
        const int32_t n = std::min(read(rdram, synth, audio_synth::maxOutSamples), out_len);
        cmd = emit(rdram, cmd, op(AUDIO_CMD_SET_SEGMENT), 0);
        set_filter_param(rdram, ctx, output_filter, param_set_output, out);
        cmd = pull_filter(rdram, ctx, output_filter, dmem_start, n, read(rdram, synth, audio_synth::curSamples), cmd);
        write(rdram, synth, audio_synth::curSamples, wrapping_add(read(rdram, synth, audio_synth::curSamples), n));
        out_len -= n;
        out += 4 * static_cast<uint32_t>(n);
    }
    write_u32(rdram, cmd_len, (cmd - cmd_list) / 8);
    call_game(rdram, ctx, _collectPVoices, synth);
    return_u32(ctx, cmd);
}
