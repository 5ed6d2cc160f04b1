// The sequence player's MIDI messages: notes start and end voices, controllers
// and program changes change the channel, pressure, pitch bend and the
// controllers change the notes already sounding.

#include "game_audio/functions.h"
#include "game_common/numeric.h"
#include "sequence_player.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

// Status high nibbles; `__handleMIDIMsg` matches them against `status & 0xF0`, and the low nibble
// is the channel.
enum midi_status : uint8_t {
    midi_note_off = 0x80,
    midi_note_on = 0x90,
    midi_key_pressure = 0xA0,
    midi_control_change = 0xB0,
    midi_program_change = 0xC0,
    midi_channel_pressure = 0xD0,
    midi_pitch_bend = 0xE0,
};

// Only these controller numbers change anything in `control_change`; any other controller is
// ignored.
enum midi_controller : uint8_t {
    controller_volume = 7,
    controller_pan = 10,
    controller_priority = 16,
    controller_sustain = 64,
    controller_effect = 91,
};

// A sustain value at or above this counts as pedal down, below it as pedal up, both when a note
// starts and when the pedal moves.
constexpr uint8_t pedal_down = 0x40;
// Bend value for no bend; the 14-bit bend runs from 0 to 16383, so this is its middle.
constexpr int32_t bend_centre = 8192;

// Built once per message in `__handleMIDIMsg`; `byte1` is the key, controller, program or low bend
// bits, and `byte2` the velocity, value or high bend bits.
struct Message {
    uint32_t player;
    uint32_t drvr;
    uint32_t channel_number;
    uint32_t channel; // its channel_state
    uint8_t byte1;
    uint8_t byte2;
};

// `__vsVol` returns an s16 in v0, so the low 16 bits are kept.
int16_t voice_volume(uint8_t* rdram, morvex_context* ctx, uint32_t player, uint32_t state) {
    return static_cast<int16_t>(call_game(rdram, ctx, __vsVol, state, player));
}

uint32_t state_for_key(uint8_t* rdram, morvex_context* ctx, const Message& m) {
    return call_game(rdram, ctx, __lookupVoice, m.player, m.byte1, m.channel_number);
}

void release(uint8_t* rdram, morvex_context* ctx, uint32_t player, uint32_t state) {
    call_game(rdram, ctx, __seqpReleaseVoice, player, voice_of(state), release_time(rdram, state));
}

// A note is dropped without sound when no sound covers the key and velocity, or when no voice
// state is free.
void note_on(uint8_t* rdram, morvex_context* ctx, const Message& m) {
    const uint32_t player = m.player;
    const uint32_t sound = call_game(rdram, ctx, __lookupSoundQuick, player, m.byte1, m.byte2, m.channel_number);
    if (sound == 0) {
        return;
    }
    // The voice config lives in the guest stack frame at offset 0x20 and must be filled before
    // `alSynAllocVoice` reads it.
    GuestFrame frame(ctx, 0x28);
    const uint32_t config = frame.local(0x20);
    write(rdram, config, voice_config::priority, read(rdram, m.channel, channel_state::priority));
    write(rdram, config, voice_config::fxBus, 0);
    write(rdram, config, voice_config::unityPitch, 0);
    const uint32_t state = call_game(rdram, ctx, __mapVoice, player, m.byte1, m.byte2, m.channel_number);
    if (state == 0) {
        return;
    }
    const uint32_t voice = voice_of(state);
    call_game(rdram, ctx, alSynAllocVoice, m.drvr, voice, config);

    const uint32_t env = read(rdram, sound, bank_sound::envelope);
    const uint32_t key_map = read(rdram, sound, bank_sound::keyMap);
    write(rdram, state, seq_voice_state::sound, sound);
    write(rdram, state, seq_voice_state::envPhase, envelope_attack);
    // With the pedal already down the note starts sustained, so its later note off only marks it
    // held by the pedal.
    write(rdram, state, seq_voice_state::phase,
          read(rdram, m.channel, channel_state::sustain) < pedal_down ? note_key_down : note_sustained);
    // Semitones from the key map's base key plus detune, e.g. key 62, base 60, detune 5 gives 205
    // cents; the ratio becomes the note's base pitch.
    const int32_t cents =
        (m.byte1 - read(rdram, key_map, key_map::keyBase)) * 100 + read(rdram, key_map, key_map::detune);
    call_game(rdram, ctx, alCents2Ratio, static_cast<uint32_t>(static_cast<int16_t>(cents)));
    write(rdram, state, seq_voice_state::pitch, result_f32(ctx));
    const int32_t attack = read(rdram, env, envelope::attackTime);
    write(rdram, state, seq_voice_state::envVol, read(rdram, env, envelope::attackVolume));
    write(rdram, state, seq_voice_state::oscFlags, 0);
    // `__vsDelta` measures the time left in the attack from this end time.
    write(rdram, state, seq_voice_state::envEndTime, wrapping_add(read(rdram, player, seq_player::curTime), attack));

    const uint32_t inst = read(rdram, m.channel, channel_state::instrument);
    // The defaults, full tremolo and a vibrato ratio of 1, stay when the instrument has no
    // oscillator type or the player has no init routine.
    float tremolo = 127.0f;
    start_oscillator(rdram, ctx, player, state, seqp_tremolo_update, osc_tremolo, inst + instrument::tremType.offset,
                     m.channel_number, tremolo);
    write(rdram, state, seq_voice_state::tremelo, static_cast<uint8_t>(trunc_to_s32(tremolo)));
    float vibrato = 1.0f;
    start_oscillator(rdram, ctx, player, state, seqp_vibrato_update, osc_vibrato, inst + instrument::vibType.offset,
                     m.channel_number, vibrato);
    write(rdram, state, seq_voice_state::vibrato, vibrato);

    // Base pitch times channel bend times vibrato, the same product that `pitch_bend` and the
    // vibrato update send.
    const float pitch =
        (read(rdram, state, seq_voice_state::pitch) * read(rdram, m.channel, channel_state::pitchBend)) * vibrato;
    const uint32_t pan = call_game(rdram, ctx, __vsPan, state, player);
    // Computed only now because `__vsVol` reads the velocity, tremolo and envelope level set
    // above.
    const int16_t volume = voice_volume(rdram, ctx, player, state);
    // The arguments go in `alSynStartVoiceParams`' order; the pitch is passed as raw float bits
    // and the volume ramps in over the attack time.
    CallArguments(rdram, ctx)
        .u32(m.drvr)
        .u32(voice)
        .u32(read(rdram, sound, bank_sound::waveTable))
        .u32(bits_of(pitch))
        .s32(volume)
        .u32(pan)
        .u32(read(rdram, m.channel, channel_state::fxmix))
        .s32(attack);
    alSynStartVoiceParams(rdram, ctx);
    // The decay comes when the attack ends; the decay volume rides in the top byte of the third
    // word, and a release during the attack removes this event.
    post_seqp_event(rdram, ctx, player, seqp_decay,
                    {voice, static_cast<uint32_t>(read(rdram, env, envelope::decayTime)),
                     uint32_t{read(rdram, env, envelope::decayVolume)} << 24},
                    attack);
}

