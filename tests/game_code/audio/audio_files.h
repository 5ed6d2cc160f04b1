#pragma once
// Synthetic sound-bank files and standard MIDI files, laid out as the game's
// data holds them: a bank file with file-relative offsets (patched in place
// by alBnkfNew) and a format-0 MIDI file with one track.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quellmar::test {

// One sound of an instrument: a raw 16-bit wave at an offset into the
// wave-table data, its key and velocity ranges and its envelope.
struct SoundSpec {
    uint32_t wave_offset = 0;
    int32_t wave_bytes = 0;
    uint8_t key_min = 0, key_max = 127, key_base = 60;
    int8_t detune = 0;
    uint8_t velocity_min = 0, velocity_max = 127;
    uint8_t sample_pan = 64, sample_volume = 127;
    int32_t attack = 0, decay = 100000, release = 0; // microseconds
    uint8_t attack_volume = 127, decay_volume = 127;
};

struct InstrumentSpec {
    uint8_t volume = 127, pan = 64, priority = 5;
    int16_t bend_range = 200;
    uint8_t tremolo[4] = {0, 0, 0, 0}; // type, rate, depth, delay
    uint8_t vibrato[4] = {0, 0, 0, 0};
    std::vector<SoundSpec> sounds;
};

// A bank file with one bank of `instruments` (and a percussion instrument,
// when given), every pointer an offset from the file's start.
std::vector<uint8_t> bank_file(const std::vector<InstrumentSpec>& instruments,
                               const InstrumentSpec* percussion = nullptr);

// One MIDI track, event by event; `file` wraps it in a format-0 file.
class MidiTrack {
public:
    MidiTrack& event(uint32_t delta_ticks, std::vector<uint8_t> bytes);
    MidiTrack& tempo(uint32_t delta_ticks, uint32_t microseconds_per_quarter);
    MidiTrack& end(uint32_t delta_ticks);
    std::vector<uint8_t> file(int16_t division) const;

private:
    std::vector<uint8_t> track_;
};

} // namespace quellmar::test
