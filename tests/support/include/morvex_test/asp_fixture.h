#pragma once
// An audio task on synthetic data: the microcode data segment the tests run
// with (constants, jump table, resample coefficients), a command-list builder,
// the DMEM loading the runtime does before every task, and big-endian access to
// DMEM.

#include <cstdint>
#include <span>
#include <vector>

#include "morvex_abi/audio_command.h"
#include "morvex_test/guest_memory.h"

namespace morvex::test {

// Physical RDRAM addresses of the fixture's task pieces.
inline constexpr uint32_t audio_data_physical = 0x100000;
inline constexpr uint32_t audio_list_physical = 0x200000;
// A free RDRAM area for samples and state blocks.
inline constexpr uint32_t audio_work_physical = 0x300000;

// The handler entry points in opcode order, as the jump table holds them.
extern const uint16_t audio_jump_table[16];

// The data segment: 0xF80 bytes, big-endian. Constant vector 0 holds F = 32
// and D = 0x800 for ADPCM and K = 0x7FFF for mixing; the resampler's table is
// a four-tap cubic whose row 0 passes tap 1 through.
std::vector<uint8_t> audio_data_segment();
void put_u16(std::vector<uint8_t>& bytes, uint32_t offset, uint16_t value);

audio_command command(uint8_t opcode, uint8_t flags, uint16_t a, uint32_t w1);
audio_command command(uint8_t opcode, uint8_t flags, uint16_t a, uint16_t hi, uint16_t lo);

class AudioTask {
public:
    explicit AudioTask(Rdram& ram);

    Rdram& ram;
    std::vector<uint8_t> data = audio_data_segment();
    std::vector<audio_command> list;
    // When set, the task's list length in bytes instead of 8 per command.
    int64_t length_override = -1;

    AudioTask& add(audio_command c);
    // DMEM below 0xF80 is refilled from the data segment before every task, so
    // buffer contents a test starts from go into the segment.
    void preset_samples(uint32_t dmem_address, std::span<const int16_t> samples);
    // Stores list and data in RDRAM, loads DMEM as the runtime does and runs
    // aspMain. DMEM is not cleared between runs.
    uint32_t run();
};

// RDRAM by physical address.
void write_samples(Rdram& ram, uint32_t physical, std::span<const int16_t> samples);
std::vector<int16_t> read_samples(const Rdram& ram, uint32_t physical, size_t count);
// `count` samples drawn uniformly from -amplitude..amplitude; a seed always gives the same ones.
std::vector<int16_t> random_samples(size_t count, int amplitude, unsigned seed);

// DMEM by big-endian address.
uint8_t dmem_u8(uint32_t address);
uint16_t dmem_u16(uint32_t address);
uint32_t dmem_u32(uint32_t address);
void set_dmem_u8(uint32_t address, uint8_t value);
void set_dmem_u16(uint32_t address, uint16_t value);
void set_dmem_u32(uint32_t address, uint32_t value);
void write_dmem_samples(uint32_t address, std::span<const int16_t> samples);
std::vector<int16_t> read_dmem_samples(uint32_t address, size_t count);
void clear_dmem();

} // namespace morvex::test
