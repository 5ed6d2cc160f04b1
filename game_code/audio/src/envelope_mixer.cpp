// The envelope mixer, last filter of every physical voice: a chunk is split at
// the times of the voice's pending updates; each piece is rendered with the
// volumes then in force (ramping geometrically towards their targets) and
// added into the dry and wet buffers, then the update is applied.

#include "audio_library.h"
#include "game_audio/functions.h"
#include "game_common/numeric.h"

using namespace quellmar;
using namespace quellmar::audio;
using morvex::sign_extend_32;

namespace {

// Size of the per-voice state block that alEnvmixerNew takes from the heap. Every ENVELOPE_MIX
// command carries this block's physical address, so the mixer's running state is kept from one
// sub-frame to the next.
constexpr uint32_t envmix_state_bytes = 80;

// These are the update codes the pull loop dispatches on. Any other code is rendered up to its
// time and then handed to set_filter_param with its code and data.
enum update_type : int16_t {
    update_free_voice = 0,
    update_set_volume = 11,
    update_set_pan = 12,
    update_start_voice_params = 13,
    update_start_voice = 14,
    update_stop_voice = 15,
    update_set_fx_amount = 16,
};

// Reads entry `index` of the 16-bit pan_gains table, and the caller keeps `index` inside the
// table. Callers pass pan for the left side and 127 - pan for the right, so the two sides read
// mirrored entries.
int32_t pan_gain(uint8_t* rdram, int32_t index) {
    return read(rdram, Global<int16_t>{pan_gains.address + 2 * static_cast<uint32_t>(index)});
}

// Computes a Q15 product, wrapped to 16 bits. For example, gain 0x4000 and volume 0x7FFF give
// (0x4000 * 0x7FFF) >> 15 = 0x3FFF.
int16_t target_of(uint8_t* rdram, int32_t gain_index, int16_t volume) {
    return wrap_s16((pan_gain(rdram, gain_index) * volume) >> 15);
}

// Squares the volume in Q15, so 0x4000 (half) becomes 0x2000 (a quarter) and 0x7FFF becomes
// 0x7FFE.
int16_t squared(int32_t volume) { return wrap_s16((volume * volume) >> 15); }

// The dry gain comes from entry `mix` and the wet gain from entry 127 - mix, so raising one lowers
// the other.
void set_effect_mix(uint8_t* rdram, uint32_t f, int32_t mix) {
    write(rdram, f, envmix_filter::dry, static_cast<int16_t>(pan_gain(rdram, mix)));
    write(rdram, f, envmix_filter::wet, static_cast<int16_t>(pan_gain(rdram, 127 - mix)));
}

// The running ramp's estimated volume, or its target once it has ended.
void settle_volumes(uint8_t* rdram, morvex_context* ctx, uint32_t f) {
    const int32_t delta = read(rdram, f, envmix_filter::delta);
    const int32_t seg_end = read(rdram, f, envmix_filter::seg_end);
    // While delta is below seg_end, the ramp is still running. Each side's current volume is then
    // replaced by _getVol's estimate at delta, which freezes the voice where it has got to before
    // a new setting is applied.
    if (delta < seg_end) {
        const auto estimate = [&](Field<int16_t> volume, Field<int16_t> rate, Field<uint16_t> rate_fraction) {
            // _getVol takes the volume in f12 and the three integers in a0 to a2.
            ctx->f12.fl = static_cast<float>(read(rdram, f, volume));
            ctx->r4 = sign_extend_32(static_cast<uint32_t>(delta));
            ctx->r5 = sign_extend_32(static_cast<uint32_t>(int32_t{read(rdram, f, rate)}));
            ctx->r6 = read(rdram, f, rate_fraction);
            _getVol(rdram, ctx);
            // The float result is truncated to 32 bits and then wrapped to 16. It overwrites the
            // current volume, so the next rate computation starts from this estimate.
            write(rdram, f, volume, wrap_s16(trunc_to_s32(result_f32(ctx))));
        };
        estimate(envmix_filter::cvol_left, envmix_filter::rate_left, envmix_filter::rate_left_frac);
        estimate(envmix_filter::cvol_right, envmix_filter::rate_right, envmix_filter::rate_right_frac);
    } else {
        // Once the ramp has ended, targets are rebuilt from the stored volume and pan, current
        // volumes jump to them, and delta is pinned at seg_end.
        const int16_t volume = read(rdram, f, envmix_filter::volume);
        const int16_t pan = read(rdram, f, envmix_filter::pan);
        write(rdram, f, envmix_filter::target_left, target_of(rdram, pan, volume));
        write(rdram, f, envmix_filter::target_right, target_of(rdram, 127 - pan, volume));
        write(rdram, f, envmix_filter::cvol_left, read(rdram, f, envmix_filter::target_left));
        write(rdram, f, envmix_filter::cvol_right, read(rdram, f, envmix_filter::target_right));
        write(rdram, f, envmix_filter::delta, seg_end);
    }
    // A current volume of 0 is raised to 1, the same floor alEnvmixerNew and
    // start_voice_with_params use.
    for (auto volume : {envmix_filter::cvol_left, envmix_filter::cvol_right}) {
        if (read(rdram, f, volume) == 0) {
            write(rdram, f, volume, 1);
        }
    }
}

// _pullSubFrame takes its inputs in the caller's saved registers.
uint32_t pull_sub_frame(uint8_t* rdram, morvex_context* ctx, uint32_t f, uint32_t in_pos, uint32_t out_pos,
                        int32_t samples, int32_t sample_time, uint32_t cmd) {
    // s3, s6, s0 and s5 are callee-saved registers. Callers of this helper therefore hold a
    // PreserveCalleeSaved, as alEnvmixerPull does.
    ctx->r19 = sign_extend_32(f);
    ctx->r22 = sign_extend_32(in_pos);
    ctx->r16 = sign_extend_32(out_pos);
    ctx->r21 = sign_extend_32(static_cast<uint32_t>(samples));
    ctx->r7 = sign_extend_32(static_cast<uint32_t>(sample_time));
    ctx->r8 = sign_extend_32(cmd);
    _pullSubFrame(rdram, ctx);
    return result_u32(ctx);
}

// The order is the optional unity pitch, then the wave table, then start, all sent to f through
// set_filter_param.
void start_voice(uint8_t* rdram, morvex_context* ctx, uint32_t f, uint32_t update, uint32_t wave) {
    if (read(rdram, update, param_update::unityPitch) != 0) {
        set_filter_param(rdram, ctx, f, param_unity_pitch, 0);
    }
    set_filter_param(rdram, ctx, f, param_set_wave_table, wave);
    set_filter_param(rdram, ctx, f, param_start, 0);
}

// Starts a new ramp: delta 0, seg_end set to the update's ramp, and first set so the next
// sub-frame recomputes rates. With ramp 0, the current volumes are the targets at once; otherwise
// both sides start at 1 and ramp up.
void start_voice_with_params(uint8_t* rdram, morvex_context* ctx, uint32_t f, uint32_t u) {
    start_voice(rdram, ctx, f, u, read(rdram, u, param_update::waveTable));
    write(rdram, f, envmix_filter::first, 1);
    write(rdram, f, envmix_filter::delta, 0);
    write(rdram, f, envmix_filter::seg_end, read(rdram, u, param_update::ramp));
    const int16_t volume = squared(read(rdram, u, param_update::volume));
    const uint8_t pan = read(rdram, u, param_update::pan);
    write(rdram, f, envmix_filter::volume, volume);
    write(rdram, f, envmix_filter::pan, int16_t{pan});
    set_effect_mix(rdram, f, read(rdram, u, param_update::fxMix));
    const bool at_once = read(rdram, u, param_update::ramp) == 0;
    write(rdram, f, envmix_filter::cvol_left, at_once ? target_of(rdram, pan, volume) : int16_t{1});
    write(rdram, f, envmix_filter::cvol_right, at_once ? target_of(rdram, 127 - pan, volume) : int16_t{1});
    forward_param(rdram, ctx, f, param_set_pitch, read(rdram, u, param_update::data));
}

} // namespace

