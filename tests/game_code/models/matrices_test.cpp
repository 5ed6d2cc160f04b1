// The matrix library against a double reference built from the same cosine
// table: rotations, products, scale, conversions to and from the fixed-point
// layout, vector rotation, and the transform hierarchy.

#include <bit>
#include <cmath>
#include <numbers>
#include <random>

#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "math_fixture.h"

namespace quellmar::test {
namespace {

using Matrices = MathFixture;

// Three 64-byte float matrices side by side, then room for three angles, three words and a 64-byte
// fixed-point matrix.
constexpr uint32_t m_a = 0x80200000u;
constexpr uint32_t m_b = 0x80200040u;
constexpr uint32_t m_out = 0x80200080u;
constexpr uint32_t angles_at = 0x80200100u;
constexpr uint32_t words_at = 0x80200110u;
constexpr uint32_t fixed_at = 0x80200200u;

// Multiplies in only the factors of non-zero angles, in the order x, y, z, so a row vector turns
// about x first.
DoubleMatrix restricted_rotation(morvex::test::Rdram& memory, int16_t x, int16_t y, int16_t z) {
    DoubleMatrix m = identity();
    if (x != 0) m = multiply(m, rotation_x(memory, x));
    if (y != 0) m = multiply(m, rotation_y(memory, y));
    if (z != 0) m = multiply(m, rotation_z(memory, z));
    return m;
}

// A matrix with a recognisable column 3 and translation row.
DoubleMatrix marked() {
    // Entry (r, c) is 10 r + c + 0.25, so (2, 3) is 23.25; every entry differs from the others and
    // is exact as a float.
    DoubleMatrix m{};
    for (uint32_t r = 0; r < 4; r++) {
        for (uint32_t c = 0; c < 4; c++) m[r][c] = 10.0 * r + c + 0.25;
    }
    return m;
}

// Entry k (row k / 4, column k % 4) keeps its upper 16 bits at 2 k and its lower 16 bits 0x20
// further on. For example, −0.5 reads back as 0xFFFF << 16 | 0x8000 = −32768.
int32_t fixed_entry(morvex::test::Rdram& memory, uint32_t mtx, uint32_t k) {
    return static_cast<int32_t>((static_cast<uint32_t>(memory.u16(mtx + 2 * k)) << 16) |
                                memory.u16(mtx + 0x20 + 2 * k));
}

TEST_F(Matrices, RotateBuildsTheProductOfTheNonZeroAnglesFactors) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> angle(-4096, 4095);
    const int16_t picks[][3] = {{300, 0, 0},   {0, 300, 0},   {0, 0, 300},     {300, 700, 0},
                                {300, 0, 700}, {0, 300, 700}, {300, 700, 1500}};
    for (const auto& pick : picks) {
        for (int trial = 0; trial < 20; trial++) {
            // OR with 1 makes each picked angle odd, so it is never zero and its factor is always
            // in the product.
            const int16_t x = pick[0] ? static_cast<int16_t>(angle(random) | 1) : 0;
            const int16_t y = pick[1] ? static_cast<int16_t>(angle(random) | 1) : 0;
            const int16_t z = pick[2] ? static_cast<int16_t>(angle(random) | 1) : 0;
            write_matrix(m_a, marked());
            write_angles(angles_at, x, y, z);
            call(math_rotate, {m_a, angles_at});
            DoubleMatrix expected = restricted_rotation(memory, x, y, z);
            // math_rotate writes only the 3 × 3 block: column 3 and the translation row keep their
            // marked values.
            for (uint32_t r = 0; r < 4; r++) expected[r][3] = marked()[r][3];
            expected[3] = marked()[3];
            expect_near(m_a, expected);
        }
    }
}

TEST_F(Matrices, RotateClearsColumnThreeOnlyForAllZeroAngles) {
    write_matrix(m_a, marked());
    write_angles(angles_at, 0, 0, 0);
    // With all three angles zero, the 3 × 3 block becomes the identity and column 3 of rows 0 to 2
    // is cleared as well.
    call(math_rotate, {m_a, angles_at});
    DoubleMatrix expected = identity();
    expected[3] = marked()[3];
    expect_near(m_a, expected, 0.0);

    write_matrix(m_a, marked());
    // 4096 is a non-zero angle, so column 3 is kept. The tolerance of zero requires the table's
    // values there to give the identity exactly.
    write_angles(angles_at, 4096, 0, 0);
    call(math_rotate, {m_a, angles_at});
    expected = identity();
    for (uint32_t r = 0; r < 4; r++) expected[r][3] = marked()[r][3];
    expected[3] = marked()[3];
    expect_near(m_a, expected, 0.0);
}

TEST_F(Matrices, FullProductMayWriteIntoAnOperand) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(-4.0, 4.0);
    DoubleMatrix a{}, b{};
    // Values go through float first, so the reference multiplies exactly what the guest reads.
    for (auto& row : a)
        for (auto& v : row) v = static_cast<float>(value(random));
    for (auto& row : b)
        for (auto& v : row) v = static_cast<float>(value(random));
    write_matrix(m_a, a);
    write_matrix(m_b, b);
    call(math_mtxf_mul, {m_a, m_b, m_out});
    expect_near(m_out, multiply(a, b), 1e-5);
    // The output is the first operand. The result must match the separate product bit for bit, so
    // no entry of a may be overwritten before it is read.
    call(math_mtxf_mul, {m_a, m_b, m_a});
    for (uint32_t i = 0; i < 64; i += 4) EXPECT_EQ(memory.u32(m_a + i), memory.u32(m_out + i)) << i;
}

