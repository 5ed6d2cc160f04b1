/*
 * Tests how the frame state turns RDP and RSP commands into recorded draw calls. Setting commands
 * mark attributes in drawStatus, and loadDrawState copies only the marked ones into
 * state.drawCall, then clears the marks. Each drawing command closes a call that also carries tile
 * records, a count of the texture loads before it, and framebuffer checks logged by the fixture.
 * flush and submitFramebufferPair move calls into projections and framebuffer pairs. Sprite
 * commands group the calls made between their start and end.
 */
#include <string>
#include <vector>

#include "vesk_frame_fixture.h"

using namespace Vesk;

namespace {

// The cycle type sits in bits 20 and 21 of the other-mode H word, and TextureLOD is bit 16 of that
// word. ZCompare and ZUpdate go in the L word.
constexpr uint32_t OneCycle = 0x000000;
constexpr uint32_t TwoCycle = 0x100000;
constexpr uint32_t CopyMode = 0x200000;
constexpr uint32_t FillMode = 0x300000;
constexpr uint32_t TextureLOD = 1u << 16;
constexpr uint32_t ZCompare = 0x10;
constexpr uint32_t ZUpdate = 0x20;
// Selector fields of the combiner's L word.
constexpr uint32_t CycleOneColorA(uint32_t raw) { return raw << 5; }
constexpr uint32_t CycleOneColorMultiply(uint32_t raw) { return raw; }
constexpr uint32_t CycleZeroColorA(uint32_t raw) { return raw << 20; }

struct FrameState : test::FrameFixture {
    FrameState() { setImages(); }

    // Draws a textured rectangle with tile 0; the tests use it to close a call that has a tile.
    void drawRectangle() { rdp.drawTexRect(0, 0, 124, 124, 0, 0, 0, 1024, 1024, false); }
};

} // namespace

TEST(ColorCombiner, WhichTexturesTheCombinerSamples) {
    const struct {
        const char* name;
        uint32_t cycle;
        uint32_t L;
        bool separate;
        bool texture0, texture1;
    } cases[] = {
        {"copy mode samples texture 0 whatever the selectors", CopyMode, 0, false, true, false},
        {"fill mode samples nothing", FillMode, CycleOneColorA(1), false, false, false},
        {"one cycle, texel 1 alpha counts as texture 0", OneCycle, CycleOneColorMultiply(9), false, true, false},
        {"one cycle, texel 1 alpha as texture 1", OneCycle, CycleOneColorMultiply(9), true, false, true},
        {"one cycle, no texel", OneCycle, CycleOneColorA(3), false, false, false},
        {"two cycles, texel 1 in the first", TwoCycle, CycleZeroColorA(2), false, false, true},
        {"two cycles, texel 0 in the second reads texture 1", TwoCycle, CycleOneColorA(1), false, false, true},
        {"two cycles, texel 1 in the second reads texture 0", TwoCycle, CycleOneColorA(2), false, true, false},
    };
    // Copy and fill modes decide regardless of the selectors. In two-cycle mode the second cycle
    // sees the textures swapped, so texel 0 there counts as texture 1. In one cycle, the separate
    // flag decides whether texel 1 alpha is texture 1 or folds into texture 0.
    for (const auto& c : cases) {
        const interop::ColorCombiner combiner{c.L, 0};
        const interop::OtherMode otherMode{0, c.cycle};
        EXPECT_EQ(combiner.usesTexture(otherMode, 0, c.separate), c.texture0) << c.name;
        EXPECT_EQ(combiner.usesTexture(otherMode, 1, c.separate), c.texture1) << c.name;
    }
    // Every selector maps through its own table.
    const interop::ColorCombiner all{0xFFFFFFFF, 0xFFFFFFFF};
    // Raw selectors are not passed through. The all-ones word decodes to 20 for each colour input
    // but to 9 for alpha input 2, and in the mixed word inputs 0 and 3 reach 19 from different
    // fields.
    EXPECT_EQ(all.decodeColorInput(0, false), 20u);
    EXPECT_EQ(all.decodeColorInput(2, true), 20u);
    EXPECT_EQ(all.decodeColorInput(3, false), 20u);
    EXPECT_EQ(all.decodeAlphaInput(2, false), 9u);
    EXPECT_EQ(all.decodeColorInput(4, false), 20u);
    const interop::ColorCombiner special{(6u << 20) | (15u << 15) | (0u << 9), (7u << 28) | (6u << 15)};
    EXPECT_EQ(special.decodeColorInput(0, false), 19u);
    EXPECT_EQ(special.decodeColorInput(1, false), 17u);
    EXPECT_EQ(special.decodeColorInput(2, false), 18u);
    EXPECT_EQ(special.decodeColorInput(3, false), 19u);
    EXPECT_EQ(special.decodeAlphaInput(2, false), 6u);
}