// alEnvmixerNew(filter, heap): the right rate is left as the heap had it; the
// first sub-frame computes it.
extern "C" void alEnvmixerNew(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t f = a0(ctx);
    const uint32_t heap = a1(ctx);
    // Registers this file's pull and param routines for the filter before any field is set.
    call_game(rdram, ctx, alFilterNew, f, address_of::alEnvmixerPull, address_of::alEnvmixerParam, filter_envmix);
    write(rdram, f, envmix_filter::state, heap_alloc(rdram, ctx, heap, 1, envmix_state_bytes));
    write(rdram, f, envmix_filter::first, 1);
    // Motion 0 makes _pullSubFrame emit nothing until a param_start arrives.
    write(rdram, f, envmix_filter::motion, 0);
    for (auto one : {envmix_filter::volume, envmix_filter::cvol_left, envmix_filter::cvol_right,
                     envmix_filter::target_left, envmix_filter::target_right, envmix_filter::rate_left}) {
        write(rdram, f, one, 1);
    }
    write(rdram, f, envmix_filter::rate_left_frac, 0);
    for (auto zero : {envmix_filter::dry, envmix_filter::wet, envmix_filter::pan}) {
        write(rdram, f, zero, 0);
    }
    for (auto zero : {envmix_filter::delta, envmix_filter::seg_end, envmix_filter::reserved}) {
        write(rdram, f, zero, 0);
    }
    // The update list starts empty: both head and tail are 0.
    write(rdram, f, envmix_filter::updates, 0);
    write(rdram, f, envmix_filter::updates_tail, 0);
}

