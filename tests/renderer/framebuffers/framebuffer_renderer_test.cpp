// The framebuffer renderer without a GPU: where game calls land in a scaled and
// widened target, fills clipped to their scissor, stretching of rectangles,
// depth-test chains, pipelines, GPU tiles and texture tables, and the
// recording of scenes.

#include <gtest/gtest.h>

#include <algorithm>

#include "morvex_test/recording_command_list.h"
#include "recording_device.h"
#include "test_workload.h"
#include "vesk_framebuffers/vesk_framebuffer_renderer.h"
#include "vesk_programs/vesk_raster_shader_cache.h"
#include "vesk_programs/vesk_shader_library.h"

namespace Vesk::test {
namespace {

using namespace sorvo;

// The value these tests pass as a left or right origin for an edge that is not anchored.
constexpr uint16_t NoOrigin = 2048;
// The cycle words passed with fill calls and with copy calls.
constexpr uint32_t FillCycle = 3u << 20;
constexpr uint32_t CopyCycle = 2u << 20;

FixedRect pixels(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // FixedRect holds quarter pixels, so each pixel coordinate is multiplied by 4.
    return {left * 4, top * 4, right * 4, bottom * 4};
}

TEST(ScreenRects, WideningKeepsAnchoredEdgesAndNarrowsAroundTheCentre) {
    // 4:3 drawn into 16:9 at a vertical scale of 1.5: elements narrow by 0.75
    // around their anchor; anchored edges land on multiples of 2.
    const float invAspect = 0.75f;
    const hlsl::float2 scale = {2.0f, 1.5f};
    struct Case {
        const char* name;
        FixedRect rect;
        float aspect;
        float ext;
        uint16_t left, right;
        hlsl::int4 expected;
    };
    // Traces with scale 2 across and invAspect 0.75. "centred": 320 * 2 = 640 narrows to 480
    // around the middle, giving 80..560. "left anchored, followed": 10 * 2 * 0.75 = 15 snaps to 14
    // and 50 gives 75, which snaps to 74, while rows 5 and 25 at 1.5 become 8 and 38. "right
    // anchored" measures from the right edge: 50 pixels become 75, which gives 640 - 75 = 565 and
    // snaps to 564.
    const Case cases[] = {
        {"centred", pixels(0, 0, 320, 240), invAspect, 1.0f, NoOrigin, NoOrigin, {80, 0, 560, 360}},
        {"unscaled", pixels(0, 0, 320, 240), 1.0f, 1.0f, NoOrigin, NoOrigin, {0, 0, 640, 360}},
        {"left anchored, followed", pixels(10, 5, 50, 25), invAspect, 1.0f, 0, 0, {14, 8, 74, 38}},
        {"left anchored, centred", pixels(10, 5, 50, 25), invAspect, 0.0f, 0, 0, {94, 8, 154, 38}},
        {"right anchored", pixels(270, 5, 310, 25), invAspect, 1.0f, 1024, 1024, {564, 8, 624, 38}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const hlsl::int4 r = convertFixedRect(c.rect, scale, 320, c.aspect, c.ext, 0, c.left, c.right);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.z, c.expected.z);
        EXPECT_EQ(r.w, c.expected.w);
    }
    FixedRect null;
    // A reset (null) rectangle converts to all zeros.
    null.reset();
    const hlsl::int4 none = convertFixedRect(null, scale, 320, 1.0f, 1.0f, 0, NoOrigin, NoOrigin);
    EXPECT_EQ(none.x | none.y | none.z | none.w, 0);
}

TEST(ScreenRects, AnchoredEdgesSnapToTheVerticalScale) {
    // Edges 11 and 50 at 3.25 across and 3 down, misaligned by 2.
    const hlsl::float2 scale = {3.25f, 3.0f};
    const FixedRect rect(41, 0, 200, 8);
    const hlsl::int4 anchored = convertFixedRect(rect, scale, 320, 1.0f, 1.0f, 2, 0, 0);
    EXPECT_EQ(anchored.x, 31);
    EXPECT_EQ(anchored.z, 160);
    // 8 quarter pixels is 2 rows, and 2 rows at scale 3 give 6.
    EXPECT_EQ(anchored.w, 6);
    const hlsl::int4 free = convertFixedRect(rect, scale, 320, 1.0f, 1.0f, 2, NoOrigin, NoOrigin);
    EXPECT_EQ(free.x, 35);
    EXPECT_EQ(free.z, 163);
    const RenderViewport viewport = convertViewportRect(rect, scale, 320, 1.0f, 1.0f, 2.0f, 0, NoOrigin);
    EXPECT_FLOAT_EQ(viewport.x, 34.0f);
    EXPECT_FLOAT_EQ(viewport.width, 129.0f);
    EXPECT_FLOAT_EQ(viewport.height, 6.0f);
    // The viewport uses the same scale and origins, and its depth runs to 1.
    EXPECT_FLOAT_EQ(viewport.maxDepth, 1.0f);
    // An odd width centres on a half pixel without an origin.
    const RenderViewport odd =
        convertViewportRect(pixels(0, 0, 10, 1), {1.0f, 1.0f}, 321, 0.5f, 1.0f, 0.0f, NoOrigin, NoOrigin);
    EXPECT_FLOAT_EQ(odd.x, 80.0f);
    EXPECT_FLOAT_EQ(odd.width, 5.0f);
}

class RendererTest : public ::testing::Test {
protected:
    // Turning descriptor indexing on gives the renderer indexed texture tables. The BoundedTables
    // test leaves it off and gets the Bounded mode.
    void SetUp() override {
        device.capabilities.descriptorIndexing = true;
        cache.setup(&device, RenderShaderFormat::SPIRV, &library, RenderMultisampling());
        // Pipelines are created before any draw asks for one.
        cache.waitForPipelineCreation();
        renderer = std::make_unique<FramebufferRenderer>(&worker, &library);
        // The renderer is reset before the first addFramebuffer, as each frame requires.
        renderer->resetFramebuffers(&worker, false, 1.0f, RenderMultisampling());
        // One viewport with unit scale and no translation, a clip ratio and origin to go with it,
        // and a pair whose colour and depth addresses match the two targets.
        workload.data.rspViewportVector.push_back({{1, 1, 1}, {0, 0, 0}});
        workload.data.viewportClipRatios = {1, 1, -1, -1};
        workload.data.viewportOrigins = {0};
        workload.addFramebufferPair(0x80000, 0, 2, 320, 0xA0000);
        color.resize(&worker, 320, 240);
        depth.resize(&worker, 320, 240);
        storage.colorTarget = &color;
        storage.depthTarget = &depth;
    }

