#pragma once
// Shared by the sequence player's routines: its states and event types,
// posting an event, its channels, the voice states of its notes and the ramp
// of a volume change.

#include <cstdint>

#include "audio_library.h"

namespace quellmar::audio {

enum seqp_state : int32_t {
    seqp_stopped = 0,
    seqp_playing = 1,
    seqp_stopping = 2,
};

enum seqp_event_type : int16_t {
    seqp_seq_step = 0,
    seqp_midi = 2,
    seqp_note_end = 5,
    seqp_decay = 6,
    seqp_meta = 7,
    seqp_heartbeat = 9,
    seqp_volume = 10,
    seqp_loop = 11,
    seqp_channel_priority = 12,
    seqp_set_sequence = 13,
    seqp_set_bank = 14,
    seqp_play = 15,
    seqp_stop_done = 16,
    seqp_stop = 17,
    seqp_tremolo_update = 22,
    seqp_vibrato_update = 23,
};

// Note phases of a voice state.
enum seqp_note_phase : uint8_t {
    note_key_down = 0,
    note_sustained = 2,
    note_released = 3,
    note_held_by_pedal = 4,
};

// Envelope phases of a voice state.
enum seqp_envelope_phase : uint8_t {
    envelope_attack = 0,
    envelope_decay = 1,
    envelope_release = 3,
};

// Oscillator flags of a voice state.
inline constexpr uint8_t osc_tremolo = 0x01;
inline constexpr uint8_t osc_vibrato = 0x02;

// Microseconds per tick while no sequence is set.
inline constexpr int32_t no_sequence_uspt = 488;
// Behind every pending event.
inline constexpr int32_t after_everything = 0x7FFFFFFF;
// The ramp of a volume change once the envelope segment is over.
inline constexpr int32_t late_ramp = 1000; // microseconds

// The three message words of an event, at +0x04, +0x08 and +0x0C; a halfword
// or byte field sits in its word's top bytes.
struct SeqpMessage {
    uint32_t w1 = 0;
    uint32_t w2 = 0;
    uint32_t w3 = 0;
};

// Posts an event of `type` into the player's queue.
void post_seqp_event(uint8_t* rdram, morvex_context* ctx, uint32_t player, int16_t type, SeqpMessage message,
                     int32_t delta);

inline uint32_t channel_record(uint8_t* rdram, uint32_t player, uint32_t channel) {
    return read(rdram, player, seq_player::chanState) + channel * channel_state::size;
}

// A state's synthesizer voice, and the state a voice belongs to.
constexpr uint32_t voice_of(uint32_t state) { return state + seq_voice_state::voice.offset; }
inline uint32_t state_of(uint8_t* rdram, uint32_t voice) { return read(rdram, voice, synth_voice::clientPrivate); }

// Visits every voice state in use, from vAllocHead; the next one is read
// before the visit.
template <typename Visit>
void for_each_voice(uint8_t* rdram, uint32_t player, Visit visit) {
    uint32_t state = read(rdram, player, seq_player::vAllocHead);
    while (state != 0) {
        const uint32_t next = read(rdram, state, seq_voice_state::next);
        visit(state);
        state = next;
    }
}

// Visits the voice states in use whose channel is `channel`.
template <typename Visit>
void for_each_channel_voice(uint8_t* rdram, uint32_t player, uint32_t channel, Visit visit) {
    for_each_voice(rdram, player, [&](uint32_t state) {
        if (read(rdram, state, seq_voice_state::channel) == channel) {
            visit(state);
        }
    });
}

// The ramp of a volume change: the rest of the envelope segment, or 1000 us
// once it is over.
inline int32_t volume_ramp(uint8_t* rdram, uint32_t player, uint32_t state) {
    const int32_t left =
        wrapping_sub(read(rdram, state, seq_voice_state::envEndTime), read(rdram, player, seq_player::curTime));
    return left < 0 ? late_ramp : left;
}

// The voice's volume (__vsVol) handed to the synthesizer over `ramp`.
void set_voice_volume(uint8_t* rdram, morvex_context* ctx, uint32_t player, uint32_t state, int32_t ramp);

// The release time of the sound a state plays.
inline int32_t release_time(uint8_t* rdram, uint32_t state) {
    return read(rdram, read(rdram, read(rdram, state, seq_voice_state::sound), bank_sound::envelope),
                envelope::releaseTime);
}

// The voice events the handler carries out for the notes.
void seqp_end_note(uint8_t* rdram, morvex_context* ctx, uint32_t player, uint32_t event);
void seqp_start_decay(uint8_t* rdram, morvex_context* ctx, uint32_t player, uint32_t event);
void seqp_update_tremolo(uint8_t* rdram, morvex_context* ctx, uint32_t player, uint32_t event);
void seqp_update_vibrato(uint8_t* rdram, morvex_context* ctx, uint32_t player, uint32_t event);

// Starts a new note's tremolo or vibrato through the player's initOsc, when
// the instrument asks for one: `settings` is the address of the instrument's
// four bytes (type, rate, depth, delay), `value` the oscillator's start value,
// which receives its first value. When the oscillator runs, an update event of
// `update_type` is posted and `flag` set in the state.
void start_oscillator(uint8_t* rdram, morvex_context* ctx, uint32_t player, uint32_t state, int16_t update_type,
                      uint8_t flag, uint32_t settings, uint32_t channel, float& value);

} // namespace quellmar::audio
