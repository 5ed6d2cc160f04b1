// The sequence player: its construction, requests posted as events, the
// handler's heartbeat, sequence timing with tempo and loop, the stop, and the
// channels a bank gives it.

#include <gtest/gtest.h>

#include <vector>

#include "game_audio/functions.h"
#include "sequence_rig.h"

namespace quellmar::test {
namespace {

using namespace quellmar::audio;

// Frame time in microseconds that a new player reports and that each handler call returns when
// nothing is due sooner; at the rig's 32000 Hz it is 512 samples.
constexpr int32_t heartbeat = 16000;

// Fixture adding sequence-player helpers on top of SequenceRig; every test calls new_player before
// using them.
class SequencePlayer : public SequenceRig {
protected:
    // One raw sound on every key, with a 5 ms attack so its decay stays pending.
    uint32_t simple_bank(int32_t release = 30000) {
        // The 30000 us default release is the figure the stop test relies on: a note released by
        // note-off ends 30000 us later.
        SoundSpec sound{.wave_offset = 0, .wave_bytes = 256, .attack = 5000, .decay = 100000, .release = release};
        return load_bank({InstrumentSpec{.sounds = {sound}}});
    }
    // Runs the handler until `done` holds after a call, at most `calls` times;
    // returns the player's time at the start of that call, or -1 when `done`
    // never held.
    template <typename Done>
    int32_t run_until(Done done, int calls = 2000) {
        for (int i = 0; i < calls; i++) {
            // Read before handle() because each call moves curTime forward by the delta it
            // returns, so the value read here is the start of the call that made `done` hold.
            const int32_t now = read(rdram(), player, seq_player::curTime);
            handle();
            if (done()) return now;
        }
        return -1;
    }
    int32_t state() const { return read(rdram(), player, seq_player::state); }
    // Pending events with their due times, counted from the handler's last
    // call: behind the event it took as the next one.
    std::vector<PendingEvent> due_times() const {
        std::vector<PendingEvent> out = pending();
        int32_t due = read(rdram(), player, seq_player::nextDelta);
        // Turns queue-relative deltas into running sums. For example, with nextDelta 16000 and
        // pending deltas 14000 and 20000, the due times become 30000 and 50000.
        for (PendingEvent& e : out) e.delta = due += e.delta;
        return out;
    }
};

TEST_F(SequencePlayer, ANewPlayerBeatsEveryFrameTimeWithNothingToPlay) {
    new_player({.voices = 3, .events = 8, .channels = 16});
    EXPECT_EQ(read(rdram(), player, seq_player::uspt), 488);
    EXPECT_EQ(read(rdram(), player, seq_player::vol), 0x7FFF);
    EXPECT_EQ(read(rdram(), player, seq_player::frameTime), heartbeat);
    EXPECT_EQ(read(rdram(), player, seq_player::state), 0);
    EXPECT_EQ(read(rdram(), player, seq_player::reserved), 255);
    // Copied from the config, where new_player always writes 7.
    EXPECT_EQ(read(rdram(), player, seq_player::debugFlags), 7u);
    EXPECT_EQ(read(rdram(), player, seq_player::drvr), rig_synth);
    EXPECT_EQ(next_type(), 9) << "the heartbeat waits in nextEvent";
    // alSeqpNew links the player as the synth's client, with the voice handler as its callback.
    EXPECT_EQ(read(rdram(), rig_synth, audio_synth::head), player);
    EXPECT_EQ(read(rdram(), player, synth_client::handler), address_of::__seqpVoiceHandler);
    // The first channel, the percussion channel and the last of 16 all start with the same
    // defaults.
    for (uint32_t ch : {0u, 9u, 15u}) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(read(rdram(), channel(ch), channel_state::instrument), 0u);
        EXPECT_EQ(read(rdram(), channel(ch), channel_state::bendRange), 200);
        EXPECT_EQ(read(rdram(), channel(ch), channel_state::pan), 64u);
        EXPECT_EQ(read(rdram(), channel(ch), channel_state::priority), 5u);
        EXPECT_EQ(read(rdram(), channel(ch), channel_state::vol), 127u);
        EXPECT_EQ(read(rdram(), channel(ch), channel_state::fxmix), 0u);
        EXPECT_EQ(read(rdram(), channel(ch), channel_state::sustain), 0u);
        EXPECT_EQ(read(rdram(), channel(ch), channel_state::pitchBend), 1.0f);
    }
    // The free states: the last of the array first.
    const uint32_t first = read(rdram(), player, seq_player::vFreeList);
    // The free list runs backwards through the array. With 3 voices, head = base + 2*size, its
    // next = base + size, and base ends the list with next 0.
    const uint32_t second = read(rdram(), first, seq_voice_state::next);
    EXPECT_EQ(first - second, seq_voice_state::size);
    EXPECT_EQ(read(rdram(), second - seq_voice_state::size, seq_voice_state::next), 0u);
    EXPECT_TRUE(notes().empty());

