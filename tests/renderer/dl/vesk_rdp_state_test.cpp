/*
 * Checks the RDP's state setters, stacks, address masking, framebuffer pair reuse, scissor
 * alignment and reset on a frame fixture. Each setter case resets state.drawStatus, runs, then
 * compares drawStatus.changed with the single attribute bit it should mark and reads the decoded
 * field back. The stacks are shown holding at most 16 entries: pushes copy the top and mark
 * nothing, while a pop marks its attribute only when it removes an entry. Scissor origins are
 * shown moving the left edge by a share of the colour image's width.
 */
#include <functional>
#include <string>

#include "vesk_frame_fixture.h"

using namespace Vesk;
using hlsl::float2;
using hlsl::float3;
using hlsl::float4;

namespace {

struct RDPState : test::FrameFixture {};

// Mask of one attribute in the form drawStatus.changed stores it.
uint32_t bit(DrawAttribute attribute) { return 1u << uint32_t(attribute); }

} // namespace

TEST_F(RDPState, EverySetterStoresItsDecodedValueAndMarksItsAttribute) {
    // Only leftOrigin is set; the alignment case checks it reaches both rectAlign and
    // scissorAlign.
    ExtendedAlignment align;
    align.leftOrigin = 0x100;
    struct Case {
        std::string name;
        std::function<void()> set;
        uint32_t marks;
        std::function<bool()> check;
    };
    // Cases run in order on one RDP, so the two "same" cases repeat the values just set and must
    // mark nothing, and the extended flag cases build on each other: 1, then 7, then 14, which is
    // 7 with one more bit set and bit 1 cleared.
    const Case cases[] = {
        {"env colour", [&] { rdp.setEnvColor(0xFF804000); }, bit(DrawAttribute::EnvColor),
         [&] { return rdp.envColorStack.top() == float4(1.0f, 128 / 255.0f, 64 / 255.0f, 0.0f); }},
        {"prim colour and LOD", [&] { rdp.setPrimColor(128, 16, 0x000000FF); }, bit(DrawAttribute::PrimColor),
         [&] {
             // The first argument 128 reads as 0.5 in both lod components (64 gives 0.25 in the
             // stack test); colour 0x000000FF is alpha only.
             return rdp.primColorStack.top().color == float4(0, 0, 0, 1) &&
                    rdp.primColorStack.top().lod == float2(0.5f, 0.5f);
         }},
        {"blend colour", [&] { rdp.setBlendColor(0x00FF0000); }, bit(DrawAttribute::BlendColor),
         [&] { return rdp.blendColorStack.top() == float4(0, 1, 0, 0); }},
        {"fog colour", [&] { rdp.setFogColor(0x0000FF00); }, bit(DrawAttribute::FogColor),
         [&] { return rdp.fogColorStack.top() == float4(0, 0, 1, 0); }},
        {"fill colour word", [&] { rdp.setFillColor(0x12345678); }, bit(DrawAttribute::FillColor),
         [&] { return rdp.fillColorStack.top() == 0x12345678u; }},
        {"prim depth drops bit 15", [&] { rdp.setPrimDepth(0xFFFF, 0); }, bit(DrawAttribute::PrimDepth),
         [&] { return rdp.primDepth == float2(1.0f, 0.0f); }},
        {"convert", [&] { rdp.setConvert(1, 2, 3, 4, 5, 0x1FF); }, bit(DrawAttribute::Convert),
         [&] { return rdp.convertK[0] == 1 && rdp.convertK[5] == 0x1FF; }},
        {"key R", [&] { rdp.setKeyR(255, 51, 0xFFF); }, bit(DrawAttribute::Key),
         [&] { return rdp.keyCenter.x == 1.0f && rdp.keyScale.x == 0.2f; }},
        {"key GB", [&] { rdp.setKeyGB(51, 255, 0, 0, 51, 0); }, bit(DrawAttribute::Key),
         [&] { return rdp.keyCenter == float3(1.0f, 0.2f, 0.0f) && rdp.keyScale == float3(0.2f, 1.0f, 0.2f); }},
        {"combine", [&] { rdp.setCombine(0x1111111122222222ull); }, bit(DrawAttribute::Combine),
         [&] { return rdp.combineStack.top().L == 0x22222222u && rdp.combineStack.top().H == 0x11111111u; }},
        {"same combine", [&] { rdp.setCombine(0x1111111122222222ull); }, 0, [] { return true; }},
        {"other mode", [&] { rdp.setOtherMode(0x00300000, 0x0C084000); }, bit(DrawAttribute::OtherMode),
         [&] { return rdp.otherMode.H == 0x00300000u && rdp.otherMode.L == 0x0C084000u; }},
        {"same other mode", [&] { rdp.setOtherMode(0x00300000, 0x0C084000); }, 0, [] { return true; }},
        {"tile keeps its size", [&] { rdp.setTileSize(5, 4, 8, 252, 124); rdp.setTile(5, 2, 1, 8, 256, 3, 1, 2, 5, 6, 1, 11); },
         bit(DrawAttribute::Texture),
         [&] {
             // setTileSize runs first, and setTile must leave its uls of 4 and lrt of 124 alone.
             const LoadTile& t = rdp.tiles[5];
             return t.fmt == 2 && t.siz == 1 && t.line == 8 && t.tmem == 256 && t.palette == 3 && t.cmt == 1 &&
                    t.cms == 2 && t.maskt == 5 && t.masks == 6 && t.shiftt == 1 && t.shifts == 11 && t.uls == 4 &&
                    t.lrt == 124;
         }},
        {"tile number and fields cut to the command's widths", [&] { rdp.setTile(13, 0xFF, 0xFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF); },
         bit(DrawAttribute::Texture),
         [&] {
             // Tile 13 lands in slot 5; fmt is cut to 7, siz and cms to 3, line and tmem to 0x1FF,
             // and palette, masks and shifts to 15. The replacement hash below likewise stores
             // tile 9 at index 1.
             const LoadTile& t = rdp.tiles[5];
             return t.fmt == 7 && t.siz == 3 && t.line == 0x1FF && t.tmem == 0x1FF && t.palette == 15 &&
                    t.cms == 3 && t.masks == 15 && t.shifts == 15;
         }},
        {"texture image", [&] { rdp.setTextureImage(4, 1, 64, 0x123456); }, bit(DrawAttribute::Texture),
         [&] {
             return rdp.texture.address == 0x123456u && rdp.texture.fmt == 4 && rdp.texture.siz == 1 &&
                    rdp.texture.width == 64;
         }},
        {"replacement hash", [&] { rdp.setTileReplacementHash(9, 77); }, bit(DrawAttribute::Texture),
         [&] { return rdp.tileReplacementHashes[1] == 77u; }},
        {"force upscale 2D", [&] { rdp.forceUpscale2D(true); }, bit(DrawAttribute::ExtendedFlags),
         [&] { return rdp.extendedFlags == 1; }},
        {"force true bilerp", [&] { rdp.forceTrueBilerp(7); }, bit(DrawAttribute::ExtendedFlags),
         [&] { return rdp.extendedFlags == 7; }},
        {"force scale LOD", [&] { rdp.forceScaleLOD(true); rdp.forceUpscale2D(false); }, bit(DrawAttribute::ExtendedFlags),
         [&] { return rdp.extendedFlags == 14; }},
        {"alignments and aspects", [&] { rdp.setRectAlign(align); rdp.setScissorAlign(align); rdp.setRectAspect(2); rdp.setScissorAspect(3); },
         0,
         [&] {
             // Alignments and aspects mark no attribute.
             return rdp.rectAlign.leftOrigin == 0x100 && rdp.scissorAlign.leftOrigin == 0x100 && rdp.rectAspect == 2 &&
                    rdp.scissorAspect == 3;
         }},
        {"colour image", [&] { rdp.setColorImage(0, 2, 320, 0x80100000); }, 0,
         [&] { return rdp.colorImage.address == 0x100000u && rdp.colorImage.changed; }},
    };
    // drawStatus is reset for each case so each compares only its own marks.
    for (const Case& c : cases) {
        state.drawStatus.reset();
        c.set();
        EXPECT_EQ(state.drawStatus.changed, c.marks) << c.name;
        EXPECT_TRUE(c.check()) << c.name;
    }
}