    // The target size is the framebuffer size times the scale, rounded: {2, 1.5} gives 640 x 360.
    FramebufferRenderer::DrawParams params(hlsl::float2 scale = {1.0f, 1.0f}) {
        FramebufferRenderer::DrawParams p;
        p.worker = &worker;
        p.fbStorage = &storage;
        p.curWorkload = &workload;
        p.fbWidth = 320;
        p.fbHeight = 240;
        p.targetWidth = uint32_t(std::round(320 * scale.x));
        p.targetHeight = uint32_t(std::round(240 * scale.y));
        p.rasterShaderCache = &cache;
        p.resolutionScale = scale;
        p.ubershadersOnly = true;
        return p;
    }

    // The pair that later calls are added to: the last one added.
    FramebufferPair& pair() { return workload.pairs.back(); }

    RecordingDevice device;
    ShaderLibrary library{false, false};
    RasterShaderCache cache{0, 1};
    RecordingWorker worker{&device};
    std::unique_ptr<FramebufferRenderer> renderer;
    TestWorkload workload;
    RenderTarget color{0x80000, FramebufferType::Color, RenderMultisampling(), false};
    RenderTarget depth{0xA0000, FramebufferType::Depth, RenderMultisampling(), false};
    RenderFramebufferStorage storage;
};

TEST_F(RendererTest, FillsAreClearsClippedToTheirScissor) {
    pair().drawColorRect = pixels(0, 0, 320, 240);
    const FixedRect scissor = pixels(0, 0, 320, 240);
    // A full-screen fill with its scissor equal to the screen becomes a clear with this fill
    // colour.
    workload.addCall(Projection::Type::Rectangle, pixels(0, 0, 320, 240), scissor, FillCycle).callDesc.fillColor =
        0xF801F801;
    // Fill 10..100 by 10..50 under scissor 50..320 by 20..240: the clear is the intersection of
    // the two.
    workload.addCall(Projection::Type::Rectangle, pixels(10, 10, 100, 50), pixels(50, 20, 320, 240), FillCycle);
    // Its scissor starts at 200, past the fill's right edge at 100, so nothing is left.
    workload.addCall(Projection::Type::Rectangle, pixels(10, 10, 100, 50), pixels(200, 0, 320, 240), FillCycle);
    // Scale {2, 1.5} gives a 640 x 360 target, drawn wider (16:9) with a horizontal misalignment.
    FramebufferRenderer::DrawParams p = params({2.0f, 1.5f});
    p.aspectRatioTarget = 16.0f / 9.0f;
    p.horizontalMisalignment = 1.6f;
    renderer->addFramebuffer(p);
    ASSERT_EQ(renderer->instances.size(), 3u);
    const auto& whole = renderer->instances[0];
    EXPECT_EQ(whole.type, FramebufferRenderer::InstanceType::Clear);
    // Full width: unwidened and unshifted, over the whole scaled pair.
    EXPECT_EQ(whole.clearRect.left, 0);
    EXPECT_EQ(whole.clearRect.right, 640);
    EXPECT_EQ(whole.clearRect.bottom, 360);
    EXPECT_FLOAT_EQ(whole.clearValue.r, 1.0f);
    EXPECT_FLOAT_EQ(whole.clearValue.g, 0.0f);
    // A partial fill: narrowed around the centre, shifted by the whole
    // misalignment, then cut by its scissor.
    const auto& clipped = renderer->instances[1];
    // The expected rects come from the same converter with the same narrowing and a misalignment
    // of 1, not the 1.6 passed in.
    const float invAspect = 1.0f / (p.aspectRatioTarget / p.aspectRatioSource);
    const hlsl::int4 fill =
        convertFixedRect(pixels(10, 10, 100, 50), p.resolutionScale, 320, invAspect, 1.0f, 1, NoOrigin, NoOrigin);
    const hlsl::int4 cut =
        convertFixedRect(pixels(50, 20, 320, 240), p.resolutionScale, 320, invAspect, 1.0f, 1, NoOrigin, NoOrigin);
    EXPECT_EQ(clipped.type, FramebufferRenderer::InstanceType::Clear);
    // Left and top come from the scissor (50, 20), which lies inside the fill; right and bottom
    // come from the fill (100, 50).
    EXPECT_EQ(clipped.clearRect.left, cut.x);
    EXPECT_EQ(clipped.clearRect.top, cut.y);
    EXPECT_EQ(clipped.clearRect.right, fill.z);
    EXPECT_EQ(clipped.clearRect.bottom, fill.w);
    // Wholly outside its scissor: nothing.
    EXPECT_EQ(renderer->instances[2].type, FramebufferRenderer::InstanceType::None);
}

TEST_F(RendererTest, RectanglesStretchUnlessTheyAreFullScreenBackgrounds) {
    pair().drawColorRect = pixels(0, 0, 320, 240);
    const FixedRect screen = pixels(0, 0, 320, 240);
    // A full-screen rectangle counts as a background and keeps its full width.
    workload.addCall(Projection::Type::Rectangle, screen, screen, CopyCycle);
    GameCall& always = workload.addCall(Projection::Type::Rectangle, screen, screen, CopyCycle);
    // rectAspect 2 narrows even a full-screen rectangle, by 0.75.
    always.callDesc.rectAspect = 2;
    // A 40 x 20 rectangle: 40 * 2 * 0.75 = 60 of the 640 target columns.
    workload.addCall(Projection::Type::Rectangle, pixels(100, 100, 140, 120), screen, CopyCycle);
    FramebufferRenderer::DrawParams p = params({2.0f, 1.5f});
    p.aspectRatioTarget = 16.0f / 9.0f;
    renderer->addFramebuffer(p);
    ASSERT_EQ(renderer->instances.size(), 3u);
    EXPECT_FLOAT_EQ(renderer->instances[0].screenScale.x, 1.0f);
    EXPECT_FLOAT_EQ(renderer->instances[1].screenScale.x, 0.75f);
    EXPECT_FLOAT_EQ(renderer->instances[2].screenScale.x, 60.0f / 640.0f);
    EXPECT_FLOAT_EQ(renderer->instances[0].screenScale.y, 1.0f);
    // Half a target pixel right and down of the clip-space quad.
    EXPECT_FLOAT_EQ(renderer->instances[0].screenOffset.x, 1.0f / 640.0f);
    EXPECT_FLOAT_EQ(renderer->instances[0].screenOffset.y, -1.0f / 360.0f);
    // The small one's centre: 230 to 290 of 640 across.
    EXPECT_FLOAT_EQ(renderer->instances[2].screenOffset.x, 1.0f / 640.0f + (260.0f - 320.0f) / 320.0f);
    for (const auto& instance : renderer->instances) {
        EXPECT_EQ(instance.type, FramebufferRenderer::InstanceType::Rectangle);
        EXPECT_NE(instance.pipeline, nullptr);
    }
    // A 320 x 120 picture is not the game's aspect: nothing narrows.
    renderer->resetFramebuffers(&worker, false, 1.0f, RenderMultisampling());
    pair().drawColorRect = pixels(0, 0, 320, 120);
    renderer->addFramebuffer(p);
    EXPECT_FLOAT_EQ(renderer->instances[1].screenScale.x, 1.0f);
}

TEST_F(RendererTest, DrawsBetweenADepthTestStartAndEndReadItsOutput) {
    pair().drawColorRect = pixels(0, 0, 320, 240);
    const FixedRect screen = pixels(0, 0, 320, 240);
    // vertexTestZ 1 starts a depth-test chain and 2 ends it. The chain covers the two calls in
    // between.
    workload.addCall(Projection::Type::Perspective, screen, screen).callDesc.vertexTestZ = 1;
    GameCall& first = workload.addCall(Projection::Type::Perspective, screen, screen);
    first.callDesc.triangleCount = 4;
    first.faceIndicesStart = 30;
    GameCall& second = workload.addCall(Projection::Type::Perspective, screen, screen);
    second.callDesc.triangleCount = 5;
    workload.addCall(Projection::Type::Perspective, screen, screen).callDesc.vertexTestZ = 2;
    GameCall& after = workload.addCall(Projection::Type::Perspective, screen, screen);
    after.faceIndicesStart = 99;
    renderer->addFramebuffer(params());
    const auto& instances = renderer->instances;
    ASSERT_EQ(instances.size(), 5u);
    EXPECT_EQ(instances[0].type, FramebufferRenderer::InstanceType::TestZ);
    // The test instance counts the chain's indices: (4 + 5) triangles * 3 = 27.
    EXPECT_EQ(instances[0].testParams.indexCount, 27u);
    EXPECT_EQ(instances[1].firstIndex, 0u);
    // Indices inside the chain are packed from 0 regardless of faceIndicesStart (30): the second
    // call starts after 4 * 3 = 12.
    EXPECT_EQ(instances[2].firstIndex, 12u);
    // Bit 0 of the flags marks calls inside a chain. The call after the end keeps its own first
    // index, 99, and has the bit clear.
    EXPECT_EQ(instances[1].flags & 1, 1);
    EXPECT_EQ(instances[3].type, FramebufferRenderer::InstanceType::None);
    EXPECT_EQ(instances[4].firstIndex, 99u);
    EXPECT_EQ(instances[4].flags & 1, 0);
    // renderIndices records which instance each entry draws.
    EXPECT_EQ(renderer->renderIndices[2].instanceIndex, 2u);
}

TEST_F(RendererTest, NoGameCallsStillWritesTheSlot) {
    pair().drawColorRect = pixels(0, 0, 320, 240);
    workload.addCall(Projection::Type::Rectangle, pixels(0, 0, 8, 8), pixels(0, 0, 320, 240));
    FramebufferRenderer::DrawParams p = params({2.0f, 2.0f});
    // With no game calls allowed, no instances are made, but the slot and its parameters are still
    // written.
    p.maxGameCalls = 0;
    p.horizontalMisalignment = 3.0f;
    renderer->addFramebuffer(p);
    EXPECT_TRUE(renderer->instances.empty());
    ASSERT_EQ(renderer->framebufferCount, 1u);
    const FramebufferRenderer::Framebuffer& slot = renderer->framebuffers[0];
    EXPECT_TRUE(slot.scenes.empty());
    interop::FramebufferParams written;
    // The parameters buffer must carry the resolution, scale and misalignment just passed.
    std::memcpy(&written, static_cast<RecordedBuffer*>(slot.paramsBuffer.get())->bytes.data(), sizeof(written));
    EXPECT_FLOAT_EQ(written.resolution.x, 320.0f);
    EXPECT_FLOAT_EQ(written.resolutionScale.y, 2.0f);
    EXPECT_FLOAT_EQ(written.horizontalMisalignment, 3.0f);
    const auto* set = static_cast<RecordedDescriptorSet*>(slot.depthReadSet->get());
    // The slot's depth-read set binds the pair's depth target and the parameters buffer.
    EXPECT_EQ(set->textures.at(slot.depthReadSet->gBackgroundDepth), depth.texture.get());
    EXPECT_EQ(set->buffers.at(slot.depthReadSet->FbParams), slot.paramsBuffer.get());
}

TEST_F(RendererTest, RecordingSkipsEmptyScissorsAndSwitchesDepthAroundDecals) {
    pair().drawColorRect = pixels(0, 0, 320, 240);
    const FixedRect screen = pixels(0, 0, 320, 240);
    constexpr uint32_t Decal = 3u << 10 | 1u << 4;
    constexpr uint32_t DepthUpdate = 1u << 5 | 1u << 4;
    // Calls, in order: a depth-writing triangle; a decal whose scissor is zero pixels wide; a
    // decal; another depth-writing triangle; a full-screen fill; a partial fill.
    workload.addCall(Projection::Type::Triangle, screen, screen, 0, DepthUpdate);
    workload.addCall(Projection::Type::Triangle, screen, pixels(10, 10, 10, 20), 0, Decal);
    workload.addCall(Projection::Type::Triangle, screen, screen, 0, Decal);
    workload.addCall(Projection::Type::Triangle, screen, screen, 0, DepthUpdate);
    workload.addCall(Projection::Type::Rectangle, screen, screen, FillCycle);
    workload.addCall(Projection::Type::Rectangle, pixels(0, 0, 100, 100), screen, FillCycle);
    RenderFramebufferManager passes(&device);
    RenderFramebufferKey key;
    key.colorTargetKey = RenderTargetKey(0x80000, 320, 2, FramebufferType::Color);
    key.depthTargetKey = RenderTargetKey(0xA0000, 320, 2, FramebufferType::Depth);
    FramebufferRenderer::DrawParams p = params();
    p.fbStorage = passes.get(key, &color, &depth);
    renderer->addFramebuffer(p);
    renderer->endFramebuffers(&worker, workload.drawBuffers, workload.outputBuffers);
    worker.list.calls.clear();
    renderer->recordFramebuffer(&worker, 0);
    const std::vector<std::string>& calls = worker.list.calls;
    // Three triangles are drawn; the decal with the empty scissor is skipped.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "drawInstanced 6 1"), 3);
    // Read-only depth for the decal and writable again after it: two more
    // passes than the first, each with set 3 bound anew.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "setFramebuffer"), 3);
    // The two fills are recorded as clears, each recorded string appearing once.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "clearColor 0"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "clearColor 1"), 1);
    // Drawing into the colour target marks it for resolve.
    EXPECT_TRUE(color.markedForResolve);

    // Without a colour target the pass clears depth and draws nothing.
    FramebufferRenderer::DrawParams depthOnly = params();
    RenderFramebufferKey depthKey;
    depthKey.depthTargetKey = key.depthTargetKey;
    depthOnly.fbStorage = passes.get(depthKey, nullptr, &depth);
    renderer->resetFramebuffers(&worker, false, 1.0f, RenderMultisampling());
    renderer->addFramebuffer(depthOnly);
    worker.list.calls.clear();
    renderer->recordFramebuffer(&worker, 0);
    // The depth-only pass records two depth clears and no draw.
    EXPECT_EQ(std::count(worker.list.calls.begin(), worker.list.calls.end(), "clearDepthStencil"), 2);
    EXPECT_EQ(std::count(worker.list.calls.begin(), worker.list.calls.end(), "drawInstanced 6 1"), 0);
}

} // namespace
} // namespace Vesk::test

