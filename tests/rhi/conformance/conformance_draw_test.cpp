/*
 * Checks that each backend draws correctly into one square RGBA8 target owned by the
 * DrawConformance fixture. makeTarget creates the texture and its framebuffer and must run before
 * beginDrawing, which opens the shared list and clears it. After that, a pipeline from
 * makeTrianglePipeline or makeTexturedPipeline is bound, buffers or a set are attached, and the
 * test draws, submits and waits. Every draw is checked against the backend's recorded work, and
 * its pixels are read back only where the backend executes work. TearDown releases the framebuffer
 * and the target before the base fixture closes the device.
 */
#include <cstring>

#include "conformance_draw_fixture.h"

namespace sorvo::test {
namespace {

// Laid out as 24 bytes, with position in the first 8 and colour in the next 16. The slot stride
// and the element offsets below depend on this order.
struct Vertex {
    float x, y;
    float r, g, b, a;
};

// The upper-left half of the target (Vulkan's y runs downwards).
const Vertex triangle[3] = {
    {-1.0f, -1.0f, 0.0f, 1.0f, 0.0f, 1.0f},
    {1.0f, -1.0f, 0.0f, 1.0f, 0.0f, 1.0f},
    {-1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f},
};

// One per-vertex slot whose stride is sizeof(Vertex), so vertex n starts n*24 bytes into the
// buffer.
const RenderInputSlot slot{0, sizeof(Vertex), RenderInputSlotClassification::PER_VERTEX_DATA};
// POSITION reads two floats at offset 0, and COLOR reads four floats starting 8 bytes in, right
// after x and y. Reordering Vertex's fields means changing these offsets.
const RenderInputElement elements[2] = {
    {"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0},
    {"COLOR", 0, 1, RenderFormat::R32G32B32A32_FLOAT, 0, 8},
};

// The shaders and layout of the pipeline, drawing into one RGBA8 target.
RenderGraphicsPipelineDesc targetPipelineDesc(const TestPipeline& pipeline) {
    // Sets only what both pipelines share; callers add multisampling or vertex input. The single
    // colour format matches the target that makeTarget creates.
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = pipeline.layout.get();
    desc.vertexShader = pipeline.vertexShader.get();
    desc.pixelShader = pipeline.pixelShader.get();
    desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    desc.renderTargetCount = 1;
    return desc;
}

} // namespace

// Creates a size-by-size target with the given sample count and a framebuffer on it; any pipeline
// drawn into it must be built with the same sample count. Because this is a helper, a failed
// ASSERT_TRUE returns from makeTarget only, and the calling test keeps running.
void DrawConformance::makeTarget(uint32_t size, uint32_t samples) {
    RenderTextureDesc desc =
        RenderTextureDesc::Texture2D(size, size, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    desc.multisampling.sampleCount = samples;
    target = device->createTexture(desc);
    const RenderTexture* colors[] = {target.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = colors;
    framebufferDesc.colorAttachmentsCount = 1;
    framebuffer = device->createFramebuffer(framebufferDesc);
    ASSERT_TRUE(framebuffer->isValid());
    // Stored here and read by beginDrawing for the viewport and scissor, so makeTarget has to be
    // called first.
    targetSize = size;
}

void DrawConformance::beginDrawing(RenderColor clear) {
    // Starts recording on the fixture's shared list; the caller ends the recording with
    // submitAndWait.
    list->begin();
    list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{target.get(), RenderTextureLayout::COLOR_WRITE});
    list->setFramebuffer(framebuffer.get());
    // A clear of attachment 0 issued before any draw is what the expected recorded word "pass
    // c0=clear" describes.
    list->clearColor(0, clear);
    // The viewport spans 0..size in x and y with depth 0..1; on a 32 target this maps clip x from
    // -1..1 to pixels 0..32.
    list->setViewports(RenderViewport{0.0f, 0.0f, float(targetSize), float(targetSize), 0.0f, 1.0f});
    list->setScissors(RenderRect{0, 0, int32_t(targetSize), int32_t(targetSize)});
}

TestPipeline DrawConformance::makeTrianglePipeline(uint32_t samples) {
    TestPipeline made;
    made.vertexShader = makeShader(TestProgram::TriangleVertex);
    made.pixelShader = makeShader(TestProgram::TriangleFragment);
    // An empty layout, because the triangle pipeline takes no descriptors and no push constants.
    RenderPipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin();
    layoutBuilder.end();
    made.layout = device->createPipelineLayout(layoutBuilder.getPipelineLayoutDesc());
    RenderGraphicsPipelineDesc desc = targetPipelineDesc(made);
    // Has to equal the target's sample count; MultisampledTriangleResolvesEdges passes 4 to both.
    desc.multisampling.sampleCount = samples;
    desc.inputSlots = &slot;
    desc.inputSlotsCount = 1;
    desc.inputElements = elements;
    desc.inputElementsCount = 2;
    made.pipeline = device->createGraphicsPipeline(desc);
    return made;
}

// The layout reserves 32 bytes of pixel-stage push constants (eight floats) and then adds the
// caller's set. The builder passed in must already be ended, and the same builder is used to
// create the set that gets bound.
TestPipeline DrawConformance::makeTexturedPipeline(const RenderDescriptorSetBuilder& setBuilder) {
    TestPipeline made;
    made.vertexShader = makeShader(TestProgram::FullscreenVertex);
    made.pixelShader = makeShader(TestProgram::TexturedFragment);
    RenderPipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin();
    layoutBuilder.addPushConstant(32, RenderShaderStageFlag::PIXEL);
    layoutBuilder.addDescriptorSet(setBuilder);
    layoutBuilder.end();
    made.layout = device->createPipelineLayout(layoutBuilder.getPipelineLayoutDesc());
    // No vertex input is described, and draws with this pipeline bind no vertex buffers.
    made.pipeline = device->createGraphicsPipeline(targetPipelineDesc(made));
    return made;
}

// Both calls are needed: the pipeline itself, and the layout that push constants and descriptor
// sets are bound against.
void DrawConformance::bind(const TestPipeline& pipeline) {
    list->setPipeline(pipeline.pipeline.get());
    list->setGraphicsPipelineLayout(pipeline.layout.get());
}

// The framebuffer refers to the target, so it is released first, and both are released before the
// base TearDown resets the device that made them.
void DrawConformance::TearDown() {
    framebuffer.reset();
    target.reset();
    ConformanceTest::TearDown();
}

namespace {

TEST_P(DrawConformance, TriangleFromBuildTimeGlslIsDrawn) {
    makeTarget(32, 1);
    auto vertices = makeFilledBuffer(triangle, sizeof(triangle), RenderBufferFlag::VERTEX);
    const uint16_t indices[3] = {0, 1, 2};
    auto indexBuffer = makeFilledBuffer(indices, sizeof(indices), RenderBufferFlag::INDEX);
    const TestPipeline pipeline = makeTrianglePipeline(1);
    ASSERT_TRUE(pipeline.pipeline->isValid());
    // Read before any drawing so that the pixel checks can be skipped on backends that only record
    // work.
    const bool executes = backend().executesWork();
    // Drops the work recorded by the buffer uploads, so the next expectRecordedWork sees only the
    // pass and the draw.
    forgetRecordedWork();

    const RenderVertexBufferView vertexView{vertices->at(0), sizeof(triangle)};
    const RenderIndexBufferView indexView{indexBuffer->at(0), sizeof(indices), RenderFormat::R16_UINT};
    beginDrawing(RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    bind(pipeline);
    list->setVertexBuffers(0, &vertexView, 1, &slot);
    list->drawInstanced(3, 1, 0, 0);
    submitAndWait();
    // One pass whose load action clears, and one non-indexed draw of three vertices. The index
    // buffer made above is used only by the third draw.
    expectRecordedWork({"pass c0=clear", "draw 3"});
    const uint32_t green = packRGBA(0, 255, 0, 255);
    const uint32_t black = packRGBA(0, 0, 0, 255);
    if (executes) {
        std::vector<uint8_t> image = readTexture(target.get(), RenderFormat::R8G8B8A8_UNORM, 32, 32);
        // Pixel (x, y) has its centre at (x+0.5, y+0.5) and lies inside the upper-left half when
        // x+y+1 < 32. So (0,0), (10,10) with sum 21, and (30,0) with sum 31 are green, while
        // (31,31) and (20,20) with sum 41 stay black.
        EXPECT_EQ(pixelAt(image, 32, 0, 0), green);
        EXPECT_EQ(pixelAt(image, 32, 10, 10), green);
        EXPECT_EQ(pixelAt(image, 32, 30, 0), green);
        EXPECT_EQ(pixelAt(image, 32, 31, 31), black);
        EXPECT_EQ(pixelAt(image, 32, 20, 20), black);
    }

    // A slot without a buffer binds an empty binding; the draw from slot 0 is
    // unaffected.
    const RenderVertexBufferView twoViews[2] = {vertexView, RenderVertexBufferView{}};
    beginDrawing(RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    bind(pipeline);
    list->setVertexBuffers(0, twoViews, 2, &slot);
    list->drawInstanced(3, 1, 0, 0);
    submitAndWait();
    expectRecordedWork({"pass c0=clear", "draw 3"});
    if (executes) {
        std::vector<uint8_t> image = readTexture(target.get(), RenderFormat::R8G8B8A8_UNORM, 32, 32);
        EXPECT_EQ(pixelAt(image, 32, 10, 10), green);
    }

    // The same triangle through an index buffer, over a red background.
    beginDrawing(RenderColor{1.0f, 0.0f, 0.0f, 1.0f});
    bind(pipeline);
    list->setVertexBuffers(0, &vertexView, 1, &slot);
    // Indices 0, 1, 2 pick the same three vertices in order, so the image should match the
    // non-indexed draw.
    list->setIndexBuffer(&indexView);
    list->drawIndexedInstanced(3, 1, 0, 0, 0);
    submitAndWait();
    expectRecordedWork({"pass c0=clear", "draw indexed 3"});
    if (executes) {
        std::vector<uint8_t> image = readTexture(target.get(), RenderFormat::R8G8B8A8_UNORM, 32, 32);
        EXPECT_EQ(pixelAt(image, 32, 10, 10), green);
        // (31,31) lies outside the triangle, so it keeps the red clear colour.
        EXPECT_EQ(pixelAt(image, 32, 31, 31), packRGBA(255, 0, 0, 255));
    }
}

TEST_P(DrawConformance, MultisampledTriangleResolvesEdges) {
    // Four samples on a 16x16 target; the pipeline below uses the same count.
    makeTarget(16, 4);
    auto vertices = makeFilledBuffer(triangle, sizeof(triangle), RenderBufferFlag::VERTEX);
    const TestPipeline pipeline = makeTrianglePipeline(4);
    ASSERT_TRUE(pipeline.pipeline->isValid());
    forgetRecordedWork();

    // A single-sample texture of the same size and format to resolve into. It is read back instead
    // of the multisampled target.
    auto resolved = device->createTexture(RenderTextureDesc::Texture2D(16, 16, 1, RenderFormat::R8G8B8A8_UNORM));
    const RenderVertexBufferView vertexView{vertices->at(0), sizeof(triangle)};
    beginDrawing(RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    bind(pipeline);
    list->setVertexBuffers(0, &vertexView, 1, &slot);
    list->drawInstanced(3, 1, 0, 0);
    const RenderTextureBarrier toResolve[2] = {{target.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                               {resolved.get(), RenderTextureLayout::RESOLVE_DEST}};
    // Both textures change layout in one call. The target leaves COLOR_WRITE only after the draw
    // has been recorded.
    list->barriers(RenderBarrierStage::COPY, nullptr, 0, toResolve, 2);
    list->resolveTexture(resolved.get(), target.get());
    submitAndWait();
    expectRecordedWork({"pass c0=clear", "draw 3", "resolve"});
    if (!backend().executesWork()) {
        return;
    }
    const std::vector<uint8_t> image = readTexture(resolved.get(), RenderFormat::R8G8B8A8_UNORM, 16, 16);
    // (2,2) is well inside the triangle and (14,14) well outside it, so neither pixel is averaged.
    EXPECT_EQ(pixelAt(image, 16, 2, 2), packRGBA(0, 255, 0, 255));
    EXPECT_EQ(pixelAt(image, 16, 14, 14), packRGBA(0, 0, 0, 255));
    // Pixels the diagonal crosses are averaged from their samples.
    int partial = 0;
    for (uint32_t x = 0; x < 16; x++) {
        // Pixel (x, 15-x) has its centre on the edge from (16,0) to (0,16); for example, x=3 gives
        // centre (3.5, 12.5), whose coordinates sum to 16. Part of its four samples fall inside
        // the triangle, so its green byte (bits 8 to 15) should lie strictly between 0 and 255 for
        // at least one x.
        const uint32_t g = (pixelAt(image, 16, x, 15 - x) >> 8) & 0xFF;
        partial += (g > 0 && g < 255) ? 1 : 0;
    }
    EXPECT_GT(partial, 0);
}

} // namespace

// Uses the fixture's device, list and helpers, so it can also be called from fixtures other than
// this suite's test. A failed ASSERT_TRUE inside it returns from this function only.
void runTexturedDrawScenario(DrawConformance& test) {
    RenderDevice* device = test.device.get();
    RenderCommandList* list = test.list.get();
    // A 4x4 target sampling a 2x2 texture, so with nearest filtering each texel fills one 2x2
    // quadrant.
    test.makeTarget(4, 1);
    const uint32_t texels[4] = {packRGBA(255, 0, 0, 255), packRGBA(0, 255, 0, 255), packRGBA(0, 0, 255, 255),
                                packRGBA(255, 255, 255, 255)};
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(2, 2, 1, RenderFormat::R8G8B8A8_UNORM));
    // Leaves the texture in SHADER_READ, the layout that the descriptor write below names.
    test.uploadTexture(texture.get(), RenderFormat::R8G8B8A8_UNORM, 2, 2, texels, sizeof(texels),
                       RenderTextureLayout::SHADER_READ);
    RenderSamplerDesc samplerDesc;
    // Nearest filtering makes quadrant pixels equal their texels exactly, with no blending across
    // the small texture.
    samplerDesc.minFilter = RenderFilter::NEAREST;
    samplerDesc.magFilter = RenderFilter::NEAREST;
    samplerDesc.addressU = RenderTextureAddressMode::CLAMP;
    samplerDesc.addressV = RenderTextureAddressMode::CLAMP;
    auto sampler = device->createSampler(samplerDesc);
    ASSERT_TRUE(sampler->isValid());

    RenderDescriptorSetBuilder setBuilder;
    setBuilder.begin();
    // The returned indices, not the binding numbers 0 and 1, are what setTexture, setSampler and
    // expectDescriptor take.
    const uint32_t textureIndex = setBuilder.addTexture(0);
    const uint32_t samplerIndex = setBuilder.addSampler(1);
    setBuilder.end();
    // Built from the same builder as the set, so the layout and the set describe the same
    // bindings.
    const TestPipeline pipeline = test.makeTexturedPipeline(setBuilder);
    auto set = device->createDescriptorSet(setBuilder.getDescriptorSetDesc());
    set->setTexture(textureIndex, texture.get(), RenderTextureLayout::SHADER_READ);
    set->setSampler(samplerIndex, sampler.get());
    ASSERT_TRUE(pipeline.pipeline->isValid());
    DescriptorTarget textureTarget;
    textureTarget.texture = texture.get();
    DescriptorTarget samplerTarget;
    samplerTarget.sampler = sampler.get();
    // Passes without checking if the backend cannot tell what a descriptor refers to.
    test.expectDescriptor(set.get(), textureIndex, textureTarget);
    test.expectDescriptor(set.get(), samplerIndex, samplerTarget);
    // Drops the texture upload's recorded work, so the first draw's check sees only its own pass
    // and draw.
    test.forgetRecordedWork();

    // Each call clears to grey, binds the set and the tint at push-constant offset 0, draws three
    // vertices and checks for one pass and one draw. It then returns the read-back 4x4 image. The
    // array-reference parameter accepts exactly eight floats, the 32 bytes the layout reserves.
    auto draw = [&](const float(&tint)[8]) {
        test.beginDrawing(RenderColor{0.5f, 0.5f, 0.5f, 1.0f});
        test.bind(pipeline);
        list->setGraphicsDescriptorSet(set.get(), 0);
        list->setGraphicsPushConstants(0, tint);
        list->drawInstanced(3, 1, 0, 0);
        test.submitAndWait();
        test.expectRecordedWork({"pass c0=clear", "draw 3"});
        return test.readTexture(test.target.get(), RenderFormat::R8G8B8A8_UNORM, 4, 4);
    };
    const bool executes = test.backend().executesWork();

    // Multiply by (1, 1, 1, 1), add nothing: the texture itself, one texel per
    // quadrant.
    const float plain[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    std::vector<uint8_t> image = draw(plain);
    if (executes) {
        // (0,0) is in the top-left quadrant and shows texel 0; (3,0) is top-right and shows texel
        // 1; (0,3) is bottom-left and shows texel 2; (3,3) is bottom-right and shows texel 3.
        EXPECT_EQ(pixelAt(image, 4, 0, 0), texels[0]);
        EXPECT_EQ(pixelAt(image, 4, 3, 0), texels[1]);
        EXPECT_EQ(pixelAt(image, 4, 0, 3), texels[2]);
        EXPECT_EQ(pixelAt(image, 4, 3, 3), texels[3]);
    }

    // Halve red and add blue through the push constants.
    const float tinted[8] = {0.5f, 1, 1, 1, 0, 0, 1, 0};
    image = draw(tinted);
    if (executes) {
        // Red sits in the low byte. Texel 0's red of 255 times 0.5 is 127.5, so 128 within 1.
        // Texel 1 is green and gains a blue of 1.0, giving (0,255,255,255).
        EXPECT_NEAR(int(pixelAt(image, 4, 0, 0) & 0xFF), 128, 1);
        EXPECT_EQ(pixelAt(image, 4, 3, 0), packRGBA(0, 255, 255, 255));
    }

    // A cleared texture entry must not keep the old texture; a cleared sampler
    // entry still samples.
    set->setTexture(textureIndex, nullptr, RenderTextureLayout::SHADER_READ);
    set->setSampler(samplerIndex, nullptr);
    // An empty DescriptorTarget expects each entry to refer to nothing.
    test.expectDescriptor(set.get(), textureIndex, {});
    test.expectDescriptor(set.get(), samplerIndex, {});
    // Only alpha is added. A zero texture read times 1, plus (0,0,0,1), gives opaque black in
    // every quadrant, whereas a texture kept from before would still show its colours.
    const float addOnly[8] = {1, 1, 1, 1, 0, 0, 0, 1};
    image = draw(addOnly);
    if (executes) {
        EXPECT_EQ(pixelAt(image, 4, 0, 0), packRGBA(0, 0, 0, 255));
        EXPECT_EQ(pixelAt(image, 4, 3, 3), packRGBA(0, 0, 0, 255));
    }
}

namespace {

TEST_P(DrawConformance, DescriptorSetsSamplePushConstantsTintAndClearedEntriesReadZero) {
    runTexturedDrawScenario(*this);
}

// The sampler is fixed in the set's layout and is never written to the set. The descriptor must
// still report it, and the draw must still sample through it.
TEST_P(DrawConformance, ImmutableSamplersNeedNoWrite) {
    makeTarget(4, 1);
    // All four texels are equal, so any target pixel should show texels[0], whichever texel it
    // samples.
    const uint32_t texels[4] = {packRGBA(10, 20, 30, 255), packRGBA(10, 20, 30, 255), packRGBA(10, 20, 30, 255),
                                packRGBA(10, 20, 30, 255)};
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(2, 2, 1, RenderFormat::R8G8B8A8_UNORM));
    uploadTexture(texture.get(), RenderFormat::R8G8B8A8_UNORM, 2, 2, texels, sizeof(texels),
                  RenderTextureLayout::SHADER_READ);
    // A default sampler description; with uniform texels its filtering does not change the result.
    auto sampler = device->createSampler(RenderSamplerDesc());
    RenderDescriptorSetBuilder setBuilder;
    setBuilder.begin();
    const uint32_t textureIndex = setBuilder.addTexture(0);
    const uint32_t samplerIndex = setBuilder.addImmutableSampler(1, sampler.get());
    setBuilder.end();
    const TestPipeline pipeline = makeTexturedPipeline(setBuilder);
    auto set = device->createDescriptorSet(setBuilder.getDescriptorSetDesc());
    set->setTexture(textureIndex, texture.get(), RenderTextureLayout::SHADER_READ);
    ASSERT_TRUE(pipeline.pipeline->isValid());
    DescriptorTarget samplerTarget;
    samplerTarget.sampler = sampler.get();
    // Checked without any setSampler call, so the immutable sampler alone has to fill the entry.
    expectDescriptor(set.get(), samplerIndex, samplerTarget);

    const float plain[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    beginDrawing(RenderColor{0, 0, 0, 1});
    bind(pipeline);
    list->setGraphicsDescriptorSet(set.get(), 0);
    list->setGraphicsPushConstants(0, plain);
    list->drawInstanced(3, 1, 0, 0);
    submitAndWait();
    if (backend().executesWork()) {
        const std::vector<uint8_t> image = readTexture(target.get(), RenderFormat::R8G8B8A8_UNORM, 4, 4);
        EXPECT_EQ(pixelAt(image, 4, 1, 2), texels[0]);
    }
}

} // namespace
} // namespace sorvo::test
