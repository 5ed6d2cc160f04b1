// The sequence player's notes: the sound a key plays, the voice states in use,
// a note's volume and pan, and its envelope from attack through decay and
// release to its end.

#include <algorithm>

#include "game_audio/functions.h"
#include "sequence_player.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

uint32_t queue_of(uint32_t player) { return player + seq_player::evtq.offset; }

uint32_t channel_of_state(uint8_t* rdram, uint32_t player, uint32_t state) {
    return channel_record(rdram, player, read(rdram, state, seq_voice_state::channel));
}

} // namespace

namespace quellmar::audio {

void set_voice_volume(uint8_t* rdram, morvex_context* ctx, uint32_t player, uint32_t state, int32_t ramp) {
    const uint32_t volume = call_game(rdram, ctx, __vsVol, state, player);
    call_game(rdram, ctx, alSynSetVol, read(rdram, player, seq_player::drvr), voice_of(state), volume & 0xFFFF, ramp);
}

// note_end {voice}: the voice is stopped and freed, its state goes back to
// the free list.
void seqp_end_note(uint8_t* rdram, morvex_context* ctx, uint32_t player, uint32_t event) {
    const uint32_t drvr = read(rdram, player, seq_player::drvr);
    const uint32_t voice = read(rdram, event, seqp_event::pointer);
    call_game(rdram, ctx, alSynStopVoice, drvr, voice);
    call_game(rdram, ctx, alSynFreeVoice, drvr, voice);
    const uint32_t state = state_of(rdram, voice);
    if (read(rdram, state, seq_voice_state::oscFlags) != 0) {
        call_game(rdram, ctx, __seqpStopOsc, player, state);
    }
    call_game(rdram, ctx, __unmapVoice, player, voice);
}

// decay {voice, decay time, decay volume}: the attack is over.
void seqp_start_decay(uint8_t* rdram, morvex_context* ctx, uint32_t player, uint32_t event) {
    const uint32_t state = state_of(rdram, read(rdram, event, seqp_event::pointer));
    const int32_t decay = read(rdram, event, seqp_event::decayTime);
    if (read(rdram, state, seq_voice_state::envPhase) == envelope_attack) {
        write(rdram, state, seq_voice_state::envPhase, envelope_decay);
    }
    write(rdram, state, seq_voice_state::envVol, read(rdram, event, seqp_event::decayVolume));
    write(rdram, state, seq_voice_state::envEndTime, wrapping_add(read(rdram, player, seq_player::curTime), decay));
    set_voice_volume(rdram, ctx, player, state, decay);
}

} // namespace quellmar::audio

// __lookupSoundQuick(player, key, velocity, channel): v0 = the sound of the
// channel's instrument whose key and velocity ranges hold the note, by binary
// search over sounds ordered by key range, then velocity range; 0 when none
// (also when the channel has no instrument).
extern "C" void __lookupSoundQuick(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    const uint8_t key = static_cast<uint8_t>(a1(ctx));
    const uint8_t velocity = static_cast<uint8_t>(a2(ctx));
    const uint32_t inst = read(rdram, channel_record(rdram, player, a3(ctx)), channel_state::instrument);
    if (inst == 0) {
        return_u32(ctx, 0);
        return;
    }
    int32_t lo = 1;
    int32_t hi = read(rdram, inst, instrument::soundCount);
    while (lo <= hi) {
        const int32_t i = (lo + hi) / 2;
        const uint32_t sound = read_u32(rdram, pointer_entry(inst, instrument_sounds, i - 1));
        const uint32_t map = read(rdram, sound, bank_sound::keyMap);
        if (key < read(rdram, map, key_map::keyMin)) {
            hi = i - 1;
        } else if (key > read(rdram, map, key_map::keyMax)) {
            lo = i + 1;
        } else if (velocity < read(rdram, map, key_map::velocityMin)) {
            hi = i - 1;
        } else if (velocity > read(rdram, map, key_map::velocityMax)) {
            lo = i + 1;
        } else {
            return_u32(ctx, sound);
            return;
        }
    }
    return_u32(ctx, 0);
}

