#pragma once
// A sequence player on the rig's synthesizer: banks of raw waves and MIDI
// files built by the test, the player's handler and MIDI messages called
// directly, and views of its channels, notes and pending events.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio_files.h"
#include "audio_rig.h"
#include "game_audio/functions.h"
#include "game_audio/memory_map.h"

namespace quellmar::test {

struct PlayerOptions {
    int32_t voices = 8;
    int32_t events = 48;
    uint8_t channels = 16;
    uint32_t init_osc = 0, update_osc = 0, stop_osc = 0;
};

class SequenceRig : public testing::Test, protected AudioRig {
protected:
    // 32000 Hz: 1000 microseconds are 32 samples.
    void SetUp() override { open_synth({.voices = 4, .updates = 96, .output_rate = 32000}); }

    uint32_t new_player(const PlayerOptions& options = {});
    // The bank of a bank file built from `instruments`, patched against the
    // rig's wave area; returns the bank.
    uint32_t load_bank(const std::vector<InstrumentSpec>& instruments, const InstrumentSpec* percussion = nullptr);
    // Waves of the loaded banks, at offsets into this area.
    uint32_t wave_area() const { return waves; }
    // A sequence reader on the MIDI file.
    uint32_t load_sequence(const std::vector<uint8_t>& midi);
    // Sets bank and sequence and starts playing, carried out by one handler call.
    void start(uint32_t bank, uint32_t sequence);

    // The handler, as the audio frame calls it: v0.
    int32_t handle() { return static_cast<int32_t>(call(__seqpVoiceHandler, {player})); }
    // One MIDI message, as the handler hands it on.
    void midi(uint8_t status, uint8_t byte1, uint8_t byte2 = 0);

    uint32_t channel(uint32_t ch) const;
    // The voice states in use, from the head of the list.
    std::vector<uint32_t> notes() const;
    std::vector<PendingEvent> pending() const { return pending_events(player + audio::seq_player::evtq.offset); }
    std::vector<int16_t> pending_types() const { return pending_event_types(player + audio::seq_player::evtq.offset); }
    int16_t next_type() const;
    // A state's synthesizer voice.
    static uint32_t voice_of(uint32_t state) { return state + audio::seq_voice_state::voice.offset; }

    uint32_t player = 0;
    uint32_t waves = 0;
};

} // namespace quellmar::test
