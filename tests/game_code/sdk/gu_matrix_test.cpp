#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "game_common/call.h"
#include "game_common/numeric.h"
#include "game_sdk/functions.h"
#include "game_test/sdk_data.h"
#include "morvex_test/guest_memory.h"

// guLookAtF is not written yet; this stand-in records what guLookAt hands it
// and writes a matrix the test can recognise.
namespace {
std::array<uint32_t, 10> look_at_arguments{};
}
extern "C" void guLookAtF(uint8_t* rdram, morvex_context* ctx) {
    for (uint32_t i = 0; i < 10; i++) look_at_arguments[i] = quellmar::arg_u32(rdram, ctx, i);
    for (uint32_t i = 0; i < 16; i++) quellmar::write_f32(rdram, look_at_arguments[0] + 4 * i, static_cast<float>(i) * 0.5f);
}

namespace quellmar {
namespace {

constexpr uint32_t float_matrix = 0x80010000u;
constexpr uint32_t fixed_matrix = 0x80010100u;
constexpr uint32_t persp_norm = 0x80010200u;

class GuMatrices : public testing::Test {
protected:
    void SetUp() override { test::install_sdk_constants(memory); }
    void set_float_matrix(const std::array<float, 16>& values) {
        for (uint32_t i = 0; i < 16; i++) memory.set_u32(float_matrix + 4 * i, std::bit_cast<uint32_t>(values[i]));
    }
    float element(uint32_t matrix, uint32_t i) { return std::bit_cast<float>(memory.u32(matrix + 4 * i)); }
    // The 16.16 element i of the fixed-point matrix.
    int32_t fixed(uint32_t i) {
        return static_cast<int32_t>((uint32_t{memory.u16(fixed_matrix + 2 * i)} << 16) |
                                    memory.u16(fixed_matrix + 0x20 + 2 * i));
    }

    morvex::test::Rdram memory;
    std::unique_ptr<morvex_context> ctx = morvex::test::make_context();
};

TEST_F(GuMatrices, FloatToFixedSplitsEveryElement) {
    std::array<float, 16> values = {1.5f,    -1.5f,   0.0f,     1.0f / 65536.0f, -1.0f / 65536.0f, 32767.99f,
                                    -32768.f, 1e10f,  -1e10f,   NAN,             0.25f,            -0.25f,
                                    100.3f,  -7.001f, 1.0e-6f,  2.0f};
    set_float_matrix(values);
    CallArguments(memory.base(), ctx.get()).u32(float_matrix).u32(fixed_matrix);
    guMtxF2L(memory.base(), ctx.get());
    EXPECT_EQ(memory.u16(fixed_matrix), 0x0001u);
    EXPECT_EQ(memory.u16(fixed_matrix + 0x20), 0x8000u);
    EXPECT_EQ(memory.u16(fixed_matrix + 2), 0xFFFEu);
    EXPECT_EQ(memory.u16(fixed_matrix + 0x22), 0x8000u);
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_EQ(fixed(i), trunc_to_s32(static_cast<double>(values[i]) * 65536.0)) << "element " << i;
    }
}

TEST_F(GuMatrices, FixedToFloatRebuildsTheElements) {
    const std::array<int32_t, 16> elements = {0x00010000, -0x00010000, 0x7FFFFFFF, INT32_MIN, 1, -1, 0x12345678, 0,
                                              0x00008000, 0x0000FFFF, -0x00018000, 42 << 16, 3, 5, 7, 11};
    for (uint32_t i = 0; i < 16; i++) {
        memory.set_u16(fixed_matrix + 2 * i, static_cast<uint16_t>(static_cast<uint32_t>(elements[i]) >> 16));
        memory.set_u16(fixed_matrix + 0x20 + 2 * i, static_cast<uint16_t>(elements[i]));
    }
    CallArguments(memory.base(), ctx.get()).u32(float_matrix).u32(fixed_matrix);
    guMtxL2F(memory.base(), ctx.get());
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_EQ(element(float_matrix, i), static_cast<float>(elements[i]) / 65536.0f) << "element " << i;
    }
}