TEST_F(Matrices, AffineProductsLeaveColumnThreeAndAddTheTranslation) {
    const DoubleMatrix local = multiply(rotation_y(memory, 600), rotation_x(memory, 100));
    DoubleMatrix local_t = local;
    local_t[3] = {10.0, -20.0, 30.0, 1.0};
    DoubleMatrix parent = multiply(rotation_z(memory, 900), rotation_y(memory, -300));
    parent[3] = {-5.0, 7.0, 1000.0, 1.0};
    write_matrix(m_a, local_t);
    write_matrix(m_b, parent);
    write_matrix(m_out, marked());
    // out = local × parent in the full 4 × 4 sense, translations included, while out's own column
    // 3 stays as marked. The tolerance is 1e-4 because the translation reaches 1000.
    call(math_mtxf_apply_parent, {m_out, m_a, m_b});
    DoubleMatrix expected = multiply(local_t, parent);
    for (uint32_t r = 0; r < 4; r++) expected[r][3] = marked()[r][3];
    expect_near(m_out, expected, 1e-4);

    // The same product in place.
    DoubleMatrix a = local_t;
    for (uint32_t r = 0; r < 4; r++) a[r][3] = 9.0;
    write_matrix(m_a, a);
    // The same affine product, written into the first operand; the 9.0s show that its column 3 is
    // left alone.
    call(func_80012BBC, {m_a, m_b});
    for (uint32_t r = 0; r < 4; r++) expected[r][3] = 9.0;
    expect_near(m_a, expected, 1e-4);

    // Only the 3 × 3 part in the 3 × 3 product.
    write_matrix(m_a, a);
    // Only the rotation blocks are multiplied. The reference zeroes both translation rows and both
    // columns 3, then restores a's row 3 and the 9.0s that must stay.
    call(func_80012E58, {m_a, m_b});
    DoubleMatrix a3 = a, parent3 = parent;
    for (uint32_t r = 0; r < 4; r++) a3[r][3] = parent3[r][3] = 0.0;
    a3[3] = parent3[3] = {0.0, 0.0, 0.0, 0.0};
    DoubleMatrix linear = multiply(a3, parent3);
    linear[3] = a[3];
    for (uint32_t r = 0; r < 4; r++) linear[r][3] = 9.0;
    expect_near(m_a, linear, 1e-5);
}

TEST_F(Matrices, ScaleByTwoFiftySixthsAfterTheRotationAndOnTheTranslation) {
    DoubleMatrix m = multiply(rotation_x(memory, 333), rotation_z(memory, 1234));
    m[3] = {100.0, 200.0, -300.0, 1.0};
    write_matrix(m_a, m);
    // Scale words are in 256ths, so 256 is a factor of one and must leave every bit as it was.
    write_words(words_at, {256, 256, 256});
    std::array<uint32_t, 16> before{};
    for (uint32_t i = 0; i < 16; i++) before[i] = memory.u32(m_a + 4 * i);
    call(math_scale, {m_a, words_at});
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(memory.u32(m_a + 4 * i), before[i]) << "unit scale changes nothing";

    // 512, 256 and 128 scale columns 0, 1 and 2 by 2, 1 and 0.5 in all four rows, translation
    // included. Powers of two scale floats exactly, so the check uses equality.
    write_words(words_at, {512, 256, 128});
    call(math_scale, {m_a, words_at});
    DoubleMatrix expected = read_matrix(m_a);
    for (uint32_t r = 0; r < 4; r++) {
        EXPECT_EQ(expected[r][0], static_cast<double>(static_cast<float>(m[r][0])) * 2.0) << r;
        EXPECT_EQ(expected[r][1], static_cast<double>(static_cast<float>(m[r][1]))) << r;
        EXPECT_EQ(expected[r][2], static_cast<double>(static_cast<float>(m[r][2])) * 0.5) << r;
    }
}

