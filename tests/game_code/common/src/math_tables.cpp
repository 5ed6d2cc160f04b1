/*
 * Fills the game's cosine and arctangent lookup tables in emulated memory, and reads the cosine
 * table back. Angles use 4096 units per turn. `table_cos` folds any angle into the quarter turn
 * that the 1025-entry cosine table covers. `table_sin` is `table_cos` shifted by a quarter turn.
 */
#include "game_test/math_tables.h"

#include <bit>
#include <cmath>
#include <numbers>

#include "game_models/memory_map.h"

namespace quellmar::test {

namespace {

constexpr double turn = 4096.0;

} // namespace

void install_math_tables(morvex::test::Rdram& memory) {
    for (uint32_t i = 0; i <= 1024; i++) {
        // Entry 1024 is a quarter turn and is stored as exactly 0 instead of cos's tiny rounding
        // residue.
        const double value = i == 1024 ? 0.0 : std::cos(i * 2.0 * std::numbers::pi / turn);
        memory.set_u32(models::cos_table[i].address, std::bit_cast<uint32_t>(static_cast<float>(value)));
    }
    for (int32_t a = 0; a <= 128; a++) {
        for (int32_t b = a; b <= 128; b++) {
            // Only pairs with a <= b are stored, row after row, with row a holding 129 - a
            // entries, e.g. a=1, b=1 gives 129 + 1 - 1 = 129, just past row 0's 0..128.
            const int32_t index = 129 * a + b - a * (a + 1) / 2;
            // Stores the angle of a over b in turn units, rounded, so a=b gives 512; b is 0 only
            // when a is too, and that case is stored as 0.
            const double angle = b == 0 ? 0.0 : std::atan2(a, b) * turn / (2.0 * std::numbers::pi);
            memory.set_u16(models::atan_table[static_cast<uint32_t>(index)].address,
                           static_cast<uint16_t>(std::lround(angle)));
        }
    }
}

double table_cos(morvex::test::Rdram& memory, int32_t angle) {
    // Masking with 0xFFF wraps any angle, negative ones included, into 0..4095.
    const int32_t b = angle & 0xFFF;
    auto entry = [&](int32_t i) {
        return static_cast<double>(
            std::bit_cast<float>(memory.u32(models::cos_table[static_cast<uint32_t>(i)].address)));
    };
    if (b < 1024) return entry(b);
    // The second quadrant mirrors the first, e.g. b=1536 reads entry 512 and negates it.
    if (b < 2048) return -entry(2048 - b);
    if (b < 3072) return -entry(b - 2048);
    return entry(4096 - b);
}

// sin(x) = -cos(x + quarter turn).
double table_sin(morvex::test::Rdram& memory, int32_t angle) { return -table_cos(memory, angle + 1024); }

} // namespace quellmar::test
