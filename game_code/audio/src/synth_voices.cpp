// Voices: a player's voice gets a physical voice (taking one over from a
// voice of lower priority when none is free) and changes it only through
// timed parameter updates handed to the physical voice's envelope mixer.

#include "audio_library.h"
#include "game_audio/functions.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

enum update_type : int16_t {
    update_free_voice = 0,
    update_set_pitch = 7,
    update_set_volume = 11,
    update_set_pan = 12,
    update_start_voice_params = 13,
    update_start_voice = 14,
    update_stop_voice = 15,
    update_set_fx_amount = 16,
};

// Samples a new owner's updates wait while the old sound fades out.
constexpr int32_t takeover_offset = 512;
constexpr int32_t takeover_fade = takeover_offset - 64;

// A fresh update of `type` timed at paramSamples + delay, or 0 when the pool is empty.
uint32_t new_update(uint8_t* rdram, morvex_context* ctx, int16_t type, int32_t delay) {
    const uint32_t update = call_game(rdram, ctx, __allocParam);
    if (update != 0) {
        const uint32_t synth = read(rdram, synth_ptr);
        write(rdram, update, param_update::next, 0);
        write(rdram, update, param_update::delta, wrapping_add(read(rdram, synth, audio_synth::paramSamples), delay));
        write(rdram, update, param_update::type, type);
    }
    return update;
}

void hand_over(uint8_t* rdram, morvex_context* ctx, uint32_t pvoice, uint32_t update) {
    set_filter_param(rdram, ctx, read(rdram, pvoice, phys_voice::channelKnob), param_add_update, update);
}

// Posts an update for a voice that has a physical voice; `fill` writes the
// type's data. Returns the update, or 0 when none was posted.
template <typename Fill>
uint32_t post(uint8_t* rdram, morvex_context* ctx, uint32_t voice, int16_t type, Fill fill) {
    const uint32_t pvoice = read(rdram, voice, synth_voice::pvoice);
    if (pvoice == 0) {
        return 0;
    }
    const uint32_t update = new_update(rdram, ctx, type, read(rdram, pvoice, phys_voice::offset));
    if (update == 0) {
        return 0;
    }
    fill(update);
    hand_over(rdram, ctx, pvoice, update);
    return update;
}

int32_t ramp_samples(uint8_t* rdram, morvex_context* ctx, uint32_t synth, uint32_t micros) {
    return static_cast<int32_t>(call_game(rdram, ctx, _timeToSamples, synth, micros));
}

} // namespace

// _allocatePVoice(synth, &voice, priority): a lame or free voice (result 0),
// or else the allocated voice with the lowest owner priority not above the
// request, the oldest among equals, that is not already being taken over
// (result 1).
extern "C" void _allocatePVoice(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t synth = a0(ctx);
    const uint32_t found = a1(ctx);
    int16_t limit = static_cast<int16_t>(a2(ctx));
    const uint32_t alloc_head = synth + audio_synth::allocList.offset;
    for (auto list : {audio_synth::lameList, audio_synth::freeList}) {
        const uint32_t voice = read(rdram, synth + list.offset, audio_link::next);
        if (voice != 0) {
            write_u32(rdram, found, voice);
            call_game(rdram, ctx, alUnlink, voice);
            call_game(rdram, ctx, alLink, voice, alloc_head);
            return_u32(ctx, 0);
            return;
        }
    }
    uint32_t candidate = 0;
    for (uint32_t voice = read(rdram, alloc_head, audio_link::next); voice != 0;
         voice = read(rdram, voice, audio_link::next)) {
        const uint32_t owner = read(rdram, voice, phys_voice::vvoice);
        if (owner == 0 || read(rdram, voice, phys_voice::offset) != 0) {
            continue;
        }
        const int16_t priority = read(rdram, owner, synth_voice::priority);
        if (priority <= limit) {
            candidate = voice;
            limit = priority;
        }
    }
    if (candidate != 0) {
        write_u32(rdram, found, candidate);
    }
    return_u32(ctx, candidate != 0 ? 1 : 0);
}

// alSynAllocVoice(synth, voice, config): v0 = 1 when the voice got a physical voice.
extern "C" void alSynAllocVoice(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t synth = a0(ctx);
    const uint32_t voice = a1(ctx);
    const uint32_t config = a2(ctx);
    const int16_t priority = read(rdram, config, voice_config::priority);
    write(rdram, voice, synth_voice::priority, priority);
    write(rdram, voice, synth_voice::waveTable, 0);
    write(rdram, voice, synth_voice::unityPitch, read(rdram, config, voice_config::unityPitch));
    write(rdram, voice, synth_voice::fxBus, read(rdram, config, voice_config::fxBus));
    write(rdram, voice, synth_voice::state, 0);
    write(rdram, voice, synth_voice::pvoice, 0);

    GuestFrame frame(ctx, 0x20);
    const uint32_t found = frame.local(0x18);
    write_u32(rdram, found, 0);
    const bool takeover = call_game(rdram, ctx, _allocatePVoice, synth, found, priority) != 0;
    const uint32_t pvoice = read_u32(rdram, found);
    if (pvoice == 0) {
        return_u32(ctx, 0);
        return;
    }
    if (takeover) {
        write(rdram, pvoice, phys_voice::offset, takeover_offset);
        write(rdram, read(rdram, pvoice, phys_voice::vvoice), synth_voice::pvoice, 0);
        if (const uint32_t fade = new_update(rdram, ctx, update_set_volume, 0); fade != 0) {
            write(rdram, fade, param_update::data, 0);
            write(rdram, fade, param_update::data2, static_cast<uint32_t>(takeover_fade));
            hand_over(rdram, ctx, pvoice, fade);
        }
        if (const uint32_t stop = new_update(rdram, ctx, update_stop_voice, takeover_offset); stop != 0) {
            hand_over(rdram, ctx, pvoice, stop);
        }
    } else {
        write(rdram, pvoice, phys_voice::offset, 0);
    }
    write(rdram, pvoice, phys_voice::vvoice, voice);
    write(rdram, voice, synth_voice::pvoice, pvoice);
    return_u32(ctx, 1);
}

