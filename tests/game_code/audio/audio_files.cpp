/*
 * Builds test input files in memory. One is a bank file of instruments and their sounds in
 * big-endian layout; the other is a one-track standard MIDI file. Bytes reserves zeroed,
 * 4-byte-aligned blocks and fills fields at absolute offsets, so each record is written after the
 * records it points to and can store their offsets. The bank header is reserved first, and its
 * bank offset is patched in last. MidiTrack gathers events, each prefixed by its delta time, and
 * file wraps them in MThd and MTrk chunks.
 */
#include "audio_files.h"

namespace quellmar::test {
namespace {

// Big-endian bytes at growing offsets.
class Bytes {
public:
    uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
    // Reserves `count` zero bytes at a 4-byte aligned offset; returns it.
    uint32_t reserve(uint32_t count) {
        // Rounds the current end up to a multiple of 4, so a size of 13 gives offset 16. The
        // padding and any field left unset stay zero.
        const uint32_t at = (size() + 3) & ~3u;
        bytes_.resize(at + count, 0);
        return at;
    }
    void u8(uint32_t at, uint8_t v) { bytes_[at] = v; }
    void u16(uint32_t at, uint16_t v) {
        bytes_[at] = static_cast<uint8_t>(v >> 8);
        bytes_[at + 1] = static_cast<uint8_t>(v);
    }
    void u32(uint32_t at, uint32_t v) {
        u16(at, static_cast<uint16_t>(v >> 16));
        u16(at + 2, static_cast<uint16_t>(v));
    }
    // Moving out leaves the buffer in an unspecified state; bank_file calls this once, as its last
    // step.
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// Writes the envelope, key map and wave record, then the sound record holding their three offsets,
// and returns the sound record's offset.
uint32_t write_sound(Bytes& b, const SoundSpec& s) {
    const uint32_t env = b.reserve(16);
    b.u32(env + 0x00, static_cast<uint32_t>(s.attack));
    b.u32(env + 0x04, static_cast<uint32_t>(s.decay));
    b.u32(env + 0x08, static_cast<uint32_t>(s.release));
    b.u8(env + 0x0C, s.attack_volume);
    b.u8(env + 0x0D, s.decay_volume);
    const uint32_t map = b.reserve(8);
    b.u8(map + 0, s.velocity_min);
    b.u8(map + 1, s.velocity_max);
    b.u8(map + 2, s.key_min);
    b.u8(map + 3, s.key_max);
    b.u8(map + 4, s.key_base);
    // The cast stores a negative detune as its two's-complement byte, so -2 becomes 0xFE.
    b.u8(map + 5, static_cast<uint8_t>(s.detune));
    const uint32_t wave = b.reserve(20);
    b.u32(wave + 0x00, s.wave_offset);
    b.u32(wave + 0x04, static_cast<uint32_t>(s.wave_bytes));
    b.u8(wave + 0x08, 1); // raw 16-bit, no loop
    const uint32_t sound = b.reserve(16);
    b.u32(sound + 0x00, env);
    b.u32(sound + 0x04, map);
    b.u32(sound + 0x08, wave);
    b.u8(sound + 0x0C, s.sample_pan);
    b.u8(sound + 0x0D, s.sample_volume);
    return sound;
}

uint32_t write_instrument(Bytes& b, const InstrumentSpec& inst) {
    std::vector<uint32_t> sounds;
    for (const SoundSpec& s : inst.sounds) {
        sounds.push_back(write_sound(b, s));
    }
    // Sounds are written first so that this block can list their offsets. The block holds 0x10
    // header bytes plus 4 bytes per sound, so three sounds reserve 0x1C.
    const uint32_t at = b.reserve(0x10 + 4 * static_cast<uint32_t>(sounds.size()));
    b.u8(at + 0x00, inst.volume);
    b.u8(at + 0x01, inst.pan);
    b.u8(at + 0x02, inst.priority);
    for (uint32_t i = 0; i < 4; i++) {
        b.u8(at + 0x04 + i, inst.tremolo[i]);
        b.u8(at + 0x08 + i, inst.vibrato[i]);
    }
    b.u16(at + 0x0C, static_cast<uint16_t>(inst.bend_range));
    b.u16(at + 0x0E, static_cast<uint16_t>(sounds.size()));
    for (std::size_t i = 0; i < sounds.size(); i++) {
        b.u32(at + 0x10 + 4 * static_cast<uint32_t>(i), sounds[i]);
    }
    return at;
}

// Emits 7 bits per byte, most significant group first, with the high bit set on every byte but the
// last. For example, 200 splits into the groups 0x01 and 0x48 and is written as 0x81 0x48. Zero
// still yields one 0x00 byte because the loop runs at least once, and five groups cover any 32-bit
// value.
void var_len(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n-- > 0) {
        out.push_back(static_cast<uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
    }
}

void be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

} // namespace

std::vector<uint8_t> bank_file(const std::vector<InstrumentSpec>& instruments, const InstrumentSpec* percussion) {
    Bytes b;
    const uint32_t header = b.reserve(8);
    b.u16(header + 0, 0x4231); // "B1"
    b.u16(header + 2, 1);
    std::vector<uint32_t> insts;
    for (const InstrumentSpec& inst : instruments) {
        insts.push_back(write_instrument(b, inst));
    }
    // Offset 0 marks "no percussion". The header occupies offset 0, so no instrument can start
    // there.
    const uint32_t perc = percussion != nullptr ? write_instrument(b, *percussion) : 0;
    const uint32_t bank = b.reserve(0x0C + 4 * static_cast<uint32_t>(insts.size()));
    b.u16(bank + 0x00, static_cast<uint16_t>(insts.size()));
    b.u32(bank + 0x04, 11025);
    b.u32(bank + 0x08, perc);
    for (std::size_t i = 0; i < insts.size(); i++) {
        b.u32(bank + 0x0C + 4 * static_cast<uint32_t>(i), insts[i]);
    }
    // Patched last because the bank record's offset is only known once every instrument has been
    // written ahead of it.
    b.u32(header + 4, bank);
    return b.take();
}

MidiTrack& MidiTrack::event(uint32_t delta_ticks, std::vector<uint8_t> bytes) {
    var_len(track_, delta_ticks);
    track_.insert(track_.end(), bytes.begin(), bytes.end());
    return *this;
}

MidiTrack& MidiTrack::tempo(uint32_t delta_ticks, uint32_t microseconds_per_quarter) {
    // Tempo meta event FF 51 03 followed by three bytes, high byte first. Only the low 24 bits are
    // kept, so 500000 (0x07A120) becomes 07 A1 20.
    return event(delta_ticks,
                 {0xFF, 0x51, 0x03, static_cast<uint8_t>(microseconds_per_quarter >> 16),
                  static_cast<uint8_t>(microseconds_per_quarter >> 8), static_cast<uint8_t>(microseconds_per_quarter)});
}

// End-of-track meta event FF 2F 00.
MidiTrack& MidiTrack::end(uint32_t delta_ticks) { return event(delta_ticks, {0xFF, 0x2F, 0x00}); }

std::vector<uint8_t> MidiTrack::file(int16_t division) const {
    // MThd header with length 6, format 0 and one track. The division follows as a big-endian
    // 16-bit value.
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    out.push_back(static_cast<uint8_t>(division >> 8));
    out.push_back(static_cast<uint8_t>(division));
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    // The MTrk length counts only the event bytes that follow it.
    be32(out, static_cast<uint32_t>(track_.size()));
    out.insert(out.end(), track_.begin(), track_.end());
    return out;
}

} // namespace quellmar::test
