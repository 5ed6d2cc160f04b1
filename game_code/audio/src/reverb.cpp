// The reverb's construction from an effect preset and its section parameters.
// A preset is a table of words: the section count, the delay-line length in
// samples, then eight words per section (input tap, output tap, feedback,
// feed-forward, gain, modulation rate and depth, low-pass cutoff).

#include "audio_library.h"
#include "game_audio/functions.h"
#include "game_common/numeric.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

// Stride between aux-bus records in the array that the synthesizer's auxBus points to.
// alSynAllocFX multiplies it by the bus index.
constexpr uint32_t aux_block_bytes = 76;
// The reverb is not allocated. It lives this many bytes inside its aux-bus record, so its address
// follows from the bus address.
constexpr uint32_t reverb_in_block = 0x20;
// Sizes taken from the heap for a section's modulator record and its resampler state. A low-pass
// state gets lowpass_state_bytes, and the low-pass record itself uses reverb_lowpass::size.
constexpr uint32_t modulator_bytes = 52;
constexpr uint32_t modulator_state_bytes = 32;
constexpr uint32_t lowpass_state_bytes = 8;
// With this fxType, the preset address is the configuration's params word rather than a built-in
// table.
constexpr uint32_t custom_preset = 6;
// Section s starts at preset word 2 + 8 * s. For example, section 1 reads words 10 to 17.
constexpr uint32_t words_per_section = 8;

// Maps fxType to a preset address. Types 1 to 5 pick a built-in table and 6 takes the caller's
// table. Any other type, 0 included, falls back to fx_preset_none.
uint32_t preset_for(uint8_t* rdram, uint32_t config) {
    switch (read(rdram, config, synth_config::fxType)) {
    case 1: return fx_preset_1.address;
    case 2: return fx_preset_2.address;
    case 3: return fx_preset_3.address;
    case 4: return fx_preset_4.address;
    case 5: return fx_preset_5.address;
    case custom_preset: return read(rdram, config, synth_config::params);
    default: return fx_preset_none.address;
    }
}

// The tap span as the game widens it: the difference taken as unsigned.
double tap_span(uint8_t* rdram, uint32_t section) {
    // The subtraction happens in 32 bits before the value is widened. For example, out_tap 100
    // with in_tap 300 gives -200, which becomes 4294967096.0 rather than -200.0.
    return static_cast<double>(static_cast<uint32_t>(read(rdram, section, reverb_section::out_tap) -
                                                     read(rdram, section, reverb_section::in_tap)));
}

} // namespace

// alSynAllocFX(synth, aux-bus index, config, heap): v0 = the reverb, which
// pulls the aux bus and is the main bus's source.
extern "C" void alSynAllocFX(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t synth = a0(ctx);
    // Only the low halfword of a1 counts, and it is read as signed before it scales the record
    // stride.
    const uint32_t index = static_cast<uint32_t>(static_cast<int16_t>(a1(ctx)));
    const uint32_t aux = read(rdram, synth, audio_synth::auxBus) + aux_block_bytes * index;
    const uint32_t reverb = aux + reverb_in_block;
    // The reverb is constructed first. It is then made a filter whose source is the aux bus, and
    // finally it is added as one of the main bus's sources.
    call_game(rdram, ctx, alFxNew, reverb, a2(ctx), a3(ctx));
    call_game(rdram, ctx, alFxParam, reverb, param_set_source, aux);
    call_game(rdram, ctx, alMainBusParam, read(rdram, synth, audio_synth::mainBus), param_add_source, reverb);
    return_u32(ctx, reverb);
}

