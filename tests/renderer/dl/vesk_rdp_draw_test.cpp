/*
 * Drives the RDP draw commands on a frame fixture and checks what they leave behind: the open call
 * in state.drawCall, the raw vertex arrays in data(), and the framebuffer pair with its
 * projections and game calls. Rectangles are given in quarter pixels, so a rect to 1280 x 960
 * covers 320 x 240 pixels. Whether a call or projection is split or kept shows only after
 * state.flush() closes the open call, as gameCalls() does. The raw triangle tests build command
 * words by hand with rawTriangle and appendBlock and pass them to GBI_RDP::decodeTriangles.
 */
#include <vector>

#include "vesk_dl/vesk_gbi_rdp.h"
#include "vesk_frame_fixture.h"

using namespace Vesk;

namespace {

// Cycle-type values for the high other-mode word that setOtherMode takes first; ZUpdate is passed
// as the low word.
constexpr uint32_t OneCycle = 0x000000;
constexpr uint32_t CopyMode = 0x200000;
constexpr uint32_t FillMode = 0x300000;
constexpr uint32_t ZUpdate = 0x20;
// A one-cycle combiner whose second-cycle colour A is texel 0.
constexpr uint64_t Texel0Combine = 1u << 5;

struct RDPDraws : test::FrameFixture {
    // Every test starts with the colour and depth images set, so the first draw has images for its
    // framebuffer pair.
    RDPDraws() { setImages(); }

    // A rectangle is two triangles of three vertices with s and t each, so its texcoords are the
    // last 12 floats; there must be at least one drawn rectangle.
    std::vector<float> lastTexcoords() {
        const std::vector<float>& tc = data().rawTexcoords;
        return std::vector<float>(tc.end() - 12, tc.end());
    }

    // Game calls of the current pair's projections, in order.
    std::vector<const GameCall*> gameCalls() {
        // Closes the open call first; without this the call still being built would be missing
        // from its projection.
        state.flush();
        std::vector<const GameCall*> calls;
        for (uint32_t p = 0; p < pair().projectionCount; p++) {
            const Projection& projection = pair().projections[p];
            for (uint32_t c = 0; c < projection.gameCallCount; c++) calls.push_back(&projection.gameCalls[c]);
        }
        return calls;
    }
};

} // namespace

TEST_F(RDPDraws, FillRectangleIncludesItsLowerRightPixelInFillMode) {
    rdp.setOtherMode(FillMode, ZUpdate);
    // Fill mode takes in the lower right pixel: 1276 + 3 = 1279 quarter pixels, so the inclusive
    // width is 1280 / 4 = 320 pixels.
    rdp.fillRect(0, 0, 1276, 956);
    const DrawCall& call = state.drawCall;
    EXPECT_EQ(call.rect, FixedRect(0, 0, 1279, 959));
    EXPECT_EQ(call.rect.width(true, true), 320);
    EXPECT_EQ(call.rect.height(true, true), 240);
    EXPECT_EQ(call.triangleCount, 2u);
    EXPECT_EQ(call.otherMode.H, FillMode);
    ASSERT_EQ(work().pairCount, 1u);
    EXPECT_EQ(pair().projections[0].type, Projection::Type::Rectangle);
    EXPECT_EQ(pair().drawColorRect, FixedRect(0, 0, 1279, 959));
    EXPECT_EQ(pair().drawDepthRect, FixedRect(0, 0, 1279, 959));
    // Six vertices of four floats each give 24 positions.
    EXPECT_EQ(data().rawPositions.size(), 24u);
    EXPECT_EQ(data().rawPositions[4], 1.0f);
    EXPECT_EQ(data().rawColors, std::vector<float>(24, 0.0f));

    rdp.fillRect(40, 40, 36, 80);
    EXPECT_EQ(data().rawPositions.size(), 24u) << "a fill with its lower right left of its upper left is dropped";
    // Outside fill mode the lower right is kept as given.
    rdp.setOtherMode(OneCycle, 0);
    rdp.fillRect(0, 0, 40, 40);
    EXPECT_EQ(state.drawCall.rect, FixedRect(0, 0, 40, 40));
}

TEST_F(RDPDraws, CopyModeTextureRectangleStepsOneTexelPerPixel) {
    rdp.setOtherMode(CopyMode, 0);
    // In copy mode a dsdx of 4096 is stored as 1024, one texel per pixel, so the 32-pixel rect
    // runs s and t from 0 to 32.
    rdp.drawTexRect(0, 0, 124, 124, 3, 0, 0, 4096, 1024, false);
    const DrawCall& call = state.drawCall;
    EXPECT_EQ(call.rectDsdx, 1024);
    EXPECT_EQ(call.rectDtdy, 1024);
    EXPECT_EQ(call.rect, FixedRect(0, 0, 127, 127));
    EXPECT_EQ(call.textureOn, 1);
    EXPECT_EQ(call.textureTile, 3);
    EXPECT_EQ(call.textureLevels, 1);
    EXPECT_EQ(lastTexcoords(), (std::vector<float>{0, 0, 32, 0, 0, 32, 32, 32, 32, 0, 0, 32}));
}

