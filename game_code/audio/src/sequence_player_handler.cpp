// The sequence player's handler, called by the synthesizer in the audio
// frame: it carries out the player's due events (requests, sequence steps,
// note events and the heartbeat), schedules the next sequence event with its
// tempo and loop, and says when it wants to be called again.

#include "game_audio/functions.h"
#include "game_common/numeric.h"
#include "sequence_player.h"

using namespace quellmar;
using namespace quellmar::audio;
using morvex::sign_extend_32;

namespace {

constexpr int32_t stop_release = 50000; // microseconds

uint32_t queue_of(uint32_t player) { return player + seq_player::evtq.offset; }

// __handleMIDIMsg takes the player in s1.
void handle_midi(uint8_t* rdram, morvex_context* ctx, uint32_t player, uint32_t event) {
    ctx->r17 = sign_extend_32(player);
    call_game(rdram, ctx, __handleMIDIMsg, event);
}

// Reads the sequence's next event and carries it out. A meta event other
// than a tempo change leaves the reader inside it, so the reading stops there.
void step_sequence(uint8_t* rdram, morvex_context* ctx, uint32_t player) {
    const uint32_t target = read(rdram, player, seq_player::target);
    if (target == 0) {
        return;
    }
    GuestFrame frame(ctx, 0x28);
    const uint32_t evt = frame.local(0x18);
    write(rdram, evt, seq_event::type, -1); // what the reader leaves for an event it does not report
    call_game(rdram, ctx, alSeqNextEvent, target, evt);
    switch (read(rdram, evt, seq_event::type)) {
    case seq_midi_event:
        handle_midi(rdram, ctx, player, evt);
        call_game(rdram, ctx, __postNextSeqEvent, player);
        break;
    case seq_tempo_event:
        call_game(rdram, ctx, __handleMetaMsg, evt, player);
        call_game(rdram, ctx, __postNextSeqEvent, player);
        break;
    case seq_end_event:
        write(rdram, player, seq_player::state, seqp_stopping);
        post_seqp_event(rdram, ctx, player, seqp_stop_done, {}, after_everything);
        break;
    default: break;
    }
}

void set_volume(uint8_t* rdram, morvex_context* ctx, uint32_t player, int16_t volume) {
    write(rdram, player, seq_player::vol, volume);
    for_each_voice(rdram, player, [&](uint32_t state) {
        set_voice_volume(rdram, ctx, player, state, volume_ramp(rdram, player, state));
    });
}

void set_sequence(uint8_t* rdram, morvex_context* ctx, uint32_t player, uint32_t seq) {
    if (seq != 0) {
        write(rdram, player, seq_player::target, seq);
        write(rdram, player, seq_player::uspt,
              trunc_to_s32(read(rdram, seqp_default_tempo) * read(rdram, seq, seq_reader::qnpt)));
    } else {
        write(rdram, player, seq_player::target, 0);
        write(rdram, player, seq_player::uspt, no_sequence_uspt);
    }
    const uint32_t bank = read(rdram, player, seq_player::bank);
    if (bank != 0) {
        call_game(rdram, ctx, __initFromBank, player, bank);
    }
}

// Kills every voice still in use once everything else has been carried out.
void finish_stop(uint8_t* rdram, morvex_context* ctx, uint32_t player) {
    const uint32_t drvr = read(rdram, player, seq_player::drvr);
    for (uint32_t state = read(rdram, player, seq_player::vAllocHead); state != 0;
         state = read(rdram, player, seq_player::vAllocHead)) {
        call_game(rdram, ctx, alSynStopVoice, drvr, voice_of(state));
        call_game(rdram, ctx, alSynFreeVoice, drvr, voice_of(state));
        if (read(rdram, state, seq_voice_state::oscFlags) != 0) {
            call_game(rdram, ctx, __seqpStopOsc, player, state);
        }
        call_game(rdram, ctx, __unmapVoice, player, voice_of(state));
    }
    write(rdram, player, seq_player::curTime, 0);
    write(rdram, player, seq_player::state, seqp_stopped);
}

// Lets every note die away within 50 ms; the voices are freed after the last
// pending event.
void stop(uint8_t* rdram, morvex_context* ctx, uint32_t player) {
    call_game(rdram, ctx, alEvtqFlushType, queue_of(player), seqp_seq_step);
    call_game(rdram, ctx, alEvtqFlushType, queue_of(player), seqp_midi);
    for_each_voice(rdram, player, [&](uint32_t state) {
        if (call_game(rdram, ctx, __voiceNeedsNoteKill, player, voice_of(state), stop_release) != 0) {
            call_game(rdram, ctx, __seqpReleaseVoice, player, voice_of(state), stop_release);
        }
    });
    write(rdram, player, seq_player::state, seqp_stopping);
    post_seqp_event(rdram, ctx, player, seqp_stop_done, {}, after_everything);
}

void carry_out(uint8_t* rdram, morvex_context* ctx, uint32_t player) {
    const uint32_t evt = player + seq_player::nextEvent.offset;
    const int32_t state = read(rdram, player, seq_player::state);
    switch (read(rdram, evt, seqp_event::type)) {
    case seqp_seq_step: step_sequence(rdram, ctx, player); break;
    case seqp_midi: handle_midi(rdram, ctx, player, evt); break;
    case seqp_note_end: seqp_end_note(rdram, ctx, player, evt); break;
    case seqp_decay: seqp_start_decay(rdram, ctx, player, evt); break;
    case seqp_tremolo_update: seqp_update_tremolo(rdram, ctx, player, evt); break;
    case seqp_vibrato_update: seqp_update_vibrato(rdram, ctx, player, evt); break;
    case seqp_meta: call_game(rdram, ctx, __handleMetaMsg, evt, player); break;
    case seqp_heartbeat:
        post_seqp_event(rdram, ctx, player, seqp_heartbeat, {}, read(rdram, player, seq_player::frameTime));
        break;
    case seqp_volume: set_volume(rdram, ctx, player, read(rdram, evt, seqp_event::volume)); break;
    case seqp_loop:
        write(rdram, player, seq_player::loopStart, read(rdram, evt, seqp_event::pointer));
        write(rdram, player, seq_player::loopEnd, read(rdram, evt, seqp_event::word2));
        write(rdram, player, seq_player::loopCount, read(rdram, evt, seqp_event::word3));
        break;
    case seqp_channel_priority:
        // The channel comes with the event; one the player does not have is ignored.
        if (read(rdram, evt, seqp_event::channel) < read(rdram, player, seq_player::maxChannels)) {
            write(rdram, channel_record(rdram, player, read(rdram, evt, seqp_event::channel)), channel_state::priority,
                  read(rdram, evt, seqp_event::priority));
        }
        break;
    case seqp_set_sequence: set_sequence(rdram, ctx, player, read(rdram, evt, seqp_event::pointer)); break;
    case seqp_set_bank:
        write(rdram, player, seq_player::bank, read(rdram, evt, seqp_event::pointer));
        if (read(rdram, evt, seqp_event::pointer) != 0) {
            call_game(rdram, ctx, __initFromBank, player, read(rdram, evt, seqp_event::pointer));
        }
        break;
    case seqp_play:
        if (state != seqp_playing) {
            write(rdram, player, seq_player::state, seqp_playing);
            call_game(rdram, ctx, __postNextSeqEvent, player);
        }
        break;
    case seqp_stop_done:
        if (state == seqp_stopping) {
            finish_stop(rdram, ctx, player);
        }
        break;
    case seqp_stop:
        if (state == seqp_playing) {
            stop(rdram, ctx, player);
        }
        break;
    default: break;
    }
}

} // namespace

