// Bank files patched in place, sequence tables, and the MIDI sequence reader
// on hand-built standard MIDI files.

#include <gtest/gtest.h>

#include <vector>

#include "audio_rig.h"
#include "game_audio/functions.h"
#include "game_audio/memory_map.h"

namespace quellmar::test {
namespace {

using namespace quellmar::audio;

// Guest addresses the tests place their data at; build_bank writes offsets relative to file and
// table, and the patched words are checked against file + offset or table + offset.
constexpr uint32_t file = 0x80640000u;  // bank file
constexpr uint32_t table = 0x80680000u; // wave-table data
// The reader, marker and event structs sit 0x40 bytes apart, so none of them overlaps another.
constexpr uint32_t seq = 0x80390200u;   // seq_reader
constexpr uint32_t marker = 0x80390240u;
constexpr uint32_t event = 0x80390280u;
// The standard MIDI bytes are copied here before alSeqNew reads them.
constexpr uint32_t midi = 0x80650000u;

class AudioFiles : public testing::Test, protected AudioRig {
protected:
    // Both helpers write at an offset from the bank file, so the layouts in build_bank read as
    // file offsets.
    void word(uint32_t offset, uint32_t value) { memory.set_u32(file + offset, value); }
    void half(uint32_t offset, uint16_t value) { memory.set_u16(file + offset, value); }

    // Two instruments share a sound; the bank's percussion is also listed as
    // an instrument; one bank entry and one instrument entry are 0.
    void build_bank() {
        // alBnkfNew patches the file only when this first half-word holds this value; the revision
        // test changes it and finds nothing patched.
        half(0x00, 0x4231);
        // Two bank entries follow at 0x04 and 0x08; the second is 0, to show that a zero entry
        // stays 0 rather than becoming file + 0.
        half(0x02, 2);
        word(0x04, 0x10);
        word(0x08, 0);
        half(0x10, 3);     // instCount
        word(0x14, 22050); // sampleRate
        // Pointing the percussion at instrument B means B is reached twice, through 0x18 and 0x20,
        // and it must still gain the file address only once.
        word(0x18, 0x50);  // percussion = instrument B
        word(0x1C, 0x30);  // instruments A, B, none
        word(0x20, 0x50);
        word(0x24, 0);
        // Each instrument keeps its sound count at 0x0E and its sound offsets from 0x10.
        half(0x30 + 0x0E, 1); // A: one sound
        word(0x30 + 0x10, 0x70);
        half(0x50 + 0x0E, 2); // B: the shared sound and its own
        word(0x50 + 0x10, 0x70);
        word(0x50 + 0x14, 0x80);
        // Both sounds share the envelope at 0xA0 and the key map at 0xB0, which is another object
        // reached twice; only their wave offsets differ.
        for (uint32_t sound : {0x70u, 0x80u}) {
            word(sound + 0x00, 0xA0);
            word(sound + 0x04, 0xB0);
            word(sound + 0x08, sound == 0x70 ? 0xC0 : 0xE0);
        }
        // The ADPCM wave's base at 0x00 is relative to table, while its loop at 0x0C and its book
        // at 0x10 are relative to file.
        word(0xC0 + 0x00, 0x100); // ADPCM wave with a loop and a book
        word(0xC0 + 0x04, 900);
        word(0xC0 + 0x0C, 0x120);
        word(0xC0 + 0x10, 0x140);
        word(0xE0 + 0x00, 0x200); // raw wave without a loop
        word(0xE0 + 0x04, 64);
        // A type byte of 1 marks the wave as raw, so its loop word at 0x0C is expected to stay 0.
        memory.set_u8(file + 0xE0 + 0x08, 1);
    }