// __mapVoice(player, key, velocity, channel): a free state joins the end of
// the in-use list; v0 = it, or 0 when none is free.
extern "C" void __mapVoice(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    const uint32_t state = read(rdram, player, seq_player::vFreeList);
    if (state == 0) {
        return_u32(ctx, 0);
        return;
    }
    write(rdram, player, seq_player::vFreeList, read(rdram, state, seq_voice_state::next));
    write(rdram, state, seq_voice_state::next, 0);
    const uint32_t tail = read(rdram, player, seq_player::vAllocTail);
    if (tail != 0) {
        write(rdram, tail, seq_voice_state::next, state);
    } else {
        write(rdram, player, seq_player::vAllocHead, state);
    }
    write(rdram, player, seq_player::vAllocTail, state);
    write(rdram, state, seq_voice_state::key, static_cast<uint8_t>(a1(ctx)));
    write(rdram, state, seq_voice_state::velocity, static_cast<uint8_t>(a2(ctx)));
    write(rdram, state, seq_voice_state::channel, static_cast<uint8_t>(a3(ctx)));
    write(rdram, voice_of(state), synth_voice::clientPrivate, state);
    return_u32(ctx, state);
}

// __lookupVoice(player, key, channel): v0 = the oldest state of the key that
// is neither released nor held by the pedal, or 0.
extern "C" void __lookupVoice(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    const uint8_t key = static_cast<uint8_t>(a1(ctx));
    const uint8_t channel = static_cast<uint8_t>(a2(ctx));
    for (uint32_t state = read(rdram, player, seq_player::vAllocHead); state != 0;
         state = read(rdram, state, seq_voice_state::next)) {
        const uint8_t phase = read(rdram, state, seq_voice_state::phase);
        if (read(rdram, state, seq_voice_state::key) == key &&
            read(rdram, state, seq_voice_state::channel) == channel && phase != note_released &&
            phase != note_held_by_pedal) {
            return_u32(ctx, state);
            return;
        }
    }
    return_u32(ctx, 0);
}

// __unmapVoice(player, voice): the voice's state leaves the in-use list for
// the free list.
extern "C" void __unmapVoice(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    const uint32_t target = a1(ctx) - seq_voice_state::voice.offset;
    uint32_t prev = 0;
    for (uint32_t state = read(rdram, player, seq_player::vAllocHead); state != 0;
         prev = state, state = read(rdram, state, seq_voice_state::next)) {
        if (state != target) {
            continue;
        }
        const uint32_t next = read(rdram, state, seq_voice_state::next);
        if (prev != 0) {
            write(rdram, prev, seq_voice_state::next, next);
        } else {
            write(rdram, player, seq_player::vAllocHead, next);
        }
        if (read(rdram, player, seq_player::vAllocTail) == state) {
            write(rdram, player, seq_player::vAllocTail, prev);
        }
        write(rdram, state, seq_voice_state::next, read(rdram, player, seq_player::vFreeList));
        write(rdram, player, seq_player::vFreeList, state);
        return;
    }
}

// __vsVol(state, player): v0 = sample volume x channel volume x player volume
// (scaled by 2^-14) times velocity x tremolo x envelope level (scaled by
// 2^-6), scaled by 2^-15, as an s16; every product in 32 bits.
extern "C" void __vsVol(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t state = a0(ctx);
    const uint32_t player = a1(ctx);
    const uint32_t sound = read(rdram, state, seq_voice_state::sound);
    const uint32_t a = static_cast<uint32_t>(read(rdram, sound, bank_sound::sampleVolume)) *
                       read(rdram, channel_of_state(rdram, player, state), channel_state::vol) *
                       static_cast<uint32_t>(int32_t{read(rdram, player, seq_player::vol)});
    const uint32_t b = (uint32_t{read(rdram, state, seq_voice_state::velocity)} *
                        read(rdram, state, seq_voice_state::tremelo) * read(rdram, state, seq_voice_state::envVol)) >>
                       6;
    const int32_t scaled = static_cast<int32_t>(a) >> 14;
    const int32_t volume = static_cast<int32_t>(static_cast<uint32_t>(scaled) * b) >> 15;
    return_s32(ctx, static_cast<int16_t>(volume));
}