TEST_F(FrameState, LoadingCopiesEveryChangedAttribute) {
    // The 64-bit combine word splits into H from its upper half and L from its lower half.
    rdp.setCombine(0x0000000100000002ull);
    rdp.setOtherMode(0x00000CFF, 0x30);
    rsp.setGeometryMode(0x204);
    rdp.setPrimColor(128, 8, 0xFF000000);
    rdp.setPrimDepth(0x7FFF, 0xFFFF);
    rdp.setEnvColor(0x00FF0000);
    rdp.setFogColor(0x0000FF00);
    rdp.setFillColor(0xFFFE0001);
    rdp.setBlendColor(0x000000FF);
    rdp.setConvert(1, 2, 3, 4, 5, 6);
    rdp.setKeyR(255, 0, 0);
    ExtendedAlignment align;
    align.leftOrigin = 100;
    align.rightOrigin = 200;
    rdp.setScissor(2, 4, 8, 12, 16, align);
    rsp.setObjRenderMode(0x40);
    rdp.forceScaleLOD(true);
    rsp.setLightCount(1);
    // Marking Lights makes the load set lightsPending rather than copy a value.
    state.updateDrawStatusAttribute(DrawAttribute::Lights);
    state.loadDrawState();

    const DrawCall& call = state.drawCall;
    EXPECT_EQ(call.combine.L, 2u);
    EXPECT_EQ(call.combine.H, 1u);
    EXPECT_EQ(call.otherMode.H, 0x00000CFFu);
    EXPECT_EQ(call.otherMode.L, 0x30u);
    // The loaded geometry mode carries bit 0x00800000 beyond the 0x204 that was set.
    EXPECT_EQ(call.geometryMode, 0x00800204u);
    // Colours are normalised per channel, so 0xFF in the top byte gives channel 0 the value 1.0.
    // The LOD arguments 128 and 8 load as 0.5 and 0.25.
    EXPECT_EQ(call.primColor[0], 1.0f);
    EXPECT_EQ(call.primLOD[0], 0.5f);
    EXPECT_EQ(call.primLOD[1], 0.25f);
    // Both depth arguments saturate: 0x7FFF and 0xFFFF each load as 1.0.
    EXPECT_EQ(call.primDepth[0], 1.0f);
    EXPECT_EQ(call.primDepth[1], 1.0f);
    EXPECT_EQ(call.envColor[1], 1.0f);
    EXPECT_EQ(call.fogColor[2], 1.0f);
    EXPECT_EQ(call.fillColor, 0xFFFE0001u);
    EXPECT_EQ(call.blendColor[3], 1.0f);
    EXPECT_EQ(call.convertK[5], 6);
    EXPECT_EQ(call.keyCenter[0], 1.0f);
    // Origins 100 and 200 of the 320-wide image move the edges by 125 and 250.
    EXPECT_EQ(call.scissor, FixedRect(129, 8, 262, 16));
    EXPECT_EQ(call.scissorMode, 2);
    EXPECT_EQ(call.scissorAlignment[0], 100);
    EXPECT_EQ(call.scissorAlignment[1], 200);
    EXPECT_EQ(call.objRenderMode, 0x40u);
    EXPECT_EQ(call.extendedFlags, 8u);
    EXPECT_TRUE(state.lightsPending);
    EXPECT_FALSE(state.drawStatus.isChanged());

    // Only marked attributes are copied.
    rdp.setFillColor(7);
    state.drawStatus.reset();
    state.loadDrawState();
    EXPECT_EQ(call.fillColor, 0xFFFE0001u);
}