    // With nothing queued, each call returns the heartbeat, so two calls leave curTime at 32000.
    EXPECT_EQ(handle(), heartbeat);
    EXPECT_EQ(pending_types(), std::vector<int16_t>{});
    EXPECT_EQ(next_type(), 9);
    EXPECT_EQ(handle(), heartbeat);
    EXPECT_EQ(read(rdram(), player, seq_player::curTime), 2 * heartbeat);
}

TEST_F(SequencePlayer, RequestsWaitForTheHandler) {
    new_player();
    const uint32_t bank = simple_bank();
    const uint32_t seq = load_sequence(MidiTrack{}.end(0).file(480));
    call(alSeqpSetVol, {player, 0x1234});
    call(alSeqpLoop, {player, 0x80001000u, 0x80002000u, 0xFFFFFFFFu});
    call(alSeqpSetBank, {player, bank});
    call(alSeqpSetSeq, {player, seq});
    // Each alSeqp call only posts an event with delta 0, in call order (types 10, 11, 14, 13); the
    // player's fields stay untouched until the handler runs.
    EXPECT_EQ(pending(), (std::vector<PendingEvent>{{10, 0}, {11, 0}, {14, 0}, {13, 0}}));
    EXPECT_EQ(read(rdram(), player, seq_player::vol), 0x7FFF);
    EXPECT_EQ(read(rdram(), player, seq_player::target), 0u);

    EXPECT_EQ(handle(), heartbeat) << "the requests are carried out with the heartbeat";
    EXPECT_EQ(read(rdram(), player, seq_player::vol), 0x1234);
    EXPECT_EQ(read(rdram(), player, seq_player::loopStart), 0x80001000u);
    EXPECT_EQ(read(rdram(), player, seq_player::loopEnd), 0x80002000u);
    // The count passed as 0xFFFFFFFF reads back signed as -1.
    EXPECT_EQ(read(rdram(), player, seq_player::loopCount), -1);
    EXPECT_EQ(read(rdram(), player, seq_player::bank), bank);
    EXPECT_EQ(read(rdram(), player, seq_player::target), seq);
    // 500000 us a quarter / 480 ticks = 1041.67, truncated to 1041.
    EXPECT_EQ(read(rdram(), player, seq_player::uspt), 1041) << "the default tempo at 480 ticks a quarter";
    EXPECT_EQ(read(rdram(), player, seq_player::state), 0) << "nothing plays before a play request";

    // Clearing the sequence also resets the tick length to the no-sequence value.
    call(alSeqpSetSeq, {player, 0});
    handle();
    EXPECT_EQ(read(rdram(), player, seq_player::uspt), 488);
}

TEST_F(SequencePlayer, PlayWithoutASequenceSchedulesNothing) {
    new_player();
    call(alSeqpPlay, {player});
    EXPECT_EQ(handle(), heartbeat);
    // Play is accepted without a sequence (state 1), but no sequence step is scheduled.
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(pending_types(), std::vector<int16_t>{});
    EXPECT_EQ(next_type(), 9);
}

TEST_F(SequencePlayer, TempoSetsTheMicrosecondsPerTick) {
    struct Case {
        int16_t division;
        uint32_t tempo;
        int32_t uspt;
    };
    // uspt = tempo / division, truncated: 250000/96 = 2604.17 gives 2604; 600000/120 = 5000;
    // 500000/24 = 20833.3 gives 20833.
    const Case cases[] = {{480, 500000, 1041}, {96, 250000, 2604}, {120, 600000, 5000}, {24, 500000, 20833}};
    new_player();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.division);
        const uint32_t seq = load_sequence(MidiTrack{}.tempo(0, c.tempo).end(0).file(c.division));
        call(alSeqpSetSeq, {player, seq});
        call(alSeqpPlay, {player});
        handle(); // the tempo event is due at once
        EXPECT_EQ(read(rdram(), player, seq_player::uspt), c.uspt);
        call(alSeqpStop, {player});
        ASSERT_GE(run_until([&] { return state() == 0; }), 0);
    }
    // A meta event other than a tempo change leaves the tempo; without a
    // sequence a tempo change gives the default.
    const uint32_t event = place(seq_event::size);
    // Message bytes go at offset 8 of the event; FF 58 is a meta event that is not a tempo change,
    // so uspt keeps the last case's 20833.
    memory.write_bytes(event + 8, std::vector<uint8_t>{0xFF, 0x58, 0x03, 0x00, 0x00, 0x10});
    call(__handleMetaMsg, {event, player});
    EXPECT_EQ(read(rdram(), player, seq_player::uspt), 20833);
    memory.write_bytes(event + 8, std::vector<uint8_t>{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    // Target 0 means no sequence, so even this FF 51 tempo change yields 488.
    write(rdram(), player, seq_player::target, 0);
    call(__handleMetaMsg, {event, player});
    EXPECT_EQ(read(rdram(), player, seq_player::uspt), 488);
}

TEST_F(SequencePlayer, SequenceStepsAreDueAfterTheirTicks) {
    new_player();
    // 1041 us a tick: events at ticks 0, 480 and 720.
    const uint32_t seq = load_sequence(
        MidiTrack{}.event(0, {0xB0, 7, 10}).event(480, {0xB0, 7, 20}).event(240, {0xB0, 7, 30}).end(0).file(480));
    call(alSeqpSetSeq, {player, seq});
    call(alSeqpPlay, {player});
    EXPECT_EQ(handle(), heartbeat);
    EXPECT_EQ(read(rdram(), channel(0), channel_state::vol), 10u) << "the event at tick 0 is carried out at once";
    EXPECT_EQ(next_type(), 9);
    // One step of type 0 waits, due at tick 480, that is 480 * 1041 = 499680 us.
    EXPECT_EQ(due_times(), (std::vector<PendingEvent>{{0, 480 * 1041}})) << "one sequence step pending";
    // 499680 is not a multiple of 16000, yet a call starts exactly there, so the handler shortens
    // its wait to land on the step's due time.
    EXPECT_EQ(run_until([&] { return read(rdram(), channel(0), channel_state::vol) == 20; }), 480 * 1041);
    // Tick 720: 720 * 1041 = 749520 us.
    EXPECT_EQ(run_until([&] { return read(rdram(), channel(0), channel_state::vol) == 30; }), 720 * 1041);
    // State 2 is stopping: the end-of-track event has been taken and a type 16 event finishes the
    // stop.
    EXPECT_EQ(state(), 2) << "the end of the track follows at the same tick";
    EXPECT_EQ(pending().back().type, 16);
    // Run until the stop completes and the player is back at state 0.
    EXPECT_GE(run_until([&] { return state() == 0; }), 0);
    EXPECT_EQ(read(rdram(), player, seq_player::curTime), read(rdram(), player, seq_player::nextDelta))
        << "the player's time starts again from 0";
}

// Controller 7 messages mark the sequence's two events; the loop runs from
// tick 0 to the end of the track.
TEST_F(SequencePlayer, LoopsRunTheirPassesThenReachTheEnd) {
    struct Case {
        int32_t count;
        std::vector<uint8_t> volumes; // the channel volume after each sequence step
        bool stops;
    };
    // Passes = count + 1: count 0 plays 10,20 once and count 2 plays it three times; -1 never
    // ends, so only its first five passes are compared.
    const Case cases[] = {
        {0, {10, 20}, true},
        {1, {10, 20, 10, 20}, true},
        {2, {10, 20, 10, 20, 10, 20}, true},
        {-1, {10, 20, 10, 20, 10, 20, 10, 20, 10, 20}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Opens the rig's synthesizer again so each case starts from a new synth.
        SetUp();
        new_player();
        const uint32_t seq =
            load_sequence(MidiTrack{}.event(0, {0xB0, 7, 10}).event(48, {0xB0, 7, 20}).end(48).file(480));
        const uint32_t start = place(seq_marker::size);
        const uint32_t end = place(seq_marker::size);
        call(alSeqNewMarker, {seq, start, 0});
        call(alSeqNewMarker, {seq, end, 0xFFFFFFFFu});
        // A count of -1 is passed as 0xFFFFFFFF.
        call(alSeqpLoop, {player, start, end, static_cast<uint32_t>(c.count)});
        call(alSeqpSetSeq, {player, seq});
        call(alSeqpPlay, {player});
        std::vector<uint8_t> volumes;
        // Collect two readings beyond the expected ones, so extra passes would show; the 400-call
        // cap ends the endless case.
        for (int i = 0; i < 400 && volumes.size() < c.volumes.size() + 2; i++) {
            // Zeroing the volume before each call means a non-zero reading marks a step carried
            // out in that call, even if the same value repeats.
            write(rdram(), channel(0), channel_state::vol, 0);
            handle();
            if (const uint8_t v = read(rdram(), channel(0), channel_state::vol); v != 0) volumes.push_back(v);
            if (state() == 0) break;
        }
        if (c.stops) {
            EXPECT_EQ(volumes, c.volumes);
            EXPECT_EQ(state(), 0);
        } else {
            // The endless case has collected extra passes; compare only the expected prefix.
            volumes.resize(c.volumes.size());
            EXPECT_EQ(volumes, c.volumes);
            EXPECT_EQ(state(), 1) << "the end of the track is never reached";
        }
    }
}

TEST_F(SequencePlayer, AStopReleasesHeldNotesAndFreesEverythingAfterTheLastEvent) {
    new_player();
    // Sequence 0: the player plays with no sequence, so only the MIDI messages below make notes.
    start(simple_bank(30000), 0);
    ASSERT_EQ(state(), 1);
    midi(0x90, 60, 100);
    midi(0x90, 62, 100);
    midi(0x80, 60); // released: it ends in 30000 us
    const std::vector<uint32_t> held = notes();
    ASSERT_EQ(held.size(), 2u);
    // The held note's decay event (type 6) comes 5000 us after its attack; the released note's end
    // (type 5) follows 25000 us behind it, 30000 in all.
    EXPECT_EQ(pending(), (std::vector<PendingEvent>{{6, 5000}, {5, 25000}})) << "the released note lost its decay";

    // The stop, like every request, takes effect on the next handler call.
    call(alSeqpStop, {player});
    handle();
    EXPECT_EQ(state(), 2);
    // The note ending in 30000 us is left alone; the held one ends in 50000 us
    // without its decay; the stop is done behind everything.
    const std::vector<PendingEvent> due = due_times();
    ASSERT_EQ(due.size(), 3u);
    EXPECT_EQ(due[0], (PendingEvent{5, 30000}));
    EXPECT_EQ(due[1], (PendingEvent{5, 50000}));
    EXPECT_EQ(due[2].type, 16);
    EXPECT_EQ(read(rdram(), held[1], seq_voice_state::envPhase), 3u);
    // Absolute time: the stop at 16000 plus 50000 gives 66000.
    EXPECT_EQ(read(rdram(), held[1], seq_voice_state::envEndTime), heartbeat + 50000) << "the stop came at 16000 us";
    EXPECT_EQ(read(rdram(), voice_of(held[1]), synth_voice::priority), 0) << "a releasing note gives way";

    // The stop finishes at 66000, the end of the last sounding note.
    EXPECT_EQ(run_until([&] { return state() == 0; }), heartbeat + 50000) << "after the last note's end";
    EXPECT_EQ(read(rdram(), player, seq_player::curTime), read(rdram(), player, seq_player::nextDelta));
    EXPECT_TRUE(notes().empty());
    int free_states = 0;
    for (uint32_t s = read(rdram(), player, seq_player::vFreeList); s != 0;
         s = read(rdram(), s, seq_voice_state::next)) {
        free_states++;
    }
    // All 8 default voice states are back on the free list.
    EXPECT_EQ(free_states, 8);
    // Each note's synth voice is detached from the synthesizer.
    for (uint32_t s : held) EXPECT_EQ(read(rdram(), voice_of(s), synth_voice::pvoice), 0u);
    EXPECT_EQ(pending_types(), std::vector<int16_t>{}) << "only the heartbeat in nextEvent is left";
}

TEST_F(SequencePlayer, AStopWhileStoppedAndAPlayWhilePlayingDoNothing) {
    new_player();
    call(alSeqpStop, {player});
    handle();
    EXPECT_EQ(state(), 0);
    // A stop while stopped posts nothing.
    EXPECT_EQ(pending_types(), std::vector<int16_t>{});
    const uint32_t seq = load_sequence(MidiTrack{}.event(0, {0xB0, 7, 10}).event(480, {0xB0, 7, 20}).end(0).file(480));
    call(alSeqpSetSeq, {player, seq});
    call(alSeqpPlay, {player});
    handle();
    call(alSeqpPlay, {player});
    handle();
    // The second play leaves exactly one type 0 step pending, not two.
    EXPECT_EQ(pending_types(), (std::vector<int16_t>{0})) << "still one sequence step";
}

// Issue 30's second fault, mended: a heartbeat lost to a full event pool no
// longer leaves the handler looping without end.
TEST_F(SequencePlayer, AHeartbeatLostToAFullPoolComesBack) {
    // An event pool with a single item.
    new_player({.events = 1});
    call(alSeqpSetVol, {player, 100}); // takes the pool's only item
    // The handler queues a fresh heartbeat once its queue runs empty.
    EXPECT_EQ(handle(), heartbeat) << "the queue ran empty: a new heartbeat, a heartbeat later";
    EXPECT_EQ(read(rdram(), player, seq_player::vol), 100);
    EXPECT_EQ(pending_types(), std::vector<int16_t>{});
    EXPECT_EQ(next_type(), 9);
    EXPECT_EQ(handle(), heartbeat);
    // Regular heartbeats follow: 16000 + 16000 = 32000.
    EXPECT_EQ(read(rdram(), player, seq_player::curTime), 2 * heartbeat);

    SetUp();
    // No pool at all; the handler still returns the heartbeat each time.
    new_player({.events = 0});
    EXPECT_EQ(handle(), heartbeat) << "without any pool the player is still called every heartbeat";
    EXPECT_EQ(handle(), heartbeat);
}

TEST_F(SequencePlayer, ChannelsTakeTheBanksFirstInstrumentAndItsPercussion) {
    new_player();
    InstrumentSpec a{.volume = 100, .pan = 30, .priority = 7, .bend_range = 1200, .sounds = {SoundSpec{}}};
    InstrumentSpec b{.volume = 90, .pan = 90, .priority = 3, .bend_range = 100, .sounds = {SoundSpec{}}};
    InstrumentSpec drums{.volume = 80, .pan = 64, .priority = 9, .bend_range = 0, .sounds = {SoundSpec{}}};
    const uint32_t bank = load_bank({a, b}, &drums);
    // The word at 0x0C of the bank is its first instrument pointer and the word at 0x10 its
    // second.
    const uint32_t first = memory.u32(bank + 0x0C);
    // A bank whose first entry is empty starts from its second.
    memory.set_u32(bank + 0x0C, 0);
    // A non-default sustain shows that setting the bank resets performance values.
    write(rdram(), channel(3), channel_state::sustain, 99);
    call(alSeqpSetBank, {player, bank});
    handle();
    const uint32_t second = memory.u32(bank + 0x10);
    for (uint32_t ch : {0u, 3u, 15u}) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(read(rdram(), channel(ch), channel_state::instrument), second);
        EXPECT_EQ(read(rdram(), channel(ch), channel_state::vol), 90u);
        EXPECT_EQ(read(rdram(), channel(ch), channel_state::pan), 90u);
        EXPECT_EQ(read(rdram(), channel(ch), channel_state::priority), 3u);
        EXPECT_EQ(read(rdram(), channel(ch), channel_state::bendRange), 100);
        EXPECT_EQ(read(rdram(), channel(ch), channel_state::sustain), 0u) << "performance values reset";
    }
    // Channel 9 gets the bank's percussion instrument instead of an ordinary one.
    EXPECT_EQ(read(rdram(), channel(9), channel_state::instrument), read(rdram(), bank, sound_bank::percussion));
    EXPECT_EQ(read(rdram(), channel(9), channel_state::priority), 9u);

    // Program changes pick instruments of the bank; one outside it is ignored.
    memory.set_u32(bank + 0x0C, first);
    midi(0xC2, 0);
    EXPECT_EQ(read(rdram(), channel(2), channel_state::instrument), first);
    EXPECT_EQ(read(rdram(), channel(2), channel_state::bendRange), 1200);
    // Program 2 lies beyond a two-instrument bank, so channel 2 keeps its instrument.
    midi(0xC2, 2);
    EXPECT_EQ(read(rdram(), channel(2), channel_state::instrument), first);

    // A bank without instruments leaves the channels reset and without one.
    write(rdram(), bank, sound_bank::instCount, 0);
    call(alSeqpSetBank, {player, bank});
    handle();
    EXPECT_EQ(read(rdram(), channel(2), channel_state::instrument), 0u);
    EXPECT_EQ(read(rdram(), channel(2), channel_state::vol), 127u);
}

TEST_F(SequencePlayer, APlayerWithoutChannel9KeepsThePercussionOut) {
    new_player({.channels = 8});
    InstrumentSpec drums{.priority = 9, .sounds = {SoundSpec{}}};
    const uint32_t bank = load_bank({InstrumentSpec{.sounds = {SoundSpec{}}}}, &drums);
    // The first byte past the 8-entry channel table; 64 bytes from there are snapshotted.
    const uint32_t behind = read(rdram(), player, seq_player::chanState) + 8 * channel_state::size;
    std::vector<uint8_t> before(64), after(64);
    memory.read_bytes(behind, before);
    call(alSeqpSetBank, {player, bank});
    handle();
    // Status 0x99 is a note-on for channel 9, which this player lacks.
    midi(0x99, 60, 100); // channel 9: the player has none
    memory.read_bytes(behind, after);
    EXPECT_EQ(before, after) << "nothing is written past the channel table";
    EXPECT_TRUE(notes().empty());
}

} // namespace
} // namespace quellmar::test