// alEnvmixerParam(filter, code, value): v0 = 0.
extern "C" void alEnvmixerParam(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t f = a0(ctx);
    const uint32_t code = a1(ctx);
    const uint32_t value = a2(ctx);
    switch (code) {
    case param_set_source: write(rdram, f, audio_filter::source, value); break;
    // Appends at the tail, so updates are taken in the order added. The pull loop stops at the
    // first update that is not yet due, so callers add them in time order.
    case param_add_update:
        if (read(rdram, f, envmix_filter::updates_tail) == 0) {
            write(rdram, f, envmix_filter::updates, value);
        } else {
            write(rdram, read(rdram, f, envmix_filter::updates_tail), param_update::next, value);
        }
        write(rdram, f, envmix_filter::updates_tail, value);
        break;
    // Stops rendering and marks the ramp state for rebuilding before the reset goes on down the
    // chain.
    case param_reset:
        write(rdram, f, envmix_filter::first, 1);
        write(rdram, f, envmix_filter::motion, 0);
        write(rdram, f, envmix_filter::volume, 1);
        forward_param(rdram, ctx, f, code, value);
        break;
    // Setting motion to 1 lets _pullSubFrame render.
    case param_start:
        write(rdram, f, envmix_filter::motion, 1);
        forward_param(rdram, ctx, f, code, value);
        break;
    default: forward_param(rdram, ctx, f, code, value); break;
    }
    return_u32(ctx, 0);
}

