/*
 * Synthetic RDRAM for the matrix tests, which SetUp fills with the game's math tables and then
 * prepares with a call to func_80012490 before each test. Matrices pass between doubles and the
 * guest's sixteen floats, laid out row by row at 16 bytes a row, so each double is rounded to
 * float on the way in. The free functions build the double references: the identity, the row-major
 * product and the row-vector rotations about x, y and z. The rotations take their cosine and sine
 * from the installed table, so a reference shares the guest's table values.
 */
#include "math_fixture.h"

#include <bit>

#include "game_models/functions.h"
#include "game_models/memory_map.h"

namespace quellmar::test {

void MathFixture::SetUp() {
    install_math_tables(memory);
    call(func_80012490);
}

void MathFixture::write_matrix(uint32_t address, const DoubleMatrix& m) {
    for (uint32_t r = 0; r < 4; r++) {
        for (uint32_t c = 0; c < 4; c++) {
            // Entry (r, c) sits at 16 r + 4 c; a value such as 1.1 is stored as the nearest float,
            // not as the double.
            memory.set_u32(address + 16 * r + 4 * c, std::bit_cast<uint32_t>(static_cast<float>(m[r][c])));
        }
    }
}

DoubleMatrix MathFixture::read_matrix(uint32_t address) {
    DoubleMatrix m{};
    for (uint32_t r = 0; r < 4; r++) {
        for (uint32_t c = 0; c < 4; c++) {
            m[r][c] = std::bit_cast<float>(memory.u32(address + 16 * r + 4 * c));
        }
    }
    return m;
}

void MathFixture::expect_near(uint32_t address, const DoubleMatrix& reference, double tolerance) {
    const DoubleMatrix m = read_matrix(address);
    for (uint32_t r = 0; r < 4; r++) {
        for (uint32_t c = 0; c < 4; c++) {
            EXPECT_NEAR(m[r][c], reference[r][c], tolerance) << "entry (" << r << ", " << c << ")";
        }
    }
}

// Three signed halfwords, 2 bytes apart.
void MathFixture::write_angles(uint32_t address, int16_t x, int16_t y, int16_t z) {
    memory.set_u16(address, static_cast<uint16_t>(x));
    memory.set_u16(address + 2, static_cast<uint16_t>(y));
    memory.set_u16(address + 4, static_cast<uint16_t>(z));
}

void MathFixture::write_words(uint32_t address, std::initializer_list<int32_t> words) {
    for (int32_t word : words) {
        memory.set_u32(address, static_cast<uint32_t>(word));
        address += 4;
    }
}

DoubleMatrix identity() {
    DoubleMatrix m{};
    for (uint32_t i = 0; i < 4; i++) m[i][i] = 1.0;
    return m;
}

DoubleMatrix multiply(const DoubleMatrix& a, const DoubleMatrix& b) {
    DoubleMatrix out{};
    for (uint32_t i = 0; i < 4; i++) {
        for (uint32_t j = 0; j < 4; j++) {
            // out = a × b, rows of a against columns of b, so a row vector is multiplied by a
            // first, then by b.
            for (uint32_t k = 0; k < 4; k++) out[i][j] += a[i][k] * b[k][j];
        }
    }
    return out;
}

DoubleMatrix rotation_x(morvex::test::Rdram& memory, int32_t angle) {
    const double c = table_cos(memory, angle), s = table_sin(memory, angle);
    DoubleMatrix m = identity();
    // For a row vector (x, y, z) this gives y' = c y − s z and z' = s y + c z.
    m[1][1] = c, m[1][2] = s, m[2][1] = -s, m[2][2] = c;
    return m;
}

DoubleMatrix rotation_y(morvex::test::Rdram& memory, int32_t angle) {
    const double c = table_cos(memory, angle), s = table_sin(memory, angle);
    DoubleMatrix m = identity();
    m[0][0] = c, m[0][2] = -s, m[2][0] = s, m[2][2] = c;
    return m;
}

DoubleMatrix rotation_z(morvex::test::Rdram& memory, int32_t angle) {
    const double c = table_cos(memory, angle), s = table_sin(memory, angle);
    DoubleMatrix m = identity();
    m[0][0] = c, m[0][1] = s, m[1][0] = -s, m[1][1] = c;
    return m;
}

} // namespace quellmar::test
