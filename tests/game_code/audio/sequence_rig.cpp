/*
 * Builds and drives a sequence player for the tests. new_player lays out a config in rig memory
 * and calls alSeqpNew on it; load_bank and load_sequence place test-built files in rig memory and
 * hand them to alBnkfNew and alSeqNew. start posts bank, sequence and play, then runs the handler
 * once so they take effect. midi writes one event and calls the MIDI handler directly, and the
 * readers walk the player's channel table, voice list and event slot. new_player must come first,
 * because every other member uses `player`.
 */
#include "sequence_rig.h"

#include "game_audio/functions.h"
#include "morvex_abi/o32.h"

namespace quellmar::test {

using namespace quellmar::audio;

namespace {

// 64 KiB, placed on the first load_bank and shared by every later bank.
constexpr uint32_t wave_area_bytes = 0x10000;

} // namespace

uint32_t SequenceRig::new_player(const PlayerOptions& options) {
    player = place(seq_player::size);
    const uint32_t config = place(seq_player_config::size);
    write(rdram(), config, seq_player_config::maxVoices, options.voices);
    write(rdram(), config, seq_player_config::maxEvents, options.events);
    write(rdram(), config, seq_player_config::maxChannels, options.channels);
    // The test of a new player checks that this value reappears on the player.
    write(rdram(), config, seq_player_config::debugFlags, 7);
    write(rdram(), config, seq_player_config::heap, rig_heap);
    write(rdram(), config, seq_player_config::initOsc, options.init_osc);
    write(rdram(), config, seq_player_config::updateOsc, options.update_osc);
    write(rdram(), config, seq_player_config::stopOsc, options.stop_osc);
    call(alSeqpNew, {player, config});
    return player;
}

uint32_t SequenceRig::load_bank(const std::vector<InstrumentSpec>& instruments, const InstrumentSpec* percussion) {
    // Zero means no area has been placed yet, so all banks of one rig share the same wave area.
    if (waves == 0) {
        waves = place(wave_area_bytes);
    }
    const std::vector<uint8_t> bytes = bank_file(instruments, percussion);
    const uint32_t file = place(static_cast<uint32_t>(bytes.size()));
    memory.write_bytes(file, bytes);
    call(alBnkfNew, {file, waves});
    // After alBnkfNew, the word at offset 4 of the file holds the bank's address.
    return memory.u32(file + 4);
}

uint32_t SequenceRig::load_sequence(const std::vector<uint8_t>& midi) {
    const uint32_t data = place(static_cast<uint32_t>(midi.size()));
    memory.write_bytes(data, midi);
    const uint32_t reader = place(seq_reader::size);
    // The reader is what alSeqpSetSeq takes as the sequence.
    call(alSeqNew, {reader, data, static_cast<uint32_t>(midi.size())});
    return reader;
}

void SequenceRig::start(uint32_t bank, uint32_t sequence) {
    call(alSeqpSetBank, {player, bank});
    call(alSeqpSetSeq, {player, sequence});
    call(alSeqpPlay, {player});
    // Requests only post events; this one call carries out all three.
    handle();
}

void SequenceRig::midi(uint8_t status, uint8_t byte1, uint8_t byte2) {
    const uint32_t event = place(seq_event::size);
    write(rdram(), event, seq_event::type, 1);
    write(rdram(), event, seq_event::status, status);
    write(rdram(), event, seq_event::byte1, byte1);
    write(rdram(), event, seq_event::byte2, byte2);
    ctx->r17 = morvex::sign_extend_32(player); // the player comes in s1
    call(__handleMIDIMsg, {event});
}

uint32_t SequenceRig::channel(uint32_t ch) const {
    // Channel states lie contiguously, channel_state::size apart.
    return read(rdram(), player, seq_player::chanState) + ch * channel_state::size;
}

std::vector<uint32_t> SequenceRig::notes() const {
    std::vector<uint32_t> out;
    // Follows `next` from vAllocHead until a zero link.
    for (uint32_t s = read(rdram(), player, seq_player::vAllocHead); s != 0;
         s = read(rdram(), s, seq_voice_state::next)) {
        out.push_back(s);
    }
    return out;
}

int16_t SequenceRig::next_type() const {
    // nextEvent is embedded in the player, so its type is read at that offset.
    return read(rdram(), player + seq_player::nextEvent.offset, seqp_event::type);
}

} // namespace quellmar::test
