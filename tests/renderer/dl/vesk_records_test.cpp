/*
 * Checks the plain record types that display-list processing fills. It covers the fixed sizes of
 * shared structs, attribute names and change bits of draw calls, and how projections grow and are
 * reused inside a framebuffer pair. It also checks how game calls update a pair's flags and areas,
 * the early-present rules, colour decoding and bit-field reads from display-list words. Each test
 * builds its objects directly, calls reset() first where the type needs it, and reads fields back
 * with no frame fixture.
 */
#include <gtest/gtest.h>

#include "vesk_dl/vesk_display_list.h"
#include "vesk_dl/vesk_draw_call.h"
#include "vesk_dl/vesk_framebuffer_pair.h"
#include "vesk_dl/vesk_rdp_records.h"

using namespace Vesk;

// The sizes are checked at compile time, so adding, widening or reordering a field in any of these
// records breaks the build here instead of shifting bytes at run time.
static_assert(sizeof(interop::RDPTile) == 64);
static_assert(sizeof(interop::ExtraParams) == 108);
static_assert(sizeof(interop::PointLight) == 80);
static_assert(sizeof(DrawCallTile) == 72);
static_assert(sizeof(ShaderDescription) == 20);
static_assert(sizeof(FramebufferTile) == 32);
static_assert(sizeof(ExtendedAlignment) == 36);

namespace {

// Only the other-mode words and the scissor are set; the low word comes first in the pair, and the
// default scissor is the square from 0 to 8.
GameCall callWith(uint32_t omL, uint32_t omH, FixedRect scissor = FixedRect(0, 0, 8, 8)) {
    GameCall call;
    call.callDesc.otherMode = {omL, omH};
    call.callDesc.scissor = scissor;
    return call;
}

// Both values sit in bits 20 and 21 of the high other-mode word; callWith leaves them 0, which the
// early-present cases treat as one-cycle.
constexpr uint32_t FillCycle = 3u << 20;
constexpr uint32_t TwoCycle = 1u << 20;

} // namespace

TEST(VeskDrawCall, AttributesAndStatus) {
    struct Case {
        uint32_t value;
        const char* text;
    } cases[] = {{0, "Zero"},      {1, "UID"},       {2, "Tris"},       {3, "Unknown"},       {5, "Scissor"},
                 {7, "Combine"},   {8, "Texture"},   {9, "OtherMode"},  {11, "GeometryMode"}, {12, "PrimColor"},
                 {13, "EnvColor"}, {14, "FogColor"}, {15, "FillColor"}, {16, "BlendColor"},   {18, "Lights"},
                 {21, "Unknown"},  {26, "Extended"}, {27, "Unknown"},   {28, "Unknown"},      {200, "Unknown"}};
    // Gaps in the numbering (3, 21, 27, 28) and values past the end such as 200 both come back as
    // "Unknown".
    for (const Case& c : cases) EXPECT_EQ(DrawCall::attributeName(DrawAttribute(c.value)), c.text) << c.value;

    DrawStatus status;
    EXPECT_FALSE(status.isChanged());
    // The bit index wraps at 32: attribute 33 sets bit 1, so changed becomes 2, which is the UID
    // bit.
    status.setChanged(DrawAttribute(33));
    EXPECT_EQ(status.changed, 2u);
    EXPECT_TRUE(status.isChanged(DrawAttribute::UID));
    status.clearChange(DrawAttribute::UID);
    EXPECT_FALSE(status.isChanged());
    // AllAttributes covers the low 28 bits, so bit 27 is included even though its name prints as
    // Unknown.
    EXPECT_EQ(DrawStatus(DrawStatus::AllAttributes).changed, 0x0FFFFFFFu);

    DrawCall call;
    struct Scale {
        uint16_t s, t;
        bool identity;
    } scales[] = {{0x0400, 0x0800, false}, {0xFC00, 0x0400, true}, {0x0400, 0x0400, true}, {0, 0, false}};
    // Only the magnitude matters: 0xFC00 is -1024 as int16_t and still counts as identity beside
    // 0x0400, while 0x0800 or a zero scale does not.
    for (const Scale& s : scales) {
        call.rectDsdx = int16_t(s.s);
        call.rectDtdy = int16_t(s.t);
        EXPECT_EQ(call.identityRectScale(), s.identity);
    }
    // A fresh call starts with minModelMatrix 0xFFFF, a 0x0800 rect alignment and an empty
    // rectangle.
    const DrawCall fresh;
    EXPECT_EQ(fresh.minModelMatrix, 0xFFFF);
    EXPECT_EQ(fresh.rectAlignment[0], 0x0800);
    EXPECT_TRUE(fresh.rect.isEmpty());
}

