// The sequence player's MIDI messages and notes: pitch, bend, volume and pan,
// the envelope, the sustain pedal, the sound of a key, voice states,
// controllers, oscillators, and where notes start in the rendered output.

#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <vector>

#include "game_audio/functions.h"
#include "game_common/call.h"
#include "game_test/guest_callbacks.h"
#include "note_timing.h"
#include "sequence_rig.h"

namespace quellmar::test {
namespace {

using namespace quellmar::audio;

// These are update types as they appear in a physical voice's update list. The tests match on them
// to find the last start, pitch, volume, pan or effect change sent for a note.
constexpr int16_t update_set_pitch = 7;
constexpr int16_t update_set_volume = 11;
constexpr int16_t update_set_pan = 12;
constexpr int16_t update_start = 13;
constexpr int16_t update_set_fx = 16;

// 10 ms attack to level 127, 20 ms decay to 100, 8 ms release.
const SoundSpec plain{.wave_offset = 0,
                      .wave_bytes = 512,
                      .attack = 10000,
                      .decay = 20000,
                      .release = 8000,
                      .attack_volume = 127,
                      .decay_volume = 100};

// Samples of a ramp at the rig's 32 kHz, rounded down to 16.
constexpr int32_t samples(int32_t micros) { return (micros * 32 / 1000) & ~15; }

// Every test gets a fresh player built from `options` in SetUp. Tests that change `options`, or
// that run several cases, call SetUp again, which replaces the player before any bank is loaded.
class SequenceMidi : public SequenceRig {
protected:
    void SetUp() override {
        SequenceRig::SetUp();
        new_player(options);
    }
    // A playing player on a bank of one instrument.
    uint32_t play(const InstrumentSpec& inst) {
        const uint32_t bank = load_bank({inst});
        start(bank, 0);
        return bank;
    }
    uint32_t play(const SoundSpec& sound = plain) { return play(InstrumentSpec{.sounds = {sound}}); }

    // The cents go in as the bit pattern of a signed int, so −205 arrives as a wrapped unsigned
    // word. The result is read back as a float.
    float cents_ratio(int32_t cents) { return call_f32(alCents2Ratio, {static_cast<uint32_t>(cents)}); }
    // Keeps only the low 16 bits of the result and reads them as signed.
    int16_t vs_vol(uint32_t state) { return static_cast<int16_t>(call(__vsVol, {state, player})); }
    template <typename T>
    T field(uint32_t record, Field<T> f) const {
        return read(rdram(), record, f);
    }
    // The last update of `type` waiting on a note's physical voice.
    std::optional<VoiceUpdate> last_update(uint32_t state, int16_t type) {
        std::optional<VoiceUpdate> found;
        for (const VoiceUpdate& u : voice_updates(voice_of(state))) {
            if (u.type == type) found = u;
        }
        return found;
    }
    size_t count_updates(uint32_t state, int16_t type) {
        size_t n = 0;
        for (const VoiceUpdate& u : voice_updates(voice_of(state))) n += u.type == type ? 1 : 0;
        return n;
    }

