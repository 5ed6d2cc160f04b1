#pragma once
// The game's math tables (data of the ROM), computed here from their
// definitions: cos(i·2π/4096) for i = 0..1024 with the end points exact (1.0
// and 0.0), and the packed arctangent triangle: entry (a, b) = round(atan(a / b)
// in 12-bit angle units).

#include <cstdint>

#include "morvex_test/guest_memory.h"

namespace quellmar::test {

void install_math_tables(morvex::test::Rdram& memory);
// The table's cosine and sine of a 12-bit angle, as the game folds it, in double.
double table_cos(morvex::test::Rdram& memory, int32_t angle);
double table_sin(morvex::test::Rdram& memory, int32_t angle);

} // namespace quellmar::test