// __vsPan(state, player): v0 = sample pan + channel pan - 64, within 0..127.
extern "C" void __vsPan(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t state = a0(ctx);
    const uint32_t player = a1(ctx);
    const int32_t pan = read(rdram, read(rdram, state, seq_voice_state::sound), bank_sound::samplePan) +
                        read(rdram, channel_of_state(rdram, player, state), channel_state::pan) - 64;
    return_s32(ctx, std::clamp(pan, 0, 127));
}

// __vsDelta(state, time): v0 = the time left in the envelope segment, or
// 1000 once it is over.
extern "C" void __vsDelta(uint8_t* rdram, morvex_context* ctx) {
    const int32_t left = wrapping_sub(read(rdram, a0(ctx), seq_voice_state::envEndTime), static_cast<int32_t>(a1(ctx)));
    return_s32(ctx, left < 0 ? late_ramp : left);
}

// __seqpReleaseVoice(player, voice, release time): the note fades to silence
// and ends; released during its attack, it loses its pending decay.
extern "C" void __seqpReleaseVoice(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    const uint32_t voice = a1(ctx);
    const int32_t time = static_cast<int32_t>(a2(ctx));
    const uint32_t state = state_of(rdram, voice);
    if (read(rdram, state, seq_voice_state::envPhase) == envelope_attack) {
        uint32_t item = first_pending(rdram, queue_of(player));
        while (item != 0) {
            const uint32_t next = read(rdram, item, audio_link::next);
            if (read(rdram, event_of(item), seqp_event::type) == seqp_decay &&
                read(rdram, event_of(item), seqp_event::pointer) == voice) {
                remove_pending_item(rdram, ctx, queue_of(player), item);
            }
            item = next;
        }
    }
    write(rdram, state, seq_voice_state::velocity, 0);
    write(rdram, state, seq_voice_state::envPhase, envelope_release);
    write(rdram, state, seq_voice_state::envVol, 0);
    write(rdram, state, seq_voice_state::envEndTime, wrapping_add(read(rdram, player, seq_player::curTime), time));
    const uint32_t drvr = read(rdram, player, seq_player::drvr);
    call_game(rdram, ctx, alSynSetPriority, drvr, voice, 0);
    call_game(rdram, ctx, alSynSetVol, drvr, voice, 0, time);
    post_seqp_event(rdram, ctx, player, seqp_note_end, {voice}, time);
}

// __voiceNeedsNoteKill(player, voice, time): v0 = 1 when the note must be
// released to end within `time`: its pending end, if it lies later, is
// dropped; 0 when the note ends in time anyway.
extern "C" void __voiceNeedsNoteKill(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    const uint32_t voice = a1(ctx);
    const int32_t time = static_cast<int32_t>(a2(ctx));
    int32_t due = 0;
    for (uint32_t item = first_pending(rdram, queue_of(player)); item != 0;
         item = read(rdram, item, audio_link::next)) {
        due = wrapping_add(due, read(rdram, item, event_item::delta));
        if (read(rdram, event_of(item), seqp_event::type) == seqp_note_end &&
            read(rdram, event_of(item), seqp_event::pointer) == voice) {
            if (time < due) {
                remove_pending_item(rdram, ctx, queue_of(player), item);
                return_u32(ctx, 1);
            } else {
                return_u32(ctx, 0);
            }
            return;
        }
    }
    return_u32(ctx, 1);
}