    // These stay at their defaults unless a test changes them before calling SetUp again.
    PlayerOptions options;
};

TEST_F(SequenceMidi, NotesStartAtTheirKeysPitchWithTheirEnvelope) {
    struct Case {
        uint8_t key, base;
        int8_t detune;
        int32_t cents;
    };
    // The cents are (key − base) × 100 + detune. So 72 − 60 gives 1200, 58 − 60 with −5 gives
    // −205, and 61 − 60 with 3 gives 103.
    const Case cases[] = {{60, 60, 0, 0}, {72, 60, 0, 1200}, {58, 60, -5, -205}, {61, 60, 3, 103}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cents);
        // Rebuilds the player so that each case holds exactly one note.
        SetUp();
        SoundSpec sound = plain;
        sound.key_base = c.base;
        sound.detune = c.detune;
        play(sound);
        midi(0x90, c.key, 100);
        ASSERT_EQ(notes().size(), 1u);
        const uint32_t note = notes()[0];
        const float pitch = cents_ratio(c.cents);
        // Only the unshifted case has an exact ratio known in advance.
        if (c.cents == 0) EXPECT_EQ(pitch, 1.0f);
        EXPECT_EQ(field(note, seq_voice_state::pitch), pitch);
        const std::optional<VoiceUpdate> start = last_update(note, update_start);
        ASSERT_TRUE(start.has_value());
        // The start update carries the pitch's float bits in data and the note's volume in the
        // high half of data2.
        EXPECT_EQ(start->data, std::bit_cast<uint32_t>(pitch)) << "bend 1 and no vibrato";
        EXPECT_EQ(static_cast<int16_t>(start->data2 >> 16), vs_vol(note));
    }
    // From here on the note is the last case's, key 61.
    const uint32_t note = notes()[0];
    EXPECT_EQ(field(note, seq_voice_state::key), 61u);
    EXPECT_EQ(field(note, seq_voice_state::velocity), 100u);
    EXPECT_EQ(field(note, seq_voice_state::channel), 0u);
    EXPECT_EQ(field(note, seq_voice_state::phase), 0u);
    EXPECT_EQ(field(note, seq_voice_state::envPhase), 0u);
    EXPECT_EQ(field(note, seq_voice_state::envVol), 127u);
    // The attack segment ends 10000 us after the note starts, the sound's attack time.
    EXPECT_EQ(field(note, seq_voice_state::envEndTime), field(player, seq_player::curTime) + 10000);
    EXPECT_EQ(field(note, seq_voice_state::tremelo), 127u);
    EXPECT_EQ(field(note, seq_voice_state::vibrato), 1.0f);
    EXPECT_EQ(field(note, seq_voice_state::oscFlags), 0u);
    EXPECT_EQ(field(voice_of(note), synth_voice::clientPrivate), note);
    EXPECT_EQ(vs_vol(note), 24808) << "velocity 100, everything else at its maximum";
    EXPECT_EQ(pending(), (std::vector<PendingEvent>{{6, 10000}})) << "the decay after the attack";
    // The pending list head sits at offset 8 of the player's queue. Its first item holds the event
    // from offset 12, as in the queue tests.
    const uint32_t decay = read(rdram(), player + seq_player::evtq.offset + 8, audio_link::next) + 12;
    EXPECT_EQ(field(decay, seqp_event::pointer), voice_of(note));
    EXPECT_EQ(field(decay, seqp_event::decayTime), 20000);
    EXPECT_EQ(field(decay, seqp_event::decayVolume), 100u);