// _pullSubFrame: s3 the filter, s6 address of the input position, s0 address
// of the output position, s5 samples, a3 sample time, t0 command pointer.
extern "C" void _pullSubFrame(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t f = static_cast<uint32_t>(ctx->r19);
    const uint32_t in_pos = static_cast<uint32_t>(ctx->r22);
    const uint32_t out_pos = static_cast<uint32_t>(ctx->r16);
    const int32_t k = static_cast<int32_t>(ctx->r21);
    const int32_t sample_time = static_cast<int32_t>(a3(ctx));
    uint32_t cmd = static_cast<uint32_t>(ctx->r8);
    // A stopped voice or an empty piece emits nothing and leaves the input position and delta
    // unchanged.
    if (read(rdram, f, envmix_filter::motion) != 1 || k == 0) {
        return_u32(ctx, cmd);
        return;
    }
    // The source writes k samples into DMEM at the byte offset held in the input position.
    cmd = pull_filter(rdram, ctx, read(rdram, f, audio_filter::source), in_pos, k, sample_time, cmd);
    const uint32_t in = static_cast<uint16_t>(read_s16(rdram, in_pos));
    const uint32_t out = static_cast<uint16_t>(read_s16(rdram, out_pos));
    // Two bytes per sample, so k = 160 gives 0x140.
    const uint32_t bytes = static_cast<uint32_t>(2 * k) & 0xFFFF;
    cmd = emit(rdram, cmd, op(AUDIO_CMD_SET_BUFFER) | in, ((out + dmem_dry_left) << 16) | bytes);
    // The AUX-flagged SET_BUFFER supplies the other three outputs, each offset by the same output
    // position as dry left.
    cmd = emit(rdram, cmd,
               op(AUDIO_CMD_SET_BUFFER) | (uint32_t{AUDIO_FLAG_AUX} << 16) | ((out + dmem_dry_right) & 0xFFFF),
               ((out + dmem_wet_left) << 16) | ((out + dmem_wet_right) & 0xFFFF));
    uint32_t mix_flags = AUDIO_FLAG_AUX;
    // Only after a start or a settings change are targets and rates rebuilt and sent. Without
    // this, the mixer continues from its saved state.
    if (read(rdram, f, envmix_filter::first) != 0) {
        write(rdram, f, envmix_filter::first, 0);
        const int16_t volume = read(rdram, f, envmix_filter::volume);
        const int16_t pan = read(rdram, f, envmix_filter::pan);
        const int32_t seg_end = read(rdram, f, envmix_filter::seg_end);
        // Passes _getRate the current and target volumes as doubles, the ramp length in a0, and
        // the fraction field's address in s1. The integer result becomes the rate, and the
        // fraction field is read back below for the rate word.
        const auto rate_towards = [&](Field<int16_t> cvol, Field<int16_t> target, Field<int16_t> rate,
                                      Field<uint16_t> fraction, int32_t gain_index) {
            write(rdram, f, target, target_of(rdram, gain_index, volume));
            ctx->f16.d = static_cast<double>(read(rdram, f, cvol));
            ctx->f14.d = static_cast<double>(read(rdram, f, target));
            ctx->r4 = sign_extend_32(static_cast<uint32_t>(seg_end));
            ctx->r17 = sign_extend_32(f + fraction.offset);
            _getRate(rdram, ctx);
            write(rdram, f, rate, static_cast<int16_t>(result_s32(ctx)));
        };
        // Restores s1, which _getRate's setup overwrites, when this block ends.
        PreserveCalleeSaved saved(ctx);
        rate_towards(envmix_filter::cvol_left, envmix_filter::target_left, envmix_filter::rate_left,
                     envmix_filter::rate_left_frac, pan);
        rate_towards(envmix_filter::cvol_right, envmix_filter::target_right, envmix_filter::rate_right,
                     envmix_filter::rate_right_frac, 127 - pan);
        const auto low = [&](Field<int16_t> field) { return static_cast<uint16_t>(read(rdram, f, field)); };
        const auto rate_word = [&](Field<int16_t> rate, Field<uint16_t> fraction) {
            return (uint32_t{low(rate)} << 16) | read(rdram, f, fraction);
        };
        // Emits five volume commands: both current volumes; both targets, each with a rate word
        // holding the integer rate in the high half and the fraction in the low half; and the dry
        // and wet gains.
        const uint32_t set_volume = op(AUDIO_CMD_SET_VOLUME);
        cmd = emit(rdram, cmd, set_volume | 0x060000 | low(envmix_filter::cvol_left), 0);
        cmd = emit(rdram, cmd, set_volume | 0x040000 | low(envmix_filter::cvol_right), 0);
        cmd = emit(rdram, cmd, set_volume | 0x020000 | low(envmix_filter::target_left),
                   rate_word(envmix_filter::rate_left, envmix_filter::rate_left_frac));
        cmd = emit(rdram, cmd, set_volume | low(envmix_filter::target_right),
                   rate_word(envmix_filter::rate_right, envmix_filter::rate_right_frac));
        cmd = emit(rdram, cmd, set_volume | 0x080000 | low(envmix_filter::dry), low(envmix_filter::wet));
        mix_flags |= AUDIO_FLAG_INIT;
    }
    // The INIT flag is added only on the sub-frame that sent fresh volumes.
    cmd = emit(rdram, cmd, op(AUDIO_CMD_ENVELOPE_MIX) | (mix_flags << 16),
               call_game(rdram, ctx, osVirtualToPhysical_morvex, read(rdram, f, envmix_filter::state)));
    // Advances the input position by the bytes consumed and moves the ramp clock on by k samples.
    write_s16(rdram, in_pos, static_cast<int16_t>(read_s16(rdram, in_pos) + 2 * k));
    write(rdram, f, envmix_filter::delta, read(rdram, f, envmix_filter::delta) + k);
    return_u32(ctx, cmd);
}

