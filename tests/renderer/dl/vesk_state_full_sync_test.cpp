// The full sync through the real front end: a synthetic F3D task (a fill, two
// triangle calls, a texture rectangle) hands over a workload whose calls,
// shader descriptions, render flags, blender codes and material fields match
// what the commands ask for; and the order in which the full sync resolves
// textures and renders pairs to RDRAM.

#include "vesk_dl/vesk_render_flags.h"
#include "vesk_family_fixture.h"

using namespace Vesk;
using test::command;

namespace {

constexpr uint32_t ColorImage = 0x80000;
constexpr uint32_t DepthImage = 0xA8000;
constexpr uint32_t Projection = 0x1000;
constexpr uint32_t ModelView = 0x1040;
constexpr uint32_t ViewportRecord = 0x1100;
constexpr uint32_t Vertices = 0x3000;
constexpr uint32_t Texture = 0x4000;

// One-cycle combiners: the shade colour, and texel 0 (both cycles alike).
constexpr uint32_t CombineShadeL = 0xFCFFFFFF, CombineShadeH = 0xFFFE793C;
constexpr uint32_t CombineTexelL = 0xFCFFFFFF, CombineTexelH = 0xFFFCF279;
// Opaque surface with depth compare and update: in x 0 + in x 1, forced blending.
constexpr uint32_t OpaqueZ = 0x0C084030;
// Two cycles: 2 x in alpha + memory x 0, then in x 0 + memory x 0 (approximation 2).
constexpr uint32_t TwoCycleMemory = 0x80504030;

struct FullSync : test::FamilyFixture {
    FullSync() {
        use(GBIUCode::F3D);
        putFixedMatrix(Projection, hlsl::float4x4::identity());
        putFixedMatrix(ModelView, hlsl::float4x4::identity());
        putViewport(ViewportRecord, 640, 480, 511, 640, 480, 511);
        const int16_t corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        for (uint32_t i = 0; i < 4; i++) {
            putVertex(Vertices + 16 * i, {corners[i][0], corners[i][1], 0, 0, 0, 255, 255, 255, 255});
        }
    }

    // Images, scissor, transforms and geometry mode of a 320 x 240 frame.
    std::vector<DisplayList> frameSetUp() const {
        return {command(0xFF10013F, ColorImage), command(0xFE000000, DepthImage), command(0xED000000, 0x005003C0),
                command(0x01030040, Projection), command(0x01020040, ModelView),
                command(0x03800010, ViewportRecord), command(0xB6000000, 0xFFFFFFFF),
                // Shade, smooth shading, back faces culled.
                command(0xB7000000, 0x00002204)};
    }

    // A 32 x 32 RGBA16 texture loaded as a block into tile 0 (mask 5 on both axes).
    std::vector<DisplayList> textureLoad() const {
        return {command(0xFD100000, Texture), command(0xF5100000, 0x07000000), command(0xE6000000, 0),
                command(0xF3000000, 0x073FF100), command(0xE7000000, 0), command(0xF5101000, 0x00014050),
                command(0xF2000000, 0x0007C07C)};
    }

    std::vector<DisplayList> task() const {
        std::vector<DisplayList> list = frameSetUp();
        const std::vector<DisplayList> draws = {
            // A fill of the whole frame.
            command(0xEF300000, 0), command(0xF7000000, 0x00010001), command(0xF64FC3BC, 0),
            // Two triangles of shade, then one with a two-cycle blender.
            command(0xEF000000, OpaqueZ), command(CombineShadeL, CombineShadeH), command(0x04300040, Vertices),
            command(0xBF000000, 0x00000A14), command(0xBF000000, 0x001E140A), command(0xEF100000, TwoCycleMemory),
            command(0xBF000000, 0x00141E00),
            // A 64 x 64 texture rectangle at one texel per pixel, no depth.
            command(0xEF000000, 0), command(CombineTexelL, CombineTexelH)};
        list.insert(list.end(), draws.begin(), draws.end());
        const std::vector<DisplayList> load = textureLoad();
        list.insert(list.end(), load.begin(), load.end());
        const std::vector<DisplayList> close = {command(0xE4100100, 0), command(0xB4000000, 0),
                                                command(0xB3000000, 0x04000400), command(0xE9000000, 0), end()};
        list.insert(list.end(), close.begin(), close.end());
        return list;
    }