TEST_F(GuMatrices, IdentityInBothForms) {
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);
    memory.set_u32(sp, 0x5A5A5A5Au); // the caller's frame is left alone
    CallArguments(memory.base(), ctx.get()).u32(fixed_matrix);
    guMtxIdent(memory.base(), ctx.get());
    EXPECT_EQ(static_cast<uint32_t>(ctx->r29), sp);
    EXPECT_EQ(memory.u32(sp), 0x5A5A5A5Au);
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
        {
            GuestFrame caller(ctx.get(), 0x20);
            CallArguments(memory.base(), ctx.get())
                .u32(float_matrix).u32(persp_norm).f32(p.fovy).f32(p.aspect).f32(p.near).f32(p.far).f32(p.scale);
            guPerspectiveF(memory.base(), ctx.get());
        }
        // cot from the game's own sine and cosine of the half angle.
        const float fovy = static_cast<float>(static_cast<double>(p.fovy) * (3.14159265358979323846 / 180.0));
        const float half = fovy * 0.5f;
        ctx->f12.fl = half;
        __cosf_morvex(memory.base(), ctx.get());
        const float cosine = ctx->f0.fl;
        ctx->f12.fl = half;
        __sinf_morvex(memory.base(), ctx.get());
        const float cot = cosine / ctx->f0.fl;
        std::array<float, 16> expected{};
        expected[0] = cot / p.aspect;
        expected[5] = cot;
        expected[10] = (p.near + p.far) / (p.near - p.far);
        expected[11] = -1.0f;
        expected[14] = 2.0f * p.near * p.far / (p.near - p.far);
        for (float& value : expected) value *= p.scale;
        for (uint32_t i = 0; i < 16; i++) {
            EXPECT_EQ(std::bit_cast<uint32_t>(element(float_matrix, i)), std::bit_cast<uint32_t>(expected[i]))
                << "fovy " << p.fovy << " element " << i;
        }
        EXPECT_NEAR(cot, 1.0 / std::tan(p.fovy * 3.14159265358979323846 / 360.0), 1e-4);
    }
}

TEST_F(GuMatrices, PerspectiveNormalisation) {
    struct Case {
        float near, far;
        uint16_t expected;
    };
    for (const Case& c : {Case{10.0f, 1000.0f, 129}, Case{1.0f, 1.0f, 0xFFFF}, Case{0.5f, 1.0f, 0xFFFF},
                          Case{100.0f, 200000.0f, 1}, Case{1.0f, 1.5f, 52428}}) {
        memory.set_u32(persp_norm, 0xAAAAAAAAu);
        GuestFrame caller(ctx.get(), 0x20);
        CallArguments(memory.base(), ctx.get()).u32(float_matrix).u32(persp_norm).f32(45.0f).f32(1.0f).f32(c.near)
            .f32(c.far).f32(1.0f);
        guPerspectiveF(memory.base(), ctx.get());
        EXPECT_EQ(memory.u16(persp_norm), c.expected) << c.near << " + " << c.far;
        EXPECT_EQ(memory.u16(persp_norm + 2), 0xAAAAu) << "only the halfword is written";
    }
    GuestFrame caller(ctx.get(), 0x20);
    CallArguments(memory.base(), ctx.get()).u32(float_matrix).u32(0).f32(45.0f).f32(1.0f).f32(1.0f).f32(2.0f).f32(1.0f);
    guPerspectiveF(memory.base(), ctx.get()); // no normalisation address: nothing stored
}

TEST_F(GuMatrices, FixedPointWrappersConvertTheirFloatMatrix) {
    {
        GuestFrame caller(ctx.get(), 0x20);
        CallArguments(memory.base(), ctx.get()).u32(float_matrix).u32(persp_norm).f32(50.0f).f32(1.5f).f32(20.0f)
            .f32(4000.0f).f32(1.0f);
        guPerspectiveF(memory.base(), ctx.get());
        CallArguments(memory.base(), ctx.get()).u32(float_matrix).u32(0x80010300u);
        guMtxF2L(memory.base(), ctx.get());
    }
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);
    {
        GuestFrame caller(ctx.get(), 0x20);
        CallArguments(memory.base(), ctx.get()).u32(fixed_matrix).u32(persp_norm).f32(50.0f).f32(1.5f).f32(20.0f)
            .f32(4000.0f).f32(1.0f);
        guPerspective(memory.base(), ctx.get());
    }
    EXPECT_EQ(static_cast<uint32_t>(ctx->r29), sp);
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(memory.u32(fixed_matrix + 4 * i), memory.u32(0x80010300u + 4 * i));

    // guLookAt hands its nine floats on unchanged and converts the result.
    std::array<float, 9> look = {1, 2, 3, -4, -5, -6, 0, 1, 0};
    {
        GuestFrame caller(ctx.get(), 0x28);
        CallArguments call(memory.base(), ctx.get());
        call.u32(fixed_matrix);
        for (float value : look) call.f32(value);
        guLookAt(memory.base(), ctx.get());
    }
    for (uint32_t i = 0; i < 9; i++) EXPECT_EQ(look_at_arguments[i + 1], std::bit_cast<uint32_t>(look[i])) << i;
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(fixed(i), static_cast<int32_t>(i) * 0x8000) << i;
}

} // namespace
} // namespace quellmar