TEST_F(Matrices, FloatToFixedTruncatesEachEntry) {
    DoubleMatrix m{};
    m[0] = {-0.5, 1.0, 1.99999, -1.99999};
    m[1] = {32767.99, -32768.0, 0.0000152587890625, -0.0000152587890625};
    // Row 2 stays zero. −32768.0 gives 0x80000000, the smallest 32-bit value, and ±1/65536 gives
    // ±1 in the lowest bit.
    m[3] = {1234.5, -0.25, 7.0, 1.0};
    write_matrix(m_a, m);
    call(math_mtxf2mtx, {fixed_at, m_a});
    EXPECT_EQ(memory.u16(fixed_at + 0), 0xFFFFu) << "-0.5: integer half";
    EXPECT_EQ(memory.u16(fixed_at + 0x20), 0x8000u) << "-0.5: fraction half";
    EXPECT_EQ(memory.u16(fixed_at + 2), 0x0001u);
    EXPECT_EQ(memory.u16(fixed_at + 0x22), 0x0000u);
    for (uint32_t k = 0; k < 16; k++) {
        // Each entry as a float, times 65536, truncated toward zero: 1.99999 gives 131071.34…,
        // which is stored as 131071 = 0x0001FFFF.
        const double exact = static_cast<double>(static_cast<float>(m[k / 4][k % 4])) * 65536.0;
        EXPECT_EQ(fixed_entry(memory, fixed_at, k), static_cast<int32_t>(std::trunc(exact))) << k;
    }
    EXPECT_EQ(memory.u32(fixed_at), 0xFFFF0001u) << "two neighbours share the integer word";
}

TEST_F(Matrices, FixedRotationBuildersComposeInTheirOrders) {
    write_angles(angles_at, 200, -700, 1500);
    call(func_80014204, {angles_at, fixed_at});
    // In this product a row vector meets the z rotation first and the x rotation last.
    const DoubleMatrix zyx =
        multiply(multiply(rotation_z(memory, 1500), rotation_y(memory, -700)), rotation_x(memory, 200));
    for (uint32_t k = 0; k < 16; k++) {
        EXPECT_NEAR(fixed_entry(memory, fixed_at, k) / 65536.0, zyx[k / 4][k % 4], 1e-4) << k;
    }
    call(func_80014464, {angles_at, fixed_at});
    // The reverse order, x first, is the one both func_80014464 and func_800134B4 must build.
    const DoubleMatrix xyz =
        multiply(multiply(rotation_x(memory, 200), rotation_y(memory, -700)), rotation_z(memory, 1500));
    for (uint32_t k = 0; k < 16; k++) {
        EXPECT_NEAR(fixed_entry(memory, fixed_at, k) / 65536.0, xyz[k / 4][k % 4], 1e-4) << k;
    }
    call(func_800134B4, {angles_at, fixed_at});
    for (uint32_t k = 0; k < 16; k++) {
        EXPECT_NEAR(fixed_entry(memory, fixed_at, k) / 65536.0, xyz[k / 4][k % 4], 1e-4) << "math_rotate's order " << k;
    }
    // Scaled by 2, 1, 0.5 in 4096ths; 4096 each changes nothing.
    write_words(words_at, {8192, 4096, 2048});
    // Scales the matrix the previous call left, with 4096 as a factor of one. Columns 0 and 2 are
    // scaled by 2 and 0.5 in every row; column 3 is untouched.
    call(func_80013D14, {words_at, fixed_at});
    for (uint32_t k = 0; k < 16; k++) {
        const double factor = (k % 4) == 0 ? 2.0 : (k % 4) == 2 ? 0.5 : 1.0;
        EXPECT_NEAR(fixed_entry(memory, fixed_at, k) / 65536.0, xyz[k / 4][k % 4] * ((k % 4) == 3 ? 1.0 : factor), 1e-4)
            << k;
    }
    write_words(words_at, {4096, 4096, 4096});
    // The angles with a unit scale give the x, y, z rotation alone.
    call(func_80013E64, {angles_at, words_at, fixed_at});
    for (uint32_t k = 0; k < 16; k++) {
        EXPECT_NEAR(fixed_entry(memory, fixed_at, k) / 65536.0, xyz[k / 4][k % 4], 1e-4) << k;
    }
}

