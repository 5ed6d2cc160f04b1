/*
 * Builds inputs for the audio microcode entry aspMain and runs it against a test Rdram and the
 * shared dmem array. audio_data_segment produces the data segment as big-endian halfwords.
 * AudioTask collects commands and edits its copy of the segment, then run writes both into RDRAM,
 * reproduces the task record and segment copy in DMEM, and calls aspMain. The dmem accessors treat
 * DMEM as big-endian with byte address XOR 3 inside each 32-bit word, so the halfword at 0x10
 * comes from dmem[0x13] and dmem[0x12]; tests use them to seed and inspect DMEM around a run.
 */
#include "morvex_test/asp_fixture.h"

#include <cmath>
#include <cstring>
#include <random>

#include "rsp/aspMain.h"

namespace morvex::test {

const uint16_t audio_jump_table[16] = {0x118, 0x470, 0x1DC, 0xB38, 0x214, 0x87C, 0x254, 0x2D0,
                                       0x2EC, 0x328, 0x40C, 0x294, 0xE24, 0x38C, 0x70C, 0x44C};

// Stores value high byte first: 0x1234 at offset 4 puts 0x12 at 4 and 0x34 at 5. The caller keeps
// offset + 1 inside the vector.
void put_u16(std::vector<uint8_t>& bytes, uint32_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value >> 8);
    bytes[offset + 1] = static_cast<uint8_t>(value);
}

std::vector<uint8_t> audio_data_segment() {
    std::vector<uint8_t> data(audio_data_segment_size, 0);
    // Each vector is eight halfwords, 16 bytes. Values such as 0xF000 arrive as int and keep their
    // bit pattern through the uint16_t cast.
    auto vector_at = [&](uint32_t offset, std::array<int, 8> values) {
        for (unsigned i = 0; i < 8; i++) {
            put_u16(data, offset + 2 * i, static_cast<uint16_t>(values[i]));
        }
    };
    vector_at(0x000, {0, 1, 2, 4, 0x0020, 0x0800, 0x7FFF, 0});
    // The 16 table entries fill 0x010 to 0x02F, ending just where the vector at 0x030 begins.
    for (unsigned op = 0; op < 16; op++) {
        put_u16(data, 0x010 + 2 * op, audio_jump_table[op]);
    }
    vector_at(0x030, {0xF000, 0x0F00, 0x00F0, 0x000F, 0x0001, 0x0010, 0x0100, 0x1000});
    vector_at(0x040, {2, 4, 6, 8, 10, 12, 14, 16});
    vector_at(0x050, {1, 1, 1, 1, 1, 1, 1, 1});
    vector_at(0x060, {0, 0, 2, 0, 8, 0, 0, 0});
    vector_at(0x070, {1, 0, 0, 0, 1, 0, 0, 0});
    vector_at(0x080, {0, 1, 0, 0, 0, 1, 0, 0});
    vector_at(0x090, {0, 0, 1, 0, 0, 0, 1, 0});
    vector_at(0x0A0, {0, 0, 0, 1, 0, 0, 0, 1});
    vector_at(0x0B0, {0x2000, 0x4000, 0x6000, 0x8000, 0xA000, 0xC000, 0xE000, 0xFFFF});
    // Catmull-Rom weights of the samples around the position, tap 1 being the
    // sample at the position.
    for (unsigned row = 0; row < 64; row++) {
        // t runs 0, 1/64, ..., 63/64. Rows are 8 bytes apart from 0x0C0, so the table ends at
        // 0x0C0 + 64 * 8 = 0x2C0.
        const double t = row / 64.0;
        const double weights[4] = {
            (-t * t * t + 2 * t * t - t) / 2,
            (3 * t * t * t - 5 * t * t + 2) / 2,
            (-3 * t * t * t + 4 * t * t + t) / 2,
            (t * t * t - t * t) / 2,
        };
        for (unsigned k = 0; k < 4; k++) {
            // Weights are scaled to Q15. At t = 0 the weights are {0, 1, 0, 0}, and tap 1 gives
            // 32768, which is clamped to 0x7FFF. Negative weights become their two's-complement
            // halfword through the cast.
            const long q = std::lround(weights[k] * 32768.0);
            put_u16(data, 0x0C0 + 8 * row + 2 * k, static_cast<uint16_t>(q > 0x7FFF ? 0x7FFF : q));
        }
    }
    // Recognisable bytes behind the command buffer and in the buffer area, so
    // tests can tell stale DMEM from fresh.
    for (uint32_t i = 0x380; i < 0x4C0; i++) {
        data[i] = 0xEE;
    }
    return data;
}

// Takes w1 whole. The overload below assembles w1 from two halfwords, so hi 0x0001 and lo 0x0200
// give 0x00010200.
audio_command command(uint8_t opcode, uint8_t flags, uint16_t a, uint32_t w1) {
    return {audio_command_word(opcode, flags, a), w1};
}

audio_command command(uint8_t opcode, uint8_t flags, uint16_t a, uint16_t hi, uint16_t lo) {
    return command(opcode, flags, a, (uint32_t{hi} << 16) | lo);
}

AudioTask::AudioTask(Rdram& ram) : ram(ram) {}