TEST_F(RDPState, StacksHoldSixteenLevelsAndOnlyEffectivePopsMark) {
    rdp.setEnvColor(0xFF0000FF);
    // Pushes past 16 are ignored, leaving 16 copies of red.
    for (int i = 0; i < 20; i++) rdp.pushEnvColor();
    EXPECT_EQ(rdp.envColorStack.size, 16);
    rdp.setEnvColor(0x00FF00FF);
    uint32_t marks = 0;
    // Only 15 pops remove an entry; the last entry is never popped, and the five further pops mark
    // nothing.
    for (int i = 0; i < 20; i++) {
        state.drawStatus.reset();
        rdp.popEnvColor();
        marks += state.drawStatus.isChanged(DrawAttribute::EnvColor) ? 1 : 0;
    }
    EXPECT_EQ(marks, 15u);
    EXPECT_EQ(rdp.envColorStack.size, 1);
    // The green written to the top copy is gone and the bottom red is back.
    EXPECT_EQ(rdp.envColorStack.top(), float4(1, 0, 0, 1));

    // Pushes copy every part of the entry and mark nothing.
    rdp.setPrimColor(64, 8, 0x80808080);
    ExtendedAlignment align;
    align.leftOrigin = 512;
    align.rightOrigin = 1024;
    // Scissor mode 2 with an alignment whose rightOrigin is 1024; the push must copy these fields
    // too.
    rdp.setScissor(2, 4, 8, 400, 300, align);
    state.drawStatus.reset();
    rdp.pushPrimColor();
    rdp.pushScissor();
    rdp.pushCombine();
    rdp.pushFillColor();
    rdp.pushFogColor();
    rdp.pushBlendColor();
    EXPECT_FALSE(state.drawStatus.isChanged());
    EXPECT_EQ(rdp.primColorStack.top().lod, float2(0.25f, 0.25f));
    EXPECT_EQ(rdp.scissorStack.top().mode, 2);
    EXPECT_EQ(rdp.scissorStack.top().rightOrigin, 1024);
    // The scissor stack starts with one entry, so one push makes two.
    EXPECT_EQ(rdp.scissorStack.size, 2);

    const std::pair<std::function<void()>, DrawAttribute> pops[] = {
        {[&] { rdp.popPrimColor(); }, DrawAttribute::PrimColor}, {[&] { rdp.popScissor(); }, DrawAttribute::Scissor},
        {[&] { rdp.popCombine(); }, DrawAttribute::Combine},     {[&] { rdp.popFillColor(); }, DrawAttribute::FillColor},
        {[&] { rdp.popFogColor(); }, DrawAttribute::FogColor},   {[&] { rdp.popBlendColor(); }, DrawAttribute::BlendColor},
    };
    // Each stack holds one pushed entry: the first pop marks its attribute, the second meets the
    // last entry and marks nothing.
    for (const auto& [pop, attribute] : pops) {
        state.drawStatus.reset();
        pop();
        EXPECT_EQ(state.drawStatus.changed, bit(attribute)) << DrawCall::attributeName(attribute);
        state.drawStatus.reset();
        pop();
        EXPECT_FALSE(state.drawStatus.isChanged()) << DrawCall::attributeName(attribute);
    }
}