TEST(VeskFramebufferPair, ProjectionsGrowAndMatch) {
    FramebufferPair pair;
    pair.reset();
    // changeProjection returns the index of the projection it opens, so the first one after
    // reset() is 0.
    EXPECT_EQ(pair.changeProjection(7, Projection::Type::Perspective), 0u);
    EXPECT_TRUE(pair.inProjection(7, Projection::Type::Perspective));
    EXPECT_FALSE(pair.inProjection(8, Projection::Type::Perspective));
    EXPECT_FALSE(pair.inProjection(7, Projection::Type::Orthographic));
    pair.changeProjection(0, Projection::Type::Rectangle);
    pair.projections.shrink_to_fit();
    // After shrink_to_fit the vector holds exactly its two projections, so the third one must grow
    // it; the expected 6 pins that growth step.
    ASSERT_EQ(pair.projections.capacity(), 2u);
    EXPECT_EQ(pair.changeProjection(0, Projection::Type::Triangle), 2u);
    EXPECT_EQ(pair.projections.capacity(), 6u);
    EXPECT_EQ(pair.projections.size(), 3u);

    // A reused projection comes back reset.
    pair.addGameCall(callWith(0, 0));
    // reset() keeps the stored projections (slot 2 still holds Triangle) and restarts the count,
    // so the next projection reuses slot 0 with its calls and scissor cleared.
    pair.reset();
    EXPECT_EQ(pair.changeProjection(3, Projection::Type::Orthographic), 0u);
    EXPECT_EQ(pair.projections[2].type, Projection::Type::Triangle);
    EXPECT_EQ(pair.projections[0].gameCallCount, 0u);
    EXPECT_TRUE(pair.projections[0].scissorRect.isNull());

    // Of the types tried, only Orthographic reports that it uses the viewport; the reset default
    // does not.
    Projection reset;
    reset.reset();
    EXPECT_FALSE(reset.usesViewport());
    reset.type = Projection::Type::Orthographic;
    EXPECT_TRUE(reset.usesViewport());
    reset.type = Projection::Type::Rectangle;
    EXPECT_FALSE(reset.usesViewport());
}

TEST(VeskFramebufferPair, GameCallsUpdateThePair) {
    FramebufferPair pair;
    pair.reset();
    pair.changeProjection(0, Projection::Type::Rectangle);
    // Bits 6 and 7 of the high word pick a dither pattern, so (2 << 6) counts one use of pattern
    // 2; a fill call under a Rectangle projection keeps fillRectOnly set.
    pair.addGameCall(callWith(0, FillCycle | (2u << 6)));
    EXPECT_TRUE(pair.fillRectOnly);
    EXPECT_EQ(pair.ditherPatterns[2], 1u);
    EXPECT_FALSE(pair.depthRead);
    // Low word 0x30 turns on both depth read and depth write; the scissor joins the earlier
    // (0,0,8,8) as a union, giving (-4,0,8,40).
    pair.addGameCall(callWith(0x30, 0, FixedRect(-4, 0, 4, 40)));
    EXPECT_FALSE(pair.fillRectOnly);
    EXPECT_TRUE(pair.depthRead);
    EXPECT_TRUE(pair.depthWrite);
    EXPECT_EQ(pair.gameCallCount, 2u);
    EXPECT_EQ(pair.projections[0].scissorRect, FixedRect(-4, 0, 8, 40));
    pair.addGameCall(callWith(0, FillCycle));
    EXPECT_FALSE(pair.fillRectOnly) << "once false it stays false";

    // Under a Perspective projection even a fill call clears fillRectOnly, and a null scissor adds
    // nothing to the projection's union.
    FramebufferPair perspective;
    perspective.reset();
    perspective.changeProjection(1, Projection::Type::Perspective);
    FixedRect none;
    none.reset();
    perspective.addGameCall(callWith(0, FillCycle, none));
    EXPECT_FALSE(perspective.fillRectOnly);
    EXPECT_TRUE(perspective.projections[0].scissorRect.isNull());
}