// Returns the task itself so that calls can be chained.
AudioTask& AudioTask::add(audio_command c) {
    list.push_back(c);
    return *this;
}

// Writes into the task's own copy of the data segment, not into DMEM. The samples reach DMEM only
// when run copies the segment, so call this before run.
void AudioTask::preset_samples(uint32_t dmem_address, std::span<const int16_t> samples) {
    for (size_t i = 0; i < samples.size(); i++) {
        put_u16(data, dmem_address + 2 * static_cast<uint32_t>(i), static_cast<uint16_t>(samples[i]));
    }
}

uint32_t AudioTask::run() {
    for (size_t i = 0; i < list.size(); i++) {
        // Each command takes 8 bytes from audio_list_physical, w0 first and then w1.
        ram.set_u32(0x80000000u + audio_list_physical + 8 * static_cast<uint32_t>(i), list[i].w0);
        ram.set_u32(0x80000000u + audio_list_physical + 8 * static_cast<uint32_t>(i) + 4, list[i].w1);
    }
    ram.write_bytes(0x80000000u + audio_data_physical, data);

    // What the runtime does before it calls the microcode: the task record to
    // 0xFC0 and the data segment to 0x000, word for word.
    uint32_t task[16] = {};
    task[0] = 2;
    task[6] = audio_data_physical;
    task[7] = audio_data_segment_size;
    task[12] = audio_list_physical;
    // By default the length is 8 bytes per command, so three commands give 24. A non-negative
    // length_override replaces it, for example to test a list length that does not match the list.
    task[13] = length_override >= 0 ? static_cast<uint32_t>(length_override) : static_cast<uint32_t>(8 * list.size());
    // Sixteen words, 64 bytes, go to audio_task_copy. Entries that are not set stay zero.
    std::memcpy(dmem + audio_task_copy, task, sizeof(task));
    // The segment is copied from RDRAM, not from the task's vector. The address is masked by
    // 0xFFFFF8, which keeps 24 bits and clears the low three, so it reads what was written just
    // above.
    std::memcpy(dmem, ram.base() + (audio_data_physical & 0xFFFFF8), audio_data_segment_size);
    return aspMain(ram.base(), 0x80001000u);
}

void write_samples(Rdram& ram, uint32_t physical, std::span<const int16_t> samples) {
    for (size_t i = 0; i < samples.size(); i++) {
        // Samples are stored as big-endian halfwords through the KSEG0 addresses. read_samples
        // casts back to int16_t, so negative values round-trip.
        ram.set_u16(0x80000000u + physical + 2 * static_cast<uint32_t>(i), static_cast<uint16_t>(samples[i]));
    }
}

std::vector<int16_t> read_samples(const Rdram& ram, uint32_t physical, size_t count) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; i++) {
        samples[i] = static_cast<int16_t>(ram.u16(0x80000000u + physical + 2 * static_cast<uint32_t>(i)));
    }
    return samples;
}

// mt19937 is deterministic, so the same seed always yields the same samples. Values are uniform
// over the inclusive range -amplitude to amplitude.
std::vector<int16_t> random_samples(size_t count, int amplitude, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-amplitude, amplitude);
    std::vector<int16_t> samples(count);
    for (auto& s : samples) {
        s = static_cast<int16_t>(value(random));
    }
    return samples;
}

uint8_t dmem_u8(uint32_t address) { return dmem[(address & 0xFFF) ^ 3]; }

// Built from two byte reads, so odd addresses work too. The mask in dmem_u8 wraps addresses past
// 0xFFF back to 0.
uint16_t dmem_u16(uint32_t address) { return static_cast<uint16_t>((dmem_u8(address) << 8) | dmem_u8(address + 1)); }

uint32_t dmem_u32(uint32_t address) { return (uint32_t{dmem_u16(address)} << 16) | dmem_u16(address + 2); }

void set_dmem_u8(uint32_t address, uint8_t value) { dmem[(address & 0xFFF) ^ 3] = value; }

void set_dmem_u16(uint32_t address, uint16_t value) {
    set_dmem_u8(address, static_cast<uint8_t>(value >> 8));
    set_dmem_u8(address + 1, static_cast<uint8_t>(value));
}

void set_dmem_u32(uint32_t address, uint32_t value) {
    set_dmem_u16(address, static_cast<uint16_t>(value >> 16));
    set_dmem_u16(address + 2, static_cast<uint16_t>(value));
}

void write_dmem_samples(uint32_t address, std::span<const int16_t> samples) {
    for (size_t i = 0; i < samples.size(); i++) {
        set_dmem_u16(address + 2 * static_cast<uint32_t>(i), static_cast<uint16_t>(samples[i]));
    }
}

std::vector<int16_t> read_dmem_samples(uint32_t address, size_t count) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; i++) {
        samples[i] = static_cast<int16_t>(dmem_u16(address + 2 * static_cast<uint32_t>(i)));
    }
    return samples;
}

// Zeroes the whole array. Because dmem is shared, earlier runs in the same process would otherwise
// leave their contents behind.
void clear_dmem() { std::memset(dmem, 0, sizeof(dmem)); }

} // namespace morvex::test
