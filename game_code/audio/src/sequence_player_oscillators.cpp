// Tremolo and vibrato of the sequence player's notes, through the oscillator
// routines the player was given (the game gives none). A routine address of 0
// is never called: without an update routine an oscillator stops updating.

#include "game_audio/functions.h"
#include "game_common/numeric.h"
#include "sequence_player.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

// Settings bytes of an instrument's oscillator, from its type byte.
constexpr uint32_t osc_rate = 1;
constexpr uint32_t osc_depth = 2;
constexpr uint32_t osc_delay = 3;

uint32_t state_word(uint8_t* rdram, uint32_t event) { return read(rdram, event, seqp_event::word2); }

// Carries out an oscillator update event: the player's updateOsc gives the
// oscillator's new value, `apply` hands it to the note, and the update comes
// again after the time updateOsc returned. Without an update routine the
// oscillator stays where it is.
template <typename Apply>
void update(uint8_t* rdram, morvex_context* ctx, uint32_t player, uint32_t event, Apply apply) {
    const uint32_t routine = read(rdram, player, seq_player::updateOsc);
    if (routine == 0) {
        return;
    }
    GuestFrame frame(ctx, 0x20);
    const uint32_t value_word = frame.local(0x18);
    write_u32(rdram, value_word, 0);
    CallArguments(rdram, ctx).u32(state_word(rdram, event)).u32(value_word);
    call_function(rdram, ctx, routine);
    const int32_t delay = result_s32(ctx);
    apply(read(rdram, event, seqp_event::pointer), float_of(read_u32(rdram, value_word)));
    post_seqp_event(rdram, ctx, player, read(rdram, event, seqp_event::type),
                    {read(rdram, event, seqp_event::pointer), state_word(rdram, event),
                     static_cast<uint32_t>(read(rdram, event, seqp_event::word3))},
                    delay);
}

} // namespace

namespace quellmar::audio {

void start_oscillator(uint8_t* rdram, morvex_context* ctx, uint32_t player, uint32_t state, int16_t update_type,
                      uint8_t flag, uint32_t settings, uint32_t channel, float& value) {
    const uint32_t routine = read(rdram, player, seq_player::initOsc);
    const uint8_t type = read_u8(rdram, settings);
    if (type == 0 || routine == 0) {
        return;
    }
    GuestFrame frame(ctx, 0x28);
    const uint32_t osc_state = frame.local(0x18);
    const uint32_t value_word = frame.local(0x1C);
    write_u32(rdram, osc_state, 0);
    write_u32(rdram, value_word, bits_of(value));
    CallArguments(rdram, ctx)
        .u32(osc_state)
        .u32(value_word)
        .u32(type)
        .u32(read_u8(rdram, settings + osc_rate))
        .u32(read_u8(rdram, settings + osc_depth))
        .u32(read_u8(rdram, settings + osc_delay));
    call_function(rdram, ctx, routine);
    const int32_t delay = result_s32(ctx);
    value = float_of(read_u32(rdram, value_word));
    if (delay != 0) {
        post_seqp_event(rdram, ctx, player, update_type, {state, read_u32(rdram, osc_state), channel << 24}, delay);
        write(rdram, state, seq_voice_state::oscFlags, read(rdram, state, seq_voice_state::oscFlags) | flag);
    }
}

// tremolo_update {state, oscillator}: the note's volume follows the tremolo.
void seqp_update_tremolo(uint8_t* rdram, morvex_context* ctx, uint32_t player, uint32_t event) {
    update(rdram, ctx, player, event, [&](uint32_t state, float value) {
        write(rdram, state, seq_voice_state::tremelo, static_cast<uint8_t>(trunc_to_s32(value)));
        set_voice_volume(rdram, ctx, player, state, volume_ramp(rdram, player, state));
    });
}

// vibrato_update {state, oscillator, channel}: the note's pitch follows the
// vibrato.
void seqp_update_vibrato(uint8_t* rdram, morvex_context* ctx, uint32_t player, uint32_t event) {
    update(rdram, ctx, player, event, [&](uint32_t state, float value) {
        write(rdram, state, seq_voice_state::vibrato, value);
        const uint32_t channel = channel_record(rdram, player, read(rdram, event, seqp_event::oscChannel));
        const float pitch =
            (read(rdram, state, seq_voice_state::pitch) * value) * read(rdram, channel, channel_state::pitchBend);
        call_game(rdram, ctx, alSynSetPitch, read(rdram, player, seq_player::drvr), voice_of(state), bits_of(pitch));
    });
}

} // namespace quellmar::audio

// __seqpStopOsc(player, state): the state's pending oscillator updates are
// dropped and their oscillators stopped.
extern "C" void __seqpStopOsc(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    const uint32_t state = a1(ctx);
    const uint32_t queue = player + seq_player::evtq.offset;
    uint32_t item = first_pending(rdram, queue);
    while (item != 0 && read(rdram, state, seq_voice_state::oscFlags) != 0) {
        const uint32_t next = read(rdram, item, audio_link::next);
        const uint32_t evt = event_of(item);
        const int16_t type = read(rdram, evt, seqp_event::type);
        if ((type == seqp_tremolo_update || type == seqp_vibrato_update) &&
            read(rdram, evt, seqp_event::pointer) == state) {
            if (const uint32_t routine = read(rdram, player, seq_player::stopOsc); routine != 0) {
                CallArguments(rdram, ctx).u32(state_word(rdram, evt));
                call_function(rdram, ctx, routine);
            }
            remove_pending_item(rdram, ctx, queue, item);
            const uint8_t cleared = type == seqp_tremolo_update ? osc_tremolo : osc_vibrato;
            write(rdram, state, seq_voice_state::oscFlags,
                  static_cast<uint8_t>(read(rdram, state, seq_voice_state::oscFlags) & ~cleared));
        }
        item = next;
    }
}