namespace Vesk::test {
namespace {

// A cache of `count` slots, each with a decoded texture, found by hash = slot + 1.
class TableCache : public TextureCacheServices {
public:
    // Slot i holds an 8 x 8 texture at version 1 with no replacement, and the table itself is
    // version 1.
    TableCache(RenderDevice& device, uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            textures.push_back(
                device.createTexture(RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::R8G8B8A8_UNORM)));
            table.textures.push_back({textures.back().get(), nullptr});
            table.versions.push_back(1);
            table.replacements.push_back(nullptr);
        }
        table.version = 1;
    }
    bool hasReplacement(uint64_t) const override { return false; }
    void waitForGPUUploads() override {}
    bool evict(uint64_t, std::vector<uint64_t>&) override { return false; }
    void incrementLock() override {}
    void decrementLock() override {}
    void copyTable(TextureCacheTable& copy) override { copy = table; }
    bool useTexture(uint64_t hash, uint64_t, uint32_t& index) override {
        // Hash 0 and hashes past the slot count are refused, so only hashes 1 to count find a
        // slot.
        if (hash == 0 || hash > table.textures.size()) return false;
        index = uint32_t(hash - 1);
        return true;
    }
    // Every hit reports scale 2, dimensions 8 x 8 x 1, a replacement, no mipmaps and a half-texel
    // shift, so the tests can see each value reach the GPU tile.
    bool useTexture(uint64_t hash, uint64_t frame, uint32_t& index, interop::float2& scale, interop::float3& dims,
                    bool& replacement, bool& mipmaps, bool& shiftHalf) override {
        if (!useTexture(hash, frame, index)) return false;
        scale = {2.0f, 2.0f};
        dims = {8.0f, 8.0f, 1.0f};
        replacement = true;
        mipmaps = false;
        shiftHalf = true;
        return true;
    }
    TextureCacheEntry textureEntry(uint32_t index) override { return table.textures[index]; }

