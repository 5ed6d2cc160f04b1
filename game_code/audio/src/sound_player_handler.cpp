// The sound player's handler, called by the synthesizer in the audio frame:
// it carries out the player's due events (play, the envelope's attack, decay
// and release, and changes of volume, pan, pitch and effect mix) and says
// when it wants to be called again.

#include <algorithm>

#include "audio_library.h"
#include "game_audio/functions.h"
#include "game_common/numeric.h"
#include "sound_player.h"

using namespace quellmar;
using namespace quellmar::audio;
using morvex::sign_extend_32;

namespace {

// The ramp, in microseconds, that a volume event gives alSynSetVol for a playing slot, so a volume
// change slides over one millisecond instead of jumping.
constexpr int32_t volume_change_ramp = 1000; // microseconds
// The largest int32, returned by scaled_time when the scaled time passes the game's limit, so an
// out-of-range float is never truncated.
constexpr int32_t longest_time = 0x7FFFFFFF;

// A snapshot of one sound state taken by slot_of when an event is carried out; carry_out uses the
// all-zero Slot{} for events that name no slot.
struct Slot {
    uint32_t address;
    uint32_t sound;    // bank_sound, 0 = none
    uint32_t envelope; // 0 without a sound

    // Reads the state from memory on each call rather than keeping it in the snapshot, so a state
    // written earlier in the same event is seen.
    bool playing(uint8_t* rdram) const { return read(rdram, address, sound_state::state) == slot_playing; }
};

// The envelope is read only when the sound is nonzero, so no read goes through a zero sound
// address.
Slot slot_of(uint8_t* rdram, uint32_t slot) {
    const uint32_t sound = read(rdram, slot, sound_state::sound);
    return {slot, sound, sound != 0 ? read(rdram, sound, bank_sound::envelope) : 0};
}

// An envelope time for the slot's pitch: longer at lower pitch.
int32_t scaled_time(uint8_t* rdram, const Slot& slot, int32_t micros) {
    // The time is divided by the slot's pitch ratio: 200000 µs at pitch 0.5 gives 400000, and at
    // pitch 2.0 gives 100000. A zero pitch with a positive time gives infinity, which the next
    // check turns into longest_time.
    const float time = static_cast<float>(micros) / read(rdram, slot.address, sound_state::pitch);
    if (static_cast<double>(time) > read(rdram, sndp_longest_time)) {
        return longest_time;
    }
    return trunc_to_s32(time);
}

uint8_t combined_pan(uint8_t* rdram, const Slot& slot) {
    // The slot's pan is offset by 64, so 64 leaves the sample's pan as it is. For example, sample
    // pan 100 and slot pan 96 give 132, which is clamped to 127.
    const int32_t pan =
        read(rdram, slot.sound, bank_sound::samplePan) + read(rdram, slot.address, sound_state::pan) - 64;
    return static_cast<uint8_t>(std::clamp(pan, 0, 127));
}

// An envelope level (0..127) of the slot's volume.
uint32_t level(uint8_t* rdram, const Slot& slot, uint8_t envelope_volume) {
    // Integer arithmetic truncates: envelope volume 100 with slot volume 50 gives 5000 / 127 = 39,
    // and 127 with 127 gives 127.
    return static_cast<uint32_t>(envelope_volume * read(rdram, slot.address, sound_state::vol) / 127) & 0xFFFF;
}

void set_volume(uint8_t* rdram, morvex_context* ctx, uint32_t drvr, const Slot& slot, uint32_t volume, int32_t ramp) {
    call_game(rdram, ctx, alSynSetVol, drvr, slot.address, volume, ramp);
}

// The voice is allocated and started before the state becomes playing. Pan, attack volume, pitch
// and effect mix are then set, and the decay event is posted after the pitch-scaled attack time.
// If the allocation finds no physical voice, each following alSyn call posts nothing, because they
// post only for a voice holding one.
void play(uint8_t* rdram, morvex_context* ctx, uint32_t player, uint32_t drvr, const Slot& slot) {
    {
        // The voice configuration lives on the guest stack only for the allocation call; the block
        // ends the frame before the later calls.
        GuestFrame frame(ctx, 0x20);
        const uint32_t config = frame.local(0x18);
        write(rdram, config, voice_config::priority, read(rdram, slot.address, sound_state::priority));
        write(rdram, config, voice_config::fxBus, 0);
        write(rdram, config, voice_config::unityPitch, 0);
        call_game(rdram, ctx, alSynAllocVoice, drvr, slot.address, config);
    }
    call_game(rdram, ctx, alSynStartVoice, drvr, slot.address, read(rdram, slot.sound, bank_sound::waveTable));
    write(rdram, slot.address, sound_state::state, slot_playing);
    call_game(rdram, ctx, alSynSetPan, drvr, slot.address, combined_pan(rdram, slot));
    // The volume ramp uses the envelope's attack time as it stands. The decay event below is
    // posted after the pitch-scaled time.
    set_volume(rdram, ctx, drvr, slot, level(rdram, slot, read(rdram, slot.envelope, envelope::attackVolume)),
               read(rdram, slot.envelope, envelope::attackTime));
    // The pitch is passed as the float's bit pattern in an integer argument.
    call_game(rdram, ctx, alSynSetPitch, drvr, slot.address, bits_of(read(rdram, slot.address, sound_state::pitch)));
    call_game(rdram, ctx, alSynSetFXMix, drvr, slot.address, read(rdram, slot.address, sound_state::fxMix));
    post_sndp_event(rdram, ctx, player, sndp_decay, slot.address, 0,
                    scaled_time(rdram, slot, read(rdram, slot.envelope, envelope::attackTime)));
}

// The voice is stopped and freed. Then every pending event for this slot is removed, so none of
// them acts on the slot after it is marked stopped.
void end(uint8_t* rdram, morvex_context* ctx, uint32_t player, uint32_t drvr, const Slot& slot) {
    call_game(rdram, ctx, alSynStopVoice, drvr, slot.address);
    call_game(rdram, ctx, alSynFreeVoice, drvr, slot.address);
    // _removeEvents takes the queue and the slot in r18 and r19 as sign-extended 64-bit register
    // values. _sndpVoiceHandler's PreserveCalleeSaved restores those registers for its caller.
    ctx->r18 = sign_extend_32(player + sound_player::evtq.offset);
    ctx->r19 = sign_extend_32(slot.address);
    _removeEvents(rdram, ctx);
    write(rdram, slot.address, sound_state::state, slot_stopped);
}

// Acts on the event that alEvtqNextEvent last copied into the player's nextEvent.
void carry_out(uint8_t* rdram, morvex_context* ctx, uint32_t player) {
    const uint32_t evt = player + sound_player::nextEvent.offset;
    const uint32_t drvr = read(rdram, player, sound_player::drvr);
    const int16_t type = read(rdram, evt, sndp_event::type);
    // Only the slot events name a slot; a tick or an unknown type reads none.
    const bool names_slot = type >= sndp_play && type <= sndp_fx_mix && type != sndp_tick;
    const Slot slot = names_slot ? slot_of(rdram, read(rdram, evt, sndp_event::state)) : Slot{};
    switch (type) {
    case sndp_tick:
        // The tick posts itself again one frameTime later, so the queue keeps at least this event.
        post_sndp_event(rdram, ctx, player, sndp_tick, 0, 0, read(rdram, player, sound_player::frameTime));
        break;
    case sndp_play:
        // A play on a slot that is playing or stopping, or that has no sound, is ignored.
        if (read(rdram, slot.address, sound_state::state) == slot_stopped && slot.sound != 0) {
            play(rdram, ctx, player, drvr, slot);
        }
        break;
    case sndp_decay:
        // A slot without a sound has no envelope to follow.
        if (slot.sound != 0 && read(rdram, slot.envelope, envelope::decayTime) != -1) {
            const int32_t decay = scaled_time(rdram, slot, read(rdram, slot.envelope, envelope::decayTime));
            set_volume(rdram, ctx, drvr, slot, level(rdram, slot, read(rdram, slot.envelope, envelope::decayVolume)),
                       decay);
            // The stop is due when the decay ramp ends, and that stop starts the release.
            post_sndp_event(rdram, ctx, player, sndp_stop, slot.address, 0, decay);
        }
        break;
    case sndp_stop:
        if (slot.playing(rdram) && slot.sound != 0) {
            const int32_t release = scaled_time(rdram, slot, read(rdram, slot.envelope, envelope::releaseTime));
            set_volume(rdram, ctx, drvr, slot, 0, release);
            // A release time of zero ends the voice at once. Otherwise the end is posted after the
            // release, and the slot becomes stopping, so a second stop is ignored.
            if (release == 0) {
                end(rdram, ctx, player, drvr, slot);
            } else {
                post_sndp_event(rdram, ctx, player, sndp_end, slot.address, 0, release);
                write(rdram, slot.address, sound_state::state, slot_stopping);
            }
        }
        break;
    // The end runs whatever the slot's state is.
    case sndp_end: end(rdram, ctx, player, drvr, slot); break;
    case sndp_volume:
        // The volume is stored even when the slot is not playing, so a later play's level() uses
        // it.
        write(rdram, slot.address, sound_state::vol, read(rdram, evt, sndp_event::vol));
        if (slot.playing(rdram) && slot.sound != 0) {
            // The level is always rebuilt from the decay volume, even when the event arrives
            // during the attack.
            set_volume(rdram, ctx, drvr, slot, level(rdram, slot, read(rdram, slot.envelope, envelope::decayVolume)),
                       volume_change_ramp);
        }
        break;
    case sndp_pan:
        write(rdram, slot.address, sound_state::pan, read(rdram, evt, sndp_event::pan));
        if (slot.playing(rdram) && slot.sound != 0) {
            call_game(rdram, ctx, alSynSetPan, drvr, slot.address, combined_pan(rdram, slot));
        }
        break;
    case sndp_pitch: {
        float pitch = read(rdram, evt, sndp_event::pitch);
        // A pitch below the game's lowest is replaced by its floor and stored that way, so later
        // scaled_time calls divide by the floored value.
        if (static_cast<double>(pitch) < read(rdram, sndp_lowest_pitch)) {
            pitch = read(rdram, sndp_pitch_floor);
        }
        write(rdram, slot.address, sound_state::pitch, pitch);
        if (slot.playing(rdram)) {
            call_game(rdram, ctx, alSynSetPitch, drvr, slot.address, bits_of(pitch));
        }
        break;
    }
    case sndp_fx_mix:
        write(rdram, slot.address, sound_state::fxMix, read(rdram, evt, sndp_event::fxMix));
        if (slot.playing(rdram)) {
            call_game(rdram, ctx, alSynSetFXMix, drvr, slot.address, read(rdram, evt, sndp_event::fxMix));
        }
        break;
    default: break;
    }
}

} // namespace