// Also reached by a note on with velocity 0; a key with no matching state is ignored.
void note_off(uint8_t* rdram, morvex_context* ctx, const Message& m) {
    const uint32_t state = state_for_key(rdram, ctx, m);
    if (state == 0) {
        return;
    }
    // A sustained note keeps sounding until the pedal comes up; any other note is released now
    // with its own release time.
    if (read(rdram, state, seq_voice_state::phase) == note_sustained) {
        write(rdram, state, seq_voice_state::phase, note_held_by_pedal);
    } else {
        write(rdram, state, seq_voice_state::phase, note_released);
        release(rdram, ctx, m.player, state);
    }
}

// The channel's value is stored first so later notes start in the right phase. Pedal up turns
// sustained notes back to key down and releases the ones whose key is already up; pedal down
// sustains notes whose key is down.
void sustain(uint8_t* rdram, morvex_context* ctx, const Message& m) {
    write(rdram, m.channel, channel_state::sustain, m.byte2);
    for_each_channel_voice(rdram, m.player, m.channel_number, [&](uint32_t state) {
        const uint8_t phase = read(rdram, state, seq_voice_state::phase);
        if (m.byte2 < pedal_down) {
            if (phase == note_sustained) {
                write(rdram, state, seq_voice_state::phase, note_key_down);
            } else if (phase == note_held_by_pedal) {
                write(rdram, state, seq_voice_state::phase, note_released);
                release(rdram, ctx, m.player, state);
            }
        } else if (phase == note_key_down) {
            write(rdram, state, seq_voice_state::phase, note_sustained);
        }
    });
}

void control_change(uint8_t* rdram, morvex_context* ctx, const Message& m) {
    switch (m.byte1) {
    case controller_volume:
        write(rdram, m.channel, channel_state::vol, m.byte2);
        for_each_channel_voice(rdram, m.player, m.channel_number, [&](uint32_t state) {
            // Voices in their release keep their ramp to silence instead of taking the new channel
            // volume.
            if (read(rdram, state, seq_voice_state::envPhase) != envelope_release) {
                set_voice_volume(rdram, ctx, m.player, state, volume_ramp(rdram, m.player, state));
            }
        });
        break;
    case controller_pan:
        write(rdram, m.channel, channel_state::pan, m.byte2);
        for_each_channel_voice(rdram, m.player, m.channel_number, [&](uint32_t state) {
            call_game(rdram, ctx, alSynSetPan, m.drvr, voice_of(state),
                      call_game(rdram, ctx, __vsPan, state, m.player));
        });
        break;
    // Priority only reaches notes started later, through the voice config in `note_on`.
    case controller_priority: write(rdram, m.channel, channel_state::priority, m.byte2); break;
    case controller_sustain: sustain(rdram, ctx, m); break;
    case controller_effect:
        write(rdram, m.channel, channel_state::fxmix, m.byte2);
        for_each_channel_voice(rdram, m.player, m.channel_number, [&](uint32_t state) {
            call_game(rdram, ctx, alSynSetFXMix, m.drvr, voice_of(state), m.byte2);
        });
        break;
    default: break;
    }
}