    // The game calls of a handed-over workload in order.
    static std::vector<const GameCall*> gameCalls(test::FakeWorkload& work) {
        std::vector<const GameCall*> calls;
        for (uint32_t p = 0; p < work.pairCount; p++) {
            const FramebufferPair& pair = work.pairs[p];
            for (uint32_t j = 0; j < pair.projectionCount; j++) {
                for (uint32_t c = 0; c < pair.projections[j].gameCallCount; c++) {
                    calls.push_back(&pair.projections[j].gameCalls[c]);
                }
            }
        }
        return calls;
    }
};

} // namespace

TEST_F(FullSync, SyntheticF3DTaskHandsOverTheExpectedWorkload) {
    const uint32_t slot = queue.cursor;
    run(task());
    test::FakeWorkload& work = queue.slots[slot];
    ASSERT_NE(queue.cursor, slot) << "the workload was handed over";
    EXPECT_EQ(work.workloadId, 1u);
    EXPECT_EQ(miRegister, 0x20u);

    ASSERT_EQ(work.pairCount, 1u);
    const FramebufferPair& pair = work.pairs[0];
    EXPECT_EQ(pair.colorImage.address, ColorImage);
    EXPECT_EQ(pair.colorImage.width, 320);
    EXPECT_EQ(pair.depthImage.address, DepthImage);
    EXPECT_EQ(pair.flushReason, FramebufferPair::FlushReason::ProcessDisplayListsEnd);
    ASSERT_EQ(pair.projectionCount, 3u);
    EXPECT_EQ(pair.projections[0].type, Projection::Type::Rectangle);
    EXPECT_TRUE(pair.projections[1].usesViewport());
    EXPECT_EQ(pair.projections[2].type, Projection::Type::Rectangle);

    const std::vector<const GameCall*> calls = gameCalls(work);
    ASSERT_EQ(calls.size(), 4u);
    struct Expected {
        const char* name;
        uint32_t triangles;
        ShaderDescription desc;
        uint32_t blender;
        bool selfLit;
    };
    // Flags by hand: 0x1 rectangle, 0x2 no near clipping, 0x4 culling, 0x8
    // smooth, 0x40 blender approximation 2, 0x20000 texture 0 used, 0x80000 and
    // 0x800000 native sampler 1 for both textures, 0x08000000 upscaled.
    const Expected expected[] = {
        {"fill", 2, {0, 0, 0, 0x00300000, 0x0800000B}, 0, true},
        {"triangles", 2, {CombineShadeL, CombineShadeH, OpaqueZ, 0, 0x0800000C}, 0, false},
        {"two-cycle triangle", 1, {CombineShadeL, CombineShadeH, TwoCycleMemory, 0x00100000, 0x0800004C}, 2, false},
        {"texture rectangle", 2, {CombineTexelL, CombineTexelH, 0, 0, 0x008A000B}, 0, true},
    };
    for (size_t i = 0; i < calls.size(); i++) {
        const GameCall& call = *calls[i];
        const Expected& e = expected[i];
        EXPECT_EQ(call.callDesc.triangleCount, e.triangles) << e.name;
        EXPECT_EQ(call.shaderDesc.ccL, e.desc.ccL) << e.name;
        EXPECT_EQ(call.shaderDesc.ccH, e.desc.ccH) << e.name;
        EXPECT_EQ(call.shaderDesc.omL, e.desc.omL) << e.name;
        EXPECT_EQ(call.shaderDesc.omH, e.desc.omH) << e.name;
        EXPECT_EQ(call.shaderDesc.flags, e.desc.flags) << e.name;
        EXPECT_EQ((call.shaderDesc.flags >> RenderFlag::BlenderShift) & 3, e.blender) << e.name;
        EXPECT_EQ(call.callDesc.callIndex, i) << e.name;

        // Render parameters and material fields, one record per call in order.
        const interop::RenderParams& params = work.data.renderParams[i];
        EXPECT_EQ(params.flags, e.desc.flags) << e.name;
        EXPECT_EQ(params.omL, e.desc.omL) << e.name;
        const interop::ExtraParams& extra = work.data.extraParams[i];
        EXPECT_EQ(extra.selfLight.x, e.selfLit ? 1.0f : 0.0f) << e.name;
        EXPECT_EQ(extra.lightGroupMaskBits, e.selfLit ? 0u : 0xFFFFFFFFu) << e.name;
        EXPECT_EQ(extra.uvDetailScale, 1.0f) << e.name;
        EXPECT_EQ(extra.specularExponent, 5.0f) << e.name;
        EXPECT_EQ(extra.shadowRayBias, 1.0f) << e.name;
    }
    EXPECT_EQ(work.data.rdpParams.size(), 4u);
    // The fill colour word of the fill call, its primitive colour in the record.
    EXPECT_EQ(calls[0]->callDesc.fillColor, 0x00010001u);
    // Triangles index faces in order; rectangles their screen vertices.
    EXPECT_EQ(calls[1]->faceIndicesStart, 0u);
    EXPECT_EQ(calls[2]->faceIndicesStart, 6u);
    EXPECT_EQ(calls[0]->rawVertexStart, 0u);
    EXPECT_EQ(calls[3]->rawVertexStart, 6u);

    // The fill never reaches the shader cache; the others do, in order.
    ASSERT_EQ(services.shaders.submitted.size(), 3u);
    EXPECT_EQ(services.shaders.submitted[2].flags, 0x008A000Bu);
    EXPECT_EQ(services.shaders.waits, 1u);

    // The rectangle's tile was hashed from the replayed TMEM.
    const DrawCallTile& tile = work.data.callTiles[calls[3]->callDesc.tileIndex];
    EXPECT_EQ(tile.sampleWidth, 32);
    EXPECT_EQ(tile.sampleHeight, 32);
    EXPECT_NE(tile.tmemHashOrTileCopyId, 0u);
    EXPECT_EQ(work.data.gpuTiles.size(), work.data.callTiles.size());

    // The colour image is new, so the pair needs a sync: the pending uploads
    // and vertex processing run before its tiles are resolved.
    const std::vector<std::string> order = {"renderer.processRSP",
                                            "renderer.prepareTargets",
                                            "textures.lock",
                                            "renderer.beginPairs",
                                            "renderer.renderPairsToRAM 0 0",
                                            "renderer.beginPairs",
                                            "uploadTexture 0 32x32 tmem 0 tlut 0",
                                            "renderer.renderPairsToRAM 0 1",
                                            "textures.evict 1",
                                            "textures.unlock",
                                            "renderer.advanceFrame"};
    std::vector<std::string> otherCalls;
    for (const std::string& call : services.order.calls) {
        if (call.rfind("uploader.", 0) != 0) otherCalls.push_back(call);
    }
    EXPECT_EQ(otherCalls, order);
    const std::vector<std::string> workloadCalls = {"begin 0", "updateDrawDataRanges", "uploadDrawData",
                                                    "updateOutputBuffers", "uploadTransforms", "nextDrawDataRanges"};
    EXPECT_EQ(work.log.calls, workloadCalls);

    // The next workload begins empty, with nothing of the old one referenced.
    test::FakeWorkload& next = queue.slots[queue.cursor];
    EXPECT_EQ(next.log.calls, std::vector<std::string>{"begin 1"});
    EXPECT_EQ(rsp.vertexIndices[0], RSP::NoVertex);
    EXPECT_EQ(state.drawStatus.changed, DrawStatus::AllAttributes);
    EXPECT_TRUE(state.rdramCheckPending);
}