TEST_F(FrameState, TilesAreDerivedForTheTexturesTheCombinerSamples) {
    rdp.setCombine(CycleOneColorA(1));
    // 32 texels wide with a 32-texel mask and clamp: the GPU's own sampler fits.
    rdp.setTile(0, 0, 2, 8, 16, 0, 0, 2, 0, 5, 0, 11);
    // Sizes are in quarter texels, so 31 << 2 ends at texel 31 and 32 texels are sampled.
    rdp.setTileSize(0, 0, 0, 31 << 2, 15 << 2);
    rdp.setTile(1, 0, 2, 8, 0, 0, 0, 2, 0, 5, 0, 0);
    rdp.setTileSize(1, 0, 0, 32 << 2, 15 << 2);
    drawRectangle();
    const DrawCall& call = state.drawCall;
    ASSERT_EQ(call.tileCount, 1u);
    ASSERT_EQ(data().callTiles.size(), 1u);
    const DrawCallTile& tile = data().callTiles[0];
    const interop::RDPTile& rdpTile = data().rdpTiles[0];
    EXPECT_EQ(tile.valid, 1);
    EXPECT_EQ(tile.sampleWidth, 32);
    EXPECT_EQ(tile.sampleHeight, 16);
    EXPECT_EQ(tile.lineWidth, 32u);
    EXPECT_EQ(tile.rawTMEM, 0);
    EXPECT_EQ(rdpTile.stride, 64);
    EXPECT_EQ(rdpTile.address, 128);
    EXPECT_EQ(rdpTile.masks, 32);
    EXPECT_EQ(rdpTile.maskt, 0);
    EXPECT_EQ(rdpTile.shifts, 32.0f);
    EXPECT_EQ(rdpTile.lrs, float(31 << 2));
    EXPECT_EQ(rdpTile.cmt, 2) << "no mask clamps";
    EXPECT_EQ(rdpTile.nativeSampler, 1u + 3 * 2 + 2);
    // The check covers TMEM words 16 to 144: the start plus 8 words for each of the 16 rows.
    EXPECT_EQ(framebuffers.log.calls.back(), "check 16 144 32 2 0 0 0 0");

    // Spanning 33 texels it does not; tile 1 is the next call's first tile.
    rdp.drawTexRect(0, 0, 124, 124, 1, 0, 0, 1024, 1024, false);
    ASSERT_EQ(data().rdpTiles.size(), 2u);
    EXPECT_EQ(call.tileIndex, 1u);
    EXPECT_EQ(data().rdpTiles[1].nativeSampler, 0u);

    // Texture LOD with no levels loads no tiles.
    rdp.setOtherMode(TextureLOD, 0);
    // Nothing is appended here, so tileIndex stays at 1.
    state.setCallTexture(1, 0, 0);
    state.loadDrawState();
    EXPECT_EQ(call.tileCount, 0u);
    EXPECT_EQ(call.tileIndex, 1u);

    // Without texturing the tile is sampled at its corner only, clamped.
    rdp.setOtherMode(OneCycle, 0);
    state.setCallTexture(0, 0, 1);
    state.loadDrawState();
    const interop::RDPTile& corner = data().rdpTiles[call.tileIndex];
    EXPECT_EQ(corner.lrs, 0.0f);
    EXPECT_EQ(corner.cms, 2);
    EXPECT_EQ(corner.cmt, 2);
}