TEST(VeskFramebufferPair, EmptinessAndEarlyPresent) {
    FramebufferPair pair;
    pair.reset();
    // A start discard alone leaves the pair empty, but any end operation makes it non-empty.
    pair.startFbDiscards.push_back(0x100000);
    EXPECT_TRUE(pair.isEmpty());
    pair.endFbOperations.push_back({});
    EXPECT_FALSE(pair.isEmpty());

    struct Case {
        const char* name;
        uint32_t omL, omH;
        uint32_t calls;
        bool candidate;
    } cases[] = {
        {"two calls", 0x03210000 | (1u << 14), TwoCycle, 2, true},
        {"two-cycle blend from memory", 0x03210000 | (1u << 14), TwoCycle, 1, false},
        {"two-cycle without force blend", 0x03210000, TwoCycle, 1, true},
        {"one-cycle first selector", 0x0C840000 | (1u << 14), 0, 1, false},
        {"one-cycle second selector only", 0x03210000 | (1u << 14), 0, 1, true},
        {"fill", 0x0C840000 | (1u << 14), FillCycle, 1, true},
    };
    // Two calls are always a candidate here. With one call, the blend words with bit 14 set are
    // rejected in the cycle types that read them, while fill mode accepts them.
    for (const Case& c : cases) {
        FramebufferPair p;
        p.reset();
        p.changeProjection(0, Projection::Type::Rectangle);
        for (uint32_t i = 0; i < c.calls; i++) p.addGameCall(callWith(c.omL, c.omH));
        EXPECT_EQ(p.earlyPresentCandidate(), c.candidate) << c.name;
    }
    // Out-of-range reasons and operation types fall back to fixed texts instead of failing.
    EXPECT_STREQ(FramebufferPair::flushReasonText(FramebufferPair::FlushReason(6)), "No valid reason provided.");
    EXPECT_STREQ(FramebufferPair::flushReasonText(FramebufferPair::FlushReason::ProcessDisplayListsEnd),
                 "All display lists were processed.");
    EXPECT_STREQ(FramebufferOperation::typeName(FramebufferOperation::Type(9)), "Unknown");
}

TEST(VeskProjection, PointLightsReuseStorage) {
    Projection p;
    interop::PointLight light;
    light.groupBits = 5;
    // The vector grows only past its size; reset() zeroes the count but keeps the stored lights,
    // so later adds overwrite them in place.
    p.addPointLight(light);
    p.addPointLight(light);
    EXPECT_EQ(p.pointLightCount, 2u);
    EXPECT_EQ(p.pointLights.capacity(), 2u);
    p.reset();
    EXPECT_EQ(p.pointLightCount, 0u);
    EXPECT_EQ(p.pointLights.size(), 2u);
    EXPECT_EQ(p.pointLights[1].groupBits, 5u);
}

TEST(VeskRDPRecords, DefaultsAndColourDecoding) {
    // The default alignment uses origins of 0x0800 and open bounds at the int32 limits.
    const ExtendedAlignment align;
    EXPECT_EQ(align.leftOrigin, 0x0800);
    EXPECT_EQ(align.rightOrigin, 0x0800);
    EXPECT_EQ(align.minX, INT32_MIN);
    EXPECT_EQ(align.maxY, INT32_MAX);
    LoadOperation load;
    load.type = LoadOperation::Type::Block;
    load.lrt = 0x800;
    EXPECT_EQ(uint32_t(load.type), 1u);
    float color[4];
    // The word splits into bytes R 0xFF, G 0x80, B 0x00 and A 0x3F, each divided by 255.
    RDPColor::decode(0xFF80003F, color);
    EXPECT_EQ(color[0], 1.0f);
    EXPECT_EQ(color[1], 128.0f / 255.0f);
    EXPECT_EQ(color[2], 0.0f);
    EXPECT_EQ(color[3], 63.0f / 255.0f);
}

TEST(VeskDisplayList, OperandFields) {
    DisplayList dl;
    EXPECT_EQ(dl.w0, 0u);
    dl.w0 = 0xE7123456;
    dl.w1 = 0x80000001;
    // p0 and p1 take (shift, width): (0xE7123456 >> 4) & 0xFF is 0x45, and p1(0, 31) leaves out
    // bit 31.
    EXPECT_EQ(dl.commandByte(), 0xE7);
    EXPECT_EQ(dl.p0(24, 8), 0xE7u);
    EXPECT_EQ(dl.p0(4, 8), 0x45u);
    EXPECT_EQ(dl.p1(31, 1), 1u);
    EXPECT_EQ(dl.p1(0, 31), 1u);
}