namespace {

struct Pairs : FullSync {
    // A fill into each colour image in turn: one pair each.
    void fillPairs(std::initializer_list<uint32_t> images) {
        rdp.setScissor(0, 0, 0, 320 << 2, 240 << 2);
        rdp.setOtherMode(0x00300000, 0);
        for (uint32_t image : images) {
            rdp.setColorImage(0, 2, 320, image);
            rdp.fillRect(0, 0, 16 << 2, 16 << 2);
        }
    }

    std::vector<std::string> rendererCalls() const {
        std::vector<std::string> calls;
        for (const std::string& call : services.order.calls) {
            if (call.rfind("renderer.", 0) == 0) calls.push_back(call);
        }
        return calls;
    }
};

} // namespace

TEST_F(Pairs, WithoutGPUCopiesEveryPairWaitsForTheOnesBefore) {
    configuration.copyGPU = false;
    fillPairs({0x80000, 0x90000, 0xA0000});
    state.fullSync();
    const std::vector<std::string> expected = {
        "renderer.processRSP",           "renderer.prepareTargets",       "renderer.beginPairs",
        "renderer.renderPairsToRAM 0 1", "renderer.beginPairs",           "renderer.renderPairsToRAM 1 2",
        "renderer.beginPairs",           "renderer.renderPairsToRAM 2 3", "renderer.advanceFrame"};
    EXPECT_EQ(rendererCalls(), expected);
}