TEST_F(Matrices, IdentitiesAndTheScratchSetUp) {
    // SetUp must have left every scratch float matrix an exact identity.
    for (uint32_t scratch :
         {models::scratch_matrix.address, models::rotation_x_scratch.address, models::rotation_y_scratch.address,
          models::rotation_z_scratch.address, models::scale_scratch.address}) {
        expect_near(scratch, identity(), 0.0);
    }
    // Each word holds two 16-bit integer halves: 0x00010000 is entries 1 and 0, and 1 is entries 0
    // and 1. The eight words thus place the diagonal ones of all four rows, and the fraction words
    // are all zero.
    const uint32_t integer_words[8] = {0x00010000u, 0, 1, 0, 0, 0x00010000u, 0, 1};
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(memory.u32(models::fixed_identity.address + 4 * i), integer_words[i]) << i;
        EXPECT_EQ(memory.u32(models::fixed_identity.address + 0x20 + 4 * i), 0u) << i;
        EXPECT_EQ(memory.u32(models::gpu_fixed_identity.address + 4 * i), integer_words[i]) << i;
    }
    // The rotation rows alone keep the translation row.
    for (uint32_t i = 0; i < 64; i += 4) memory.set_u32(fixed_at + i, 0xABCD0000u + i);
    call(func_80012B80, {fixed_at});
    // Only the integer words of rows 0 to 2 are rewritten; the words at 0x18 and 0x38, both in row
    // 3, keep their marks.
    for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(memory.u32(fixed_at + 4 * i), integer_words[i]) << i;
    EXPECT_EQ(memory.u32(fixed_at + 0x18), 0xABCD0018u);
    EXPECT_EQ(memory.u32(fixed_at + 0x38), 0xABCD0038u);
    // The 3 × 3 identity leaves row 3.
    write_matrix(m_a, marked());
    // func_80012AF4 makes the 3 × 3 block the identity, zeroing column 3 of rows 0 to 2, and
    // leaves row 3 exactly as it was.
    call(func_80012AF4, {m_a});
    DoubleMatrix expected = identity();
    expected[3] = marked()[3];
    expect_near(m_a, expected, 0.0);
}

TEST_F(Matrices, TranslationAndFixedTranslationWords) {
    write_matrix(m_a, marked());
    write_words(words_at, {-3, 70000, 0});
    // Row 3's first three entries take the words as floats; entry (3, 3) stays 30.25 and the other
    // rows keep their marks.
    call(math_translate, {m_a, words_at});
    DoubleMatrix expected = marked();
    expected[3] = {-3.0, 70000.0, 0.0, marked()[3][3]};
    expect_near(m_a, expected, 0.0);

    call(func_80012B34, {fixed_at});
    // The integer halves of the translation row are −3 as 0xFFFD, 70000 reduced to its low 16 bits
    // (70000 − 65536 = 4464), 0, and then 1 in entry 15.
    call(func_800136B0, {fixed_at, words_at});
    EXPECT_EQ(memory.u16(fixed_at + 0x18), 0xFFFDu);
    EXPECT_EQ(memory.u16(fixed_at + 0x1A), static_cast<uint16_t>(70000));
    EXPECT_EQ(memory.u16(fixed_at + 0x1C), 0u);
    EXPECT_EQ(memory.u16(fixed_at + 0x1E), 1u);
}