// __seqpVoiceHandler(player): v0 = microseconds until the next call. Events
// due together are carried out in one call. The heartbeat keeps an event
// pending at all times; should the queue still run empty (a heartbeat lost to
// a full pool), a new heartbeat is posted and the player is called again a
// heartbeat later, instead of looping without end.
extern "C" void __seqpVoiceHandler(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    const uint32_t next_event = player + seq_player::nextEvent.offset;
    PreserveCalleeSaved saved(ctx);
    while (true) {
        carry_out(rdram, ctx, player);
        int32_t delta = static_cast<int32_t>(call_game(rdram, ctx, alEvtqNextEvent, queue_of(player), next_event));
        if (delta == 0 && read(rdram, next_event, seqp_event::type) == -1) {
            const int32_t frame_time = read(rdram, player, seq_player::frameTime);
            post_seqp_event(rdram, ctx, player, seqp_heartbeat, {}, frame_time);
            delta = static_cast<int32_t>(call_game(rdram, ctx, alEvtqNextEvent, queue_of(player), next_event));
            if (delta == 0) {
                delta = frame_time;
            }
        }
        if (delta != 0) {
            write(rdram, player, seq_player::nextDelta, delta);
            write(rdram, player, seq_player::curTime, wrapping_add(read(rdram, player, seq_player::curTime), delta));
            return_s32(ctx, delta);
            return;
        }
        write(rdram, player, seq_player::nextDelta, 0);
    }
}