    std::vector<std::unique_ptr<RenderTexture>> textures;
    TextureCacheTable table;
};

// A valid tile whose hash selects a cache slot.
DrawCallTile cacheTile(uint64_t hash) {
    DrawCallTile tile;
    tile.tmemHashOrTileCopyId = hash;
    tile.valid = 1;
    return tile;
}

// The same field carries a tile-copy id once tileCopyUsed is set; the size is what the draw reads
// from the copy.
DrawCallTile copyTile(uint64_t id, uint16_t width, uint16_t height) {
    DrawCallTile tile = cacheTile(id);
    tile.tileCopyUsed = 1;
    tile.tileCopyWidth = width;
    tile.tileCopyHeight = height;
    return tile;
}

TEST_F(RendererTest, GPUTilesOfCacheTexturesAndTileCopies) {
    TableCache cache(device, 4);
    FramebufferManager manager(nullptr, nullptr, nullptr);
    // Copy 9 has a 64 x 32 texture of which 40 x 20 is in use, scaled by upper-left in S, with a
    // texel shift of 1 across.
    FramebufferManager::TileCopy& copy = manager.tileCopies[9];
    copy.texture = device.createTexture(RenderTextureDesc::Texture2D(64, 32, 1, RenderFormat::R8G8B8A8_UNORM));
    copy.textureWidth = 64;
    copy.textureHeight = 32;
    copy.width = 40;
    copy.height = 20;
    copy.ulScaleS = true;
    copy.texelShift = {1, 0};

    // A cache texture, a live copy, copy 77 which the manager does not have, and an invalid tile.
    // The output flags are preset so untouched entries can be recognised.
    std::vector<DrawCallTile> tiles = {cacheTile(3), copyTile(9, 20, 10), copyTile(77, 8, 8), cacheTile(0)};
    tiles[3].valid = 0;
    tiles[0].rawTMEM = 1;
    std::vector<interop::GPUTile> out(4);
    out[2].flags = 0xABCD;
    out[3].flags = 0x1234;
    out[0].flags = 0xC0;
    renderer->updateTextureCache(&cache);
    renderer->createGPUTiles(tiles.data(), 0, 4, out.data(), &manager, &cache, 1);
    // Hash 3 is slot 2, and the tile takes the scale that the cache reports.
    EXPECT_EQ(out[0].textureIndex, 2u);
    EXPECT_FLOAT_EQ(out[0].tcScale.x, 2.0f);
    // The replacement hides the TMEM overflow; shift-half is bit 5.
    EXPECT_EQ(out[0].flags, 0xC0u | 2u | 32u);
    // 40 used columns over a 20-wide tile gives scale 2 across. Down stays 1, as ulScaleS covers
    // only S.
    EXPECT_FLOAT_EQ(out[1].tcScale.x, 2.0f);
    EXPECT_FLOAT_EQ(out[1].ulScale.y, 1.0f);
    EXPECT_EQ(out[1].texelShift.x, 1u);
    EXPECT_EQ(out[1].flags, 6u | 1u);
    // The copy is bound at index 4, the first past the cache's four slots, and the copy's 64-wide
    // texture gives the dimensions.
    EXPECT_EQ(out[1].textureIndex, 4u);
    EXPECT_FLOAT_EQ(out[1].textureDimensions.x, 64.0f);
    // A copy that is gone and an invalid tile leave theirs as they were.
    EXPECT_EQ(out[2].flags, 0xABCDu);
    EXPECT_EQ(out[3].flags, 0x1234u);
}