TEST_F(RDPDraws, TextureRectangleCoordinates) {
    const struct {
        const char* name;
        int32_t uly;
        bool flip;
        std::vector<float> texcoords;
    } cases[] = {
        {"straight", 40, false, {0, 0, 32, 0, 0, 16, 32, 16, 32, 0, 0, 16}},
        {"flipped", 40, true, {0, 0, 0, 32, 16, 0, 16, 32, 0, 32, 16, 0}},
        // A quarter-pixel top adds one texel of t and the height rounds to 15.
        {"fractional top", 41, false, {0, 1, 32, 1, 0, 16, 32, 16, 32, 1, 0, 16}},
    };
    // Each case draws a rect 128 x 64 quarter pixels wide at one texel per pixel, so s spans 32
    // and t spans 16; flipping swaps s and t at each vertex.
    for (const auto& c : cases) {
        rdp.drawTexRect(40, c.uly, 168, 104, 0, 0, 0, 1024, 1024, c.flip);
        EXPECT_EQ(lastTexcoords(), c.texcoords) << c.name;
        EXPECT_EQ(state.drawCall.rect, FixedRect(40, c.uly, 168, 104)) << c.name;
    }
}

TEST_F(RDPDraws, LowerRightEdgesSnapOntoTheScissorWithinOnePixel) {
    rdp.setScissor(0, 0, 0, 1280, 960);
    const struct {
        int32_t lrx;
        bool fix;
        int32_t drawn;
    } cases[] = {{1276, true, 1280}, {1275, true, 1275}, {1276, false, 1276}, {1284, true, 1280}};
    // The scissor's lower right is 1280: 1276 is within one pixel (four quarter pixels) and snaps
    // to it when fixRect is on, 1275 is five away and stays, and 1284 is cut back to 1280.
    for (const auto& c : cases) {
        configuration.fixRect = c.fix;
        rdp.fillRect(0, 0, c.lrx, 100);
        EXPECT_EQ(state.drawCall.rect.lrx, c.drawn) << c.lrx << " " << c.fix;
    }
}

TEST_F(RDPDraws, TileRangesGrowByTheVisiblePartOnly) {
    rdp.setCombine(Texel0Combine);
    rdp.setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.drawTexRect(40, 40, 168, 104, 0, 0, 0, 1024, 1024, false);
    // Unclipped, the tile range is the whole 32 x 16 texels of the rect.
    ASSERT_EQ(state.drawCall.tileCount, 1u);
    const DrawCallTile& whole = data().callTiles[state.drawCall.tileIndex];
    EXPECT_EQ(whole.minTexcoord[0], 0);
    EXPECT_EQ(whole.maxTexcoord[0], 32);
    EXPECT_EQ(whole.maxTexcoord[1], 16);

    // Scissor to 20 x 20 pixels: only texels 0 to 10 each way are visible.
    // (The tile is set again so that the new call gets tiles of its own.)
    rdp.setScissor(0, 0, 0, 80, 80);
    // setTile again before the second draw; its range is read through the new call's tileIndex.
    rdp.setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.drawTexRect(40, 40, 168, 104, 0, 0, 0, 1024, 1024, false);
    const DrawCallTile& clipped = data().callTiles[state.drawCall.tileIndex];
    EXPECT_EQ(clipped.minTexcoord[0], 0);
    EXPECT_EQ(clipped.minTexcoord[1], 0);
    EXPECT_EQ(clipped.maxTexcoord[0], 10);
    EXPECT_EQ(clipped.maxTexcoord[1], 10);
    // The pair's colour area is still the full rect, not the visible part.
    EXPECT_EQ(pair().drawColorRect, FixedRect(40, 40, 168, 104));
}

TEST_F(RDPDraws, NullScissorStillDrawsButRecordsNoArea) {
    // An upper left of 100,100 past a lower right of 0,0 makes a null scissor; the rect still
    // yields two triangles but adds no area to the pair.
    rdp.setScissor(0, 100, 100, 0, 0);
    rdp.fillRect(0, 0, 40, 40);
    EXPECT_EQ(state.drawCall.triangleCount, 2u);
    EXPECT_TRUE(pair().drawColorRect.isNull());
    EXPECT_TRUE(pair().scissorRect.isNull());
}