// __postNextSeqEvent(player): schedules the next sequence event while the
// player plays. When the event lies at or past the loop's end, the reader goes
// back to the loop's start first; the delay stays the one to the event peeked.
extern "C" void __postNextSeqEvent(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    const uint32_t target = read(rdram, player, seq_player::target);
    if (read(rdram, player, seq_player::state) != seqp_playing || target == 0) {
        return;
    }
    GuestFrame frame(ctx, 0x20);
    const uint32_t ticks_word = frame.local(0x18);
    if (call_game(rdram, ctx, __alSeqNextDelta, target, ticks_word) == 0) {
        return;
    }
    const int32_t ticks = read_s32(rdram, ticks_word);
    const int32_t count = read(rdram, player, seq_player::loopCount);
    const uint32_t loop_end = read(rdram, player, seq_player::loopEnd);
    if (count != 0 && loop_end != 0 &&
        wrapping_add(static_cast<int32_t>(call_game(rdram, ctx, alSeqGetTicks, target)), ticks) >=
            read(rdram, loop_end, seq_marker::curTicks)) {
        call_game(rdram, ctx, alSeqSetLoc, target, read(rdram, player, seq_player::loopStart));
        if (count != -1) {
            write(rdram, player, seq_player::loopCount, count - 1);
        }
    }
    const uint32_t delay = static_cast<uint32_t>(read(rdram, player, seq_player::uspt)) * static_cast<uint32_t>(ticks);
    post_seqp_event(rdram, ctx, player, seqp_seq_step, {}, static_cast<int32_t>(delay));
}

// __handleMetaMsg(event, player): a tempo change sets the microseconds per
// tick; other meta events are ignored.
extern "C" void __handleMetaMsg(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t evt = a0(ctx);
    const uint32_t player = a1(ctx);
    if (read(rdram, evt, seq_event::status) != status_meta || read(rdram, evt, seq_event::byte1) != meta_tempo) {
        return;
    }
    uint32_t tempo = 0; // microseconds per quarter note
    for (uint32_t i = 0; i < seq_event::tempo.count; i++) {
        tempo = (tempo << 8) | read(rdram, evt, seq_event::tempo[i]);
    }
    const uint32_t target = read(rdram, player, seq_player::target);
    write(rdram, player, seq_player::uspt,
          target != 0 ? trunc_to_s32(static_cast<float>(tempo) * read(rdram, target, seq_reader::qnpt))
                      : no_sequence_uspt);
}