TEST_F(RendererTest, IndexedTablesGrowByHalfAndRebindWhatChanged) {
    TableCache small(device, 100);
    renderer->updateTextureCache(&small);
    renderer->endFramebuffers(&worker, workload.drawBuffers, workload.outputBuffers);
    // 100 slots grow the table to 151 (100 * 1.5 + 1), and 200 slots grow it to 301 below.
    EXPECT_EQ(renderer->textureSetCapacity, 151u);
    // Each bound slot remembers the cache version it was bound at.
    EXPECT_EQ(renderer->boundTextureVersions[99], 1u);

    TableCache large(device, 200);
    large.table.version = 2;
    renderer->updateTextureCache(&large);
    renderer->endFramebuffers(&worker, workload.drawBuffers, workload.outputBuffers);
    EXPECT_EQ(renderer->textureSetCapacity, 301u);
    const auto* set = static_cast<RecordedDescriptorSet*>(renderer->textureSet->get());
    EXPECT_EQ(set->textures.size(), 200u);
    // After growth, all 200 slots are bound, slot 150 included.
    EXPECT_EQ(set->textures.at(renderer->textureSet->textures + 150), large.textures[150].get());

    // A tile copy takes a new index past the cache's slots and is bound there;
    // a freed slot is reused first.
    FramebufferManager manager(nullptr, nullptr, nullptr);
    manager.tileCopies[1].texture =
        device.createTexture(RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::R8G8B8A8_UNORM));
    // A freed cache slot is offered to the next index request before new indices past the table.
    large.table.freeSlots = {5};
    large.table.version = 3;
    renderer->updateTextureCache(&large);
    std::vector<DrawCallTile> tiles = {copyTile(1, 8, 8)};
    std::vector<interop::GPUTile> out(1);
    renderer->createGPUTiles(tiles.data(), 0, 1, out.data(), &manager, &large, 1);
    EXPECT_EQ(out[0].textureIndex, 5u);
    renderer->endFramebuffers(&worker, workload.drawBuffers, workload.outputBuffers);
    EXPECT_EQ(set->textures.at(renderer->textureSet->textures + 5), manager.tileCopies[1].texture.get());
    // Version 0 at slot 5 differs from every cache version, so the next update rebinds the cache's
    // own texture there.
    EXPECT_EQ(renderer->boundTextureVersions[5], 0u);
    // The next frame binds the cache's own texture at 5 again.
    large.table.freeSlots.clear();
    large.table.version = 4;
    renderer->updateTextureCache(&large);
    renderer->endFramebuffers(&worker, workload.drawBuffers, workload.outputBuffers);
    EXPECT_EQ(set->textures.at(renderer->textureSet->textures + 5), large.textures[5].get());
}