TEST_F(RDPState, AddressesAreMaskedByTheExtendedRDRAMSwitch) {
    const struct {
        uint32_t address;
        bool extended;
        uint32_t masked;
    } cases[] = {
        {0x81000000, true, 0x01000000}, {0x81000000, false, 0x00000000}, {0x01000000, true, 0x00000000},
        {0x01000000, false, 0x00000000}, {0x80123456, false, 0x00123456}, {0xFFFFFFFF, true, 0x7FFFFFFF},
    };
    // setDepthImage applies the same masking as maskAddress under each switch setting.
    for (const auto& c : cases) {
        state.setExtendedRDRAM(c.extended);
        EXPECT_EQ(rdp.maskAddress(c.address), c.masked) << std::hex << c.address << " " << c.extended;
        rdp.setDepthImage(c.address);
        EXPECT_EQ(rdp.depthImage.address, c.masked);
    }
    // clearExtended turns the switch off again.
    state.clearExtended();
    EXPECT_FALSE(state.extendedRDRAM);
}

TEST_F(RDPState, TheSameColorImageTwiceOpensNoNewPair) {
    setImages();
    // The first check opens the pair, clears colorImage.changed and marks FramebufferPair.
    rdp.checkFramebufferPair();
    EXPECT_EQ(work().pairCount, 1u);
    EXPECT_FALSE(rdp.colorImage.changed);
    EXPECT_TRUE(state.drawStatus.isChanged(DrawAttribute::FramebufferPair));
    // Setting the same images again leaves both changed flags off, so the next check opens no
    // pair.
    setImages();
    EXPECT_FALSE(rdp.colorImage.changed);
    EXPECT_FALSE(rdp.depthImage.changed);
    rdp.checkFramebufferPair();
    EXPECT_EQ(work().pairCount, 1u);
    EXPECT_EQ(pair().colorImage.address, 0x80000u);
    EXPECT_EQ(pair().colorImage.width, 320);
    EXPECT_EQ(pair().depthImage.address, 0xA0000u);
}