    void write_midi(const std::vector<uint8_t>& bytes) { memory.write_bytes(midi, bytes); }
    // Returns trackStart, which alSeqNew leaves alone when it rejects the header, so a value
    // written there beforehand shows whether the header was rejected.
    uint32_t open_midi(const std::vector<uint8_t>& bytes) {
        write_midi(bytes);
        call(alSeqNew, {seq, midi, static_cast<uint32_t>(bytes.size())});
        return read(rdram(), seq, seq_reader::trackStart);
    }
    // Mirrors the seq_event fields the tests compare; the defaulted == lets a whole event be
    // checked in one EXPECT_EQ.
    struct Event {
        int16_t type;
        int32_t ticks;
        uint8_t status, byte1, byte2;
        bool operator==(const Event&) const = default;
    };
    Event next_event() {
        call(alSeqNextEvent, {seq, event});
        return {read(rdram(), event, seq_event::type), read(rdram(), event, seq_event::ticks),
                read(rdram(), event, seq_event::status), read(rdram(), event, seq_event::byte1),
                read(rdram(), event, seq_event::byte2)};
    }
};

// Format 0, division 480: tempo, note on, a running-status note on after a
// two-byte delta, program change with a running-status repeat, note off, end.
const std::vector<uint8_t> song = {
    'M',  'T',  'h',  'd',  0,    0,    0,    6,  0, 0, 0, 1, 0x01, 0xE0, //
    'M',  'T',  'r',  'k',  0,    0,    0,    28,                         //
    0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,                             // t 0 tempo 500000
    0x00, 0x90, 0x3C, 0x64,                                               // t 0
    0x81, 0x00, 0x3C, 0x00,                                               // t 128
    0x00, 0xC0, 0x05,                                                     // t 128
    0x10, 0x06,                                                           // t 144
    0x60, 0x80, 0x3C, 0x40,                                               // t 240
    0x83, 0x60, 0xFF, 0x2F, 0x00,                                         // t 720
};
// Where the first track event starts: the 14-byte header chunk plus the 8-byte "MTrk" tag and
// length.
constexpr uint32_t track = 22;

TEST_F(AudioFiles, BankPatchingTurnsOffsetsIntoAddressesOnce) {
    build_bank();
    call(alBnkfNew, {file, table});
    // The entries at 0x08, 0x24 and 0xEC were 0 and must stay 0; 0x40 and 0x60 are the
    // instruments' sound lists, and 0x70 to 0x88 are the sounds' envelope, key map and wave words.
    const uint32_t expected[][2] = {
        {0x04, file + 0x10},
        {0x08, 0},
        {0x18, file + 0x50},
        {0x1C, file + 0x30},
        {0x20, file + 0x50},
        {0x24, 0},
        {0x40, file + 0x70},
        {0x60, file + 0x70},
        {0x64, file + 0x80},
        {0x70, file + 0xA0},
        {0x74, file + 0xB0},
        {0x78, file + 0xC0},
        {0x80, file + 0xA0},
        {0x88, file + 0xE0},
        {0xC0, table + 0x100},
        {0xCC, file + 0x120},
        {0xD0, file + 0x140},
        {0xE0, table + 0x200},
        {0xEC, 0},
    };
    for (auto [offset, value] : expected) {
        EXPECT_EQ(memory.u32(file + offset), value) << std::hex << offset;
    }
    // Each object has a one-byte flag that alBnkfNew sets to 1 once the object is patched: the
    // bank at +2, the instruments at +3, the sounds at +0x0E and the waves at +9.
    for (uint32_t flags : {0x12u, 0x33u, 0x53u, 0x7Eu, 0x8Eu, 0xC9u, 0xE9u}) {
        EXPECT_EQ(memory.u8(file + flags), 1u) << std::hex << flags;
    }
}

TEST_F(AudioFiles, ABankOfAnotherRevisionIsLeftAsItIs) {
    build_bank();
    // Any other revision value stops alBnkfNew before it patches anything: the bank pointer keeps
    // its raw offset 0x10, and the bank's flag stays 0.
    half(0x00, 0x4232);
    call(alBnkfNew, {file, table});
    EXPECT_EQ(memory.u32(file + 0x04), 0x10u);
    EXPECT_EQ(memory.u8(file + 0x12), 0u);
}

TEST_F(AudioFiles, SequenceTableEntriesMoveByTheBaseAndKeepTheirLengths) {
    // Two entries, each an offset and a length, start at 0x04; the offsets 0x10 and 0x80 gain the
    // base 0x80700000, while the lengths 100 and 50 stay as they are.
    memory.set_u16(file + 2, 2);
    word(0x04, 0x10);
    word(0x08, 100);
    word(0x0C, 0x80);
    word(0x10, 50);
    call(alSeqFileNew, {file, 0x80700000u});
    EXPECT_EQ(memory.u32(file + 0x04), 0x80700010u);
    EXPECT_EQ(memory.u32(file + 0x08), 100u);
    EXPECT_EQ(memory.u32(file + 0x0C), 0x80700080u);
}

TEST_F(AudioFiles, SequenceOpensAtItsTrackWithItsDivision) {
    // 0x01E0 in header bytes 12 and 13 gives a division of 480, and qnpt holds its reciprocal,
    // quarter notes per tick.
    EXPECT_EQ(open_midi(song), midi + track);
    EXPECT_EQ(read(rdram(), seq, seq_reader::base), midi);
    EXPECT_EQ(read(rdram(), seq, seq_reader::curPtr), midi + track);
    EXPECT_EQ(read(rdram(), seq, seq_reader::division), 480);
    EXPECT_EQ(read(rdram(), seq, seq_reader::qnpt), static_cast<float>(1.0 / 480));
    EXPECT_EQ(read(rdram(), seq, seq_reader::len), static_cast<int32_t>(song.size()));

    // Flipping the low bit of byte 1 or byte 15 spoils a chunk tag, and flipping it in byte 10 or
    // byte 11 turns the track count into 257 or 0; each case must leave the marker value in
    // trackStart.
    for (size_t at : {0u, 9u, 10u, 14u}) { // header, format, track count, "MTrk"
        std::vector<uint8_t> bad = song;
        bad[at + 1] ^= 0x01;
        memory.set_u32(seq + seq_reader::trackStart.offset, 0xDEADBEEFu);
        open_midi(bad);
        EXPECT_EQ(read(rdram(), seq, seq_reader::trackStart), 0xDEADBEEFu) << "byte " << at + 1;
    }
}

TEST_F(AudioFiles, EventsCarryTheirDeltasAndRunningStatus) {
    open_midi(song);
    // Events carry deltas, not absolute ticks: 0x81 0x00 is 128, the bare 0x3C 0x00 reuses status
    // 0x90, the repeat 0x06 keeps status 0xC0, and the end's delta 0x83 0x60 is 3 * 128 + 96 =
    // 480.
    const Event expected[] = {
        {3, 0, 0xFF, 0x51, 0x03},  {1, 0, 0x90, 0x3C, 0x64},  {1, 128, 0x90, 0x3C, 0x00}, {1, 0, 0xC0, 0x05, 0x00},
        {1, 16, 0xC0, 0x06, 0x00}, {1, 96, 0x80, 0x3C, 0x40}, {4, 480, 0xFF, 0x2F, 0x00},
    };
    for (const Event& e : expected) {
        EXPECT_EQ(next_event(), e) << "at tick " << read(rdram(), seq, seq_reader::lastTicks);
    }
    // Reopening rewinds the reader; the first event is the tempo, whose bytes 0x07 0xA1 0x20 land
    // at event offsets 0x0B to 0x0D, and because its delta is 0 the tick count is still 0.
    call(alSeqNew, {seq, midi, static_cast<uint32_t>(song.size())});
    next_event();
    EXPECT_EQ(memory.u8(event + 0x0B), 0x07u) << "the tempo's three bytes follow its length";
    EXPECT_EQ(memory.u8(event + 0x0C), 0xA1u);
    EXPECT_EQ(memory.u8(event + 0x0D), 0x20u);
    EXPECT_EQ(call(alSeqGetTicks, {seq}), 0u);
}

TEST_F(AudioFiles, VariableLengthNumbersAndPeeking) {
    write_midi({0x81, 0x00, 0x7F, 0xFF, 0xFF, 0x7F});
    memory.set_u32(seq + seq_reader::curPtr.offset, midi);
    // 0x81 0x00 is 1 * 128 + 0 = 128; 0x7F is a single byte worth 127 and leaves curPtr three
    // bytes in; 0xFF 0xFF 0x7F is 127 * 16384 + 127 * 128 + 127 = 0x1FFFFF.
    EXPECT_EQ(call(readVarLen, {seq}), 128u);
    EXPECT_EQ(call(readVarLen, {seq}), 127u);
    EXPECT_EQ(read(rdram(), seq, seq_reader::curPtr), midi + 3);
    EXPECT_EQ(call(readVarLen, {seq}), 0x1FFFFFu);

    open_midi(song);
    const uint32_t delta = 0x80390300u;
    memory.set_u32(delta, 0x55);
    // After the tempo (7 bytes) and the note on (4 bytes), the reader sits at track + 11, where
    // the next delta is 128.
    for (int i = 0; i < 2; i++) next_event();
    EXPECT_EQ(call(__alSeqNextDelta, {seq, delta}), 1u);
    EXPECT_EQ(memory.u32(delta), 128u);
    EXPECT_EQ(read(rdram(), seq, seq_reader::curPtr), midi + track + 11) << "peeking does not move";
    // Once all seven events are read, end of track included, __alSeqNextDelta returns 0 and leaves
    // the output word untouched.
    for (int i = 0; i < 5; i++) next_event();
    memory.set_u32(delta, 0x55);
    EXPECT_EQ(call(__alSeqNextDelta, {seq, delta}), 0u);
    EXPECT_EQ(memory.u32(delta), 0x55u);
}

TEST_F(AudioFiles, MarkersStandForTheFirstEventAtTheirTicks) {
    open_midi(song);
    next_event();
    // Building markers must not move the reader, so its position after the first event is kept for
    // comparison.
    const uint32_t kept = read(rdram(), seq, seq_reader::curPtr);
    struct Case {
        uint32_t ticks;
        uint32_t cur_ptr;
        int32_t last_ticks, cur_ticks;
        int16_t last_status;
    };
    // A marker stops before the first event at or after its ticks: 128 lands on the running-status
    // note at track + 11 with status 0x90; 129 skips to the repeat at track + 18 (7 + 4 + 4 + 3
    // bytes); all ones runs to the data end at tick 720.
    const Case cases[] = {
        {0, midi + track, 0, 0, 0},
        {128, midi + track + 11, 0, 128, 0x90},   // stops before the event at 128
        {129, midi + track + 18, 128, 144, 0xC0}, // the program change repeat at 144
        {0xFFFFFFFFu, midi + static_cast<uint32_t>(song.size()), 720, 720, 0},
    };
    for (const Case& c : cases) {
        call(alSeqNewMarker, {seq, marker, c.ticks});
        EXPECT_EQ(read(rdram(), marker, seq_marker::curPtr), c.cur_ptr) << c.ticks;
        EXPECT_EQ(read(rdram(), marker, seq_marker::lastTicks), c.last_ticks) << c.ticks;
        EXPECT_EQ(read(rdram(), marker, seq_marker::curTicks), c.cur_ticks) << c.ticks;
        EXPECT_EQ(read(rdram(), marker, seq_marker::lastStatus), c.last_status) << c.ticks;
        EXPECT_EQ(read(rdram(), seq, seq_reader::curPtr), kept) << "the reader keeps its place";
    }
    // Restoring the marker at 128 brings back running status 0x90, so the bare 0x3C 0x00 again
    // reads as a note on.
    call(alSeqNewMarker, {seq, marker, 128});
    call(alSeqSetLoc, {seq, marker});
    EXPECT_EQ(next_event(), (Event{1, 128, 0x90, 0x3C, 0x00})) << "running status comes back with the marker";
    const uint32_t other = 0x80390400u;
    // A location taken and then set straight back must leave the reader's words at 8, 12 and 0x1A
    // as they were.
    call(alSeqGetLoc, {seq, other});
    const std::vector<uint32_t> before = {memory.u32(seq + 8), memory.u32(seq + 12), memory.u16(seq + 0x1A)};
    call(alSeqSetLoc, {seq, other});
    EXPECT_EQ(before, (std::vector<uint32_t>{memory.u32(seq + 8), memory.u32(seq + 12), memory.u16(seq + 0x1A)}));
}

TEST_F(AudioFiles, AMarkerPastTheLastEventOfATrackWithoutEndStopsAtTheDataEnd) {
    // Dropping the last five bytes removes the end-of-track event, so a marker at the largest tick
    // count stops at the trimmed data end, with the last event's tick, 240.
    std::vector<uint8_t> open_ended(song.begin(), song.end() - 5);
    open_midi(open_ended);
    call(alSeqNewMarker, {seq, marker, 0xFFFFFFFFu});
    EXPECT_EQ(read(rdram(), marker, seq_marker::curPtr), midi + static_cast<uint32_t>(open_ended.size()));
    EXPECT_EQ(read(rdram(), marker, seq_marker::curTicks), 240);
}

TEST_F(AudioFiles, AnUnknownMetaEventLeavesTheEventAndStopsBehindItsType) {
    // One note on, then meta type 0x01 with a length of 2; the length given to alSeqNew ends the
    // data right after that length byte.
    open_midi({'M', 'T', 'h', 'd', 0, 0, 0, 6,    0,    0,    0,    1,    0,    96,   'M',
               'T', 'r', 'k', 0,   0, 0, 8, 0x00, 0x90, 0x40, 0x7F, 0x00, 0xFF, 0x01, 0x02});
    next_event();
    next_event();
    EXPECT_EQ(read(rdram(), event, seq_event::status), 0x90u) << "untouched";
    // The reader stops at track + 7, just past the meta type byte; it keeps the previous event as
    // it was and clears running status.
    EXPECT_EQ(read(rdram(), seq, seq_reader::curPtr), midi + 22 + 7);
    EXPECT_EQ(read(rdram(), seq, seq_reader::lastStatus), 0);
}

TEST_F(AudioFiles, TempoConvertsTicksAndSeconds) {
    open_midi(song);
    // Seconds are ticks * tempo / (division * 1000000): 480 * 500000 / 480000000 = 0.5, and 96
    // ticks give 0.1; in reverse, 1.25 s at 250000 is 5 quarter notes, or 2400 ticks, and a
    // negative time gives 0xFFFFFFFF.
    EXPECT_EQ(call_f32(alSeqTicksToSec, {seq, 480, 500000}), 0.5f);
    EXPECT_EQ(call_f32(alSeqTicksToSec, {seq, 96, 500000}), 0.1f);
    EXPECT_EQ(call(alSeqSecToTicks, {seq, std::bit_cast<uint32_t>(0.5f), 500000}), 480u);
    EXPECT_EQ(call(alSeqSecToTicks, {seq, std::bit_cast<uint32_t>(1.25f), 250000}), 2400u);
    EXPECT_EQ(call(alSeqSecToTicks, {seq, std::bit_cast<uint32_t>(-1.0f), 500000}), 0xFFFFFFFFu);
}

} // namespace
} // namespace quellmar::test
