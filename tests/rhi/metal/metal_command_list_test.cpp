/*
 * Tests that the Metal command list turns recorded render commands into the expected encoder
 * calls. Most tests record work on the fixture's list, submit it, and then inspect the committed
 * command buffers and the calls each encoder recorded. The fixture builds one layout, a graphics
 * and a compute pipeline, a descriptor set and a framebuffer in SetUp, and releases them in
 * reverse order in TearDown. The tests cover redundant-state filtering, passes split by
 * dispatches, fences placed for barriers, push-constant storage, scissor clamping, clears folded
 * into passes, bindings kept across begin, encoder order, and resource-use declarations when the
 * device has no residency set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "metal_commands.h"
#include "metal_descriptors.h"
#include "metal_device.h"
#include "metal_fixture.h"
#include "metal_framebuffer.h"
#include "metal_resources.h"
#include "sorvo/render_builders.h"

namespace sorvo::test {
namespace {

using metal_standin::Call;

// Counts calls by name only; arguments are not compared, so two calls with different values still
// count as two.
size_t countCalls(MTL::CommandEncoder* encoder, const std::string& name) {
    return encoder->recorder().countNamed(name);
}

// The buffer indices an encoder bound vertex buffers at, in order.
std::vector<int64_t> vertexBufferIndices(MTL::CommandEncoder* encoder) {
    std::vector<int64_t> indices;
    for (const Call& call : encoder->recorder().callsNamed("setVertexBuffer")) {
        // The second recorded value is the buffer index and the first is the offset, as the
        // null-buffer test below reads them.
        indices.push_back(call.values[1]);
    }
    return indices;
}

// A graphics pipeline and a compute pipeline over one layout with a 20-byte
// push-constant range for every stage and one descriptor set (a read-write
// buffer and a texture), drawing into a 32 by 32 target.
class MetalCommandListTest : public MetalTest {
public:
    // Order matters: the set builder must be finished before the layout takes it, the layout must
    // exist before both pipelines, and the set needs bufferIndex and textureIndex from the builder
    // before its resources can be attached. A failed assertion here stops the test before its body
    // runs.
    void SetUp() override {
        MetalTest::SetUp();
        vertexShader = makeShader(MTL::FunctionTypeVertex);
        pixelShader = makeShader(MTL::FunctionTypeFragment);
        kernel = makeShader(MTL::FunctionTypeKernel);
        setBuilder.begin();
        // The returned indices, not the binding numbers 0 and 1, are what setBuffer and setTexture
        // take below.
        bufferIndex = setBuilder.addReadWriteStructuredBuffer(0);
        textureIndex = setBuilder.addTexture(1);
        setBuilder.end();
        RenderPipelineLayoutBuilder layoutBuilder;
        layoutBuilder.begin();
        // Twenty bytes is five 32-bit words, which is exactly what bindGraphics and bindCompute
        // upload.
        layoutBuilder.addPushConstant(20, RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL |
                                              RenderShaderStageFlag::COMPUTE);
        layoutBuilder.addDescriptorSet(setBuilder);
        layoutBuilder.end();
        layout = device->createPipelineLayout(layoutBuilder.getPipelineLayoutDesc());
        graphics = makeGraphicsPipeline({RenderFormat::R8G8B8A8_UNORM});
        RenderComputePipelineDesc computeDesc;
        computeDesc.pipelineLayout = layout.get();
        computeDesc.computeShader = kernel.get();
        // The 64-by-1-by-1 group size reappears in the recorded dispatch, for example {4, 1, 1,
        // 64, 1, 1} for dispatch(4, 1, 1).
        computeDesc.threadGroupSizeX = 64;
        computeDesc.threadGroupSizeY = 1;
        computeDesc.threadGroupSizeZ = 1;
        compute = device->createComputePipeline(computeDesc);
        set = device->createDescriptorSet(setBuilder.getDescriptorSetDesc());
        // This 256-byte buffer is the set's read-write buffer, the subject of the barrier test and
        // a copy endpoint.
        storage = device->createBuffer(RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::STORAGE));
        sampled = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
        set->setBuffer(bufferIndex, storage.get());
        set->setTexture(textureIndex, sampled.get(), RenderTextureLayout::SHADER_READ);
        // Thirty-two by thirty-two matches the viewport and scissor that bindGraphics sets, so the
        // scissor is never clamped in the default case.
        target = device->createTexture(
            RenderTextureDesc::Texture2D(32, 32, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
        framebuffer = makeFramebuffer({target.get()});
        ASSERT_TRUE(graphics->isValid() && compute->isValid() && set->isValid() && framebuffer->isValid());
    }

    // Releases in reverse creation order: the framebuffer before the texture it uses, the set
    // before its buffer and texture, and the pipelines before their layout and shaders, all before
    // the base fixture tears down.
    void TearDown() override {
        framebuffer.reset();
        target.reset();
        sampled.reset();
        storage.reset();
        set.reset();
        compute.reset();
        graphics.reset();
        layout.reset();
        kernel.reset();
        pixelShader.reset();
        vertexShader.reset();
        MetalTest::TearDown();
    }

    // A pipeline of the fixture's shaders and layout for these targets.
    std::unique_ptr<RenderPipeline> makeGraphicsPipeline(const std::vector<RenderFormat>& colors,
                                                         RenderFormat depth = RenderFormat::UNKNOWN) {
        RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = layout.get();
        desc.vertexShader = vertexShader.get();
        desc.pixelShader = pixelShader.get();
        // Copies the formats into the description's fixed array, so callers must not pass more
        // formats than that array holds; an empty list gives a depth-only pipeline.
        std::copy(colors.begin(), colors.end(), desc.renderTargetFormat);
        desc.renderTargetCount = uint32_t(colors.size());
        desc.depthTargetFormat = depth;
        return device->createGraphicsPipeline(desc);
    }

    // Everything a draw needs, on the list; the fixture's pipeline draws into
    // one RGBA8 target.
    void bindGraphics(const RenderFramebuffer* target, const RenderPipeline* pipeline = nullptr) {
        // The viewport and scissor cover the fixture's 32-by-32 target; smaller framebuffers rely
        // on the list clamping the scissor.
        list->setFramebuffer(target);
        list->setViewports(RenderViewport{0, 0, 32, 32, 0, 1});
        list->setScissors(RenderRect{0, 0, 32, 32});
        list->setPipeline(pipeline != nullptr ? pipeline : graphics.get());
        list->setGraphicsPipelineLayout(layout.get());
        list->setGraphicsDescriptorSet(set.get(), 0);
        // Five words fill the whole 20-byte range; the fifth word starts at byte 16, where the
        // first test checks for the value 5.
        const uint32_t constants[5] = {1, 2, 3, 4, 5};
        list->setGraphicsPushConstants(0, constants);
    }

    // The compute layout empties the push-constant store both bind points
    // share, so the constants are set again.
    void bindCompute() {
        // The same setPipeline call serves both bind points, and the layout is set after the
        // pipeline but before the constants.
        list->setPipeline(compute.get());
        list->setComputePipelineLayout(layout.get());
        list->setComputeDescriptorSet(set.get(), 0);
        const uint32_t constants[5] = {6, 7, 8, 9, 10};
        list->setComputePushConstants(0, constants);
    }

    // The static_cast assumes the fixture's list is a MetalCommandList; it exposes internal state
    // such as pushConstants, stageFences, loadActions, clearValues and framebuffer.
    MetalCommandList* metalList() const { return static_cast<MetalCommandList*>(list.get()); }

    std::unique_ptr<RenderShader> vertexShader, pixelShader, kernel;
    RenderDescriptorSetBuilder setBuilder;
    uint32_t bufferIndex = 0, textureIndex = 0;
    std::unique_ptr<RenderPipelineLayout> layout;
    std::unique_ptr<RenderPipeline> graphics, compute;
    std::unique_ptr<RenderDescriptorSet> set;
    std::unique_ptr<RenderBuffer> storage;
    std::unique_ptr<RenderTexture> sampled, target;
    std::unique_ptr<RenderFramebuffer> framebuffer;
};

// Both draws share one framebuffer and one binding, so they land in a single render encoder whose
// state calls appear once each.
TEST_F(MetalCommandListTest, TwoDrawsOnOnePassSetTheStateOnce) {
    list->begin();
    bindGraphics(framebuffer.get());
    list->drawInstanced(3, 1, 0, 0);
    list->drawInstanced(6, 2, 3, 1);
    submitAndWait();
    // The list is preceded by a separate wait command buffer, so the list's own work is in
    // buffers[1].
    std::vector<MTL::CommandBuffer*> buffers = committed();
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers[0]->labelText(), "Wait Command Buffer");
    EXPECT_EQ(buffers[1]->labelText(), "Vesk Command List");
    ASSERT_EQ(buffers[1]->encoders().size(), 1u);
    MTL::CommandEncoder* render = buffers[1]->encoders()[0];
    EXPECT_EQ(render->labelText(), "Graphics Render Encoder");
    EXPECT_EQ(countCalls(render, "setRenderPipelineState"), 1u);
    EXPECT_EQ(countCalls(render, "setDepthStencilState"), 1u);
    EXPECT_EQ(countCalls(render, "setViewports"), 1u);
    EXPECT_EQ(countCalls(render, "setScissorRects"), 1u);
    EXPECT_EQ(countCalls(render, "setVertexBytes"), 1u);
    EXPECT_EQ(countCalls(render, "setFragmentBytes"), 1u);
    // Values the encoder already has are not set again.
    EXPECT_EQ(countCalls(render, "setCullMode"), 0u);
    EXPECT_EQ(countCalls(render, "setStencilReferenceValue"), 0u);
    // Unlike cull mode and stencil reference, depth clip mode is recorded once.
    EXPECT_EQ(countCalls(render, "setDepthClipMode"), 1u);
    // Every vertex-buffer slot once (buffer indices 12 to 30), then the set's
    // argument buffer at 0.
    std::vector<int64_t> expected;
    for (int64_t slot = 12; slot <= 30; slot++) {
        expected.push_back(slot);
    }
    expected.push_back(0);
    EXPECT_EQ(vertexBufferIndices(render), expected);
    const std::vector<Call> draws = render->recorder().callsNamed("drawPrimitives");
    ASSERT_EQ(draws.size(), 2u);
    // drawInstanced(6, 2, 3, 1) is recorded as triangle, start vertex 3, vertex count 6, instance
    // count 2, base instance 1.
    EXPECT_EQ(draws[1].values, (std::vector<int64_t>{MTL::PrimitiveTypeTriangle, 3, 6, 2, 1}));
    // Push constants: the 20-byte range travels as 32 bytes, the rest zero.
    const Call bytes = render->recorder().callsNamed("setVertexBytes")[0];
    // The first recorded value is the uploaded length: 20 bytes rounded up to 32.
    EXPECT_EQ(bytes.values, (std::vector<int64_t>{32, 8}));
    // Byte 16 is the start of the fifth word, 4 times 4 bytes in.
    EXPECT_EQ(bytes.bytes[16], 5);
    EXPECT_EQ(std::vector<uint8_t>(bytes.bytes.begin() + 20, bytes.bytes.end()), std::vector<uint8_t>(12, 0));
}

// A dispatch between two draws ends the render pass; the next pass loads what
// the first drew and sets every piece of graphics state again.
TEST_F(MetalCommandListTest, ADispatchBetweenDrawsEndsThePassAndStateIsAppliedAgain) {
    // The clear comes before the first draw, so the first pass clears its attachment; the second
    // pass must load it to keep what was drawn.
    list->begin();
    bindGraphics(framebuffer.get());
    list->clearColor(0, RenderColor{0, 0, 0, 1});
    list->drawInstanced(3, 1, 0, 0);
    bindCompute();
    list->dispatch(4, 1, 1);
    list->drawInstanced(3, 1, 0, 0);
    submitAndWait();
    const std::vector<MTL::CommandEncoder*> encoders = committedEncoders();
    ASSERT_EQ(encoders.size(), 3u);
    EXPECT_EQ(encoders[1]->labelText(), "Compute Encoder");
    const auto* first = static_cast<MTL::RenderCommandEncoder*>(encoders[0]);
    const auto* second = static_cast<MTL::RenderCommandEncoder*>(encoders[2]);
    EXPECT_EQ(first->pass.colorAttachments[0].loadAction, MTL::LoadActionClear);
    EXPECT_EQ(second->pass.colorAttachments[0].loadAction, MTL::LoadActionLoad);
    for (const char* call : {"setRenderPipelineState", "setDepthStencilState", "setViewports", "setScissorRects",
                             "setVertexBytes", "setFragmentBytes", "setFragmentBuffer"}) {
        EXPECT_EQ(countCalls(encoders[2], call), 1u) << call;
    }
    // Twenty binds: the 19 vertex-buffer slots at indices 12 through 30, plus the argument buffer
    // at 0.
    EXPECT_EQ(vertexBufferIndices(encoders[2]).size(), 20u);
    const std::vector<std::string> computeCalls = encoders[1]->recorder().callNames();
    const std::vector<std::string> expected = {"setComputePipelineState",
                                               "setBuffer",
                                               "setBytes",
                                               "dispatchThreadgroups",
                                               "updateFence",
                                               "updateFence",
                                               "endEncoding"};
    EXPECT_EQ(computeCalls, expected);
    const Call dispatch = encoders[1]->recorder().callsNamed("dispatchThreadgroups")[0];
    // Four groups in x, each of 64 threads, taken from the compute pipeline's group size.
    EXPECT_EQ(dispatch.values, (std::vector<int64_t>{4, 1, 1, 64, 1, 1}));
}

// A barrier makes the next encoder of the destination stage wait for the fence
// the source stage's last encoder updated; that stage's next encoder updates a
// fresh fence.
TEST_F(MetalCommandListTest, BarriersBecomeFencesBetweenStages) {
    // This first barrier comes before any encoder has ended, so the render encoder it affects has
    // nothing to wait for.
    list->begin();
    list->barriers(RenderBarrierStage::GRAPHICS, RenderBufferBarrier{storage.get(), 1});
    bindGraphics(framebuffer.get());
    list->drawInstanced(3, 1, 0, 0);
    // The compute stage is the destination and the draw before it the source, so the compute
    // encoder waits for the fence the render encoder updated.
    list->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{storage.get(), 2});
    bindCompute();
    list->dispatch(1, 1, 1);
    // This draw opens a new render encoder; Graphics Fence 0 was already updated in this
    // recording, so it updates Graphics Fence 1.
    list->drawInstanced(3, 1, 0, 0);
    submitAndWait();
    const std::vector<MTL::CommandEncoder*> encoders = committedEncoders();
    ASSERT_EQ(encoders.size(), 3u);
    // The first object of each fence call is the fence, whose label identifies the stage and the
    // per-recording counter.
    auto fenceLabels = [](MTL::CommandEncoder* encoder, const char* call) {
        std::vector<std::string> labels;
        for (const Call& c : encoder->recorder().callsNamed(call)) {
            labels.push_back(static_cast<const MTL::Fence*>(c.objects[0])->labelText());
        }
        return labels;
    };
    using Labels = std::vector<std::string>;
    EXPECT_EQ(fenceLabels(encoders[0], "waitForFence"), Labels{});
    // Besides its stage fence, each encoder's last fence update is the timestamp query fence.
    EXPECT_EQ(fenceLabels(encoders[0], "updateFence"), (Labels{"Graphics Fence 0", "Timestamp Query Fence"}));
    EXPECT_EQ(fenceLabels(encoders[1], "waitForFence"), Labels{"Graphics Fence 0"});
    EXPECT_EQ(fenceLabels(encoders[1], "updateFence"), (Labels{"Compute Fence 0", "Timestamp Query Fence"}));
    EXPECT_EQ(fenceLabels(encoders[2], "waitForFence"), Labels{"Graphics Fence 0"});
    EXPECT_EQ(fenceLabels(encoders[2], "updateFence"), (Labels{"Graphics Fence 1", "Timestamp Query Fence"}));
    // Waits come first in an encoder.
    EXPECT_EQ(encoders[1]->recorder().callNames().front(), "waitForFence");

    // The fences are kept for the next recording, which starts from fence 0.
    list->begin();
    list->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{storage.get(), 1});
    list->dispatch(1, 1, 1);
    submitAndWait();
    const std::vector<MTL::CommandEncoder*> next = committedEncoders();
    ASSERT_EQ(next.size(), 1u);
    // The compute stage was the source, but no compute encoder has ended in
    // this recording yet: nothing to wait for.
    EXPECT_EQ(fenceLabels(next[0], "waitForFence"), Labels{});
    EXPECT_EQ(fenceLabels(next[0], "updateFence"), (Labels{"Compute Fence 0", "Timestamp Query Fence"}));
    // The first recording created Graphics Fences 0 and 1; both are kept even though this
    // recording used no graphics encoder.
    EXPECT_EQ(metalList()->stageFences[MetalStageGraphics].size(), 2u);
}

TEST_F(MetalCommandListTest, PushConstantsAreOneStoreRoundedTo16Bytes) {
    list->begin();
    list->setGraphicsPipelineLayout(layout.get());
    const uint32_t whole[5] = {10, 11, 12, 13, 14};
    // The whole 20-byte range is written at offset 0 of range 0, and the store is sized to 32
    // bytes.
    list->setGraphicsPushConstants(0, whole);
    const uint32_t patch = 99;
    // Four bytes at offset 4 replace only the second word: 11 becomes 99 and the other words keep
    // their values.
    list->setGraphicsPushConstants(0, &patch, 4, 4);
    ASSERT_EQ(metalList()->pushConstants.size(), 1u);
    const MetalCommandList::PushConstantData& stored = metalList()->pushConstants[0];
    EXPECT_EQ(stored.size, 32u);
    ASSERT_EQ(stored.data.size(), 32u);
    uint32_t words[8];
    memcpy(words, stored.data.data(), sizeof(words));
    EXPECT_EQ(std::vector<uint32_t>(words, words + 8), (std::vector<uint32_t>{10, 99, 12, 13, 14, 0, 0, 0}));

    // Past the range's end: refused with a line.
    testing::internal::CaptureStderr();
    // 24 + 16 = 40 bytes overruns the 20-byte range, so nothing is written and one message goes to
    // stderr.
    list->setGraphicsPushConstants(0, whole, 24, 16);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Push constants of 16 bytes at offset 24 do not fit range 0 of 20 bytes.\n");

    // One store for both bind points: a new compute layout empties it.
    RenderPipelineLayoutBuilder otherBuilder;
    // An empty layout has no push-constant ranges; setting it for compute must still clear the
    // store the graphics layout filled.
    otherBuilder.begin();
    otherBuilder.end();
    auto other = device->createPipelineLayout(otherBuilder.getPipelineLayoutDesc());
    list->setComputePipelineLayout(other.get());
    EXPECT_TRUE(metalList()->pushConstants.empty());
    // The list is ended without being submitted, since this test only inspects stored state.
    list->end();
}

TEST_F(MetalCommandListTest, EmptyVertexSlotsTakeTheDevicesNullBuffer) {
    auto vertices = device->createBuffer(RenderBufferDesc::DefaultBuffer(64, RenderBufferFlag::VERTEX));
    // The first view starts 16 bytes into a 64-byte buffer and covers the remaining 48 bytes; the
    // second view is empty.
    const RenderVertexBufferView views[2] = {{vertices->at(16), 48}, {}};
    list->begin();
    bindGraphics(framebuffer.get());
    // Slot n is bound at buffer index 12 + n, so slots 3 and 4 become indices 15 and 16.
    list->setVertexBuffers(3, views, 2, nullptr);
    list->drawInstanced(3, 1, 0, 0);
    submitAndWait();
    const std::vector<MTL::CommandEncoder*> encoders = committedEncoders();
    // The device's shared null vertex buffer is what empty views are expected to bind.
    const MTL::Buffer* nullBuffer = static_cast<MetalBuffer*>(metalDevice()->nullVertexBuffer.get())->mtl;
    for (const Call& call : encoders[0]->recorder().callsNamed("setVertexBuffer")) {
        if (call.values[1] == 15) {
            EXPECT_EQ(call.objects[0], static_cast<MetalBuffer*>(vertices.get())->mtl);
            EXPECT_EQ(call.values[0], 16);
        }
        if (call.values[1] == 16) {
            EXPECT_EQ(call.objects[0], nullBuffer);
        }
    }
}

TEST_F(MetalCommandListTest, ScissorsStayInsideTheFramebuffer) {
    // A 16-by-16 depth-only framebuffer gives a smaller bound than the 32-by-32 color framebuffer.
    auto depth = device->createTexture(
        RenderTextureDesc::Texture2D(16, 16, 1, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET));
    auto depthOnly = makeFramebuffer({}, depth.get());
    auto none = makeFramebuffer({});
    const auto* big = static_cast<const MetalFramebuffer*>(framebuffer.get());
    const auto* small = static_cast<const MetalFramebuffer*>(depthOnly.get());
    const auto* empty = static_cast<const MetalFramebuffer*>(none.get());
    EXPECT_EQ(small->getWidth(), 16u);
    EXPECT_EQ(empty->getWidth(), 0u);
    // A rect is left, top, right, bottom; the expected scissor is x, y, width, height after
    // clamping.
    struct Case {
        RenderRect rect;
        const MetalFramebuffer* framebuffer;
        NS::UInteger x, y, width, height;
    };
    // Examples: {4, 6, 20, 12} on the 32-by-32 framebuffer keeps x 4 and y 6 with width 20 - 4 =
    // 16 and height 12 - 6 = 6. {-10, -10, 50, 50} is cut to the whole 32 by 32. An empty rect
    // such as {5, 5, 5, 9}, or one starting past the right edge, gives all zeros, origin included.
    // With no framebuffer only negative edges are clipped.
    const Case cases[] = {
        {{-10, -10, 50, 50}, big, 0, 0, 32, 32},   {{40, 0, 60, 10}, big, 0, 0, 0, 0},
        {{5, 5, 5, 9}, big, 0, 0, 0, 0},           {{4, 6, 20, 12}, big, 4, 6, 16, 6},
        {{-3, -3, 10, 10}, nullptr, 0, 0, 10, 10}, {{0, 0, 32, 32}, small, 0, 0, 16, 16},
        {{0, 0, 32, 32}, empty, 0, 0, 0, 0},       {{-8, -8, -1, -1}, nullptr, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                        << c.rect.bottom);
        // Each case calls the clamping function directly, with no list involved.
        const MTL::ScissorRect scissor = clampScissorRectIfNecessary(c.rect, c.framebuffer);
        EXPECT_EQ(scissor.x, c.x);
        EXPECT_EQ(scissor.y, c.y);
        EXPECT_EQ(scissor.width, c.width);
        EXPECT_EQ(scissor.height, c.height);
    }

    // Scissors set before a smaller framebuffer are clamped to the one they
    // are drawn with.
    auto depthPipeline = makeGraphicsPipeline({}, RenderFormat::D32_FLOAT);
    list->begin();
    // The scissor set before the depth-only framebuffer is bound; the second call after binding is
    // what the draw uses.
    list->setScissors(RenderRect{0, 0, 32, 32});
    bindGraphics(depthOnly.get(), depthPipeline.get());
    list->setScissors(RenderRect{0, 0, 32, 32});
    list->drawInstanced(3, 1, 0, 0);
    submitAndWait();
    const Call scissors = committedEncoders()[0]->recorder().callsNamed("setScissorRects")[0];
    // The first value is the number of rects; the full 32-by-32 rect is clamped to the 16-by-16
    // depth target.
    EXPECT_EQ(scissors.values, (std::vector<int64_t>{1, 0, 0, 16, 16}));
}

TEST_F(MetalCommandListTest, WholeTargetClearsRideOnTheNextPass) {
    auto second = device->createTexture(
        RenderTextureDesc::Texture2D(32, 32, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
    auto depth = device->createTexture(
        RenderTextureDesc::Texture2D(32, 32, 1, RenderFormat::D32_FLOAT_S8_UINT, RenderTextureFlag::DEPTH_TARGET));
    // Two color targets and a combined depth-stencil texture give four load actions, ordered color
    // 0, color 1, depth, stencil.
    auto two = makeFramebuffer({target.get(), second.get()}, depth.get());
    auto twoPipeline = makeGraphicsPipeline({RenderFormat::R8G8B8A8_UNORM, RenderFormat::R8G8B8A8_UNORM},
                                            RenderFormat::D32_FLOAT_S8_UINT);

    // Attachment 1 cleared, 0 loaded; a second draw stays in the same pass.
    list->begin();
    bindGraphics(two.get(), twoPipeline.get());
    list->clearColor(1, RenderColor{0, 1, 0, 1});
    // The depth buffer is cleared to 1.0 and stencil is left alone, so only depth changes to
    // Clear.
    list->clearDepthStencil(true, false, 1.0f, 0);
    // The clears only mark load actions; no encoder opens until the draw, and that draw's pass
    // carries them.
    EXPECT_EQ(metalList()->loadActions, (std::vector<MTL::LoadAction>{MTL::LoadActionLoad, MTL::LoadActionClear,
                                                                      MTL::LoadActionClear, MTL::LoadActionLoad}));
    list->drawInstanced(3, 1, 0, 0);
    list->drawInstanced(3, 1, 0, 0);
    submitAndWait();
    EXPECT_EQ(describeWork(committed()),
              (std::vector<std::string>{"pass c0=load c1=clear d=clear s=load", "draw 3", "draw 3"}));

    // A clear followed only by the end of the list still clears.
    list->begin();
    list->setFramebuffer(two.get());
    // Clears stencil only, to 7; the value is stored as a float in the fourth clear slot.
    list->clearDepthStencil(false, true, 0.0f, 7);
    EXPECT_EQ(metalList()->clearValues[3].values[0], 7.0f);
    // With neither flag set this call changes nothing, so the earlier stencil clear still stands.
    list->clearDepthStencil(false, false, 0.0f, 0);
    submitAndWait();
    const std::vector<MTL::CommandEncoder*> encoders = committedEncoders();
    // No draws were recorded, yet one render encoder is committed, so the pending clear still
    // takes effect.
    EXPECT_EQ(describeWork(committed()).size(), 0u);
    ASSERT_EQ(encoders.size(), 1u);
    const MTL::RenderPassSettings& pass = static_cast<MTL::RenderCommandEncoder*>(encoders[0])->pass;
    EXPECT_EQ(pass.stencilAttachment.loadAction, MTL::LoadActionClear);
    EXPECT_EQ(pass.stencilAttachment.clearStencil, 7u);
    EXPECT_EQ(pass.depthAttachment.loadAction, MTL::LoadActionLoad);
    // Depth and stencil attachments point at the one combined depth-stencil texture.
    EXPECT_EQ(pass.stencilAttachment.texture, pass.depthAttachment.texture);
}

// Bound pipelines, layouts, sets and push constants outlive end and begin; the
// framebuffer does not.
TEST_F(MetalCommandListTest, BindingsSurviveTheNextBegin) {
    // After submission the list drops its framebuffer, so the next recording must set it again.
    list->begin();
    bindGraphics(framebuffer.get());
    list->drawInstanced(3, 1, 0, 0);
    submitAndWait();
    committed();
    EXPECT_EQ(metalList()->framebuffer, nullptr);
    list->begin();
    // Only the framebuffer is set again; pipeline, layout, set and push constants come from the
    // previous recording and are each applied once.
    list->setFramebuffer(framebuffer.get());
    list->drawInstanced(3, 1, 0, 0);
    submitAndWait();
    MTL::CommandEncoder* render = committedEncoders()[0];
    EXPECT_EQ(countCalls(render, "setRenderPipelineState"), 1u);
    EXPECT_EQ(countCalls(render, "setFragmentBuffer"), 1u);
    EXPECT_EQ(countCalls(render, "setVertexBytes"), 1u);
    EXPECT_EQ(countCalls(render, "drawPrimitives"), 1u);
}

TEST_F(MetalCommandListTest, EncodersOpenInTheOrderOfTheWork) {
    auto source = device->createBuffer(RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::NONE));
    list->begin();
    // Both copies go into one blit encoder, since nothing else comes between them.
    list->copyBuffer(storage.get(), source.get());
    list->copyBufferRegion(storage.get()->at(16), source.get()->at(0), 16);
    bindCompute();
    list->dispatch(2, 2, 1);
    // The copy after the dispatch cannot join the earlier blit encoder, so a second one opens
    // after the compute encoder.
    list->copyBuffer(source.get(), storage.get());
    submitAndWait();
    std::vector<std::string> labels;
    for (MTL::CommandEncoder* encoder : committedEncoders()) {
        labels.push_back(encoder->labelText());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Copy Blit Encoder", "Compute Encoder", "Copy Blit Encoder"}));
}

// Reports a system profile with OS major version 14; the test below first asserts that the device
// then has no residency set.
class MetalEncoderResidencyTest : public MetalCommandListTest {
public:
    metal_standin::SystemProfile systemProfile() const override {
        metal_standin::SystemProfile profile;
        profile.osMajorVersion = 14;
        return profile;
    }
};

// Without a residency set, render and compute encoders declare the buffers
// kept resident and everything their sets refer to before they end; blit
// encoders declare nothing.
TEST_F(MetalEncoderResidencyTest, EncodersDeclareWhatTheirSetsReach) {
    ASSERT_EQ(metalDevice()->residencySet, nullptr);
    // An always-resident upload buffer is referenced by no set, yet render and compute encoders
    // still declare it.
    auto resident = device->createBuffer(RenderBufferDesc::UploadBuffer(16, RenderBufferFlag::ALWAYS_RESIDENT));
    const MTL::Resource* residentMtl = static_cast<MetalBuffer*>(resident.get())->mtl;
    const MTL::Resource* storageMtl = static_cast<MetalBuffer*>(storage.get())->mtl;
    const MTL::Resource* textureMtl = static_cast<MetalTexture*>(sampled.get())->mtl;
    list->begin();
    bindCompute();
    list->dispatch(1, 1, 1);
    list->copyBuffer(storage.get(), resident.get());
    bindGraphics(framebuffer.get());
    list->drawInstanced(3, 1, 0, 0);
    submitAndWait();
    const std::vector<MTL::CommandEncoder*> encoders = committedEncoders();
    ASSERT_EQ(encoders.size(), 3u);
    const int64_t readWrite = MTL::ResourceUsageRead | MTL::ResourceUsageWrite;
    // Maps each declared resource to its recorded values: the usage, and for render encoders also
    // the stages.
    auto uses = [](MTL::CommandEncoder* encoder) {
        std::map<const void*, std::vector<int64_t>> used;
        for (const Call& call : encoder->recorder().callsNamed("useResource")) {
            used[call.objects[0]] = call.values;
        }
        return used;
    };
    // Buffers are declared read-write and the sampled texture read-only, without stages for
    // compute.
    const std::map<const void*, std::vector<int64_t>> computeUses = {
        {residentMtl, {readWrite}}, {storageMtl, {readWrite}}, {textureMtl, {MTL::ResourceUsageRead}}};
    EXPECT_EQ(uses(encoders[0]), computeUses);
    // The blit encoder from the copy declares nothing, though it uses the storage buffer and the
    // resident buffer.
    EXPECT_TRUE(uses(encoders[1]).empty());
    // Render encoders add stages to each declaration, both vertex and fragment for every resource.
    const int64_t stages = MTL::RenderStageVertex | MTL::RenderStageFragment;
    const std::map<const void*, std::vector<int64_t>> renderUses = {{residentMtl, {readWrite, stages}},
                                                                    {storageMtl, {readWrite, stages}},
                                                                    {textureMtl, {MTL::ResourceUsageRead, stages}}};
    EXPECT_EQ(uses(encoders[2]), renderUses);
    // Declared after the work, before the encoder ends.
    const std::vector<std::string> names = encoders[0]->recorder().callNames();
    const auto firstUse = std::find(names.begin(), names.end(), "useResource");
    // The dispatch is recorded before the first useResource, so the declarations follow the work.
    EXPECT_LT(std::find(names.begin(), names.end(), "dispatchThreadgroups"), firstUse);
}

} // namespace
} // namespace sorvo::test
