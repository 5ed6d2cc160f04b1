/*
 * Writes a 4x4 matrix of doubles into RDRAM as sixteen 16.16 fixed-point values. The integer
 * halves fill the first 32 bytes and the fractional halves the next 32, two values to a word.
 */
#include "pellnor/gbi_matrix.h"

#include "rdram_commands.h"

namespace quellmar {

namespace {

uint32_t fixed_16_16(double value) {
    // Rounds to the nearest 1/65536 with halves away from zero: 1.5 gives 0x00018000 and -1.0
    // gives 0xFFFF0000.
    return static_cast<uint32_t>(static_cast<int32_t>(value * 65536.0 + (value >= 0.0 ? 0.5 : -0.5)));
}

} // namespace

void write_mtx(uint8_t* rdram, uint32_t address, const double (&m)[4][4]) {
    const uint32_t base = address & ~3u;
    for (uint32_t i = 0; i < 8; ++i) {
        // Elements are taken row by row, 2i and 2i+1 sharing a word.
        const uint32_t first = fixed_16_16(m[(2 * i) / 4][(2 * i) % 4]);
        const uint32_t second = fixed_16_16(m[(2 * i + 1) / 4][(2 * i + 1) % 4]);
        rdram_commands::set_word(rdram, base + 4 * i, (first & 0xFFFF0000u) | (second >> 16));
        rdram_commands::set_word(rdram, base + 32 + 4 * i, (first << 16) | (second & 0xFFFFu));
    }
}

void write_mtx(uint32_t* rdram, uint32_t address, const double (&m)[4][4]) {
    write_mtx(reinterpret_cast<uint8_t*>(rdram), address, m);
}

} // namespace quellmar