TEST(BoundedTables, EachDrawBindsItsTilesTexturesAtTheirSlots) {
    RecordingDevice device;
    ShaderLibrary library(false, false);
    RasterShaderCache cache(0, 1);
    cache.setup(&device, RenderShaderFormat::SPIRV, &library, RenderMultisampling());
    cache.waitForPipelineCreation();
    RecordingWorker worker(&device);
    FramebufferRenderer renderer(&worker, &library);
    // Without descriptor indexing the renderer uses bounded tables, one per draw.
    ASSERT_EQ(renderer.tableMode, TextureTableMode::Bounded);
    renderer.resetFramebuffers(&worker, false, 1.0f, RenderMultisampling());
    TestWorkload workload;
    workload.data.rspViewportVector.push_back({{1, 1, 1}, {0, 0, 0}});
    workload.addFramebufferPair(0x80000, 0, 2, 320, 0);
    workload.pairs[0].drawColorRect = pixels(0, 0, 320, 240);
    const FixedRect screen = pixels(0, 0, 320, 240);
    GameCall& textured = workload.addCall(Projection::Type::Triangle, screen, screen);
    textured.callDesc.tileIndex = 6;
    // The textured call uses tiles 6 to 8; the second call uses none.
    textured.callDesc.tileCount = 3;
    workload.addCall(Projection::Type::Triangle, screen, screen);
    RenderTarget color(0x80000, FramebufferType::Color, RenderMultisampling(), false);
    color.resize(&worker, 320, 240);
    RenderFramebufferStorage storage;
    storage.colorTarget = &color;
    FramebufferRenderer::DrawParams p;
    p.worker = &worker;
    p.fbStorage = &storage;
    p.curWorkload = &workload;
    p.fbWidth = 320;
    p.targetWidth = 320;
    p.targetHeight = 240;
    p.rasterShaderCache = &cache;
    p.ubershadersOnly = true;
    renderer.addFramebuffer(p);

    TableCache textures(device, 4);
    renderer.updateTextureCache(&textures);
    std::vector<DrawCallTile> tiles(9);
    // Hashes 1 and 4 hit slots 0 and 3; 99 hits nothing.
    tiles[6] = cacheTile(1);
    tiles[7] = cacheTile(99);
    tiles[8] = cacheTile(4);
    std::vector<interop::GPUTile> out(9);
    // No framebuffer manager is passed, as none of these tiles is a tile copy.
    renderer.createGPUTiles(tiles.data(), 0, 9, out.data(), nullptr, &textures, 1);
    EXPECT_EQ(out[6].textureIndex, 6u);
    // In bounded mode the index is a position in the draw's own table: tile 6 keeps 6, while tile
    // 8 lands at 0.
    EXPECT_EQ(out[8].textureIndex, 0u);
    renderer.endFramebuffers(&worker, workload.drawBuffers, workload.outputBuffers);
    const auto& first = renderer.instances[0];
    const auto& second = renderer.instances[1];
    ASSERT_NE(first.textureTable, nullptr);
    // Each draw gets its own table set.
    EXPECT_NE(first.textureTable, second.textureTable);
    const auto* set = static_cast<RecordedDescriptorSet*>(first.textureTable);
    // Positions with no texture, such as the unknown hash at 7 and the unused position 1, hold the
    // dummy texture. The TMEM table holds the dummy TMEM at 6.
    EXPECT_EQ(set->textures.at(6), textures.textures[0].get());
    EXPECT_EQ(set->textures.at(7), renderer.tableDummyTexture.get());
    EXPECT_EQ(set->textures.at(0), textures.textures[3].get());
    EXPECT_EQ(set->textures.at(1), renderer.tableDummyTexture.get());
    EXPECT_EQ(static_cast<RecordedDescriptorSet*>(first.tmemTable)->textures.at(6), renderer.tableDummyTMEM.get());
}

} // namespace
} // namespace Vesk::test
