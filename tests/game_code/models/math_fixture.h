#pragma once
// Synthetic RDRAM for the game's math: the cosine and arctangent tables of
// the game's data (game_test/math_tables.h), the scratch
// matrices set up, and float matrices written and read as the game lays them
// out.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "game_common/memory.h"
#include "game_test/guest_calls.h"
#include "game_test/math_tables.h"
#include "morvex_test/guest_memory.h"

namespace quellmar::test {

using DoubleMatrix = std::array<std::array<double, 4>, 4>;

class MathFixture : public testing::Test {
protected:
    void SetUp() override;

    uint8_t* rdram() { return memory.base(); }
    uint32_t call(morvex_func_t* function, std::initializer_list<uint32_t> words = {}) {
        return call_guest(rdram(), ctx.get(), function, words);
    }
    void write_matrix(uint32_t address, const DoubleMatrix& m);
    DoubleMatrix read_matrix(uint32_t address);
    // Every entry within `tolerance` of the reference.
    void expect_near(uint32_t address, const DoubleMatrix& reference, double tolerance = 1e-6);
    void write_angles(uint32_t address, int16_t x, int16_t y, int16_t z);
    void write_words(uint32_t address, std::initializer_list<int32_t> words);

    morvex::test::Rdram memory;
    std::unique_ptr<morvex_context> ctx = morvex::test::make_context();
};

DoubleMatrix identity();
DoubleMatrix multiply(const DoubleMatrix& a, const DoubleMatrix& b);
// The rotations for row vectors, from the table's cosine and sine.
DoubleMatrix rotation_x(morvex::test::Rdram& memory, int32_t angle);
DoubleMatrix rotation_y(morvex::test::Rdram& memory, int32_t angle);
DoubleMatrix rotation_z(morvex::test::Rdram& memory, int32_t angle);

} // namespace quellmar::test