TEST_F(FrameState, TileRegionsFromFramebuffers) {
    rdp.setCombine(CycleOneColorA(1));
    // A 32-bit RGBA tile at TMEM word 0x150 is checked from word 0x50.
    rdp.setTile(0, 0, 3, 4, 0x150, 0, 0, 0, 0, 0, 0, 0);
    rdp.setTileSize(0, 0, 0, 7 << 2, 7 << 2);
    drawRectangle();
    EXPECT_EQ(framebuffers.log.calls.back(), "check 80 110 16 3 0 0 0 0");
    EXPECT_EQ(data().callTiles[0].tileCopyUsed, 0);

    // The fixture's region check now reports a framebuffer region. The tile therefore takes
    // tile-copy id 42 and that copy's size in place of a TMEM hash.
    framebuffers.regionCheck = {42, 8, 8, 2, 0, false, true};
    rdp.setTileSize(0, 0, 0, 7 << 2, 7 << 2);
    drawRectangle();
    const DrawCallTile& copied = data().callTiles[state.drawCall.tileIndex];
    EXPECT_EQ(copied.tileCopyUsed, 1);
    EXPECT_EQ(copied.tmemHashOrTileCopyId, 42u);
    EXPECT_EQ(copied.tileCopyWidth, 8);
    EXPECT_EQ(copied.reinterpretSize, 2);
    EXPECT_EQ(copied.syncRequired, 1);
    EXPECT_FALSE(pair().syncRequired) << "a tile copy needs no sync of TMEM";

    // With GPU copies off, the region is not used as a copy. The tile carries the replacement hash
    // set for tile 0, and the whole pair requires a sync.
    configuration.copyGPU = false;
    rdp.setTileReplacementHash(0, 0xABC);
    drawRectangle();
    const DrawCallTile& synced = data().callTiles[state.drawCall.tileIndex];
    EXPECT_EQ(synced.tileCopyUsed, 0);
    EXPECT_EQ(synced.tmemHashOrTileCopyId, 0xABCu);
    EXPECT_TRUE(pair().syncRequired);
}

TEST_F(FrameState, CallsCountTheLoadsRecordedBeforeThem) {
    rdp.setCombine(CycleOneColorA(1));
    rdp.setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.setTextureImage(0, 2, 32, 0x4000);
    // Each load before a draw is counted into the next call, which records where its loads start
    // and how many there are.
    rdp.loadBlock(0, 0, 0, 255, 0x800);
    rdp.loadBlock(0, 0, 0, 255, 0x800);
    drawRectangle();
    EXPECT_EQ(state.drawCall.loadOperationsStart, 0u);
    EXPECT_EQ(state.drawCall.loadOperationsCount, 2u);
    rdp.loadTile(0, 0, 0, 31 << 2, 7 << 2);
    drawRectangle();
    EXPECT_EQ(state.drawCall.loadOperationsStart, 2u);
    EXPECT_EQ(state.drawCall.loadOperationsCount, 1u);
    // After flush the calls sit in projection 0 in order, each keeping its load range and call
    // index.
    state.flush();
    const Projection& projection = pair().projections[0];
    ASSERT_EQ(projection.gameCallCount, 2u);
    EXPECT_EQ(projection.gameCalls[0].callDesc.loadOperationsCount, 2u);
    EXPECT_EQ(projection.gameCalls[1].callDesc.loadOperationsStart, 2u);
    EXPECT_EQ(projection.gameCalls[1].callDesc.callIndex, 1u);
}