TEST_F(Pairs, WithGPUCopiesOnlyPairsThatNeedASyncWait) {
    fillPairs({0x80000, 0x90000, 0xA0000});
    // New framebuffers count as changed; take that away from the last two.
    test::FakeWorkload& work = queue.slots[queue.cursor];
    state.submitFramebufferPair(FramebufferPair::FlushReason::ColorImageChanged);
    work.pairs[1].syncRequired = false;
    work.pairs[2].syncRequired = false;
    state.fullSync();
    const std::vector<std::string> expected = {"renderer.processRSP",           "renderer.prepareTargets",
                                               "renderer.beginPairs",           "renderer.renderPairsToRAM 0 0",
                                               "renderer.beginPairs",           "renderer.renderPairsToRAM 0 3",
                                               "renderer.advanceFrame"};
    EXPECT_EQ(rendererCalls(), expected);
}

TEST_F(Pairs, WithoutRenderToRAMTilesAreStillResolvedAndNoPairIsRendered) {
    configuration.toRAM = false;
    rdp.setScissor(0, 0, 0, 320 << 2, 240 << 2);
    rdp.setColorImage(0, 2, 320, 0x80000);
    rdp.setCombine((uint64_t(CombineTexelH) << 32) | CombineTexelL);
    rdp.setTile(0, 0, 2, 8, 0, 0, 0, 0, 5, 5, 0, 0);
    rdp.setTileSize(0, 0, 0, 31 << 2, 31 << 2);
    rdp.drawTexRect(0, 0, 32 << 2, 32 << 2, 0, 0, 0, 0x400, 0x400, false);
    services.textureCache.evicted = {5, 6};
    state.fullSync();
    EXPECT_TRUE(rendererCalls().empty());
    const std::vector<std::string>& calls = services.order.calls;
    const std::vector<std::string> tail = {"worker.begin",    "uploader.before", "uploader.before", "uploader.copy",
                                           "uploader.copy",   "uploader.after",  "uploader.after",  "worker.end",
                                           "uploader.wait",   "uploader.wait",   "worker.execute",  "worker.wait",
                                           "textures.waitForGPUUploads",         "textures.evict 1", "removeHashes 2"};
    ASSERT_GE(calls.size(), tail.size() + 1);
    EXPECT_EQ(calls.front(), "uploadTexture 0 32x32 tmem 0 tlut 0");
    EXPECT_EQ(std::vector<std::string>(calls.end() - std::ptrdiff_t(tail.size()), calls.end()), tail);
    EXPECT_TRUE(state.rdramCheckPending);
}

