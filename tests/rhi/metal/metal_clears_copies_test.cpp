/*
 * Checks how the Metal backend encodes clears, copies, resolves and timestamps. Each test records
 * commands through the harness, submits, and inspects the calls every committed encoder recorded:
 * names, integer values, reals, bytes and objects. It also counts the render pipeline states the
 * GPU was asked to make. MetalClearTest adds a 16 by 8 RGBA8 colour target and a D32_FLOAT_S8_UINT
 * depth target sharing one framebuffer. The clear-pipeline key and cache tests call the device
 * directly with hand-built descriptors. MetalTimestampTest runs one query test against a GPU
 * reporting each counter sampling point in turn.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <thread>

#include "metal_commands.h"
#include "metal_device.h"
#include "metal_fixture.h"
#include "metal_framebuffer.h"
#include "metal_resources.h"
#include "sorvo/render_builders.h"

namespace sorvo::test {
namespace {

using metal_standin::Call;

// Colour formats fill attachment slots from 0 in the order given, and the stencil format is left
// unset. The caller owns the returned descriptor and must release it.
MTL::RenderPipelineDescriptor* clearDescriptor(std::initializer_list<MTL::PixelFormat> colors, MTL::PixelFormat depth,
                                               NS::UInteger samples) {
    MTL::RenderPipelineDescriptor* descriptor = MTL::RenderPipelineDescriptor::alloc()->init();
    NS::UInteger i = 0;
    for (MTL::PixelFormat color : colors) {
        descriptor->colorAttachments()->object(i++)->setPixelFormat(color);
    }
    descriptor->setDepthAttachmentPixelFormat(depth);
    descriptor->setRasterSampleCount(samples);
    return descriptor;
}

// Clear pipelines differ in any colour attachment's pixel format or write
// mask (the eighth included), the depth or stencil format, the sample count or
// either write flag.
TEST(MetalClearPipelineKey, TellsEverySettingApart) {
    NS::AutoreleasePool* pool = NS::AutoreleasePool::alloc()->init();
    // Each call builds a fresh descriptor with all eight colour slots used, so every variant below
    // starts from identical settings.
    auto eight = [] {
        return clearDescriptor({MTL::PixelFormatRGBA8Unorm, MTL::PixelFormatRGBA8Unorm, MTL::PixelFormatRGBA8Unorm,
                                MTL::PixelFormatRGBA8Unorm, MTL::PixelFormatRGBA8Unorm, MTL::PixelFormatRGBA8Unorm,
                                MTL::PixelFormatRGBA8Unorm, MTL::PixelFormatRGBA8Unorm},
                               MTL::PixelFormatDepth32Float, 4);
    };
    MTL::RenderPipelineDescriptor* base = eight();
    const ClearPipelineKey key = createClearPipelineKey(base, true, false);
    MTL::RenderPipelineDescriptor* same = eight();
    // Two separately built descriptors with equal settings give equal keys, so the key follows the
    // settings rather than the descriptor object.
    EXPECT_EQ(createClearPipelineKey(same, true, false), key);
    same->release();
    // The same descriptor with either boolean flipped must give a different key.
    EXPECT_NE(createClearPipelineKey(base, false, false), key);
    EXPECT_NE(createClearPipelineKey(base, true, true), key);
    base->release();

    using Change = std::function<void(MTL::RenderPipelineDescriptor*)>;
    const std::pair<const char*, Change> changes[] = {
        {"colour format 0",
         [](auto* d) { d->colorAttachments()->object(0)->setPixelFormat(MTL::PixelFormatR32Float); }},
        {"colour format 7",
         [](auto* d) { d->colorAttachments()->object(7)->setPixelFormat(MTL::PixelFormatR32Float); }},
        {"write mask 3", [](auto* d) { d->colorAttachments()->object(3)->setWriteMask(MTL::ColorWriteMaskNone); }},
        {"depth format", [](auto* d) { d->setDepthAttachmentPixelFormat(MTL::PixelFormatDepth32Float_Stencil8); }},
        {"stencil format", [](auto* d) { d->setStencilAttachmentPixelFormat(MTL::PixelFormatDepth32Float_Stencil8); }},
        {"sample count", [](auto* d) { d->setRasterSampleCount(1); }},
    };
    // Each change is applied to a fresh copy of the base, so exactly one setting differs per
    // check; the name labels a failing one.
    for (const auto& [name, change] : changes) {
        MTL::RenderPipelineDescriptor* changed = eight();
        change(changed);
        EXPECT_NE(createClearPipelineKey(changed, true, false), key) << name;
        changed->release();
    }
    pool->release();
}

class MetalClearTest : public MetalTest {
public:
    // Both targets are 16 by 8, so one framebuffer can hold them; the tests below rely on these
    // exact formats.
    void SetUp() override {
        MetalTest::SetUp();
        color = device->createTexture(
            RenderTextureDesc::Texture2D(16, 8, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
        depth = device->createTexture(
            RenderTextureDesc::Texture2D(16, 8, 1, RenderFormat::D32_FLOAT_S8_UINT, RenderTextureFlag::DEPTH_TARGET));
        framebuffer = makeFramebuffer({color.get()}, depth.get());
    }

    // The framebuffer goes before the textures it refers to, and all three go before the base
    // fixture tears down the device.
    void TearDown() override {
        framebuffer.reset();
        depth.reset();
        color.reset();
        MetalTest::TearDown();
    }

    // Counts pipeline creations over the whole test, so tests take a `before` value and compare
    // differences.
    size_t pipelinesMade() { return gpu()->recorder().countNamed("newRenderPipelineState"); }

    // The calls of the one render encoder of the last submission.
    std::vector<Call> renderCalls() {
        const std::vector<MTL::CommandEncoder*> encoders = committedEncoders();
        EXPECT_EQ(encoders.size(), 1u);
        // The empty case guards the index after the size expectation has already failed.
        return encoders.empty() ? std::vector<Call>{} : encoders[0]->recorder().calls();
    }

    std::unique_ptr<RenderTexture> color, depth;
    std::unique_ptr<RenderFramebuffer> framebuffer;
};

// A rectangle clear draws quads with the clear shaders, inside its own debug
// group, on state it sets itself.
TEST_F(MetalClearTest, RectangleClearsDrawQuads) {
    const size_t before = pipelinesMade();
    const RenderRect whole{0, 0, 16, 8};
    list->begin();
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, RenderColor{0.25f, 0.5f, 0.75f, 1.0f}, &whole, 1);
    submitAndWait();
    std::vector<std::string> names;
    const std::vector<Call> calls = renderCalls();
    for (const Call& call : calls) {
        names.push_back(call.name);
    }
    // The clear opens a debug group, binds its own depth-stencil state, pipeline and raster state,
    // draws once and closes the group. The two fence updates and endEncoding come from closing the
    // encoder at submission.
    const std::vector<std::string> expected = {"pushDebugGroup",   "setDepthStencilState", "setRenderPipelineState",
                                               "setViewports",     "setScissorRects",      "setTriangleFillMode",
                                               "setCullMode",      "setDepthBias",         "setVertexBytes",
                                               "setFragmentBytes", "drawPrimitives",       "popDebugGroup",
                                               "updateFence",      "updateFence",          "endEncoding"};
    EXPECT_EQ(names, expected);
    auto named = [&calls](const char* name) {
        return *std::find_if(calls.begin(), calls.end(), [name](const Call& c) { return c.name == name; });
    };
    // The viewport covers the whole 16 by 8 target with depth 0 to 1; the scissor values are the
    // count 1 followed by the rectangle from 0,0 to 16,8.
    EXPECT_EQ(named("setViewports").reals, (std::vector<double>{0, 0, 16, 8, 0, 1}));
    EXPECT_EQ(named("setScissorRects").values, (std::vector<int64_t>{1, 0, 0, 16, 8}));
    // The whole framebuffer: (-1, 1), (-1, -1), (1, -1), (1, -1), (1, 1), (-1, 1).
    const Call vertices = named("setVertexBytes");
    std::array<float, 12> corners;
    ASSERT_EQ(vertices.bytes.size(), sizeof(corners));
    memcpy(corners.data(), vertices.bytes.data(), sizeof(corners));
    // Clip x is 2x/16 - 1 and clip y is 1 - 2y/8, so the rectangle's top-left (0,0) becomes (-1,1)
    // and its bottom-right (16,8) becomes (1,-1). Two triangles take six vertices of two floats
    // each.
    EXPECT_EQ(corners, (std::array<float, 12>{-1, 1, -1, -1, 1, -1, 1, -1, 1, 1, -1, 1}));
    const Call colors = named("setFragmentBytes");
    // The colour goes to the fragment stage as four floats, red, green, blue and alpha: 16 bytes.
    ASSERT_EQ(colors.bytes.size(), 16u);
    float rgba[4];
    memcpy(rgba, colors.bytes.data(), sizeof(rgba));
    EXPECT_EQ(rgba[2], 0.75f);
    // Triangles, starting at vertex 0, six vertices, one instance.
    EXPECT_EQ(named("drawPrimitives").values, (std::vector<int64_t>{MTL::PrimitiveTypeTriangle, 0, 6, 1, 0}));
    EXPECT_EQ(named("setDepthStencilState").objects[0], metalDevice()->colorClearDepthState);
    EXPECT_EQ(pipelinesMade(), before + 1);

    // The same formats and sample count reuse the pipeline; a depth clear and
    // a stencil clear each make their own.
    const RenderRect rects[2] = {{0, 0, 4, 4}, {8, 2, 16, 8}};
    list->begin();
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, RenderColor{1, 0, 0, 1}, rects, 2);
    list->clearDepthStencil(true, false, 0.5f, 0, rects, 2);
    list->clearDepthStencil(false, true, 0.0f, 3, rects, 1);
    list->clearDepthStencil(true, true, 0.5f, 3, rects, 1);
    submitAndWait();
    // One pipeline from the first submission, plus new ones for the depth-only, stencil-only and
    // depth-and-stencil clears; the red colour clear reuses the first.
    EXPECT_EQ(pipelinesMade(), before + 4);
    const std::vector<Call> second = renderCalls();
    std::vector<const void*> states;
    std::vector<int64_t> references;
    std::vector<size_t> depthBytes;
    for (const Call& call : second) {
        if (call.name == "setDepthStencilState") {
            states.push_back(call.objects[0]);
        } else if (call.name == "setStencilReferenceValue") {
            references.push_back(call.values[0]);
        } else if (call.name == "setFragmentBytes") {
            depthBytes.push_back(call.bytes.size());
        }
    }
    EXPECT_EQ(states,
              (std::vector<const void*>{metalDevice()->colorClearDepthState, metalDevice()->depthClearState,
                                        metalDevice()->stencilClearState, metalDevice()->depthStencilClearState}));
    // The colour clear sets no stencil reference; the three depth-stencil clears set theirs to 0,
    // 3 and 3.
    EXPECT_EQ(references, (std::vector<int64_t>{0, 3, 3}));
    // Two colours of 16 bytes; two depths rounded up to 16 bytes; one depth.
    EXPECT_EQ(depthBytes, (std::vector<size_t>{32, 16, 16, 16}));
}

// A rectangle colour clear's pipeline describes every attachment of the
// framebuffer, as Metal requires of a pipeline drawn in the pass, and masks
// all colour attachments but the one it clears: clearing each of two
// attachments takes a pipeline of its own.
TEST_F(MetalClearTest, ColourClearsMaskEveryOtherAttachment) {
    // A second format differing from RGBA8 lets the checks below tell the two attachment slots
    // apart in each pipeline's settings.
    auto second = device->createTexture(
        RenderTextureDesc::Texture2D(16, 8, 1, RenderFormat::R16G16B16A16_FLOAT, RenderTextureFlag::RENDER_TARGET));
    auto two = makeFramebuffer({color.get(), second.get()}, depth.get());
    const RenderRect corner{0, 0, 4, 4};
    list->begin();
    list->setFramebuffer(two.get());
    list->clearColor(0, RenderColor{1, 0, 0, 1}, &corner, 1);
    list->clearColor(1, RenderColor{0, 1, 0, 1}, &corner, 1);
    submitAndWait();
    std::vector<const MTL::RenderPipelineState*> states;
    for (const Call& call : renderCalls()) {
        if (call.name == "setRenderPipelineState") {
            states.push_back(static_cast<const MTL::RenderPipelineState*>(call.objects[0]));
        }
    }
    ASSERT_EQ(states.size(), 2u);
    // `1 - cleared` is the other attachment, which must be masked off in that clear's pipeline.
    for (size_t cleared = 0; cleared < 2; cleared++) {
        SCOPED_TRACE(cleared);
        const MTL::RenderPipelineSettings& settings = states[cleared]->settings;
        EXPECT_EQ(settings.colorAttachments[0].pixelFormat, MTL::PixelFormatRGBA8Unorm);
        EXPECT_EQ(settings.colorAttachments[1].pixelFormat, MTL::PixelFormatRGBA16Float);
        EXPECT_EQ(settings.colorAttachments[cleared].writeMask, MTL::ColorWriteMaskAll);
        EXPECT_EQ(settings.colorAttachments[1 - cleared].writeMask, MTL::ColorWriteMaskNone);
        EXPECT_EQ(settings.depthAttachmentPixelFormat, MTL::PixelFormatDepth32Float_Stencil8);
        EXPECT_EQ(settings.stencilAttachmentPixelFormat, MTL::PixelFormatDepth32Float_Stencil8);
    }
}

// After a rectangle clear every piece of graphics state is set again before
// the next draw, even what the shadow held before the clear.
TEST_F(MetalClearTest, DrawsAfterAClearSetTheirStateAgain) {
    // A pipeline with an empty layout whose target formats match the fixture's framebuffer, so it
    // can draw in the same pass as the clear.
    auto vertexShader = makeShader(MTL::FunctionTypeVertex);
    RenderPipelineLayoutBuilder builder;
    builder.begin();
    builder.end();
    auto layout = device->createPipelineLayout(builder.getPipelineLayoutDesc());
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.vertexShader = vertexShader.get();
    desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    desc.renderTargetCount = 1;
    desc.depthTargetFormat = RenderFormat::D32_FLOAT_S8_UINT;
    auto pipeline = device->createGraphicsPipeline(desc);
    const RenderRect corner{0, 0, 4, 4};
    list->begin();
    list->setFramebuffer(framebuffer.get());
    list->setPipeline(pipeline.get());
    list->setGraphicsPipelineLayout(layout.get());
    list->setViewports(RenderViewport{0, 0, 16, 8, 0, 1});
    list->drawInstanced(3, 1, 0, 0);
    list->clearColor(0, RenderColor{0, 0, 0, 1}, &corner, 1);
    list->drawInstanced(3, 1, 0, 0);
    submitAndWait();
    const std::vector<Call> calls = renderCalls();
    const MTL::RenderPipelineState* bound =
        static_cast<MetalGraphicsPipeline*>(pipeline.get())->state.renderPipelineState;
    std::vector<std::string> afterClear;
    bool cleared = false;
    for (const Call& call : calls) {
        // popDebugGroup closes the clear, so only calls after it are gathered.
        cleared = cleared || call.name == "popDebugGroup";
        if (cleared && (call.name == "setRenderPipelineState" || call.name == "setViewports" ||
                        call.name == "setCullMode" || call.name == "setDepthBias")) {
            afterClear.push_back(call.name);
            if (call.name == "setRenderPipelineState") {
                EXPECT_EQ(call.objects[0], bound);
            }
        }
    }
    // The pipeline, cull mode, depth bias and viewport are all set again, in this order, before
    // the second draw, although they were unchanged since the first. The rebound pipeline is the
    // test's own, not the clear's.
    EXPECT_EQ(afterClear,
              (std::vector<std::string>{"setRenderPipelineState", "setCullMode", "setDepthBias", "setViewports"}));
}

TEST_F(MetalClearTest, ClearPipelinesAreCachedAcrossThreadsAndFailuresRetry) {
    NS::AutoreleasePool* pool = NS::AutoreleasePool::alloc()->init();
    const size_t before = pipelinesMade();
    const MTL::PixelFormat formats[4] = {MTL::PixelFormatRGBA8Unorm, MTL::PixelFormatBGRA8Unorm,
                                         MTL::PixelFormatR32Float, MTL::PixelFormatRGBA16Unorm};
    std::vector<std::thread> threads;
    // Thread t starts at format t, so at any moment different threads ask for different keys while
    // all eventually ask for all four.
    std::vector<std::array<const MTL::RenderPipelineState*, 4>> seen(8);
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&, t]() {
            NS::AutoreleasePool* threadPool = NS::AutoreleasePool::alloc()->init();
            for (int round = 0; round < 20; round++) {
                for (int f = 0; f < 4; f++) {
                    MTL::RenderPipelineDescriptor* descriptor =
                        clearDescriptor({formats[(f + t) % 4]}, MTL::PixelFormatInvalid, 1);
                    descriptor->setVertexFunction(metalDevice()->clearVertexFunction);
                    descriptor->setFragmentFunction(metalDevice()->clearColorFunction);
                    // Every thread stores what it got for each format slot, so the threads'
                    // results can be compared after the join.
                    seen[t][(f + t) % 4] = metalDevice()->getOrCreateClearRenderPipelineState(descriptor, false, false);
                    descriptor->release();
                }
            }
            threadPool->release();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // One pipeline per key, the same for every thread.
    EXPECT_EQ(pipelinesMade(), before + 4);
    for (int t = 1; t < 8; t++) {
        EXPECT_EQ(seen[t], seen[0]);
    }

    // A refused pipeline is reported, not cached, and tried again next time.
    MTL::RenderPipelineDescriptor* descriptor = clearDescriptor({MTL::PixelFormatRG8Unorm}, MTL::PixelFormatInvalid, 1);
    descriptor->setVertexFunction(metalDevice()->clearVertexFunction);
    // The next pipeline creation is made to fail, and its message is captured from stderr.
    metal_standin::failNext("newRenderPipelineState");
    testing::internal::CaptureStderr();
    EXPECT_EQ(metalDevice()->getOrCreateClearRenderPipelineState(descriptor, false, false), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to create render pipeline state: Render pipeline state could not be made\n");
    // A second request for the same descriptor makes a pipeline, so the failed one was not cached.
    EXPECT_NE(metalDevice()->getOrCreateClearRenderPipelineState(descriptor, false, false), nullptr);
    descriptor->release();
    pool->release();

    // A clear whose pipeline Metal refuses draws nothing.
    const RenderRect corner{0, 0, 4, 4};
    // The refusal now hits the depth-and-stencil clear's pipeline inside a real recording, and the
    // printed message is discarded.
    metal_standin::failNext("newRenderPipelineState");
    list->begin();
    list->setFramebuffer(framebuffer.get());
    testing::internal::CaptureStderr();
    list->clearDepthStencil(true, true, 1.0f, 0, &corner, 1);
    testing::internal::GetCapturedStderr();
    submitAndWait();
    // The clear leaves no draw in the encoder once its pipeline is missing.
    for (const Call& call : renderCalls()) {
        EXPECT_NE(call.name, "drawPrimitives");
    }
}

// More rectangles than one batch holds are drawn in batches.
TEST_F(MetalClearTest, ManyRectanglesAreDrawnInBatches) {
    std::vector<RenderRect> rects(20, RenderRect{0, 0, 1, 1});
    list->begin();
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, RenderColor{1, 1, 1, 1}, rects.data(), uint32_t(rects.size()));
    submitAndWait();
    std::vector<int64_t> counts;
    for (const Call& call : renderCalls()) {
        if (call.name == "drawPrimitives") {
            counts.push_back(call.values[2]);
        }
    }
    // Six vertices per rectangle: the first batch draws 16 rectangles as 96 vertices, and the
    // remaining 4 draw as 24.
    EXPECT_EQ(counts, (std::vector<int64_t>{96, 24}));
}

TEST_F(MetalClearTest, CopiesRunOnTheBlitEncoder) {
    auto small = device->createBuffer(RenderBufferDesc::DefaultBuffer(64));
    auto large = device->createBuffer(RenderBufferDesc::DefaultBuffer(256));
    auto upload = device->createBuffer(RenderBufferDesc::UploadBuffer(1024));
    auto compressed = device->createTexture(RenderTextureDesc::Texture2D(16, 8, 2, RenderFormat::BC1_UNORM));
    auto plain = device->createTexture(RenderTextureDesc::Texture2D(16, 8, 2, RenderFormat::R8G8B8A8_UNORM));
    auto other = device->createTexture(RenderTextureDesc::Texture2D(16, 8, 2, RenderFormat::R8G8B8A8_UNORM));
    list->begin();
    // The whole destination as far as the source reaches.
    list->copyBuffer(large.get(), small.get());
    // An 8 by 4 region into mip 1 of the BC1 texture, read from the upload buffer at byte offset
    // 32 with rows 10 texels long.
    list->copyTextureRegion(
        RenderTextureCopyLocation::Subresource(compressed.get(), 1),
        RenderTextureCopyLocation::PlacedFootprint(upload.get(), RenderFormat::BC1_UNORM, 8, 4, 1, 10, 32), 0, 0, 0);
    // No box, so the whole 8 by 4 source level 1 goes to destination 2,1,0.
    list->copyTextureRegion(RenderTextureCopyLocation::Subresource(other.get(), 1),
                            RenderTextureCopyLocation::Subresource(plain.get(), 1), 2, 1, 0);
    const RenderBox box{1, 2, 0, 5, 4, 1};
    // The box runs from 1,2,0 to 5,4,1, so the copy is 4 by 2 by 1 from source 1,2,0 to
    // destination 3,3,0.
    list->copyTextureRegion(RenderTextureCopyLocation::Subresource(other.get()),
                            RenderTextureCopyLocation::Subresource(plain.get()), 3, 3, 0, &box);
    list->copyTexture(other.get(), plain.get());
    // Texture to buffer does not exist on Metal: refused, nothing recorded.
    testing::internal::CaptureStderr();
    list->copyTextureRegion(
        RenderTextureCopyLocation::PlacedFootprint(upload.get(), RenderFormat::R8G8B8A8_UNORM, 16, 8, 1, 16),
        RenderTextureCopyLocation::Subresource(plain.get()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "copyTextureRegion: only buffer-to-texture and texture-to-texture copies exist on Metal.\n");
    submitAndWait();
    const std::vector<MTL::CommandEncoder*> encoders = committedEncoders();
    ASSERT_EQ(encoders.size(), 1u);
    // Every copy above, the refused one aside, lands in one blit encoder.
    EXPECT_EQ(encoders[0]->labelText(), "Copy Blit Encoder");
    const std::vector<Call> calls = encoders[0]->recorder().calls();
    std::vector<std::string> names;
    for (const Call& call : calls) {
        names.push_back(call.name);
    }
    // Only the two copies that involve a buffer are wrapped in debug groups; the
    // texture-to-texture copies are not, and the refused copy adds nothing.
    EXPECT_EQ(names, (std::vector<std::string>{"pushDebugGroup", "copyFromBuffer", "popDebugGroup", "pushDebugGroup",
                                               "copyFromBufferToTexture", "popDebugGroup", "copyFromTextureRegion",
                                               "copyFromTextureRegion", "copyFromTexture", "updateFence", "updateFence",
                                               "endEncoding"}));
    // Two zero offsets and 64 bytes, the size of the smaller source, although the destination
    // holds 256.
    EXPECT_EQ(calls[1].values, (std::vector<int64_t>{0, 0, 64}));
    // BC1 rows of 10 texels are 3 blocks of 8 bytes; 4 rows are one block row.
    EXPECT_EQ(calls[4].values, (std::vector<int64_t>{32, 24, 24, 8, 4, 1, 0, 1, 0, 0, 0}));
    // Without a box: the whole source level (level 1 is 8 by 4).
    EXPECT_EQ(calls[6].values, (std::vector<int64_t>{0, 1, 0, 0, 0, 8, 4, 1, 0, 1, 2, 1, 0}));
    // Box size worked out: 5 - 1 = 4, 4 - 2 = 2, 1 - 0 = 1, after the source origin 1,2,0 and the
    // destination 3,3,0.
    EXPECT_EQ(calls[7].values, (std::vector<int64_t>{0, 0, 1, 2, 0, 4, 2, 1, 0, 0, 3, 3, 0}));
}

TEST_F(MetalClearTest, ResolvesWholeAndByRegion) {
    RenderTextureDesc msDesc =
        RenderTextureDesc::Texture2D(128, 64, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    msDesc.multisampling.sampleCount = 4;
    auto multisampled = device->createTexture(msDesc);
    auto resolved = device->createTexture(
        RenderTextureDesc::Texture2D(128, 64, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::UNORDERED_ACCESS));
    const RenderRect whole{0, 0, 128, 64};
    const RenderRect region{10, 2, 110, 62};
    // The whole-texture resolve at destination 0,0 is expected as a render pass, and the offset
    // region resolve as a compute dispatch, each in its own encoder.
    list->begin();
    list->resolveTextureRegion(resolved.get(), 0, 0, multisampled.get(), &whole, RenderResolveMode::AVERAGE);
    list->resolveTextureRegion(resolved.get(), 5, 1, multisampled.get(), &region, RenderResolveMode::AVERAGE);
    submitAndWait();
    const std::vector<MTL::CommandEncoder*> encoders = committedEncoders();
    ASSERT_EQ(encoders.size(), 2u);
    const MTL::RenderPassSettings& pass = static_cast<MTL::RenderCommandEncoder*>(encoders[0])->pass;
    EXPECT_EQ(encoders[0]->labelText(), "Resolve Texture Encoder");
    EXPECT_EQ(pass.colorAttachments[0].texture, static_cast<MetalTexture*>(multisampled.get())->mtl);
    // The pass loads the multisampled contents and resolves them into the destination on store,
    // with no draw of its own.
    EXPECT_EQ(pass.colorAttachments[0].loadAction, MTL::LoadActionLoad);
    EXPECT_EQ(pass.colorAttachments[0].storeAction, MTL::StoreActionMultisampleResolve);
    EXPECT_EQ(pass.colorAttachments[0].resolveTexture, static_cast<MetalTexture*>(resolved.get())->mtl);

    EXPECT_EQ(encoders[1]->labelText(), "Resolve Texture Encoder");
    const std::vector<Call> calls = encoders[1]->recorder().calls();
    EXPECT_EQ(calls[0].name, "setComputePipelineState");
    EXPECT_EQ(calls[0].objects[0], metalDevice()->resolveComputePipelineState);
    const Call parameters = encoders[1]->recorder().callsNamed("setBytes")[0];
    uint32_t words[6];
    ASSERT_EQ(parameters.bytes.size(), sizeof(words));
    memcpy(words, parameters.bytes.data(), sizeof(words));
    // Destination 5,1, source origin 10,2, and size 110 - 10 = 100 by 62 - 2 = 60.
    EXPECT_EQ(std::vector<uint32_t>(words, words + 6), (std::vector<uint32_t>{5, 1, 10, 2, 100, 60}));
    // 100 by 60 pixels in groups of 8 by 8.
    EXPECT_EQ(encoders[1]->recorder().callsNamed("dispatchThreadgroups")[0].values,
              (std::vector<int64_t>{13, 8, 1, 8, 8, 1}));
}

// Timestamps sample at the finest boundary the GPU supports.
class MetalTimestampTest : public MetalTest, public ::testing::WithParamInterface<MTL::CounterSamplingPoint> {
public:
    metal_standin::SystemProfile systemProfile() const override {
        metal_standin::SystemProfile profile;
        // The GPU reports only the sampling point under test, so the backend must pick its
        // strategy from that alone.
        profile.gpus[0].counterSamplingPoints = {GetParam()};
        return profile;
    }
};

TEST_P(MetalTimestampTest, SamplesAtTheFinestBoundary) {
    auto queries = device->createQueryPool(8);
    ASSERT_TRUE(queries->isValid());
    ASSERT_EQ(queries->getCount(), 8u);
    // A new pool reads all zeros before anything is written.
    EXPECT_EQ(std::vector<uint64_t>(queries->getResults(), queries->getResults() + 8), std::vector<uint64_t>(8, 0));
    auto kernel = makeShader(MTL::FunctionTypeKernel);
    RenderPipelineLayoutBuilder builder;
    builder.begin();
    builder.end();
    auto layout = device->createPipelineLayout(builder.getPipelineLayoutDesc());
    RenderComputePipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.computeShader = kernel.get();
    desc.threadGroupSizeX = desc.threadGroupSizeY = desc.threadGroupSizeZ = 1;
    auto pipeline = device->createComputePipeline(desc);

    list->begin();
    list->resetQueryPool(queries.get(), 0, 8);
    list->writeTimestamp(queries.get(), 0);
    list->setPipeline(pipeline.get());
    list->dispatch(1, 1, 1);
    list->writeTimestamp(queries.get(), 1);
    submitAndWait();
    std::vector<std::string> labels;
    for (MTL::CommandEncoder* encoder : committedEncoders()) {
        // Each label is the encoder name followed by how many counter samples it took, so one
        // vector shows both the pass layout and the sample placement.
        labels.push_back(encoder->labelText() + ":" +
                         std::to_string(encoder->recorder().countNamed("sampleCountersInBuffer")));
    }
    queries->queryResults();
    const uint64_t* results = queries->getResults();
    // The second timestamp must be later than the first in every mode.
    EXPECT_GT(results[1], results[0]);
    switch (GetParam()) {
    case MTL::CounterSamplingPointAtStageBoundary:
        // Each a pass of its own; the first waits for nothing, the second for
        // the work before it.
        EXPECT_EQ(labels, (std::vector<std::string>{"Timestamp Query Encoder:0", "Compute Encoder:0",
                                                    "Timestamp Query Encoder:0"}));
        break;
    case MTL::CounterSamplingPointAtDispatchBoundary:
        // No encoder is open for the first: nothing is recorded for it.
        EXPECT_EQ(labels, (std::vector<std::string>{"Compute Encoder:1"}));
        EXPECT_EQ(results[0], 0u);
        break;
    default:
        // With blit-boundary sampling, each timestamp is a blit encoder of its own, taking one
        // sample.
        EXPECT_EQ(labels,
                  (std::vector<std::string>{"Copy Blit Encoder:1", "Compute Encoder:0", "Copy Blit Encoder:1"}));
        break;
    }
}

// The default stand-in GPU samples at stage boundaries only: each timestamp is
// a pass of its own.
TEST_F(MetalClearTest, StageTimestampPassesWaitOnlyAfterEncodedWork) {
    auto queries = device->createQueryPool(2);
    auto buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(64));
    list->begin();
    list->writeTimestamp(queries.get(), 0);
    list->copyBuffer(buffer.get(), buffer.get());
    list->writeTimestamp(queries.get(), 1);
    submitAndWait();
    const std::vector<MTL::CommandEncoder*> encoders = committedEncoders();
    ASSERT_EQ(encoders.size(), 3u);
    // The first timestamp has no earlier work and waits on no fence; the last waits once, on the
    // list's own timestamp fence.
    EXPECT_EQ(encoders[0]->recorder().countNamed("waitForFence"), 0u);
    EXPECT_EQ(encoders[2]->recorder().countNamed("waitForFence"), 1u);
    EXPECT_EQ(encoders[2]->recorder().callsNamed("waitForFence")[0].objects[0],
              static_cast<MetalCommandList*>(list.get())->timestampFence);
    // The last pass samples into query 1 at both its start and its end.
    const MTL::BlitPassSampleBufferSettings& sample = static_cast<MTL::BlitCommandEncoder*>(encoders[2])->pass[0];
    EXPECT_EQ(sample.startOfEncoderSampleIndex, 1u);
    EXPECT_EQ(sample.endOfEncoderSampleIndex, 1u);
    // The timestamp pass's recorded fill targets the device's nullVertexBuffer.
    EXPECT_EQ(encoders[2]->recorder().callsNamed("fillBuffer")[0].objects[0],
              static_cast<MetalBuffer*>(metalDevice()->nullVertexBuffer.get())->mtl);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, MetalTimestampTest,
                         ::testing::Values(MTL::CounterSamplingPointAtStageBoundary,
                                           MTL::CounterSamplingPointAtDispatchBoundary,
                                           MTL::CounterSamplingPointAtBlitBoundary),
                         [](const ::testing::TestParamInfo<MTL::CounterSamplingPoint>& info) {
                             // Names each instance by its sampling point so results read Stage,
                             // Dispatch or Blit.
                             return info.param == MTL::CounterSamplingPointAtStageBoundary      ? "Stage"
                                    : info.param == MTL::CounterSamplingPointAtDispatchBoundary ? "Dispatch"
                                                                                                : "Blit";
                         });

// Each of these calls, resetQueryPool included, opens no encoder, so the submission commits none.
TEST_F(MetalClearTest, OperationsMetalLacksRecordNothing) {
    auto queries = device->createQueryPool(2);
    list->begin();
    list->traceRays(4, 4, 1, RenderBufferReference(), RenderShaderBindingGroupsInfo());
    list->buildBottomLevelAS(nullptr, RenderBufferReference(), RenderBottomLevelASBuildInfo());
    list->buildTopLevelAS(nullptr, RenderBufferReference(), RenderBufferReference(), RenderTopLevelASBuildInfo());
    list->discardTexture(color.get());
    list->resetQueryPool(queries.get(), 0, 2);
    list->setGraphicsRootDescriptor(RenderBufferReference(), 0);
    list->setRaytracingPipelineLayout(nullptr);
    list->setRaytracingDescriptorSet(nullptr, 0);
    submitAndWait();
    EXPECT_TRUE(committedEncoders().empty());
}

} // namespace
} // namespace sorvo::test