// A program outside the bank, or with no bank or no instrument, is ignored;
// notes already sounding keep their sound.
void program_change(uint8_t* rdram, morvex_context* ctx, const Message& m) {
    const uint32_t bank = read(rdram, m.player, seq_player::bank);
    // Program numbers at or past the bank's instrument count are out of range.
    if (bank == 0 || m.byte1 >= read(rdram, bank, sound_bank::instCount)) {
        return;
    }
    // The program indexes the bank's instrument pointer array; a null entry changes nothing.
    const uint32_t inst = read_u32(rdram, pointer_entry(bank, sound_bank_instruments, m.byte1));
    if (inst != 0) {
        call_game(rdram, ctx, __setInstChanState, m.player, inst, m.channel_number);
    }
}

void pitch_bend(uint8_t* rdram, morvex_context* ctx, const Message& m) {
    // The high 7 bits come from `byte2`. E.g. `byte2` 96 and `byte1` 0 give 12288, and with a bend
    // range of 200 that is (12288 − 8192) × 200 / 8192 = 100 cents; the division truncates toward
    // zero.
    const int32_t bend = (m.byte2 << 7) + m.byte1;
    const int32_t cents = (bend - bend_centre) * read(rdram, m.channel, channel_state::bendRange) / bend_centre;
    // Negative cents pass as their two's-complement bits.
    call_game(rdram, ctx, alCents2Ratio, static_cast<uint32_t>(cents));
    const float ratio = result_f32(ctx);
    // Stored on the channel so notes started later and vibrato updates use the same bend.
    write(rdram, m.channel, channel_state::pitchBend, ratio);
    for_each_channel_voice(rdram, m.player, m.channel_number, [&](uint32_t state) {
        const float pitch =
            (ratio * read(rdram, state, seq_voice_state::pitch)) * read(rdram, state, seq_voice_state::vibrato);
        call_game(rdram, ctx, alSynSetPitch, m.drvr, voice_of(state), bits_of(pitch));
    });
}

} // namespace

// __handleMIDIMsg(event): the player comes in s1. Messages on a channel the
// player does not have are ignored.
extern "C" void __handleMIDIMsg(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t evt = a0(ctx);
    // `handle_midi` puts the player in s1 (`r17`) before calling.
    const uint32_t player = static_cast<uint32_t>(ctx->r17);
    const uint8_t status = read(rdram, evt, seq_event::status);
    const uint32_t channel_number = status & 0x0F;
    // Data bytes below 0x80 and system messages from 0xF0 up are ignored, as is any channel at or
    // past the player's `maxChannels`.
    if (status < 0x80 || status >= 0xF0 || channel_number >= read(rdram, player, seq_player::maxChannels)) {
        return;
    }
    const Message m{player,
                    read(rdram, player, seq_player::drvr),
                    channel_number,
                    channel_record(rdram, player, channel_number),
                    read(rdram, evt, seq_event::byte1),
                    read(rdram, evt, seq_event::byte2)};
    switch (status & 0xF0) {
    case midi_note_on:
        // Velocity 0 means note off; a real note on starts a voice only while the player is
        // playing, but note offs are handled in any state.
        if (m.byte2 != 0) {
            if (read(rdram, player, seq_player::state) == seqp_playing) {
                note_on(rdram, ctx, m);
            }
            break;
        }
        note_off(rdram, ctx, m);
        break;
    case midi_note_off: note_off(rdram, ctx, m); break;
    case midi_key_pressure:
        // Key pressure replaces the velocity of that key's oldest active note and sets its volume
        // again.
        if (const uint32_t state = state_for_key(rdram, ctx, m); state != 0) {
            write(rdram, state, seq_voice_state::velocity, m.byte2);
            set_voice_volume(rdram, ctx, player, state, volume_ramp(rdram, player, state));
        }
        break;
    case midi_control_change: control_change(rdram, ctx, m); break;
    case midi_program_change: program_change(rdram, ctx, m); break;
    case midi_channel_pressure:
        // Channel pressure has one data byte, `byte1`, which becomes the velocity of every note on
        // the channel.
        for_each_channel_voice(rdram, player, channel_number, [&](uint32_t state) {
            write(rdram, state, seq_voice_state::velocity, m.byte1);
            set_voice_volume(rdram, ctx, player, state, volume_ramp(rdram, player, state));
        });
        break;
    case midi_pitch_bend: pitch_bend(rdram, ctx, m); break;
    default: break;
    }
}