// alSynFreeVoice(synth, voice): at once while no take-over is pending, else
// when the take-over's time comes; with the pool empty the voice keeps its
// physical voice.
extern "C" void alSynFreeVoice(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t synth = a0(ctx);
    const uint32_t voice = a1(ctx);
    const uint32_t pvoice = read(rdram, voice, synth_voice::pvoice);
    if (pvoice == 0) {
        return;
    }
    const int32_t offset = read(rdram, pvoice, phys_voice::offset);
    if (offset == 0) {
        call_game(rdram, ctx, _freePVoice, synth, pvoice);
    } else {
        const uint32_t update = new_update(rdram, ctx, update_free_voice, offset);
        if (update == 0) {
            return;
        }
        write(rdram, update, param_update::data, pvoice);
        hand_over(rdram, ctx, pvoice, update);
    }
    write(rdram, voice, synth_voice::pvoice, 0);
}

// alSynStartVoice(synth, voice, wave table).
extern "C" void alSynStartVoice(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t voice = a1(ctx);
    const uint32_t wave = a2(ctx);
    post(rdram, ctx, voice, update_start_voice, [&](uint32_t update) {
        write(rdram, update, param_update::unityPitch, read(rdram, voice, synth_voice::unityPitch));
        write(rdram, update, param_update::data, wave);
    });
}

// alSynStartVoiceParams(synth, voice, wave table, pitch bits; volume, pan,
// effect mix, ramp microseconds on the stack).
extern "C" void alSynStartVoiceParams(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t synth = a0(ctx);
    const uint32_t voice = a1(ctx);
    const uint32_t wave = a2(ctx);
    const uint32_t pitch = a3(ctx);
    const int16_t volume = static_cast<int16_t>(arg_u32(rdram, ctx, 4));
    const uint8_t pan = static_cast<uint8_t>(arg_u32(rdram, ctx, 5));
    const uint8_t fx_mix = static_cast<uint8_t>(arg_u32(rdram, ctx, 6));
    const uint32_t ramp = arg_u32(rdram, ctx, 7);
    post(rdram, ctx, voice, update_start_voice_params, [&](uint32_t update) {
        write(rdram, update, param_update::unityPitch, read(rdram, voice, synth_voice::unityPitch));
        write(rdram, update, param_update::data, pitch);
        write(rdram, update, param_update::volume, volume);
        write(rdram, update, param_update::pan, pan);
        write(rdram, update, param_update::fxMix, fx_mix);
        write(rdram, update, param_update::ramp, ramp_samples(rdram, ctx, synth, ramp));
        write(rdram, update, param_update::waveTable, wave);
    });
}

extern "C" void alSynStopVoice(uint8_t* rdram, morvex_context* ctx) {
    post(rdram, ctx, a1(ctx), update_stop_voice, [](uint32_t) {});
}

// alSynSetVol(synth, voice, volume, ramp microseconds).
extern "C" void alSynSetVol(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t synth = a0(ctx);
    const int16_t volume = static_cast<int16_t>(a2(ctx));
    const uint32_t ramp = a3(ctx);
    post(rdram, ctx, a1(ctx), update_set_volume, [&](uint32_t update) {
        write(rdram, update, param_update::data, static_cast<uint32_t>(int32_t{volume}));
        write(rdram, update, param_update::data2, static_cast<uint32_t>(ramp_samples(rdram, ctx, synth, ramp)));
    });
}

// alSynSetPitch(synth, voice, pitch ratio bits).
extern "C" void alSynSetPitch(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t pitch = a2(ctx);
    post(rdram, ctx, a1(ctx), update_set_pitch,
         [&](uint32_t update) { write(rdram, update, param_update::data, pitch); });
}

extern "C" void alSynSetPan(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t pan = a2(ctx) & 0xFF;
    post(rdram, ctx, a1(ctx), update_set_pan, [&](uint32_t update) { write(rdram, update, param_update::data, pan); });
}

extern "C" void alSynSetFXMix(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t amount = a2(ctx) & 0xFF;
    post(rdram, ctx, a1(ctx), update_set_fx_amount,
         [&](uint32_t update) { write(rdram, update, param_update::data, amount); });
}

// Takes effect at the next allocation; no update is posted.
extern "C" void alSynSetPriority(uint8_t* rdram, morvex_context* ctx) {
    write(rdram, a1(ctx), synth_voice::priority, static_cast<int16_t>(a2(ctx)));
}

// alCents2Ratio(cents): f0 = the frequency ratio, by square-and-multiply of
// the game's one-cent factor.
extern "C" void alCents2Ratio(uint8_t* rdram, morvex_context* ctx) {
    const int32_t cents = static_cast<int32_t>(a0(ctx));
    float x = read(rdram, cents < 0 ? cent_down : cent_up);
    uint32_t bits = cents < 0 ? 0u - static_cast<uint32_t>(cents) : static_cast<uint32_t>(cents);
    float ratio = 1.0f;
    while (bits != 0) {
        if (bits & 1) {
            ratio *= x;
        }
        x *= x;
        bits >>= 1;
    }
    return_f32(ctx, ratio);
}
