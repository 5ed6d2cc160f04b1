// The sound player: slots, requests posted as events, and its handler
// carrying them out on synthesizer voices during the audio frame.

#include <gtest/gtest.h>

#include <vector>

#include "audio_rig.h"
#include "game_audio/functions.h"
#include "game_audio/memory_map.h"

namespace quellmar::test {
namespace {

using namespace quellmar::audio;

// 5750 × 32000 / 1000000 = 184 exactly.
constexpr int32_t frame_samples = 184; // 5750 microseconds at 32 kHz

// Times are in microseconds; volumes are on the sample's 0 to 127 scale.
struct Envelope {
    int32_t attack = 10000, decay = 20000, release = 8000;
    uint8_t attack_volume = 127, decay_volume = 100;
};

class SoundPlayer : public testing::Test, protected AudioRig {
protected:
    // Two synthesizer voices and 64 update records are enough for one or two sounds.
    void SetUp() override { open_synth({.voices = 2, .updates = 64}); }

    // The player and its config are placed in rig memory, with the rig's heap, and built by
    // alSndpNew.
    uint32_t new_player(int32_t sounds = 4, int32_t events = 16) {
        const uint32_t player = place(sound_player::size);
        const uint32_t config = place(sound_player_config::size);
        write(rdram(), config, sound_player_config::maxSounds, sounds);
        write(rdram(), config, sound_player_config::maxEvents, events);
        write(rdram(), config, sound_player_config::heap, rig_heap);
        call(alSndpNew, {player, config});
        return player;
    }
    // Each sound gets its own envelope and a 64-byte wave table of type 1, both placed in rig
    // memory and linked from the sound record.
    uint32_t new_sound(const Envelope& e = {}, uint8_t sample_volume = 127, uint8_t sample_pan = 64) {
        const uint32_t envelope_record = place(audio::envelope::size);
        write(rdram(), envelope_record, envelope::attackTime, e.attack);
        write(rdram(), envelope_record, envelope::decayTime, e.decay);
        write(rdram(), envelope_record, envelope::releaseTime, e.release);
        write(rdram(), envelope_record, envelope::attackVolume, e.attack_volume);
        write(rdram(), envelope_record, envelope::decayVolume, e.decay_volume);
        const uint32_t wave = place(wave_table::size);
        write(rdram(), wave, wave_table::base, place(64));
        write(rdram(), wave, wave_table::len, 64);
        write(rdram(), wave, wave_table::type, 1);
        const uint32_t sound = place(bank_sound::size);
        write(rdram(), sound, bank_sound::envelope, envelope_record);
        write(rdram(), sound, bank_sound::waveTable, wave);
        write(rdram(), sound, bank_sound::sampleVolume, sample_volume);
        write(rdram(), sound, bank_sound::samplePan, sample_pan);
        return sound;
    }
    uint32_t slot(uint32_t player, int32_t index) {
        // Slots are sound_state::size apart from the player's sndState pointer.
        return read(rdram(), player, sound_player::sndState) + static_cast<uint32_t>(index) * sound_state::size;
    }
    int32_t state(uint32_t player, int32_t index) { return read(rdram(), slot(player, index), sound_state::state); }
    uint32_t select(uint32_t player, uint32_t sound) {
        // Allocates a slot for the sound and makes it the player's target, so that later play,
        // stop, pan and volume calls act on it.
        const uint32_t index = call(alSndpAllocate, {player, sound});
        call(alSndpSetSound, {player, index});
        return index;
    }
    // (type, data) of the updates waiting on the slot's physical voice.
    std::vector<std::pair<int16_t, uint32_t>> updates(uint32_t voice) {
        std::vector<std::pair<int16_t, uint32_t>> out;
        for (const VoiceUpdate& u : voice_updates(voice)) out.emplace_back(u.type, u.data);
        return out;
    }
    // Carries out the player's due events, as the audio frame would.
    int32_t handle(uint32_t player) { return static_cast<int32_t>(call(_sndpVoiceHandler, {player})); }
    int16_t next_type(uint32_t player) {
        // The type is the first halfword of the event waiting in nextEvent.
        return static_cast<int16_t>(memory.u16(player + sound_player::nextEvent.offset));
    }
    std::vector<int16_t> pending_types(uint32_t player) {
        return pending_event_types(player + sound_player::evtq.offset);
    }
};

TEST_F(SoundPlayer, ANewPlayerTicksAndHasNoSounds) {
    const uint32_t player = new_player(3, 8);
    // A new player has no target (-1). Its tick of 16000 microseconds waits in nextEvent, and the
    // player is linked as the synthesizer's head client with _sndpVoiceHandler as its handler.
    EXPECT_EQ(read(rdram(), player, sound_player::target), -1);
    EXPECT_EQ(read(rdram(), player, sound_player::frameTime), 16000);
    EXPECT_EQ(read(rdram(), player, sound_player::nextDelta), 16000);
    EXPECT_EQ(memory.u16(player + sound_player::nextEvent.offset), 5u) << "the tick waits in nextEvent";
    EXPECT_TRUE(pending_types(player).empty());
    EXPECT_EQ(read(rdram(), rig_synth, audio_synth::head), player);
    EXPECT_EQ(read(rdram(), player, synth_client::handler), address_of::_sndpVoiceHandler);
    for (int32_t i = 0; i < 3; i++) EXPECT_EQ(read(rdram(), slot(player, i), sound_state::sound), 0u);
}

TEST_F(SoundPlayer, SlotsTakeTheSoundsVolumeAndFreeOnlyWhenStopped) {
    const uint32_t player = new_player(3);
    const uint32_t loud = new_sound({}, 127), half = new_sound({}, 64);
    EXPECT_EQ(call(alSndpAllocate, {player, loud}), 0u);
    EXPECT_EQ(call(alSndpAllocate, {player, half}), 1u);
    // The slot volume is 0x7FFF × sampleVolume / 127, truncated: 127 gives 0x7FFF, and 64 gives
    // 2097088 / 127 = 16512.
    EXPECT_EQ(read(rdram(), slot(player, 0), sound_state::vol), 0x7FFF);
    EXPECT_EQ(read(rdram(), slot(player, 1), sound_state::vol), 16512);
    EXPECT_EQ(read(rdram(), slot(player, 1), sound_state::pitch), 1.0f);
    EXPECT_EQ(read(rdram(), slot(player, 1), sound_state::priority), 5);
    EXPECT_EQ(read(rdram(), slot(player, 1), sound_state::pan), 64u);
    EXPECT_EQ(call(alSndpAllocate, {player, loud}), 2u);
    // All three slots are taken, so a fourth allocation returns -1.
    EXPECT_EQ(static_cast<int32_t>(call(alSndpAllocate, {player, loud})), -1);

    call(alSndpSetSound, {player, 0});
    call(alSndpPlay, {player});
    frame(frame_samples);
    ASSERT_EQ(state(player, 0), 1);
    call(alSndpDeallocate, {player, 0});
    // Deallocating a slot in state 1 leaves the slot as it is. A stopped slot is cleared, and if
    // it is the target, the target is cleared too.
    EXPECT_EQ(read(rdram(), slot(player, 0), sound_state::sound), loud) << "a playing slot stays";
    call(alSndpSetSound, {player, 1});
    call(alSndpDeallocate, {player, 1});
    EXPECT_EQ(read(rdram(), slot(player, 1), sound_state::sound), 0u);
    EXPECT_EQ(read(rdram(), player, sound_player::target), -1) << "the target is cleared with it";
}

TEST_F(SoundPlayer, ThreePlaysInOneFrameStartTheSoundOnce) {
    const uint32_t player = new_player();
    select(player, new_sound());
    for (int i = 0; i < 3; i++) call(alSndpPlay, {player});
    // Each play is queued as its own type 0 event. The handler starts the sound only once and
    // returns the attack time, 10000.
    EXPECT_EQ(pending_types(player), (std::vector<int16_t>{0, 0, 0}));
    EXPECT_EQ(handle(player), 10000) << "the decay is next";
    EXPECT_EQ(state(player, 0), 1);
    EXPECT_EQ(call(alSndpGetState, {player}), 1u);
    const auto voice_updates = updates(slot(player, 0));
    ASSERT_EQ(voice_updates.size(), 5u) << "start, pan, volume, pitch, effect mix";
    EXPECT_EQ(voice_updates[0].first, 14);
    EXPECT_EQ(voice_updates[1], (std::pair<int16_t, uint32_t>{12, 64}));
    EXPECT_EQ(voice_updates[2], (std::pair<int16_t, uint32_t>{11, 0x7FFF})) << "attack volume 127 of 0x7FFF";
    EXPECT_EQ(voice_updates[3], (std::pair<int16_t, uint32_t>{7, std::bit_cast<uint32_t>(1.0f)}));
    // After the start, the decay event (6) waits in nextEvent and the tick (5) waits in the queue.
    EXPECT_EQ(next_type(player), 6);
    EXPECT_EQ(pending_types(player), (std::vector<int16_t>{5}));
    // Play does nothing while the slot is in state 1.
    call(alSndpPlay, {player});
    EXPECT_EQ(pending_types(player), (std::vector<int16_t>{5})) << "a playing slot posts no play";
}

TEST_F(SoundPlayer, TheEnvelopeRunsAttackDecayAndReleaseToTheEnd) {
    const uint32_t player = new_player();
    select(player, new_sound({.attack = 10000, .decay = 20000, .release = 8000}));
    call(alSndpPlay, {player});
    std::vector<int32_t> states;
    for (int f = 0; f < 10; f++) {
        // Frames end at 5750, 11500, ..., 28750, 34500 and 40250 microseconds. So the state after
        // frame index 5 is 2 and after index 6 is 0.
        frame(frame_samples);
        states.push_back(state(player, 0));
    }
    // 5750 us a frame: the decay ends at 30000 (frame 5), the release at 38000 (frame 6).
    EXPECT_EQ(states, (std::vector<int32_t>{1, 1, 1, 1, 1, 2, 0, 0, 0, 0}));
    EXPECT_EQ(read(rdram(), slot(player, 0), synth_voice::pvoice), 0u) << "the voice was freed";
    EXPECT_EQ(pending_types(player), std::vector<int16_t>{});
}

TEST_F(SoundPlayer, AStopInThePlaysFrameReleasesAtOnce) {
    const uint32_t player = new_player();
    select(player, new_sound());
    call(alSndpPlay, {player});
    call(alSndpStop, {player});
    // A stop that follows the play before any frame goes straight into release: the state is 2,
    // and the end event waits in nextEvent.
    EXPECT_EQ(handle(player), 8000) << "the release";
    EXPECT_EQ(state(player, 0), 2);
    EXPECT_EQ(next_type(player), 7);
    EXPECT_EQ(pending_types(player), (std::vector<int16_t>{6, 5})) << "the end comes before the decay";
}

TEST_F(SoundPlayer, AZeroReleaseEndsTheSoundAndDropsItsEvents) {
    const uint32_t player = new_player();
    select(player, new_sound({.attack = 1000, .decay = -1, .release = 0}));
    call(alSndpPlay, {player});
    // The first handling returns the 1000-microsecond attack. The second returns the rest of the
    // tick, 16000 - 1000 = 15000.
    EXPECT_EQ(handle(player), 1000);
    ASSERT_EQ(state(player, 0), 1);
    EXPECT_EQ(handle(player), 15000) << "a decay time of -1 holds the sound: only the tick is left";
    call(alSndpStop, {player});
    call(alSndpSetPan, {player, 10});
    call(alSndpSetVol, {player, 10});
    // The stop, pan and volume requests wait as types 1, 2 and 3.
    EXPECT_EQ(pending_types(player), (std::vector<int16_t>{1, 2, 3}));
    // The tick in nextEvent runs first and posts the next one behind the requests.
    EXPECT_EQ(handle(player), 16000);
    EXPECT_EQ(state(player, 0), 0);
    EXPECT_EQ(read(rdram(), slot(player, 0), sound_state::pan), 64u) << "the pan after the stop was dropped";
    // With a zero release the stop ends the sound at once, and the later pan and volume requests
    // are dropped, so both keep their first values.
    EXPECT_EQ(read(rdram(), slot(player, 0), sound_state::vol), 0x7FFF);
    EXPECT_TRUE(pending_types(player).empty());
    EXPECT_EQ(read(rdram(), slot(player, 0), synth_voice::pvoice), 0u);
}

TEST_F(SoundPlayer, PanAndVolumeChangesFollowTheSound) {
    const uint32_t player = new_player();
    struct Case {
        uint8_t sample_pan, pan, combined;
    };
    // The voice pan is sample_pan + pan - 64, kept within 0 to 127. For example, 100 + 90 - 64 =
    // 126, 64 + 10 - 64 = 10, 0 + 0 - 64 gives 0, and 127 + 127 - 64 gives 127.
    const Case cases[] = {{0, 0, 0}, {127, 127, 127}, {64, 10, 10}, {100, 90, 126}};
    for (const Case& c : cases) {
        // SetUp is run for each case, so that each case has a fresh synthesizer with free voices
        // and updates.
        SetUp();
        const uint32_t p = new_player();
        select(p, new_sound({.decay = -1}, 127, c.sample_pan));
        call(alSndpPlay, {p});
        handle(p);
        call(alSndpSetPan, {p, c.pan});
        call(alSndpSetVol, {p, 0x4000});
        // Type 99 makes the waiting event a no-op, so only the pan and volume requests are carried
        // out.
        write(rdram(), p + sound_player::nextEvent.offset, audio_event::type, 99); // nothing to carry out first
        handle(p);
        const auto voice_updates = updates(slot(p, 0));
        ASSERT_GE(voice_updates.size(), 2u);
        EXPECT_EQ(voice_updates[voice_updates.size() - 2], (std::pair<int16_t, uint32_t>{12, c.combined}))
            << int{c.sample_pan} << " " << int{c.pan};
        // The decay volume scales the new volume: 100 × 0x4000 / 127 = 12900.
        EXPECT_EQ(voice_updates.back(), (std::pair<int16_t, uint32_t>{11, 100 * 0x4000 / 127}))
            << "the decay level of the new volume";
    }
    (void)player;
}

TEST_F(SoundPlayer, APlayerWhoseTickWasLostStillReturns) {
    const uint32_t player = new_player(2, 1);
    select(player, new_sound());
    // The volume request takes the queue's only item.
    call(alSndpSetVol, {player, 0x1000}); // fills the one-item queue
    frame(frame_samples);
    EXPECT_EQ(read(rdram(), slot(player, 0), sound_state::vol), 0x1000);
    // A tick is 16000 microseconds, or 512 samples. After five frames (920 samples), samplesLeft
    // is 1024: the player was called at 0 and at 512, and is next due at 1024.
    EXPECT_EQ(read(rdram(), player, sound_player::nextDelta), 16000) << "a new tick, a tick later";
    EXPECT_EQ(memory.u16(player + sound_player::nextEvent.offset), 5u);
    for (int f = 0; f < 4; f++) frame(frame_samples);
    EXPECT_EQ(read(rdram(), player, synth_client::samplesLeft), 2 * 512) << "called at 0 and a tick later";

    const uint32_t without_events = new_player(1, 0);
    frame(frame_samples);
    // The player added after five frames is first called at 920 and is next due 512 samples later,
    // at 1432.
    EXPECT_EQ(read(rdram(), without_events, synth_client::samplesLeft), 5 * frame_samples + 512)
        << "with no queue at all it is still called once a tick";
}

} // namespace
} // namespace quellmar::test
