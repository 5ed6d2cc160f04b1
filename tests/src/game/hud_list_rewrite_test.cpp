// The HUD's 2D list rewritten into textured triangles: the exact layout
// (matrices, viewport, prologue, three commands per rectangle, epilogue), the
// rectangles drawn where the copy-mode rectangles were (through the F3D
// evaluator), and the limits of its two output areas.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "morvex_test/guest_memory.h"
#include "pellnor/gbi_matrix.h"
#include "pellnor/hud_list_rewrite.h"
#include "screen_triangles.h"

namespace quellmar {
namespace {

// Added to each offset to form the address the Rdram helper reads and writes; rewrite_2d_list
// accepts the offset with or without this bit.
constexpr uint32_t k0 = 0x80000000u;
// Offset of the input HUD list. The outputs sit at fixed offsets: commands from 0xBF0000, quads
// from 0xBF8000 up to 0xBFE000, matrices at 0xBFF000 and 0xBFF040, and the viewport at 0xBFF080.
constexpr uint32_t hud = 0x300000;

// One 8-byte display-list command as its two 32-bit words, compared word by word.
struct Command {
    uint32_t w0, w1;
    bool operator==(const Command&) const = default;
};

// A copy-mode rectangle from (ulx, uly) to (lrx, lry) in whole pixels.
std::vector<Command> texture_rectangle(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry, uint32_t st,
                                       uint32_t steps) {
    // Coordinates are shifted two bits more than whole pixels, which makes them quarter-pixel
    // units placed at bit 12: lrx 41 becomes 164. The second and third commands carry the st and
    // steps words unchanged.
    return {{0xE4000000 | (lrx << 14) | (lry << 2), (ulx << 14) | (uly << 2)}, {0xB3000000, st}, {0xB2000000, steps}};
}

// Lays the commands out back to back, 8 bytes each, from the hud offset.
void write_list(morvex::test::Rdram& rdram, const std::vector<Command>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        rdram.set_u32(k0 + hud + 8 * uint32_t(i), list[i].w0);
        rdram.set_u32(k0 + hud + 8 * uint32_t(i) + 4, list[i].w1);
    }
}

std::vector<Command> read_commands(morvex::test::Rdram& rdram, uint32_t from, uint32_t count) {
    std::vector<Command> list;
    for (uint32_t i = 0; i < count; ++i) list.push_back({rdram.u32(k0 + from + 8 * i), rdram.u32(k0 + from + 8 * i + 4)});
    return list;
}

// The eleven commands every rewritten list begins with; the second words of the first three are
// the viewport and matrix addresses.
const std::vector<Command> prologue = {
    {0x03800010, 0x00BFF080}, {0x01030040, 0x00BFF000}, {0x01020040, 0x00BFF040}, {0xB6000000, 0xFFFFFFFF},
    {0xBB000001, 0xFFFFFFFF}, {0xBA001402, 0x00000000}, {0xBA000C02, 0x00000000}, {0xBA001301, 0x00080000},
    {0xFC121824, 0xFF33FFFF}, {0xB900031D, 0x0F0A4000}, {0xB9000002, 0x00000001},
};
// The seven commands every rewritten list ends with, the last being 0xB8000000.
const std::vector<Command> epilogue = {
    {0xBA001402, 0x00200000}, {0xBA000C02, 0x00002000}, {0xBA001301, 0x00000000}, {0xFCFFFFFF, 0xFFFE793C},
    {0xB900031D, 0x0F0A7008}, {0xBB000000, 0xFFFFFFFF}, {0xB8000000, 0x00000000},
};

TEST(HudRewrite, AListWithoutTextureRectanglesIsLeftAloneAndNothingIsWritten) {
    morvex::test::Rdram rdram;
    // The 0xE4000000 word comes after 0xB8000000, is not counted as a rectangle, and the call
    // returns 0.
    write_list(rdram, {{0xF6000000, 0}, {0xE7000000, 0}, {0xB8000000, 0}, {0xE4000000, 0}});
    // A pattern over every output area shows that a rewrite which returns 0 writes nothing there.
    for (uint32_t at = 0xBF0000; at < 0xBFF090; at += 4) rdram.set_u32(k0 + at, at * 3);
    EXPECT_EQ(rewrite_2d_list(rdram.base(), hud), 0u);
    for (uint32_t at = 0xBF0000; at < 0xBFF090; at += 4) ASSERT_EQ(rdram.u32(k0 + at), at * 3) << at;
}

TEST(HudRewrite, ARectangleBecomesTwoTrianglesOverItsPixelsWithItsTexels) {
    morvex::test::Rdram rdram;
    // Commands other than the rectangle are copied in order around its replacement.
    std::vector<Command> list = {{0xE7000000, 0}, {0xFD100000, 0x00123456}};
    const std::vector<Command> rectangle = texture_rectangle(10, 20, 41, 35, 0, 0x10000400);
    list.insert(list.end(), rectangle.begin(), rectangle.end());
    list.push_back({0xE6000000, 0});
    list.push_back({0xB8000000, 0});
    write_list(rdram, list);
    // The list is masked to its 8-byte aligned 22-bit offset.
    EXPECT_EQ(rewrite_2d_list(rdram.base(), 0x80000000u | hud | 4), 0xBF0000u);

    std::vector<Command> expected = prologue;
    // The rectangle becomes three commands: a vertex load whose second word is the quad address
    // 0xBF8000, then two triangles. Their index bytes are vertex numbers times ten: 0x00, 0x0A,
    // 0x14 is vertices 0, 1, 2, and 0x0A, 0x1E, 0x14 is 1, 3, 2. The input's closing 0xB8000000 is
    // not copied; the epilogue ends the list.
    expected.insert(expected.end(), {{0xE7000000, 0}, {0xFD100000, 0x00123456}, {0x04300040, 0x00BF8000},
                                     {0xBF000000, 0x00000A14}, {0xBF000000, 0x000A1E14}, {0xE6000000, 0}});
    expected.insert(expected.end(), epilogue.begin(), epilogue.end());
    EXPECT_EQ(read_commands(rdram, 0xBF0000, uint32_t(expected.size())), expected);

    // Corners at (10, 20), (42, 20), (10, 36), (42, 36); texels (0, 0),
    // (32, 0), (0, 16), (32, 16) in 10.5 units; white, z 0, flag 0.
    const uint32_t corners[4][3] = {{10, 20, 0}, {42, 20, 1024u << 16}, {10, 36, 512}, {42, 36, (1024u << 16) | 512}};
    for (uint32_t i = 0; i < 4; ++i) {
        // Each vertex takes 16 bytes: x << 16 | y, a zero word, s << 16 | t, then the colour word.
        const uint32_t v = k0 + 0xBF8000 + 16 * i;
        EXPECT_EQ(rdram.u32(v), (corners[i][0] << 16) | corners[i][1]) << i;
        EXPECT_EQ(rdram.u32(v + 4), 0u) << i;
        EXPECT_EQ(rdram.u32(v + 8), corners[i][2]) << i;
        EXPECT_EQ(rdram.u32(v + 12), 0xFFFFFFFFu) << i;
    }

    // Drawn through the projection and viewport, the triangles cover the
    // rectangle's pixels exactly (quarter-pixel screen units).
    const std::vector<test::ScreenTriangle> drawn = test::f3d_triangles(rdram.base(), 0xBF0000);
    ASSERT_EQ(drawn.size(), 2u);
    // Quarter-pixel positions are the pixel corners times four: 10 * 4 = 40, 42 * 4 = 168, 20 * 4
    // = 80, 36 * 4 = 144.
    const test::ScreenVertex a{40, 80, 511}, b{168, 80, 511}, c{40, 144, 511}, d{168, 144, 511};
    EXPECT_TRUE(test::same_triangles(drawn, {{{a, b, c}, 0}, {{b, d, c}, 0}}, 0.01));
}

TEST(HudRewrite, MatricesAndViewportAreWrittenInTheFixedPointLayout) {
    morvex::test::Rdram rdram;
    write_list(rdram, texture_rectangle(0, 0, 1, 1, 0, 0x10000400));
    rdram.set_u32(k0 + hud + 24, 0xB8000000);
    ASSERT_EQ(rewrite_2d_list(rdram.base(), hud), 0xBF0000u);
    // Rows (1, 0, 0, 0), (0, -4/3, 0, 0), (0, 0, 1, 0), (-160, 160, 0, 160).
    const std::vector<Command> projection = {{0x00010000, 0}, {0x0000FFFE, 0}, {0, 0x00010000}, {0xFF6000A0, 0x000000A0},
                                             {0, 0},          {0x0000AAAB, 0}, {0, 0},          {0, 0}};
    // The first four commands hold the integer parts, two 16-bit values per word, and the last
    // four hold the fractions. So -4/3 is integer 0xFFFE (-2) plus fraction 0xAAAB (about 0.6667).
    EXPECT_EQ(read_commands(rdram, 0xBFF000, 8), projection);
    const std::vector<Command> identity = {{0x00010000, 0}, {0x00000001, 0}, {0, 0x00010000}, {0, 0x00000001},
                                           {0, 0},          {0, 0},          {0, 0},          {0, 0}};
    EXPECT_EQ(read_commands(rdram, 0xBFF040, 8), identity);
    // The viewport is written as two identical commands.
    EXPECT_EQ(read_commands(rdram, 0xBFF080, 2),
              (std::vector<Command>{{0x028001E0, 0x01FF0000}, {0x028001E0, 0x01FF0000}}));
    // Halves round away from zero.
    const double halves[4][4] = {{0.5 / 65536, -0.5 / 65536, 1.25 / 65536, -1.75 / 65536}, {}, {}, {}};
    // Target 0x400001 lands at 0x400000. Each value is a multiple of 1/65536: 0.5 and -0.5 round
    // to 1 and -1, 1.25 to 1, and -1.75 to -2. So the integer halves read 0, -1, 0, -1 and the
    // fractions read 0x0001, 0xFFFF, 0x0001, 0xFFFE.
    write_mtx(rdram.base(), 0x400001, halves);
    EXPECT_EQ(rdram.u32(k0 + 0x400000), 0x0000FFFFu);
    EXPECT_EQ(rdram.u32(k0 + 0x400004), 0x0000FFFFu);
    EXPECT_EQ(rdram.u32(k0 + 0x400020), 0x0001FFFFu);
    EXPECT_EQ(rdram.u32(k0 + 0x400024), 0x0001FFFEu);
}

// count rectangles of 8 by 8 pixels, placed by i % 300 and i % 200 so the coordinates stay small,
// then the closing word.
std::vector<Command> rectangles(uint32_t count) {
    std::vector<Command> list;
    for (uint32_t i = 0; i < count; ++i) {
        const std::vector<Command> rectangle = texture_rectangle(i % 300, i % 200, i % 300 + 7, i % 200 + 7, 0, 0x10000400);
        list.insert(list.end(), rectangle.begin(), rectangle.end());
    }
    list.push_back({0xB8000000, 0});
    return list;
}

TEST(HudRewrite, ThreeHundredEightyFourRectanglesFitAndTheNextFails) {
    // The quad area from 0xBF8000 to 0xBFE000 is 0x6000 bytes, and each rectangle takes four
    // 16-byte vertices, 64 bytes, so 0x6000 / 64 = 384 fit.
    for (const auto& [count, result] : {std::pair{384u, 0xBF0000u}, std::pair{385u, 0u}}) {
        morvex::test::Rdram rdram;
        write_list(rdram, rectangles(count));
        testing::internal::CaptureStderr();
        EXPECT_EQ(rewrite_2d_list(rdram.base(), hud), result) << count;
        const std::string log = testing::internal::GetCapturedStderr();
        if (result != 0) {
            // Eleven prologue commands, three per rectangle, then the epilogue.
            EXPECT_EQ(read_commands(rdram, 0xBF0000 + 8 * (11 + 3 * count), 7), epilogue);
            // Every rectangle is drawn, two triangles each.
            EXPECT_EQ(test::f3d_triangles(rdram.base(), 0xBF0000).size(), 2 * count);
            EXPECT_EQ(log, "");
        } else {
            EXPECT_EQ(log, "[quellmar] HUD rewrite ran out of room, the HUD list is drawn as it is\n");
        }
        // Nothing past the quads' area.
        EXPECT_EQ(rdram.u32(k0 + 0xBFE000), 0u);
    }
}

TEST(HudRewrite, TheCommandAreaHoldsFourThousandEightyFourCommandsAfterThePrologue) {
    // One rectangle (three commands), the copied commands and the epilogue
    // (seven) share the 4084 slots after the prologue.
    for (const auto& [copied, result] : {std::pair{4074u, 0xBF0000u}, std::pair{4075u, 0u}}) {
        morvex::test::Rdram rdram;
        std::vector<Command> list = texture_rectangle(1, 2, 3, 4, 0, 0x10000400);
        list.insert(list.end(), copied, Command{0xE7000000, 0});
        list.push_back({0xB8000000, 0});
        write_list(rdram, list);
        testing::internal::CaptureStderr();
        EXPECT_EQ(rewrite_2d_list(rdram.base(), hud), result) << copied;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(rdram.u32(k0 + 0xBF7FF8), 0u) << copied;
    }
}

} // namespace
} // namespace quellmar