    // The decay goes to its level over its time.
    handle(); // the heartbeat in nextEvent
    handle(); // the decay
    EXPECT_EQ(field(note, seq_voice_state::envPhase), 1u);
    EXPECT_EQ(field(note, seq_voice_state::envVol), 100u);
    const std::optional<VoiceUpdate> decay_volume = last_update(note, update_set_volume);
    ASSERT_TRUE(decay_volume.has_value());
    EXPECT_EQ(static_cast<int32_t>(decay_volume->data), vs_vol(note));
    // The ramp length is in output samples: 20000 us at 32 kHz is 640.
    EXPECT_EQ(static_cast<int32_t>(decay_volume->data2), samples(20000));
}

TEST_F(SequenceMidi, VolumeAndPanOfANoteComeFromSoundChannelPlayerAndNote) {
    play();
    midi(0x90, 60, 100);
    const uint32_t note = notes()[0];
    const uint32_t sound = field(note, seq_voice_state::sound);
    struct Volume {
        uint8_t sample, channel;
        int16_t player;
        uint8_t velocity, tremolo, level;
        int16_t expected;
    };
    // Each row sets the sample, channel and player volumes, the velocity, the tremolo and the
    // envelope level. In the second row, velocity 0 alone brings the volume to 0.
    const Volume volumes[] = {{127, 127, 0x7FFF, 127, 127, 127, 31505},
                              {127, 127, 0x7FFF, 0, 127, 127, 0},
                              {64, 100, 0x4000, 100, 127, 100, 3875},
                              {100, 80, 20000, 90, 127, 60, 3193}};
    for (const Volume& v : volumes) {
        SCOPED_TRACE(v.expected);
        write(rdram(), sound, bank_sound::sampleVolume, v.sample);
        write(rdram(), channel(0), channel_state::vol, v.channel);
        write(rdram(), player, seq_player::vol, v.player);
        write(rdram(), note, seq_voice_state::velocity, v.velocity);
        write(rdram(), note, seq_voice_state::tremelo, v.tremolo);
        write(rdram(), note, seq_voice_state::envVol, v.level);
        EXPECT_EQ(vs_vol(note), v.expected);
    }
    struct Pan {
        uint8_t sample, channel, expected;
    };
    // Pan is sample pan + channel pan − 64, held to 0..127. So 70 + 30 − 64 = 36, 0 + 20 − 64
    // falls below 0 and gives 0, and 127 + 100 − 64 = 163 gives 127.
    for (const Pan& p : {Pan{0, 20, 0}, Pan{127, 100, 127}, Pan{64, 64, 64}, Pan{70, 30, 36}}) {
        write(rdram(), sound, bank_sound::samplePan, p.sample);
        write(rdram(), channel(0), channel_state::pan, p.channel);
        EXPECT_EQ(call(__vsPan, {note, player}), p.expected) << int{p.sample} << " " << int{p.channel};
    }
    // __vsDelta returns the time left in the envelope segment, 5000 − 2000 = 3000, and 1000 once
    // the segment has ended.
    write(rdram(), note, seq_voice_state::envEndTime, 5000);
    EXPECT_EQ(call(__vsDelta, {note, 2000}), 3000u);
    EXPECT_EQ(call(__vsDelta, {note, 7000}), 1000u) << "past the segment: 1000 us";
}

TEST_F(SequenceMidi, PitchBendFollowsTheInstrumentsRange) {
    struct Case {
        uint8_t low, high;
        int16_t range;
        int32_t cents;
    };
    // The bend is the 14-bit value high × 128 + low, less 8192, scaled to the range. So 0x40 × 128
    // = 8192 is 0 cents and 0 is −200. 0x3FFF gives 8191 × 200 / 8192, just under 200, which comes
    // out as 199. 0x60 × 128 − 8192 = 4096 is half of 1200.
    const Case cases[] = {
        {0x00, 0x40, 200, 0}, {0x00, 0x00, 200, -200}, {0x7F, 0x7F, 200, 199}, {0x00, 0x60, 1200, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cents);
        // A fresh player per case, so notes()[0] and notes()[1] belong to this case.
        SetUp();
        play(InstrumentSpec{.bend_range = c.range, .sounds = {plain}});
        midi(0x90, 72, 100);
        midi(0x91, 72, 100); // another channel's note keeps its pitch
        midi(0xE0, c.low, c.high);
        const float ratio = cents_ratio(c.cents);
        EXPECT_EQ(field(channel(0), channel_state::pitchBend), ratio);
        EXPECT_EQ(field(channel(1), channel_state::pitchBend), 1.0f);
        const uint32_t note = notes()[0];
        const std::optional<VoiceUpdate> bend = last_update(note, update_set_pitch);
        ASSERT_TRUE(bend.has_value());
        // The new pitch is the bend times the note's pitch times its vibrato, which is 1 here.
        EXPECT_EQ(bend->data, std::bit_cast<uint32_t>(ratio * field(note, seq_voice_state::pitch) * 1.0f));
        EXPECT_EQ(count_updates(notes()[1], update_set_pitch), 0u);
        // A note started after the bend starts bent.
        midi(0x90, 60, 100);
        const std::optional<VoiceUpdate> start = last_update(notes()[2], update_start);
        // The expected start pitch takes 1 for the note's own pitch and 1 for vibrato, leaving
        // only the bend.
        EXPECT_EQ(start->data, std::bit_cast<uint32_t>(1.0f * ratio * 1.0f));
    }
}

TEST_F(SequenceMidi, TheSustainPedalHoldsReleasedNotes) {
    play();
    // Controller 64 is the sustain pedal. As the last two pedal messages show, 0x40 counts as down
    // and 0x3F as up.
    midi(0xB0, 64, 127);
    midi(0x90, 60, 100);
    const uint32_t held = notes()[0];
    EXPECT_EQ(field(held, seq_voice_state::phase), 2u) << "started with the pedal down";
    // A note off with the pedal down moves the note to phase 4 instead of releasing it, so only
    // the decay event stays pending.
    midi(0x80, 60);
    EXPECT_EQ(field(held, seq_voice_state::phase), 4u) << "the pedal holds it";
    EXPECT_EQ(pending_types(), (std::vector<int16_t>{6})) << "nothing released";
    // Raising the pedal releases the held note. A note whose key is still down when the pedal goes
    // down again gets phase 2.
    midi(0xB0, 64, 0);
    midi(0x90, 62, 100);
    const uint32_t down = notes()[1];
    midi(0xB0, 64, 0x40);
    EXPECT_EQ(field(down, seq_voice_state::phase), 2u) << "a key down when the pedal goes down";
    EXPECT_EQ(field(held, seq_voice_state::phase), 3u) << "the pedal came up before";
    EXPECT_EQ(field(held, seq_voice_state::envPhase), 3u);
    // With the pedal up again, the key-held note returns to phase 0, while the note that was
    // already released stays in phase 3.
    midi(0xB0, 64, 0x3F);
    EXPECT_EQ(field(down, seq_voice_state::phase), 0u);
    EXPECT_EQ(field(held, seq_voice_state::phase), 3u) << "a released note is left alone";
}

TEST_F(SequenceMidi, ANoteReleasedDuringItsAttackLosesItsDecay) {
    play();
    midi(0x90, 60, 100);
    const uint32_t note = notes()[0];
    midi(0x90, 60, 0); // a note on with velocity 0 is a note off
    // Releasing during the attack drops the pending decay (type 6) and leaves only the end (type
    // 5), due after the 8000 us release.
    EXPECT_EQ(pending(), (std::vector<PendingEvent>{{5, 8000}})) << "only the end, after the release";
    EXPECT_EQ(field(note, seq_voice_state::phase), 3u);
    EXPECT_EQ(field(note, seq_voice_state::envPhase), 3u);
    EXPECT_EQ(field(note, seq_voice_state::velocity), 0u);
    EXPECT_EQ(field(note, seq_voice_state::envVol), 0u);
    EXPECT_EQ(field(note, seq_voice_state::envEndTime), field(player, seq_player::curTime) + 8000);
    const std::optional<VoiceUpdate> fade = last_update(note, update_set_volume);
    ASSERT_TRUE(fade.has_value());
    EXPECT_EQ(fade->data, 0u);
    // The fade to 0 runs over 8000 us, which is 256 samples at 32 kHz.
    EXPECT_EQ(static_cast<int32_t>(fade->data2), samples(8000));
    EXPECT_EQ(field(voice_of(note), synth_voice::priority), 0);

    midi(0x80, 60); // no sounding note of that key is left
    // The queue still holds only that end event.
    EXPECT_EQ(pending().size(), 1u);
    // The heartbeat comes first, then the end, which frees the note and clears the voice's
    // physical voice.
    handle();
    handle(); // the end
    EXPECT_TRUE(notes().empty());
    EXPECT_EQ(field(voice_of(note), synth_voice::pvoice), 0u);
}

TEST_F(SequenceMidi, ChannelVolumeRampsNotesOverTheRestOfTheirSegment) {
    play();
    // A channel volume change reramps each playing note of the channel over what is left of its
    // segment. The attacking note has 10000 us left, 320 samples. The note whose segment ended
    // 5000 us ago gets 1000 us, 32 samples.
    const int32_t now = field(player, seq_player::curTime);
    midi(0x90, 60, 100); // attacking: 10000 us to go
    midi(0x90, 62, 100); // past its segment
    midi(0x90, 64, 100); // releasing
    midi(0x91, 60, 100); // on channel 1
    const std::vector<uint32_t> n = notes();
    // Moves the second note's segment end into the past.
    write(rdram(), n[1], seq_voice_state::envEndTime, now - 5000);
    // Releases the third note before the volume change, so its update count can be compared
    // afterwards.
    midi(0x80, 64);
    const size_t releasing_updates = voice_updates(voice_of(n[2])).size();
    midi(0xB0, 7, 50);
    EXPECT_EQ(field(channel(0), channel_state::vol), 50u);
    const std::optional<VoiceUpdate> a = last_update(n[0], update_set_volume);
    const std::optional<VoiceUpdate> b = last_update(n[1], update_set_volume);
    ASSERT_TRUE(a.has_value());
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(static_cast<int32_t>(a->data), vs_vol(n[0]));
    EXPECT_EQ(static_cast<int32_t>(a->data2), samples(10000));
    EXPECT_EQ(static_cast<int32_t>(b->data2), samples(1000));
    EXPECT_EQ(voice_updates(voice_of(n[2])).size(), releasing_updates) << "a releasing note is left alone";
    EXPECT_EQ(count_updates(n[3], update_set_volume), 0u);

    // Pressure on one key and on the whole channel sets the velocity.
    midi(0xA0, 60, 30);
    // Poly pressure sets only the named key's note on channel 0, leaving key 62 at 100. Channel
    // pressure on channel 1 sets that channel's note and resends its volume.
    EXPECT_EQ(field(n[0], seq_voice_state::velocity), 30u);
    EXPECT_EQ(field(n[1], seq_voice_state::velocity), 100u);
    midi(0xD1, 70);
    EXPECT_EQ(field(n[3], seq_voice_state::velocity), 70u);
    EXPECT_EQ(static_cast<int32_t>(last_update(n[3], update_set_volume)->data), vs_vol(n[3]));
}

TEST_F(SequenceMidi, PanEffectAndPriorityControllers) {
    play();
    midi(0x90, 60, 100);
    const uint32_t note = notes()[0];
    // Controller 10 sets the channel pan and sends it to the note, and 91 sets the effect mix.
    // Controller 16 sets the priority given to voices started later, while the earlier note keeps
    // 5.
    midi(0xB0, 10, 20);
    EXPECT_EQ(field(channel(0), channel_state::pan), 20u);
    EXPECT_EQ(last_update(note, update_set_pan)->data, 20u) << "sample pan 64 + 20 - 64";
    midi(0xB0, 91, 33);
    EXPECT_EQ(field(channel(0), channel_state::fxmix), 33u);
    EXPECT_EQ(last_update(note, update_set_fx)->data, 33u);
    midi(0xB0, 16, 9);
    midi(0xB0, 1, 99); // modulation: not a controller the player knows
    midi(0x90, 62, 100);
    EXPECT_EQ(field(voice_of(notes()[1]), synth_voice::priority), 9);
    EXPECT_EQ(field(voice_of(note), synth_voice::priority), 5);
}

TEST_F(SequenceMidi, KeysFindTheirSoundByKeyThenVelocityRange) {
    const auto sound = [](uint8_t key_min, uint8_t key_max, uint8_t vel_min, uint8_t vel_max) {
        SoundSpec s = plain;
        s.key_min = key_min;
        s.key_max = key_max;
        s.velocity_min = vel_min;
        s.velocity_max = vel_max;
        return s;
    };
    const uint32_t bank = play(InstrumentSpec{
        .sounds = {sound(0, 40, 0, 127), sound(41, 80, 0, 63), sound(41, 80, 64, 127), sound(90, 127, 0, 127)}});
    // The instrument pointer sits at bank+0x0C, and its sound pointers start at offset 0x10, four
    // bytes apart.
    const uint32_t inst = memory.u32(bank + 0x0C);
    struct Case {
        uint8_t key, velocity;
        int index; // -1: none
    };
    // A sound is chosen by key range and then velocity range. Key 85 lies between 80 and 90, so no
    // sound holds it.
    for (const Case& c : {Case{20, 100, 0}, Case{0, 1, 0}, Case{50, 10, 1}, Case{80, 63, 1}, Case{41, 64, 2},
                          Case{100, 1, 3}, Case{127, 127, 3}, Case{85, 50, -1}}) {
        const uint32_t found = call(__lookupSoundQuick, {player, c.key, c.velocity, 0});
        EXPECT_EQ(found, c.index < 0 ? 0u : memory.u32(inst + 0x10 + 4 * static_cast<uint32_t>(c.index)))
            << int{c.key} << " " << int{c.velocity};
    }
    midi(0x90, 85, 50);
    EXPECT_TRUE(notes().empty()) << "a key without a sound is not played";
    // The last argument is the channel whose instrument is searched. Channel 10 finds the same
    // sound until its instrument is cleared.
    EXPECT_EQ(call(__lookupSoundQuick, {player, 60, 100, 10}), memory.u32(inst + 0x10 + 8));
    write(rdram(), channel(10), channel_state::instrument, 0);
    EXPECT_EQ(call(__lookupSoundQuick, {player, 60, 100, 10}), 0u) << "a channel without an instrument";
}

TEST_F(SequenceMidi, VoiceStatesAreTakenAndGivenBackInOrder) {
    // Two voice states: the third note on finds none and is dropped, and vAllocTail points at the
    // newest state.
    options.voices = 2;
    SetUp();
    play();
    midi(0x90, 60, 100);
    midi(0x90, 60, 90);
    midi(0x90, 62, 100); // no state left: dropped
    const std::vector<uint32_t> n = notes();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(field(n[1], seq_voice_state::velocity), 90u);
    EXPECT_EQ(field(player, seq_player::vAllocTail), n[1]);
    // A note off of key 60 releases the older of its two notes.
    midi(0x80, 60);
    EXPECT_EQ(field(n[0], seq_voice_state::phase), 3u) << "the older note of the key is released first";
    EXPECT_EQ(field(n[1], seq_voice_state::phase), 0u);

    // Unmapping puts the state at the front of the free list and moves the tail back to the state
    // before it.
    call(__unmapVoice, {player, voice_of(n[1])});
    EXPECT_EQ(notes(), std::vector<uint32_t>{n[0]});
    EXPECT_EQ(field(player, seq_player::vAllocTail), n[0]) << "the tail moves back";
    EXPECT_EQ(field(player, seq_player::vFreeList), n[1]);
    call(__unmapVoice, {player, voice_of(n[1])}); // not in use: nothing
    EXPECT_EQ(field(n[1], seq_voice_state::next), 0u);
    call(__unmapVoice, {player, voice_of(n[0])});
    EXPECT_TRUE(notes().empty());
    EXPECT_EQ(field(player, seq_player::vAllocTail), 0u);
    EXPECT_EQ(field(player, seq_player::vFreeList), n[0]);

    // After alSeqpStop the player handles two events, and a note on after that starts nothing.
    call(alSeqpStop, {player});
    handle();
    handle();
    midi(0x90, 60, 100);
    EXPECT_TRUE(notes().empty()) << "no note starts unless the player plays";
}

TEST_F(SequenceMidi, OscillatorsShapeTremoloAndVibrato) {
    struct OscCall {
        std::vector<uint32_t> words;
    };
    std::vector<OscCall> inits, updates, stops;
    // The init callback records its six arguments and writes a handle, 0xABC00 + a2, to *a0. It
    // writes a float to *a1: 100.0 when a2 is 1 and 1.5 otherwise. It returns the delay to the
    // first update, 1000 or 2000 us.
    options.init_osc = guest_callback([&](uint8_t* r, morvex_context* c) {
        inits.push_back({{a0(c), a1(c), a2(c), a3(c), arg_u32(r, c, 4), arg_u32(r, c, 5)}});
        write_u32(r, a0(c), 0xABC00 + a2(c));
        write_u32(r, a1(c), std::bit_cast<uint32_t>(a2(c) == 1 ? 100.0f : 1.5f));
        return_s32(c, a2(c) == 1 ? 1000 : 2000);
    });
    // The update callback writes 64.0 for handle 0xABC01 and 2.0 for any other handle, then asks
    // for its next update 3000 us later.
    options.update_osc = guest_callback([&](uint8_t* r, morvex_context* c) {
        updates.push_back({{a0(c)}});
        write_u32(r, a1(c), std::bit_cast<uint32_t>(a0(c) == 0xABC01 ? 64.0f : 2.0f));
        return_s32(c, 3000);
    });
    options.stop_osc = guest_callback([&](uint8_t*, morvex_context* c) { stops.push_back({{a0(c)}}); });
    SetUp();
    InstrumentSpec inst{.sounds = {plain}};
    // The tremolo bytes begin with 1 and the vibrato bytes with 5. So the tremolo gets 100.0 and
    // handle 0xABC01, and the vibrato gets 1.5 and handle 0xABC05.
    const uint8_t tremolo[4] = {1, 2, 3, 4}, vibrato[4] = {5, 6, 7, 8};
    std::copy(std::begin(tremolo), std::end(tremolo), inst.tremolo);
    std::copy(std::begin(vibrato), std::end(vibrato), inst.vibrato);
    play(inst);
    midi(0x93, 60, 100);
    const uint32_t note = notes()[0];
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_EQ(std::vector<uint32_t>(inits[0].words.begin() + 2, inits[0].words.end()),
              (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<uint32_t>(inits[1].words.begin() + 2, inits[1].words.end()),
              (std::vector<uint32_t>{5, 6, 7, 8}));
    EXPECT_EQ(field(note, seq_voice_state::tremelo), 100u);
    EXPECT_EQ(field(note, seq_voice_state::vibrato), 1.5f);
    // oscFlags reads 3 with both oscillators set up and 0 once the note has ended.
    EXPECT_EQ(field(note, seq_voice_state::oscFlags), 3u);
    // The updates fall due at 1000 and 2000 us and the decay at 10000 us, stored relative to each
    // other as 1000, 1000 and 8000.
    EXPECT_EQ(pending(), (std::vector<PendingEvent>{{22, 1000}, {23, 1000}, {6, 8000}}));
    const std::optional<VoiceUpdate> start = last_update(note, update_start);
    // The start pitch carries the vibrato's initial 1.5.
    EXPECT_EQ(start->data, std::bit_cast<uint32_t>(1.0f * 1.0f * 1.5f));

    handle(); // the heartbeat
    handle(); // the tremolo
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].words[0], 0xABC01u);
    EXPECT_EQ(field(note, seq_voice_state::tremelo), 64u);
    EXPECT_EQ(static_cast<int32_t>(last_update(note, update_set_volume)->data), vs_vol(note));
    handle(); // the vibrato
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(field(note, seq_voice_state::vibrato), 2.0f);
    // The vibrato's new 2.0 scales the pitch, with bend and note pitch both at 1.
    EXPECT_EQ(last_update(note, update_set_pitch)->data, std::bit_cast<uint32_t>(1.0f * 2.0f * 1.0f));
    EXPECT_EQ(next_type(), 22) << "the tremolo again, 3000 us after its update";
    EXPECT_EQ(pending_types(), (std::vector<int16_t>{23, 6, 9}));