// _removeEvents: s2 the player's queue, s3 the slot; the slot's pending events
// go back to the free list, their times passing to their successors.
extern "C" void _removeEvents(uint8_t* rdram, morvex_context* ctx) {
    // Both arguments arrive in r18 and r19, set by end().
    const uint32_t queue = static_cast<uint32_t>(ctx->r18);
    const uint32_t slot = static_cast<uint32_t>(ctx->r19);
    uint32_t item = first_pending(rdram, queue);
    while (item != 0) {
        // The successor is read before the removal, because remove_pending_item relinks the item
        // into the free list.
        const uint32_t next = read(rdram, item, audio_link::next);
        // An event belongs to a slot when its state field holds that slot's address.
        if (read(rdram, event_of(item), sndp_event::state) == slot) {
            remove_pending_item(rdram, ctx, queue, item);
        }
        item = next;
    }
}

// _sndpVoiceHandler(player): v0 = microseconds until the next call. Events due
// together are carried out in one call. A player whose queue ran empty (its
// tick lost to a full queue) posts a new tick and is called again a tick
// later, instead of looping without end.
extern "C" void _sndpVoiceHandler(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    const uint32_t queue = player + sound_player::evtq.offset;
    const uint32_t next_event = player + sound_player::nextEvent.offset;
    // end() writes r18 and r19, so the callee-saved registers are restored before this returns to
    // the synthesizer.
    PreserveCalleeSaved saved(ctx);
    while (true) {
        carry_out(rdram, ctx, player);
        // A delta of zero means the next event is due now, and the loop carries it out in this
        // same call.
        int32_t delta = static_cast<int32_t>(call_game(rdram, ctx, alEvtqNextEvent, queue, next_event));
        // Type -1 with a zero delta means the queue had nothing left.
        if (delta == 0 && read(rdram, next_event, audio_event::type) == -1) {
            const int32_t frame_time = read(rdram, player, sound_player::frameTime);
            post_sndp_event(rdram, ctx, player, sndp_tick, 0, 0, frame_time);
            delta = static_cast<int32_t>(call_game(rdram, ctx, alEvtqNextEvent, queue, next_event));
            // If even the fresh tick cannot be fetched, the handler asks to be called again one
            // frameTime later.
            if (delta == 0) {
                write(rdram, player, sound_player::nextDelta, 0);
                return_s32(ctx, frame_time);
                return;
            }
        }
        if (delta != 0) {
            write(rdram, player, sound_player::nextDelta, delta);
            write(rdram, player, sound_player::curTime,
                  wrapping_add(read(rdram, player, sound_player::curTime), delta));
            return_s32(ctx, delta);
            return;
        }
        write(rdram, player, sound_player::nextDelta, 0);
    }
}