TEST_F(FrameState, SubmittingAPairRecordsItsFramebuffersOnce) {
    // A fill-only pair clears 0x90000, which the next pair uses as its depth.
    rdp.setColorImage(0, 2, 320, 0x90000);
    rdp.setOtherMode(FillMode, 0);
    // Fill coordinates are in quarter pixels: 1276 and 956 end at pixels 319 and 239, covering the
    // 320 x 240 image.
    rdp.fillRect(0, 0, 1276, 956);
    setImages(0x80000, 0x90000);
    rdp.setOtherMode(OneCycle, ZCompare | ZUpdate);
    rdp.fillRect(0, 0, 636, 4);
    state.flush();
    // The pending operations and discards go into the start lists of the next submitted pair and
    // are then cleared.
    state.pendingFramebufferOperations.push_back({});
    state.pendingDiscards.push_back(0x70000);
    EXPECT_TRUE(state.hasFramebufferOperationsPending());
    framebuffers.log.calls.clear();
    state.displayListAddress = 0x123450;
    state.submitFramebufferPair(FramebufferPair::FlushReason::ProcessDisplayListsEnd);
    // No draw happens between the two submissions, so this one leaves the pair count at two.
    state.submitFramebufferPair(FramebufferPair::FlushReason::ColorImageChanged);

    ASSERT_EQ(work().pairCount, 2u);
    EXPECT_EQ(work().submittedPairs, 2u);
    const FramebufferPair& previous = work().pairs[0];
    EXPECT_EQ(previous.flushReason, FramebufferPair::FlushReason::ColorImageChanged);
    EXPECT_TRUE(previous.depthClear);
    const FramebufferPair& current = work().pairs[1];
    EXPECT_EQ(current.flushReason, FramebufferPair::FlushReason::ProcessDisplayListsEnd);
    EXPECT_EQ(current.displayListAddress, 0x123450u);
    EXPECT_EQ(current.startFbOperations.size(), 1u);
    EXPECT_EQ(current.startFbDiscards, std::vector<uint32_t>{0x70000});
    EXPECT_FALSE(state.hasFramebufferOperationsPending());
    // One row drawn: the drawn width (159 pixels) counts, and the depth image
    // keeps the 240 rows the fill gave it.
    const std::vector<std::string> expected = {
        "get 524288 2 159 1",      "get 589824 2 320 1",      "changeRAM 524288 524606",
        "changeRAM 589824 666144", "synchronize",
    };
    // Each changeRAM range starts at the image address. For the colour image, 159 pixels of 2
    // bytes end 318 bytes past 0x80000 = 524288.
    EXPECT_EQ(framebuffers.log.calls, expected);
    // The colour image is new here; the depth image was fetched before.
    EXPECT_TRUE(current.colorChanged);
    EXPECT_FALSE(current.depthChanged);
    EXPECT_TRUE(current.syncRequired);
    EXPECT_TRUE(framebuffers.framebuffers[0x90000]->usedAsDepth);
    EXPECT_EQ(framebuffers.framebuffers[0x80000]->lastWriteTimestamp, 2u);
    EXPECT_EQ(framebuffers.framebuffers[0x90000]->fmt, 5);
    EXPECT_TRUE(rdp.colorImage.changed);
    EXPECT_TRUE(rdp.depthImage.changed);
}

TEST_F(FrameState, SpriteCommandsRecordTheCallsTheyMade) {
    rdp.fillRect(0, 0, 40, 40);
    // Starting a sprite command closes the open call. Starting the same command again leaves the
    // current call open, so later fills join it.
    state.startSpriteCommand(0xAB);
    EXPECT_EQ(pair().gameCallCount, 1u) << "starting closes the open call";
    rdp.fillRect(0, 0, 80, 80);
    state.startSpriteCommand(0xAB);
    EXPECT_EQ(state.drawCall.triangleCount, 2u) << "the same command again closes nothing";
    rdp.fillRect(0, 0, 120, 120);
    // Ending records the calls made since the start, calls 1 and 2 of pair 0 in projection 0, and
    // resets spriteCommand.
    state.endSpriteCommand();
    ASSERT_EQ(work().spriteCommands.size(), 1u);
    const SpriteCommandRecord& record = work().spriteCommands[0];
    EXPECT_EQ(record.pairIndex, 0u);
    EXPECT_EQ(record.projectionIndex, 0u);
    EXPECT_EQ(record.callIndex, 1u);
    EXPECT_EQ(record.callCount, 2u);
    EXPECT_EQ(record.command, 0xABu);
    EXPECT_EQ(state.spriteCommand, 0u);

    state.startSpriteCommand(0xCD);
    // A sprite that made no calls records nothing, and a second end with none started adds nothing
    // either.
    state.endSpriteCommand();
    state.endSpriteCommand();
    EXPECT_EQ(work().spriteCommands.size(), 1u) << "a sprite that drew nothing leaves no record";
}