    // The note's end stops both oscillators and drops their updates.
    call(__seqpReleaseVoice, {player, voice_of(note), 0});
    handle(); // the end, due at once
    EXPECT_EQ(stops.size(), 2u);
    EXPECT_EQ(field(note, seq_voice_state::oscFlags), 0u);
    for (int16_t type : pending_types()) EXPECT_TRUE(type != 22 && type != 23);
    EXPECT_TRUE(notes().empty());
}

// Notes of a MIDI file start in the rendered output where the timing rules
// put them; each plays a short constant wave, so the output is silent between
// notes.
TEST_F(SequenceMidi, NotesStartAtThePredictedSamples) {
    // Attack and release of 0 make a note reach full level at once and stop at once. The 200-byte
    // wave holds 100 samples of 12000.
    SoundSpec dc = plain;
    dc.wave_bytes = 200;
    dc.attack = 0;
    dc.release = 0;
    const uint32_t bank = load_bank({InstrumentSpec{.sounds = {dc}}});
    write_samples(wave_area(), std::vector<int16_t>(100, 12000));
    // A note on falls at each of these ticks, with its note off 20 ticks later. Each note on's
    // delta is counted from the previous note off.
    const std::vector<uint32_t> ticks = {0, 100, 250, 480, 1000};
    MidiTrack track;
    uint32_t at = 0;
    for (uint32_t t : ticks) {
        track.event(t - at, {0x90, 60, 127}).event(20, {0x80, 60, 0});
        at = t + 20;
    }
    const uint32_t seq = load_sequence(track.end(0).file(480));
    call(alSeqpSetBank, {player, bank});
    call(alSeqpSetSeq, {player, seq});
    call(alSeqpPlay, {player});
    const std::vector<int16_t> out = render(200, 184);
    std::vector<int64_t> times, ends;
    for (uint32_t t : ticks) {
        // Each tick counts as 1041 us. Tick 100 is 104100 us, or 3331.2 samples at 32 kHz, which
        // the 16-sample boundary brings down to 3328. The note-off times also split the rounding.
        times.push_back(int64_t{t} * 1041);
        ends.push_back(int64_t{t + 20} * 1041);
    }
    std::vector<int32_t> expected = predicted_samples(times, ends, 32000);
    // The resampler's delay of 3 turns 3328 into 3331.
    for (int32_t& at : expected) at += resampler_delay;
    EXPECT_EQ(expected, (std::vector<int32_t>{3, 3331, 8323, 15987, 33315}));
    EXPECT_EQ(onsets(out), expected);
}

} // namespace
} // namespace quellmar::test