TEST_F(Pairs, TileCopiesServeWhatTheyCoverAndAreReinterpretedOncePerKey) {
    rdp.setScissor(0, 0, 0, 320 << 2, 240 << 2);
    rdp.setColorImage(0, 2, 320, 0x80000);
    rdp.setCombine((uint64_t(CombineTexelH) << 32) | CombineTexelL);
    rdp.setTile(0, 0, 2, 8, 0, 0, 0, 0, 5, 5, 0, 0);
    rdp.setTileSize(0, 0, 0, 31 << 2, 31 << 2);
    TMEMRegionCheck& region = framebuffers.regionCheck;
    region = {77, 32, 32, 2, 0, false, false};

    // A copy that covers the sampled 32 x 32 serves the tile.
    rdp.drawTexRect(0, 0, 32 << 2, 32 << 2, 0, 0, 0, 0x400, 0x400, false);
    // One only 16 wide does not: the tile reads TMEM.
    region.width = 16;
    rdp.setTileSize(0, 0, 0, 31 << 2, 30 << 2);
    rdp.drawTexRect(0, 32 << 2, 32 << 2, 64 << 2, 0, 0, 0, 0x400, 0x400, false);
    // An 8-bit colour-indexed tile read from a 16-bit copy at 2:1, with a
    // palette, is reinterpreted; twice the same gives one operation.
    region = {78, 64, 64, 2, 0, true, false};
    rdp.setTile(0, 2, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.setTileSize(0, 4 << 2, 0, 35 << 2, 31 << 2);
    rdp.setOtherMode(0x00008000, 0);
    rdp.drawTexRect(64 << 2, 0, 96 << 2, 32 << 2, 0, 4 << 5, 0, 0x800, 0x400, false);
    rdp.setTileSize(0, 4 << 2, 0, 35 << 2, 30 << 2);
    rdp.drawTexRect(64 << 2, 32 << 2, 96 << 2, 64 << 2, 0, 4 << 5, 0, 0x800, 0x400, false);

    const uint32_t slot = queue.cursor;
    state.fullSync();
    test::FakeWorkload& work = queue.slots[slot];
    const std::vector<DrawCallTile>& tiles = work.data.callTiles;
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(tiles[0].tileCopyUsed, 1);
    EXPECT_EQ(tiles[0].tmemHashOrTileCopyId, 77u);
    EXPECT_EQ(tiles[1].tileCopyUsed, 0);
    EXPECT_NE(tiles[1].tmemHashOrTileCopyId, 77u);

    const std::vector<FramebufferOperation>& operations = work.pairs[0].startFbOperations;
    ASSERT_EQ(operations.size(), 1u);
    const FramebufferOperation::ReinterpretTile& reinterpret = operations[0].reinterpretTile;
    EXPECT_EQ(operations[0].type, FramebufferOperation::Type::ReinterpretTile);
    EXPECT_EQ(reinterpret.srcId, 78u);
    EXPECT_EQ(reinterpret.srcSiz, 2);
    EXPECT_EQ(reinterpret.dstSiz, 1);
    EXPECT_EQ(reinterpret.dstFmt, 2);
    // uls 4 at 2:1: shift 4 mod 2, mask -2; the fix keeps the S scale off
    // while 2 texels per pixel reach the start.
    EXPECT_EQ(reinterpret.texelShift[0], 0u);
    EXPECT_EQ(reinterpret.texelMask[0], 0xFFFFFFFEu);
    EXPECT_EQ(reinterpret.ulScaleS, 1);
    EXPECT_EQ(reinterpret.tlutFormat, 0x8000u);
    EXPECT_EQ(reinterpret.tlutHash, XXH3_64bits(rdp.tmem + 2048, 2048));
    EXPECT_EQ(tiles[2].tmemHashOrTileCopyId, reinterpret.dstId);
    EXPECT_EQ(tiles[3].tmemHashOrTileCopyId, reinterpret.dstId);
    EXPECT_EQ(framebuffers.reinterpretations.size(), 1u);
}

TEST_F(Pairs, RatesAndTheShownSizeTravelWithTheWorkload) {
    state.setRefreshRate(30);
    uint32_t slot = queue.cursor;
    state.fullSync();
    EXPECT_EQ(queue.slots[slot].gameRate, 30u);
    EXPECT_EQ(queue.slots[slot].viFbSize, (hlsl::uint2{0, 0}));
    // The extended refresh rate lasts one workload; then the VI history tells.
    EXPECT_EQ(state.refreshRate, 0xFFFF);
    VI vi;
    vi.status = 2;
    vi.width = 320;
    vi.hStart = (0x6C << 16) | 0x2EC;
    vi.xScale = 0x200;
    vi.vStart = (0x25 << 16) | 0x1FF;
    vi.yScale = 0x400;
    state.viHistory.pushVI(vi, 320);
    for (int i = 0; i < 3; i++) state.viHistory.pushFactor(2);
    slot = queue.cursor;
    state.fullSync();
    EXPECT_EQ(queue.slots[slot].gameRate, 30u);
    EXPECT_EQ(queue.slots[slot].viFbSize, (hlsl::uint2{320, 240}));
}
