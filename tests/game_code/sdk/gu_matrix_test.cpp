/*
 * Checks the SDK matrix routines against values worked out in the test, with all of them running
 * on guest memory held in an Rdram. A fixed-point matrix keeps 16 integer halfwords followed by 16
 * fraction halfwords at offset 0x20. CallArguments loads each call's arguments, and GuestFrame
 * reserves caller stack space for calls with many arguments. The float results must match, bit for
 * bit, references computed in the same order of float operations, using the game's own sine and
 * cosine. Each fixed-point wrapper is compared against its float routine followed by guMtxF2L.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "game_common/call.h"
#include "game_common/numeric.h"
#include "game_sdk/functions.h"
#include "game_test/sdk_data.h"
#include "morvex/overlays.h"
#include "morvex_test/guest_memory.h"

namespace quellmar {
namespace {

// Guest addresses of the matrices and of the perspective normalisation halfword; the checks here
// read them back through memory.
constexpr uint32_t float_matrix = 0x80010000u;
constexpr uint32_t fixed_matrix = 0x80010100u;
constexpr uint32_t persp_norm = 0x80010200u;

class GuMatrices : public testing::Test {
protected:
    // Loads the SDK constants into guest memory before each test.
    void SetUp() override { test::install_sdk_constants(memory); }
    void set_float_matrix(const std::array<float, 16>& values) {
        for (uint32_t i = 0; i < 16; i++) memory.set_u32(float_matrix + 4 * i, std::bit_cast<uint32_t>(values[i]));
    }
    float element(uint32_t matrix, uint32_t i) { return std::bit_cast<float>(memory.u32(matrix + 4 * i)); }
    // The 16.16 element i of the fixed-point matrix.
    int32_t fixed(uint32_t i) {
        // Joins the integer and fraction halfwords: 0x0001 and 0x8000 give 0x00018000, which is
        // 1.5 × 65536.
        return static_cast<int32_t>((uint32_t{memory.u16(fixed_matrix + 2 * i)} << 16) |
                                    memory.u16(fixed_matrix + 0x20 + 2 * i));
    }

    morvex::test::Rdram memory;
    std::unique_ptr<morvex_context> ctx = morvex::test::make_context();
};

TEST_F(GuMatrices, FloatToFixedSplitsEveryElement) {
    std::array<float, 16> values = {1.5f,   -1.5f, 0.0f,  1.0f / 65536.0f, -1.0f / 65536.0f, 32767.99f, -32768.f, 1e10f,
                                    -1e10f, NAN,   0.25f, -0.25f,          100.3f,           -7.001f,   1.0e-6f,  2.0f};
    set_float_matrix(values);
    // The source float matrix comes first, then the fixed-point destination.
    CallArguments(memory.base(), ctx.get()).u32(float_matrix).u32(fixed_matrix);
    guMtxF2L(memory.base(), ctx.get());
    EXPECT_EQ(memory.u16(fixed_matrix), 0x0001u);
    EXPECT_EQ(memory.u16(fixed_matrix + 0x20), 0x8000u);
    // -1.5 × 65536 is 0xFFFE8000, split as an integer half of 0xFFFE and a fraction half of
    // 0x8000.
    EXPECT_EQ(memory.u16(fixed_matrix + 2), 0xFFFEu);
    EXPECT_EQ(memory.u16(fixed_matrix + 0x22), 0x8000u);
    for (uint32_t i = 0; i < 16; i++) {
        // Values out of range or not a number, such as 1e10 and NaN, must match whatever
        // trunc_to_s32 gives them.
        EXPECT_EQ(fixed(i), trunc_to_s32(static_cast<double>(values[i]) * 65536.0)) << "element " << i;
    }
}

TEST_F(GuMatrices, FixedToFloatRebuildsTheElements) {
    const std::array<int32_t, 16> elements = {0x00010000, -0x00010000, 0x7FFFFFFF,  INT32_MIN, 1, -1, 0x12345678, 0,
                                              0x00008000, 0x0000FFFF,  -0x00018000, 42 << 16,  3, 5,  7,          11};
    for (uint32_t i = 0; i < 16; i++) {
        // Writes each 16.16 element as its high half in the integer block and its low half in the
        // fraction block.
        memory.set_u16(fixed_matrix + 2 * i, static_cast<uint16_t>(static_cast<uint32_t>(elements[i]) >> 16));
        memory.set_u16(fixed_matrix + 0x20 + 2 * i, static_cast<uint16_t>(elements[i]));
    }
    CallArguments(memory.base(), ctx.get()).u32(float_matrix).u32(fixed_matrix);
    guMtxL2F(memory.base(), ctx.get());
    for (uint32_t i = 0; i < 16; i++) {
        // Each element comes back as its 16.16 value divided by 65536.
        EXPECT_EQ(element(float_matrix, i), static_cast<float>(elements[i]) / 65536.0f) << "element " << i;
    }
}

TEST_F(GuMatrices, IdentityInBothForms) {
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);
    // A marker word at the stack pointer shows whether the routine writes into the caller's frame.
    memory.set_u32(sp, 0x5A5A5A5Au); // the caller's frame is left alone
    CallArguments(memory.base(), ctx.get()).u32(fixed_matrix);
    guMtxIdent(memory.base(), ctx.get());
    EXPECT_EQ(static_cast<uint32_t>(ctx->r29), sp);
    EXPECT_EQ(memory.u32(sp), 0x5A5A5A5Au);
    // Each word packs two integer halfwords, so 0x00010000 puts 1 on the first element of the pair
    // and 1 on the second; the diagonal is 1 and everything else is 0.
    const uint32_t integer_words[8] = {0x00010000u, 0, 1, 0, 0, 0x00010000u, 0, 1};
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(memory.u32(fixed_matrix + 4 * i), integer_words[i]) << "integer word " << i;
        EXPECT_EQ(memory.u32(fixed_matrix + 0x20 + 4 * i), 0u) << "fraction word " << i;
    }
}

struct Perspective {
    float fovy, aspect, near, far, scale;
};

TEST_F(GuMatrices, PerspectiveAgreesWithTheReferenceInTheGamesFloatOrder) {
    const Perspective cases[] = {{45.0f, 4.0f / 3.0f, 10.0f, 1000.0f, 1.0f},
                                 {60.0f, 1.0f, 0.5f, 1.5f, 2.0f},
                                 {33.0f, 320.0f / 240.0f, 100.0f, 12800.0f, 0.5f}};
    for (const Perspective& p : cases) {
        // clang-format off
        {
            // The frame lasts until the closing brace, around a call with seven arguments.
            GuestFrame caller(ctx.get(), 0x20);
            CallArguments(memory.base(), ctx.get())
                .u32(float_matrix).u32(persp_norm).f32(p.fovy).f32(p.aspect).f32(p.near).f32(p.far).f32(p.scale);
            guPerspectiveF(memory.base(), ctx.get());
        }
        // clang-format on
        // cot from the game's own sine and cosine of the half angle.
        const float fovy = static_cast<float>(static_cast<double>(p.fovy) * (3.14159265358979323846 / 180.0));
        const float half = fovy * 0.5f;
        ctx->f12.fl = half;
        __cosf_morvex(memory.base(), ctx.get());
        const float cosine = ctx->f0.fl;
        ctx->f12.fl = half;
        __sinf_morvex(memory.base(), ctx.get());
        // The cotangent of the half angle, taken from the guest's own cosine and sine so the
        // expected bits match.
        const float cot = cosine / ctx->f0.fl;
        std::array<float, 16> expected{};
        // The usual perspective terms, built with the same float operations as the routine.
        expected[0] = cot / p.aspect;
        expected[5] = cot;
        expected[10] = (p.near + p.far) / (p.near - p.far);
        expected[11] = -1.0f;
        expected[14] = 2.0f * p.near * p.far / (p.near - p.far);
        // Every element is multiplied by the scale last.
        for (float& value : expected) value *= p.scale;
        for (uint32_t i = 0; i < 16; i++) {
            EXPECT_EQ(std::bit_cast<uint32_t>(element(float_matrix, i)), std::bit_cast<uint32_t>(expected[i]))
                << "fovy " << p.fovy << " element " << i;
        }
        // A check of the guest's cotangent against the host tangent, within 1e-4.
        EXPECT_NEAR(cot, 1.0 / std::tan(p.fovy * 3.14159265358979323846 / 360.0), 1e-4);
    }
}

// The cases fit 2^17 / (near + far), truncated and clamped to 1..0xFFFF. For example, 1 + 1.5 =
// 2.5 gives 52428, 1010 gives 129, 200100 rounds down to 0 and is raised to 1, and 2 or less gives
// 0xFFFF.
TEST_F(GuMatrices, PerspectiveNormalisation) {
    struct Case {
        float near, far;
        uint16_t expected;
    };
    for (const Case& c : {Case{10.0f, 1000.0f, 129}, Case{1.0f, 1.0f, 0xFFFF}, Case{0.5f, 1.0f, 0xFFFF},
                          Case{100.0f, 200000.0f, 1}, Case{1.0f, 1.5f, 52428}}) {
        // A known fill shows whether any byte past the halfword is written.
        memory.set_u32(persp_norm, 0xAAAAAAAAu);
        GuestFrame caller(ctx.get(), 0x20);
        CallArguments(memory.base(), ctx.get())
            .u32(float_matrix)
            .u32(persp_norm)
            .f32(45.0f)
            .f32(1.0f)
            .f32(c.near)
            .f32(c.far)
            .f32(1.0f);
        guPerspectiveF(memory.base(), ctx.get());
        EXPECT_EQ(memory.u16(persp_norm), c.expected) << c.near << " + " << c.far;
        EXPECT_EQ(memory.u16(persp_norm + 2), 0xAAAAu) << "only the halfword is written";
    }
    GuestFrame caller(ctx.get(), 0x20);
    CallArguments(memory.base(), ctx.get()).u32(float_matrix).u32(0).f32(45.0f).f32(1.0f).f32(1.0f).f32(2.0f).f32(1.0f);
    guPerspectiveF(memory.base(), ctx.get()); // no normalisation address: nothing is stored (a store to 0 would fault)
}

// The reference is guPerspectiveF into the float matrix, converted by guMtxF2L into 0x80010300.
TEST_F(GuMatrices, FixedPointWrappersConvertTheirFloatMatrix) {
    // clang-format off
    {
        GuestFrame caller(ctx.get(), 0x20);
        CallArguments(memory.base(), ctx.get()).u32(float_matrix).u32(persp_norm).f32(50.0f).f32(1.5f).f32(20.0f)
            .f32(4000.0f).f32(1.0f);
        guPerspectiveF(memory.base(), ctx.get());
        CallArguments(memory.base(), ctx.get()).u32(float_matrix).u32(0x80010300u);
        guMtxF2L(memory.base(), ctx.get());
    }
    // clang-format on
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);
    // clang-format off
    {
        GuestFrame caller(ctx.get(), 0x20);
        CallArguments(memory.base(), ctx.get()).u32(fixed_matrix).u32(persp_norm).f32(50.0f).f32(1.5f).f32(20.0f)
            .f32(4000.0f).f32(1.0f);
        guPerspective(memory.base(), ctx.get());
    }
    // clang-format on
    EXPECT_EQ(static_cast<uint32_t>(ctx->r29), sp);
    // The fixed matrix from guPerspective must equal the reference word for word.
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(memory.u32(fixed_matrix + 4 * i), memory.u32(0x80010300u + 4 * i));
}

struct LookAt {
    std::array<float, 9> words; // eye, target, up
};

// The view matrix with the game's float operations, in order.
std::array<float, 16> reference_look_at(const LookAt& c) {
    const float* w = c.words.data();
    float lx = w[3] - w[0], ly = w[4] - w[1], lz = w[5] - w[2];
    float length = -1.0f / std::sqrt(lx * lx + ly * ly + lz * lz);
    lx *= length, ly *= length, lz *= length;
    float rx = w[7] * lz - w[8] * ly, ry = w[8] * lx - w[6] * lz, rz = w[6] * ly - w[7] * lx;
    length = 1.0f / std::sqrt(rx * rx + ry * ry + rz * rz);
    rx *= length, ry *= length, rz *= length;
    float ux = ly * rz - lz * ry, uy = lz * rx - lx * rz, uz = lx * ry - ly * rx;
    length = 1.0f / std::sqrt(ux * ux + uy * uy + uz * uz);
    ux *= length, uy *= length, uz *= length;
    return {rx,
            ux,
            lx,
            0,
            ry,
            uy,
            ly,
            0,
            rz,
            uz,
            lz,
            0,
            -(w[0] * rx + w[1] * ry + w[2] * rz),
            -(w[0] * ux + w[1] * uy + w[2] * uz),
            -(w[0] * lx + w[1] * ly + w[2] * lz),
            1};
}

TEST_F(GuMatrices, LookAtAgreesWithTheReferenceAndConvertsToFixedPoint) {
    // Registers sqrtf_morvex at 0x8003B910 so that a guest call to that address reaches it.
    morvex::overlays::add_loaded_function(static_cast<int32_t>(0x8003B910u), sqrtf_morvex);
    const LookAt cases[] = {{{0, 0, 0, 0, 0, -1, 0, 1, 0}},
                            {{1, 2, 3, -4, -5, -6, 0, 1, 0}},
                            {{100.5f, 40, -300, 0, 20, 0, 0.1f, 1, 0.2f}},
                            {{-7, 3000, 12, 5, 0, 8, 0, 0, 1}}};
    for (const LookAt& c : cases) {
        {
            GuestFrame caller(ctx.get(), 0x28);
            CallArguments call(memory.base(), ctx.get());
            call.u32(float_matrix);
            for (float value : c.words) call.f32(value);
            guLookAtF(memory.base(), ctx.get());
        }
        const std::array<float, 16> expected = reference_look_at(c);
        for (uint32_t i = 0; i < 16; i++) {
            EXPECT_EQ(std::bit_cast<uint32_t>(element(float_matrix, i)), std::bit_cast<uint32_t>(expected[i]))
                << "case " << c.words[0] << " element " << i;
        }
        // The rotation is orthonormal.
        for (uint32_t a = 0; a < 3; a++) {
            for (uint32_t b = 0; b < 3; b++) {
                float d = 0;
                for (uint32_t k = 0; k < 3; k++) d += expected[k * 4 + a] * expected[k * 4 + b];
                EXPECT_NEAR(d, a == b ? 1.0f : 0.0f, 1e-5f);
            }
        }

        // guLookAt: the same matrix in fixed point.
        CallArguments(memory.base(), ctx.get()).u32(float_matrix).u32(0x80010300u);
        guMtxF2L(memory.base(), ctx.get());
        const uint32_t sp = static_cast<uint32_t>(ctx->r29);
        {
            GuestFrame caller(ctx.get(), 0x28);
            CallArguments call(memory.base(), ctx.get());
            call.u32(fixed_matrix);
            for (float value : c.words) call.f32(value);
            guLookAt(memory.base(), ctx.get());
        }
        // guLookAt's frame is unwound: the stack pointer is back where it was before the call.
        EXPECT_EQ(static_cast<uint32_t>(ctx->r29), sp);
        for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(memory.u32(fixed_matrix + 4 * i), memory.u32(0x80010300u + 4 * i));
    }
}

} // namespace
} // namespace quellmar
