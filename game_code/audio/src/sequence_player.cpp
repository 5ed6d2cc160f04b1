// The sequence player's construction, the requests the game posts to it, and
// its channel table.

#include "sequence_player.h"
#include "game_audio/functions.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

// Stored as the player's frameTime.
constexpr int32_t heartbeat_period = 16000; // microseconds
constexpr int16_t unread_word = 255;
// Zero-based channel index that receives a bank's percussion.
constexpr uint32_t percussion_channel = 9;

// Always targets the player in a0 with zero delay. Omitted message words are zero.
void post_request(uint8_t* rdram, morvex_context* ctx, int16_t type, SeqpMessage message = {}) {
    post_seqp_event(rdram, ctx, a0(ctx), type, message, 0);
}

} // namespace

namespace quellmar::audio {

void post_seqp_event(uint8_t* rdram, morvex_context* ctx, uint32_t player, int16_t type, SeqpMessage message,
                     int32_t delta) {
    // The event queue lives inside the player record, at evtq.offset.
    post_audio_event(rdram, ctx, player + seq_player::evtq.offset, type, message.w1, message.w2, message.w3, delta);
}

} // namespace quellmar::audio

// alSeqpNew(player, config): the channels, the voice states and the event
// pool from the configuration's heap; the player is a client of the
// synthesizer and starts with a heartbeat.
extern "C" void alSeqpNew(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    const uint32_t config = a1(ctx);
    const uint32_t heap = read(rdram, config, seq_player_config::heap);
    write(rdram, player, seq_player::bank, 0);
    write(rdram, player, seq_player::target, 0);
    write(rdram, player, seq_player::curTime, 0);
    write(rdram, player, seq_player::uspt, no_sequence_uspt);
    write(rdram, player, seq_player::nextDelta, 0);
    write(rdram, player, seq_player::state, seqp_stopped);
    write(rdram, player, seq_player::reserved, unread_word);
    write(rdram, player, seq_player::vol, 0x7FFF);
    write(rdram, player, seq_player::drvr, read(rdram, synth_ptr));
    write(rdram, player, seq_player::frameTime, heartbeat_period);
    write(rdram, player, seq_player::debugFlags, read(rdram, config, seq_player_config::debugFlags));
    // maxChannels must be stored before __initChanState, which loops over it.
    write(rdram, player, seq_player::maxChannels, read(rdram, config, seq_player_config::maxChannels));
    write(rdram, player, seq_player::initOsc, read(rdram, config, seq_player_config::initOsc));
    write(rdram, player, seq_player::updateOsc, read(rdram, config, seq_player_config::updateOsc));
    write(rdram, player, seq_player::stopOsc, read(rdram, config, seq_player_config::stopOsc));
    write(rdram, player, seq_player::loopStart, 0);
    write(rdram, player, seq_player::loopEnd, 0);
    write(rdram, player, seq_player::loopCount, 0);
    // The first pending event is a heartbeat.
    write(rdram, player + seq_player::nextEvent.offset, seqp_event::type, seqp_heartbeat);

    // chanState must be set before __initChanState, because channel_record reads it.
    write(rdram, player, seq_player::chanState,
          heap_alloc(rdram, ctx, heap, read(rdram, config, seq_player_config::maxChannels), channel_state::size));
    call_game(rdram, ctx, __initChanState, player);

    const int32_t voices = read(rdram, config, seq_player_config::maxVoices);
    const uint32_t states = heap_alloc(rdram, ctx, heap, voices, seq_voice_state::size);
    write(rdram, player, seq_player::vFreeList, 0);
    // Each state is pushed onto the head of the free list, so 3 states end up linked as states[2],
    // states[1], states[0]. A count of 0 or less leaves the list empty.
    for (int32_t i = 0; i < voices; i++) {
        const uint32_t state = states + static_cast<uint32_t>(i) * seq_voice_state::size;
        write(rdram, state, seq_voice_state::next, read(rdram, player, seq_player::vFreeList));
        write(rdram, player, seq_player::vFreeList, state);
    }
    write(rdram, player, seq_player::vAllocHead, 0);
    write(rdram, player, seq_player::vAllocTail, 0);

    const int32_t events = read(rdram, config, seq_player_config::maxEvents);
    const uint32_t items = heap_alloc(rdram, ctx, heap, events, event_item::size);
    // The event pool initializes the queue embedded in the player.
    call_game(rdram, ctx, alEvtqNew, player + seq_player::evtq.offset, items, events);

    write(rdram, player, synth_client::next, 0);
    // The synthesizer calls __seqpVoiceHandler with the player as its client data. The player is
    // registered with the synthesizer found through synth_ptr.
    write(rdram, player, synth_client::handler, address_of::__seqpVoiceHandler);
    write(rdram, player, synth_client::clientData, player);
    call_game(rdram, ctx, alSynAddPlayer, read(rdram, synth_ptr), player);
}

// The requests only post events; the handler carries them out in the next
// audio frame.
extern "C" void alSeqpPlay(uint8_t* rdram, morvex_context* ctx) { post_request(rdram, ctx, seqp_play); }