TEST_F(RDPDraws, RawTrianglesShareACallThatRectanglesSplit) {
    // One triangle of three vertices with x, y, z and w each; its y of 20.5 is 82 quarter pixels,
    // which the bounds round up to 84.
    const float positions[12] = {10, 10, 0, 1, 20, 10, 0, 1, 10, 20.5f, 0, 1};
    const float texcoords[6] = {};
    const float colors[12] = {};
    // Both batches use tile 2 and level field 0, so the second joins the first call; a level field
    // of 0 reads back as textureLevels 1.
    rdp.drawTris(1, positions, texcoords, colors, 2, 0);
    rdp.drawTris(1, positions, texcoords, colors, 2, 0);
    std::vector<const GameCall*> calls = gameCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->callDesc.triangleCount, 2u);
    EXPECT_EQ(calls[0]->callDesc.textureLevels, 1);
    EXPECT_EQ(pair().projections[0].type, Projection::Type::Triangle);
    // Bounds in quarter pixels: truncated upper left, rounded-up lower right.
    EXPECT_EQ(pair().drawColorRect, FixedRect(40, 40, 80, 84));
    EXPECT_EQ(data().rawPositions.size(), 24u);
    EXPECT_EQ(data().rawTexcoords.size(), 12u);

    // After the flush: a triangle batch, a rectangle that opens a projection of its own, then
    // triangles after it, which gives three projections holding four calls.
    rdp.drawTris(1, positions, texcoords, colors, 2, 0);
    rdp.fillRect(0, 0, 40, 40);
    rdp.drawTris(1, positions, texcoords, colors, 2, 0);
    calls = gameCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(pair().projectionCount, 3u);
}

TEST_F(RDPDraws, TextureChangeClosesTheCallWithItsOwnSettings) {
    const float positions[12] = {10, 10, 0, 1, 20, 10, 0, 1, 10, 20, 0, 1};
    const float zeros[12] = {};
    rdp.drawTris(1, positions, zeros, zeros, 2, 0);
    // Tile 5 with level field 3 differs from the open call, which closes keeping tile 2; the new
    // call reads textureLevels 4, one more than the field.
    rdp.drawTris(1, positions, zeros, zeros, 5, 3);
    const std::vector<const GameCall*> calls = gameCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]->callDesc.textureTile, 2);
    EXPECT_EQ(calls[1]->callDesc.textureTile, 5);
    EXPECT_EQ(calls[1]->callDesc.textureLevels, 4);
}

TEST_F(RDPDraws, LoadingFromTheDrawnImageEndsThePair) {
    rdp.setOtherMode(FillMode, ZUpdate);
    // Rows 0 to 9 of the 320-wide 16-bit colour image, and of the depth image.
    rdp.fillRect(0, 0, 1276, 36);
    rdp.setTile(0, 0, 2, 16, 0, 0, 0, 0, 0, 0, 0, 0);
    // Rows are 320 x 2 = 640 bytes; this load reads four rows from row 12, clear of the drawn rows
    // 0 to 9.
    rdp.setTextureImage(0, 2, 320, 0x80000 + 640 * 12);
    rdp.loadTile(0, 0, 0, 63 << 2, 3 << 2);
    EXPECT_EQ(work().submittedPairs, 0u) << "rows below the drawn area";
    // Rows 5 to 8 overlap the drawn rows, so the pair is submitted and the colour image marked
    // changed.
    rdp.setTextureImage(0, 2, 320, 0x80000 + 640 * 5);
    rdp.loadTile(0, 0, 0, 63 << 2, 3 << 2);
    EXPECT_EQ(work().submittedPairs, 1u);
    EXPECT_EQ(pair().flushReason, FramebufferPair::FlushReason::SamplingFromColorImage);
    EXPECT_EQ(pair().gameCallCount, 1u);
    EXPECT_TRUE(rdp.colorImage.changed);

    // The next draw opens a new pair without any image command.
    rdp.fillRect(0, 0, 1276, 36);
    EXPECT_EQ(work().pairCount, 2u);
    EXPECT_EQ(work().pairs[0].flushReason, FramebufferPair::FlushReason::SamplingFromColorImage);
    // The pair knows it writes depth once its call is closed.
    state.flush();
    // Row 2 of the depth image lies inside the depth area the fill wrote.
    rdp.setTextureImage(0, 2, 320, 0xA0000 + 640 * 2);
    rdp.loadBlock(0, 0, 0, 63, 0);
    EXPECT_EQ(work().pairs[1].flushReason, FramebufferPair::FlushReason::SamplingFromDepthImage);
    EXPECT_TRUE(rdp.depthImage.changed);
}