// init_lpfilter(low-pass): the cutoff is already stored.
extern "C" void init_lpfilter(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t lp = a0(ctx);
    // half is the cutoff shifted right by one, as a signed value. For example, cutoff 0x2000 gives
    // half 0x1000 and fgain 0x4000 - 0x1000 = 0x3000.
    const int32_t half = read(rdram, lp, reverb_lowpass::cutoff) >> 1;
    write(rdram, lp, reverb_lowpass::fgain, wrap_s16(0x4000 - half));
    // Marks the filter state as not yet primed. _filterBuffer passes this flag to the pole-filter
    // command and then clears it.
    write(rdram, lp, reverb_lowpass::first, 1);
    for (uint32_t k = 0; k < 8; k++) {
        write(rdram, lp, reverb_lowpass::coef[k], 0);
    }
    // The pole as a real number, taken from Q14. coef[8 + j] becomes a^(j+1) in Q14. For example,
    // half 4096 gives a = 0.25, so coef[8] = 4096, coef[9] = 1024, coef[10] = 256, and coef[15]
    // truncates to 0.
    const double a = static_cast<double>(half) / 16384.0;
    write(rdram, lp, reverb_lowpass::coef[8], wrap_s16(half));
    double p = a;
    for (uint32_t k = 9; k < 16; k++) {
        p *= a;
        write(rdram, lp, reverb_lowpass::coef[k], wrap_s16(trunc_to_s32(p * 16384.0)));
    }
}

// alFxNew(reverb, config, heap).
extern "C" void alFxNew(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t r = a0(ctx);
    const uint32_t config = a1(ctx);
    const uint32_t heap = a2(ctx);
    // Builds the generic filter with alFxParam as its parameter handler. The two writes after it
    // point pull at alFxPull and param_handler at alFxParamHdl.
    call_game(rdram, ctx, alFilterNew, r, 0, address_of::alFxParam, filter_reverb);
    write(rdram, r, audio_filter::pull, address_of::alFxPull);
    write(rdram, r, reverb_filter::param_handler, address_of::alFxParamHdl);
    const uint32_t preset = preset_for(rdram, config);
    const auto word = [&](uint32_t i) { return read_s32(rdram, preset + 4 * i); };
    // Only the low byte of word 0 is kept, so a preset word of 256 yields zero sections.
    const uint8_t count = static_cast<uint8_t>(word(0));
    const int32_t length = word(1);
    write(rdram, r, reverb_filter::count, count);
    write(rdram, r, reverb_filter::length, length);
    const uint32_t sections = heap_alloc(rdram, ctx, heap, count, reverb_section::size);
    write(rdram, r, reverb_filter::sections, sections);
    const uint32_t line = heap_alloc(rdram, ctx, heap, length, 2);
    write(rdram, r, reverb_filter::base, line);
    // The write position starts at the line's base. alFxPull moves it forward 2n bytes per pull
    // and wraps it back inside the line.
    write(rdram, r, reverb_filter::input, line);
    // A 32-bit count: a custom preset with a line of 65536 samples or more
    // cannot make the clearing loop run for ever.
    for (uint32_t i = 0; i < static_cast<uint32_t>(length); i++) {
        write_u16(rdram, line + 2 * i, 0);
    }
    for (uint32_t s = 0; s < count; s++) {
        const uint32_t section = sections + s * reverb_section::size;
        // Index of the section's first preset word.
        const uint32_t i = 2 + words_per_section * s;
        write(rdram, section, reverb_section::in_tap, word(i));
        write(rdram, section, reverb_section::out_tap, word(i + 1));
        // The three coefficients keep only their low 16 bits, read as signed.
        write(rdram, section, reverb_section::fbcoef, wrap_s16(word(i + 2)));
        write(rdram, section, reverb_section::ffcoef, wrap_s16(word(i + 3)));
        write(rdram, section, reverb_section::gain, wrap_s16(word(i + 4)));
        uint32_t modulator = 0;
        // A rate of 0 leaves modulator at 0 and the mod fields unwritten. alFxPull then reads the
        // output tap directly and writes it back each pull.
        if (const int32_t rate = word(i + 5); rate != 0) {
            write(rdram, section, reverb_section::mod_inc, static_cast<float>(rate) / read(rdram, fx_rate_divisor));
            // Phase 1.0 is the zero crossing of the triangle, because _doModFunc returns depth ×
            // (|phase| - 1).
            write(rdram, section, reverb_section::mod_phase, 1.0f);
            write(rdram, section, reverb_section::mod_lag, 0);
            // Depth is the preset word divided by a divisor from game memory, then scaled by the
            // tap span. The span is unsigned, so out_tap below in_tap gives a very large depth.
            write(rdram, section, reverb_section::mod_depth,
                  static_cast<float>(static_cast<double>(word(i + 6)) / read(rdram, fx_depth_divisor) *
                                     tap_span(rdram, section)));
            modulator = heap_alloc(rdram, ctx, heap, 1, modulator_bytes);
            write(rdram, modulator, resample_filter::state, heap_alloc(rdram, ctx, heap, 1, modulator_state_bytes));
            // delta carries the fractional sample count from one pull to the next, and first marks
            // the resampler state as unprimed.
            write(rdram, modulator, resample_filter::delta, 0.0f);
            write(rdram, modulator, resample_filter::first, 1);
        }
        write(rdram, section, reverb_section::modulator, modulator);
        uint32_t lowpass = 0;
        // A cutoff of 0 means the section has no low-pass, and alFxPull skips filtering when the
        // pointer is 0.
        if (const int32_t cutoff = word(i + 7); cutoff != 0) {
            lowpass = heap_alloc(rdram, ctx, heap, 1, reverb_lowpass::size);
            write(rdram, lowpass, reverb_lowpass::state, heap_alloc(rdram, ctx, heap, 1, lowpass_state_bytes));
            write(rdram, lowpass, reverb_lowpass::cutoff, wrap_s16(cutoff));
            // init_lpfilter reads the cutoff stored on the line above, so the cutoff must be
            // written first.
            call_game(rdram, ctx, init_lpfilter, lowpass);
        }
        write(rdram, section, reverb_section::lowpass, lowpass);
    }
}