TEST_F(RDPState, ScissorAlignmentMovesClampsAndRecordsOrigins) {
    // With a 320-wide colour image, origins move the left edge in proportion: 1024 to 1280 quarter
    // pixels, 512 to 640, 256 to 320, while 0x0800 leaves it where it was.
    rdp.setColorImage(0, 2, 320, 0);
    const auto aligned = [](uint16_t leftOrigin, int32_t minX, int32_t maxX) {
        ExtendedAlignment align;
        align.leftOrigin = leftOrigin;
        align.minX = minX;
        align.maxX = maxX;
        return align;
    };
    const struct {
        ExtendedAlignment align;
        int32_t left;
    } cases[] = {
        {aligned(1024, INT32_MIN, INT32_MAX), 1280},
        {aligned(512, INT32_MIN, INT32_MAX), 640},
        {aligned(0x0800, INT32_MIN, INT32_MAX), 0},
        // The low bound is tested first, even above the high one.
        {aligned(0x0800, 100, 50), 100},
        {aligned(1024, INT32_MIN, 1000), 1000},
    };
    for (const auto& c : cases) {
        state.drawStatus.reset();
        // The left edge of 0 is moved by the origin, then held inside minX and maxX.
        rdp.setScissor(1, 0, 4, 1280, 960, c.align);
        const RDP::Scissor& top = rdp.scissorStack.top();
        EXPECT_EQ(top.rect.ulx, c.left);
        EXPECT_EQ(top.rect.uly, 4);
        EXPECT_EQ(top.mode, 1);
        EXPECT_EQ(top.leftOrigin, c.align.leftOrigin);
        EXPECT_TRUE(state.drawStatus.isChanged(DrawAttribute::Scissor));
    }
    // Without an alignment of its own a scissor uses the RDP's.
    rdp.setScissorAlign(aligned(512, INT32_MIN, INT32_MAX));
    // No alignment is passed, so the RDP's origin of 512 moves ulx from 0 to 640.
    rdp.setScissor(0, 0, 0, 8, 8);
    EXPECT_EQ(rdp.scissorStack.top().rect, FixedRect(640, 0, 8, 8));
    EXPECT_EQ(rdp.movedFromOrigin(4, 256), 4 + 320);
    EXPECT_EQ(rdp.movedFromOrigin(4, 2048), 4);
}

TEST_F(RDPState, ResetAndClearExtendedRestoreTheirDefaults) {
    rdp.setFillColor(5);
    rdp.pushFillColor();
    rdp.setScissor(1, 4, 4, 40, 40);
    rdp.setConvert(1, 1, 1, 1, 1, 1);
    rdp.forceUpscale2D(true);
    rdp.setRectAspect(2);
    rdp.setTextureImage(0, 2, 32, 0x4000);
    // reset leaves one fill colour entry even though one was pushed, and clears convert, flags and
    // aspects.
    rdp.reset();
    EXPECT_EQ(rdp.fillColorStack.size, 1);
    EXPECT_EQ(rdp.fillColorStack.top(), 0u);
    EXPECT_EQ(rdp.scissorStack.top().rect, FixedRect(0, 0, 8192, 8192));
    EXPECT_EQ(rdp.scissorStack.top().mode, 0);
    EXPECT_EQ(rdp.scissorStack.top().leftOrigin, RDP::NoOrigin);
    EXPECT_EQ(rdp.convertK[0], 0);
    EXPECT_EQ(rdp.extendedFlags, 0);
    EXPECT_EQ(rdp.rectAspect, 0);
    // Images, tiles and TMEM carry over.
    EXPECT_EQ(rdp.texture.address, 0x4000u);
}