namespace {

// A raw triangle command with the edges of the Part's example: YH 10.25,
// YM 15, YL 20, XH 100 with slope 2, XL 50.
std::vector<DisplayList> rawTriangle(uint8_t opcode) {
    // Word 0 holds the opcode, level field 3 at bit 19, tile 5 at bit 16 and YL as 80 quarter
    // lines; its w1 holds YM as 60 and YH as 41. XL, XH and XH's slope are 16.16 values in words 1
    // and 2.
    std::vector<DisplayList> words(4);
    words[0].w0 = (uint32_t(opcode) << 24) | (3u << 19) | (5u << 16) | (20 * 4);
    words[0].w1 = (uint32_t(15 * 4) << 16) | 41;
    words[1].w0 = 50u << 16;
    words[2].w0 = 100u << 16;
    words[2].w1 = 2u << 16;
    return words;
}

// A shade or texture block: four channels of 16.16 values and their steps.
void appendBlock(std::vector<DisplayList>& words, const int32_t value[4], const int32_t de[4]) {
    // Word 0 takes the integer halves of the four values and word 2 their fractional halves, words
    // 4 and 6 the same for the steps; the odd words stay zero.
    std::vector<DisplayList> block(8);
    const auto halves = [](const int32_t v[4], bool integer, DisplayList& word) {
        const auto part = [&](int32_t x) { return integer ? uint32_t(x) >> 16 : uint32_t(x) & 0xFFFF; };
        word.w0 = (part(v[0]) << 16) | part(v[1]);
        word.w1 = (part(v[2]) << 16) | part(v[3]);
    };
    halves(value, true, block[0]);
    halves(value, false, block[2]);
    halves(de, true, block[4]);
    halves(de, false, block[6]);
    words.insert(words.end(), block.begin(), block.end());
}

} // namespace

TEST_F(RDPDraws, RawTriangleDecode) {
    // Opcode 0x08 carries no shade, texture or depth block, so the command is four words.
    std::vector<DisplayList> plain = rawTriangle(0x08);
    DisplayList* next = GBI_RDP::decodeTriangles(&state, plain.data(), 256);
    EXPECT_EQ(next, plain.data() + 4);
    ASSERT_EQ(data().rawPositions.size(), 12u);
    const std::vector<float> positions(data().rawPositions.begin(), data().rawPositions.end());
    EXPECT_EQ(positions, (std::vector<float>{100.5f, 10.25f, 0, 1, 120, 20, 0, 1, 50, 15, 0, 1}));
    EXPECT_EQ(data().rawColors, std::vector<float>(12, 0.0f));
    EXPECT_EQ(data().rawTexcoords, std::vector<float>(6, 0.0f));
    EXPECT_EQ(state.drawCall.textureTile, 5);
    EXPECT_EQ(state.drawCall.textureLevels, 4);

    // Shade 255 at the top growing by 0 per line; texture S = 32, T = 16
    // without perspective; depth Z = 0.5.
    std::vector<DisplayList> full = rawTriangle(0x0F);
    const int32_t shade[4] = {255 << 16, 0, 255 << 16, 255 << 16};
    const int32_t texture[4] = {32 << 16, 16 << 16, 1 << 16, 0};
    const int32_t flat[4] = {};
    appendBlock(full, shade, flat);
    appendBlock(full, texture, flat);
    full.push_back({0x40000000, 0});
    full.push_back({0, 0});
    ASSERT_EQ(full.size(), 22u);
    DisplayList* truncatedNext = nullptr;
    bool truncated = false;
    // One word short of 22, the pointers report truncation and leave next at the command's start.
    GBI_RDP::getTrianglePointers(full.data(), 21, truncatedNext, rdp.triPointers, truncated);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(truncatedNext, full.data());
    EXPECT_EQ(GBI_RDP::decodeTriangles(&state, full.data(), 22), full.data() + 22);
    // The second triangle's values start at index 12 of positions and colours and index 6 of
    // texcoords.
    const size_t base = 12;
    EXPECT_EQ(data().rawColors[base], 1.0f);
    EXPECT_EQ(data().rawColors[base + 1], 0.0f);
    EXPECT_EQ(data().rawColors[base + 3], 1.0f);
    EXPECT_EQ(data().rawTexcoords[6], 2.0f);
    EXPECT_EQ(data().rawTexcoords[7], 1.0f);
    EXPECT_EQ(data().rawPositions[base + 2], 0.5f);
    EXPECT_EQ(data().rawPositions[base + 3], 1.0f);

    // With perspective correction w comes from the W channel.
    rdp.setOtherMode(1u << 19, 0);
    // This third triangle starts at position 24 and texcoord 12.
    GBI_RDP::decodeTriangles(&state, full.data(), 22);
    EXPECT_EQ(data().rawPositions[24 + 3], 65536000.0f);
    EXPECT_EQ(data().rawTexcoords[12], 32.0f * 1024.0f);

    // A command that is not a triangle collects nothing.
    DisplayList other{0x36000000, 0};
    EXPECT_EQ(GBI_RDP::decodeTriangles(&state, &other, 256), &other);
}