// alFxParam: only set_source.
extern "C" void alFxParam(uint8_t* rdram, morvex_context* ctx) {
    // Any other parameter code is ignored, and the call always returns 0.
    if (a1(ctx) == param_set_source) {
        write(rdram, a0(ctx), audio_filter::source, a2(ctx));
    }
    return_u32(ctx, 0);
}

// alFxParamHdl(reverb, code, &value): code c sets field (c - 2) & 7 of section
// (c - 2) / 8; callers name existing sections only.
extern "C" void alFxParamHdl(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t r = a0(ctx);
    // Codes count from 2. For example, code 13 gives 11, which is section 1, field 3 (ffcoef).
    const int32_t code = static_cast<int32_t>(a1(ctx)) - 2;
    const int32_t value = read_s32(rdram, a2(ctx));
    const uint32_t section =
        read(rdram, r, reverb_filter::sections) + static_cast<uint32_t>(code / 8) * reverb_section::size;
    switch (code & 7) {
    case 0: write(rdram, section, reverb_section::in_tap, value); break;
    case 1: write(rdram, section, reverb_section::out_tap, value); break;
    case 2: write(rdram, section, reverb_section::fbcoef, wrap_s16(value)); break;
    case 3: write(rdram, section, reverb_section::ffcoef, wrap_s16(value)); break;
    case 4: write(rdram, section, reverb_section::gain, wrap_s16(value)); break;
    case 5:
        // The rate divisor here is fx_param_rate_divisor, which is a separate global from the
        // fx_rate_divisor that alFxNew uses.
        write(rdram, section, reverb_section::mod_inc, static_cast<float>(value) / read(rdram, fx_param_rate_divisor));
        break;
    case 6:
        // The value goes through float and then double before the division and the span scaling.
        write(rdram, section, reverb_section::mod_depth,
              static_cast<float>(static_cast<double>(static_cast<float>(value)) / read(rdram, fx_param_depth_divisor) *
                                 tap_span(rdram, section)));
        break;
    default:
        // Field 7 changes only the stored cutoff word, and only when the section has a low-pass.
        // fgain and coef keep what init_lpfilter last computed from the earlier cutoff.
        if (const uint32_t lowpass = read(rdram, section, reverb_section::lowpass); lowpass != 0) {
            write(rdram, lowpass, reverb_lowpass::cutoff, wrap_s16(value));
        }
        break;
    }
    return_u32(ctx, 0);
}