extern "C" void alSeqpStop(uint8_t* rdram, morvex_context* ctx) { post_request(rdram, ctx, seqp_stop); }

// alSeqpSetVol(player, s16 volume).
extern "C" void alSeqpSetVol(uint8_t* rdram, morvex_context* ctx) {
    // The volume's low halfword goes into the top halfword of w1. For example, a1 0x12345678 posts
    // 0x56780000.
    post_request(rdram, ctx, seqp_volume, {(a1(ctx) & 0xFFFF) << 16});
}

// alSeqpLoop(player, start marker, end marker, passes; -1 = for ever).
extern "C" void alSeqpLoop(uint8_t* rdram, morvex_context* ctx) {
    // Start marker, end marker and pass count are posted as w1, w2 and w3.
    post_request(rdram, ctx, seqp_loop, {a1(ctx), a2(ctx), a3(ctx)});
}

extern "C" void alSeqpSetBank(uint8_t* rdram, morvex_context* ctx) {
    post_request(rdram, ctx, seqp_set_bank, {a1(ctx)});
}

extern "C" void alSeqpSetSeq(uint8_t* rdram, morvex_context* ctx) {
    post_request(rdram, ctx, seqp_set_sequence, {a1(ctx)});
}

extern "C" void __initChanState(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    // maxChannels is reread from the player on every pass.
    for (uint32_t ch = 0; ch < read(rdram, player, seq_player::maxChannels); ch++) {
        // Only the instrument is cleared here. The other fields are set to defaults by
        // __resetPerfChanState.
        write(rdram, channel_record(rdram, player, ch), channel_state::instrument, 0);
        call_game(rdram, ctx, __resetPerfChanState, player, ch);
    }
}

// __resetPerfChanState(player, channel): everything but the instrument.
extern "C" void __resetPerfChanState(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t channel = channel_record(rdram, a0(ctx), a1(ctx));
    write(rdram, channel, channel_state::bendRange, 200);
    write(rdram, channel, channel_state::unused, 0);
    write(rdram, channel, channel_state::pan, 64);
    write(rdram, channel, channel_state::priority, 5);
    write(rdram, channel, channel_state::vol, 127);
    write(rdram, channel, channel_state::fxmix, 0);
    write(rdram, channel, channel_state::sustain, 0);
    write(rdram, channel, channel_state::pitchBend, 1.0f);
}

// __setInstChanState(player, instrument, channel).
extern "C" void __setInstChanState(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t inst = a1(ctx);
    const uint32_t channel = channel_record(rdram, a0(ctx), a2(ctx));
    write(rdram, channel, channel_state::instrument, inst);
    // Only volume, pan, priority and bend range come from the instrument. The other channel fields
    // keep their values.
    write(rdram, channel, channel_state::vol, read(rdram, inst, instrument::volume));
    write(rdram, channel, channel_state::pan, read(rdram, inst, instrument::pan));
    write(rdram, channel, channel_state::priority, read(rdram, inst, instrument::priority));
    write(rdram, channel, channel_state::bendRange, read(rdram, inst, instrument::bendRange));
}

// __initFromBank(player, bank): every channel gets the bank's first
// instrument, channel 9 its percussion. The search for the first instrument
// stays inside the bank's table, and a bank without any leaves the channels
// reset and without an instrument; the percussion goes to channel 9 only when
// the player has one.
extern "C" void __initFromBank(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t player = a0(ctx);
    const uint32_t bank = a1(ctx);
    uint32_t inst = 0;
    // Takes the first nonzero entry among the first instCount entries. For example, entries 0, 0,
    // X give X at index 2, and an instCount of 0 or less gives none.
    for (int32_t i = 0; inst == 0 && i < read(rdram, bank, sound_bank::instCount); i++) {
        inst = read_u32(rdram, pointer_entry(bank, sound_bank_instruments, i));
    }
    const uint32_t channels = read(rdram, player, seq_player::maxChannels);
    for (uint32_t ch = 0; ch < channels; ch++) {
        // Every channel is reset before it is given an instrument, so performance settings from an
        // earlier bank do not remain.
        call_game(rdram, ctx, __resetPerfChanState, player, ch);
        if (inst != 0) {
            call_game(rdram, ctx, __setInstChanState, player, inst, ch);
        } else {
            write(rdram, channel_record(rdram, player, ch), channel_state::instrument, 0);
        }
    }
    const uint32_t percussion = read(rdram, bank, sound_bank::percussion);
    // A player with ten or fewer channels gets no percussion.
    if (percussion != 0 && percussion_channel < channels) {
        call_game(rdram, ctx, __setInstChanState, player, percussion, percussion_channel);
    }
}

// Their work is part of the handler.
extern "C" void __setUsptFromTempo(uint8_t*, morvex_context*) {}
// Like __setUsptFromTempo, it returns at once and changes nothing.
extern "C" void __handleNextSeqEvent(uint8_t*, morvex_context*) {}