TEST_F(Matrices, VectorsRotateToIntegersRoundingHalfAwayFromZero) {
    write_angles(angles_at, 0, 0, 0);
    write_words(words_at, {123, -456, 789});
    call(math_rotate_vector, {words_at, angles_at});
    EXPECT_EQ(static_cast<int32_t>(memory.u32(words_at)), 123);
    EXPECT_EQ(static_cast<int32_t>(memory.u32(words_at + 4)), -456);
    EXPECT_EQ(static_cast<int32_t>(memory.u32(words_at + 8)), 789);

    // A table entry of exactly 0.5 makes the rotated x exactly ±2.5.
    memory.set_u32(models::cos_table[700].address, std::bit_cast<uint32_t>(0.5f));
    // Rounding half away from zero turns 2.5 into 3 and −2.5 into −3, where rounding half to even
    // would give 2 and −2.
    for (const auto& [in, out] : {std::pair{5, 3}, std::pair{-5, -3}}) {
        write_angles(angles_at, 0, 700, 0);
        write_words(words_at, {in, 0, 0});
        call(math_rotate_vector, {words_at, angles_at});
        EXPECT_EQ(static_cast<int32_t>(memory.u32(words_at)), out) << in;
    }
    // The float form with the identity.
    for (uint32_t i = 0; i < 3; i++)
        memory.set_u32(m_b + 4 * i, std::bit_cast<uint32_t>(i == 0 ? 2.5f : i == 1 ? -2.5f : 0.49f));
    write_matrix(m_a, identity());
    // With the identity, 2.5, −2.5 and 0.49 convert to 3, −3 and 0, the same rounding as
    // math_rotate_vector.
    call(func_8001386C, {m_b, words_at, m_a});
    EXPECT_EQ(static_cast<int32_t>(memory.u32(words_at)), 3);
    EXPECT_EQ(static_cast<int32_t>(memory.u32(words_at + 4)), -3);
    EXPECT_EQ(static_cast<int32_t>(memory.u32(words_at + 8)), 0);

    // Against the double reference for a general rotation.
    memory.set_u32(models::cos_table[700].address,
                   std::bit_cast<uint32_t>(static_cast<float>(std::cos(700 * 2 * std::numbers::pi / 4096))));
    write_angles(angles_at, 1000, -222, 3333);
    write_words(words_at, {10000, -2000, 500});
    call(math_rotate_vector, {words_at, angles_at});
    const DoubleMatrix r = restricted_rotation(memory, 1000, -222, 3333);
    for (uint32_t j = 0; j < 3; j++) {
        // Row vector times the reference; the 0.51 tolerance allows for rounding to whole numbers.
        const double v = 10000.0 * r[0][j] - 2000.0 * r[1][j] + 500.0 * r[2][j];
        EXPECT_NEAR(static_cast<int32_t>(memory.u32(words_at + 4 * j)), v, 0.51) << j;
    }
}

TEST_F(Matrices, NodesLinkNewestChildFirstAndSyncDepthFirst) {
    // The nodes lie 0x118 bytes apart.
    const uint32_t root = 0x80300000u, first = root + 0x118, second = first + 0x118, grandchild = second + 0x118;
    call(init_transform, {0, root, static_cast<uint32_t>(-1), static_cast<uint32_t>(-2)});
    call(init_transform, {root, first, 0, static_cast<uint32_t>(-1)});
    call(init_transform, {root, second, 1, static_cast<uint32_t>(-1)});
    call(init_transform, {first, grandchild, 2, 0});
    // Each new child is linked at the head of its parent's list at 0x80, and the previous head
    // becomes its sibling at 0x84.
    EXPECT_EQ(memory.u32(root + 0x80), second) << "the second node is the first child";
    EXPECT_EQ(memory.u32(second + 0x84), first) << "and the first its sibling";
    EXPECT_EQ(memory.u32(first + 0x84), 0u);
    // 0x88 holds the parent; the root, made with parent 0, has none.
    EXPECT_EQ(memory.u32(grandchild + 0x88), first);
    EXPECT_EQ(memory.u32(root + 0x88), 0u);
    // The third and fourth arguments are kept at 0x8C and 0x90.
    EXPECT_EQ(static_cast<int32_t>(memory.u32(root + 0x8C)), -1);
    EXPECT_EQ(static_cast<int32_t>(memory.u32(root + 0x90)), -2);
    EXPECT_EQ(memory.u32(root + 0x00), 0x00010000u);
    // Both the local matrix at 0x98 and the world matrix at 0xD8 start as the identity.
    expect_near(root + 0x98, identity(), 0.0);
    expect_near(root + 0xD8, identity(), 0.0);

    DoubleMatrix local_root = rotation_y(memory, 1024);
    local_root[3] = {100.0, 0.0, 0.0, 1.0};
    DoubleMatrix local_first = identity();
    local_first[3] = {0.0, 50.0, 0.0, 1.0};
    DoubleMatrix local_grand = rotation_x(memory, 512);
    local_grand[3] = {0.0, 0.0, 10.0, 1.0};
    write_matrix(root + 0x98, local_root);
    write_matrix(first + 0x98, local_first);
    write_matrix(grandchild + 0x98, local_grand);
    // Each world matrix is local × parent world, with parents computed before children. So the
    // grandchild's world is local_grand × local_first × local_root, and second, whose local matrix
    // is the identity, ends with the root's world.
    call(math_sync_transforms, {root});
    const DoubleMatrix world_first = multiply(local_first, local_root);
    expect_near(root + 0xD8, local_root);
    expect_near(first + 0xD8, world_first, 1e-5);
    expect_near(second + 0xD8, local_root, 1e-5);
    expect_near(grandchild + 0xD8, multiply(local_grand, world_first), 1e-5);
}

} // namespace
} // namespace quellmar::test