// alEnvmixerPull(filter, -, n, chunk start time, command pointer): the mixer
// writes to the fixed dry and wet buffers.
extern "C" void alEnvmixerPull(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t f = a0(ctx);
    const int32_t n = static_cast<int32_t>(a2(ctx));
    const int32_t chunk_start = static_cast<int32_t>(a3(ctx));
    uint32_t cmd = arg_u32(rdram, ctx, 4);
    // pull_sub_frame overwrites s-registers, so they are restored on return.
    PreserveCalleeSaved saved(ctx);
    // The input and output positions live in guest stack memory because _pullSubFrame reads and
    // advances them by address.
    GuestFrame frame(ctx, 0x20);
    const uint32_t in_pos = frame.local(0x18);
    const uint32_t out_pos = frame.local(0x1A);
    write_s16(rdram, in_pos, 0);
    write_s16(rdram, out_pos, 0);
    // `last` is the time of the previous split and `left` is the samples still to render in this
    // chunk.
    int32_t last = chunk_start;
    int32_t left = n;
    for (uint32_t u = read(rdram, f, envmix_filter::updates); u != 0; u = read(rdram, f, envmix_filter::updates)) {
        const int32_t due = read(rdram, u, param_update::delta);
        // Example: with chunk_start 1000 and n 184, an update due at 1100 renders 100 samples and
        // leaves 84. A next update due at 1300 needs 200, so it waits for a later chunk, and the
        // final sub-frame renders the 84.
        const int32_t samples = wrapping_sub(due, last);
        if (samples > left) {
            break;
        }
        last = due;
        const int16_t type = read(rdram, u, param_update::type);
        const uint32_t data = read(rdram, u, param_update::data);
        const auto render = [&] { cmd = pull_sub_frame(rdram, ctx, f, in_pos, out_pos, samples, chunk_start, cmd); };
        switch (type) {
        // Frees the physical voice without rendering first.
        case update_free_voice:
            write(rdram, data, phys_voice::offset, 0);
            call_game(rdram, ctx, _freePVoice, read(rdram, synth_ptr), data);
            break;
        case update_set_volume:
        case update_set_pan:
        case update_set_fx_amount:
            // Renders up to the update's time with the old settings, then freezes the volumes
            // before applying the change.
            render();
            settle_volumes(rdram, ctx, f);
            if (type == update_set_pan) {
                write(rdram, f, envmix_filter::pan, static_cast<int16_t>(data));
            } else if (type == update_set_volume) {
                // A volume update starts a new ramp of data2 samples from the frozen volumes.
                write(rdram, f, envmix_filter::delta, 0);
                write(rdram, f, envmix_filter::volume, squared(static_cast<int32_t>(data)));
                write(rdram, f, envmix_filter::seg_end, static_cast<int32_t>(read(rdram, u, param_update::data2)));
            } else {
                set_effect_mix(rdram, f, static_cast<int32_t>(data));
            }
            // Makes the next sub-frame rebuild targets and rates.
            write(rdram, f, envmix_filter::first, 1);
            break;
        case update_start_voice_params: start_voice_with_params(rdram, ctx, f, u); break;
        case update_start_voice: start_voice(rdram, ctx, f, u, data); break;
        case update_stop_voice:
            // Renders up to the stop, then the reset clears motion so later pieces emit nothing.
            render();
            set_filter_param(rdram, ctx, f, param_reset, 0);
            break;
        default:
            render();
            set_filter_param(rdram, ctx, f, static_cast<uint32_t>(type), data);
            break;
        }
        // Advances the output position by 2 bytes per sample consumed by this update.
        write_s16(rdram, out_pos, static_cast<int16_t>(read_s16(rdram, out_pos) + 2 * samples));
        left -= samples;
        const uint32_t next = read(rdram, u, param_update::next);
        write(rdram, f, envmix_filter::updates, next);
        // Clearing the tail on an empty list makes the next param_add_update write the head.
        if (next == 0) {
            write(rdram, f, envmix_filter::updates_tail, 0);
        }
        // The next pointer was read first, because the record is returned here.
        call_game(rdram, ctx, __freeParam, u);
    }
    // Renders whatever remains of the chunk after the last due update.
    cmd = pull_sub_frame(rdram, ctx, f, in_pos, out_pos, left, chunk_start, cmd);
    // Keeps delta from passing seg_end, so settle_volumes treats a finished ramp as ended.
    if (read(rdram, f, envmix_filter::seg_end) < read(rdram, f, envmix_filter::delta)) {
        write(rdram, f, envmix_filter::delta, read(rdram, f, envmix_filter::seg_end));
    }
    return_u32(ctx, cmd);
}
