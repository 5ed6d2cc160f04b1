/*
 * Draws a RasterDraw on the device into a Size by Size target and reads it back, in either of two
 * forms. SetUp fills every bounded-table slot with random textures and a TMEM image, picks the
 * target's starting colour and depth, builds the pipeline layout, compiles the dynamic programs
 * and parses the specializable ones. drawDynamic caches one ubershader pipeline per depth and
 * coverage combination. drawSpecialized runs the parsed programs through pryne's optimizer with
 * the draw's render words as specialization constants. Both forms, and drawWithPixelProgram, end
 * in render, which uploads the starting contents, binds the four descriptor sets, draws, and reads
 * back the result, resolving it first when multisampled.
 */
#include "raster_harness.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "sorvo/render_builders.h"
#include "vesk_programs/vesk_raster_programs.h"
#include "vesk_programs/vesk_raster_shader.h"
#include "vesk_programs/vesk_render_target_formats.h"

namespace Vesk::test {

using namespace sorvo;

namespace {

// Where multisampled targets start: opaque mid grey, depth 0.75.
constexpr uint32_t MultisampledStartColor = 0xFF808080u;
constexpr float MultisampledStartDepth = 0.75f;

// Bit `index` of `word`, counted from the least significant bit.
bool bit(uint32_t word, uint32_t index) {
    return ((word >> index) & 1) != 0;
}

// The blender fields that make a draw blend with the target.
bool blendsWithMemory(uint32_t omL, uint32_t cycle) {
    // The P, A, M and B fields sit two bits apart, first cycle from bit 30 down and second cycle
    // from bit 28 down. A P or M of 1 is taken as the memory colour. With force blend set, that
    // memory input counts only when its paired field (A for P, B for M) is not 3.
    const bool forceBlend = bit(omL, 14);
    const uint32_t p1 = (omL >> 30) & 3, a1 = (omL >> 26) & 3, m1 = (omL >> 22) & 3, b1 = (omL >> 18) & 3;
    const uint32_t p2 = (omL >> 28) & 3, a2 = (omL >> 24) & 3, m2 = (omL >> 20) & 3, b2 = (omL >> 16) & 3;
    // In two cycles the second cycle is checked first; if it does not blend, the first cycle's
    // fields are still checked below.
    if (cycle == 1) {
        const bool blends = forceBlend ? ((a2 != 3 && p2 == 1) || (m2 == 1 && b2 != 3)) : p2 == 1;
        if (blends) {
            return true;
        }
    }
    // Cycle type 3 never blends here. Copy mode (2) never reaches this function from
    // rasterStateOf.
    if (cycle == 3) {
        return false;
    }
    // Without force blend, one cycle blends exactly when first-cycle P is memory. A two-cycle draw
    // without force blend falls through to the paired-field test below.
    if (!forceBlend && cycle == 0) {
        return p1 == 1;
    }
    // Example: the edge cases' Translucent word sets A1 = 2, M1 = 1, B1 = 0 and force blend; M1 is
    // 1 and B1 is not 3, so this returns true.
    return (p1 == 1 && a1 != 3) || (m1 == 1 && b1 != 3);
}

} // namespace

// Copy mode (cycle 2) leaves culling, depth compare, depth update and blending at RasterState's
// defaults. Coverage accumulation and the no-depth-clip flag come from the words in every cycle
// type.
RasterState rasterStateOf(const interop::RenderParams& words) {
    RasterState state;
    const uint32_t cycle = (words.omH >> 20) & 3;
    if (cycle != 2) {
        state.culling = bit(words.flags, 2);
        // Depth compare needs other mode L bit 4 set and the two-bit field at bits 10 and 11 not
        // equal to 3.
        state.zCmp = bit(words.omL, 4) && ((words.omL >> 10) & 3) != 3;
        state.zUpd = bit(words.omL, 5);
        state.alphaBlend = blendsWithMemory(words.omL, cycle);
    }
    state.cvgAdd = bit(words.omL, 8);
    state.noDepthClip = bit(words.flags, 1);
    return state;
}

void RasterHarness::SetUp() {
    ProgramsOnDevice::SetUp();
    // A fixed seed, so every run and every test sees the same texels, TMEM bytes and starting
    // colours.
    std::mt19937 random(2024);

    // Every slot of the bounded tables holds a texture with three levels and a
    // TMEM image.
    for (uint32_t slot = 0; slot < BoundedTextureTableSize; slot++) {
        textures.push_back(device->createTexture(
            RenderTextureDesc::Texture2D(TextureSize, TextureSize, 3, RenderFormat::R8G8B8A8_UNORM)));
        for (uint32_t level = 0; level < 3; level++) {
            // Each level halves the side: TextureSize, then half of it, then a quarter.
            const uint32_t size = TextureSize >> level;
            std::vector<uint32_t> texels(size * size);
            for (uint32_t& texel : texels) {
                texel = random();
            }
            uploadTexture(textures.back().get(), RenderFormat::R8G8B8A8_UNORM, size, size, texels.data(),
                          texels.size() * 4, RenderTextureLayout::SHADER_READ, level);
            // Only level 0's texels are kept on the CPU for the checks to compare against.
            if (level == 0) {
                slotTexels.push_back(texels);
            }
        }
        std::vector<uint8_t> tmem(4096);
        for (uint8_t& byte : tmem) {
            byte = uint8_t(random());
        }
        tmemImages.push_back(makeTMEM(tmem));
    }

    // The background depth ramps across x from 0.3 to just under 0.7. The starting depth takes 97
    // steps from 0.2 to about 0.893. Its minimum, 0.2, falls where i is a multiple of 97,
    // including i = 0, so pixel (0, 0) holds the nearest depth.
    std::vector<float> background(Size * Size);
    startDepth.resize(Size * Size);
    startColor.resize(Size * Size);
    for (uint32_t i = 0; i < Size * Size; i++) {
        background[i] = 0.3f + 0.4f * float(i % Size) / Size;
        startDepth[i] = 0.2f + 0.7f * float((i * 7) % 97) / 97.0f;
        startColor[i] = random();
    }
    const bool multisampled = sampleCount > 1;
    // Multisampled targets are cleared to constants rather than uploaded, so the CPU copies are
    // overwritten to match what render clears them to.
    if (multisampled) {
        backgroundDepth = makeDepthTarget(Size, Size, sampleCount, 0.5f);
        std::fill(startColor.begin(), startColor.end(), MultisampledStartColor);
        std::fill(startDepth.begin(), startDepth.end(), MultisampledStartDepth);
    } else {
        backgroundDepth =
            makeTexture(Size, Size, RenderFormat::D32_FLOAT, background.data(), RenderTextureFlag::DEPTH_TARGET);
    }

    // Push constants for both stages, then the sets in the order render binds them: 0 common, 1
    // texture table, 2 TMEM table (same description), 3 framebuffer.
    RenderPipelineLayoutBuilder builder;
    builder.begin();
    builder.addPushConstant(sizeof(interop::RasterParams), RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL);
    const FramebufferRendererDescriptorCommonSet common(library->samplerLibrary, false, nullptr);
    const FramebufferRendererDescriptorTextureSet table(nullptr, BoundedTextureTableSize, TextureTableMode::Bounded);
    const FramebufferRendererDescriptorFramebufferSet framebuffer(nullptr);
    builder.addDescriptorSet(common.description());
    builder.addDescriptorSet(table.description());
    builder.addDescriptorSet(table.description());
    builder.addDescriptorSet(framebuffer.description());
    builder.end();
    layout = device->createPipelineLayout(builder.getPipelineLayoutDesc());
    ASSERT_TRUE(layout->isValid());

    // The dynamic programs are compiled once and shared by every dynamic pipeline and by
    // drawWithPixelProgram.
    dynamicVertex = createShaderProgram(device.get(), RenderShaderFormat::SPIRV, rasterVertexProgram(false, true),
                                        VertexEntryPoint);
    dynamicPixel = createShaderProgram(device.get(), RenderShaderFormat::SPIRV,
                                       rasterPixelProgram(false, true, multisampled, TextureTableMode::Bounded),
                                       PixelEntryPoint);

    // Parsed modules are kept for respecialize: a smooth and a flat variant of each stage. A parse
    // failure fails SetUp.
    auto parse = [](pryne::Shader& shader, const ShaderProgram& program) {
        ASSERT_TRUE(shader.parse(program.spirv, program.spirvSize));
    };
    parse(vertex, rasterVertexProgram(true, false));
    parse(vertexFlat, rasterVertexProgram(true, true));
    parse(pixel, rasterPixelProgram(true, false, multisampled, TextureTableMode::Bounded));
    parse(pixelFlat, rasterPixelProgram(true, true, multisampled, TextureTableMode::Bounded));
}

void RasterHarness::TearDown() {
    // Pipelines and shaders go before the layout, and every device object is released before the
    // base class's TearDown runs.
    dynamicPipelines.clear();
    dynamicVertex.reset();
    dynamicPixel.reset();
    layout.reset();
    textures.clear();
    tmemImages.clear();
    backgroundDepth.reset();
    ProgramsOnDevice::TearDown();
}

std::unique_ptr<RenderPipeline> RasterHarness::createPipeline(const RenderShader* vertexShader,
                                                             const RenderShader* pixelShader,
                                                             const RasterState& state) const {
    // The renderer's own pipeline state, so both forms are drawn as the renderer draws them.
    PipelineCreation creation;
    creation.device = device.get();
    creation.pipelineLayout = layout.get();
    creation.vertexShader = vertexShader;
    creation.pixelShader = pixelShader;
    creation.alphaBlend = state.alphaBlend;
    creation.culling = state.culling;
    creation.noDepthClip = state.noDepthClip;
    creation.zCmp = state.zCmp;
    creation.zUpd = state.zUpd;
    creation.cvgAdd = state.cvgAdd;
    creation.multisampling.sampleCount = sampleCount;
    return RasterShader::createPipeline(creation);
}

// Five specialization constants, ids 0 to 4, carry the two other mode words, the two combiner
// words and the flags. Flags bit 3 picks the smooth modules over the flat ones. The pixel stage is
// optimized only if the vertex stage succeeded.
bool RasterHarness::respecialize(const interop::RenderParams& words, std::vector<uint8_t>& vertexProgram,
                                 std::vector<uint8_t>& pixelProgram) const {
    const std::vector<pryne::SpecConstant> constants = {
        {0, {words.omL}}, {1, {words.omH}}, {2, {words.ccL}}, {3, {words.ccH}}, {4, {words.flags}}};
    const bool smooth = bit(words.flags, 3);
    const pryne::Options options{true};
    return pryne::Optimizer::run(smooth ? vertex : vertexFlat, constants.data(), uint32_t(constants.size()),
                                 vertexProgram, options) &&
           pryne::Optimizer::run(smooth ? pixel : pixelFlat, constants.data(), uint32_t(constants.size()),
                                 pixelProgram, options);
}

RasterImage RasterHarness::drawDynamic(const RasterDraw& draw) {
    RasterState state = rasterStateOf(draw.words);
    // The ubershader blends always, never culls in fixed function and never
    // clips depth; only depth test, write and coverage accumulation vary.
    const uint32_t index = uint32_t(state.zCmp) | uint32_t(state.zUpd) << 1 | uint32_t(state.cvgAdd) << 2;
    std::unique_ptr<RenderPipeline>& pipeline = dynamicPipelines[index];
    // The forced values are set only when the pipeline is first built. A cached pipeline ignores
    // the draw's culling, blending and depth-clip state.
    if (pipeline == nullptr) {
        state.alphaBlend = true;
        state.culling = false;
        state.noDepthClip = true;
        pipeline = createPipeline(dynamicVertex.get(), dynamicPixel.get(), state);
    }
    return render(draw, pipeline.get());
}

// Builds a fresh pipeline on each call, pairing the given pixel program with the dynamic vertex
// program under a default RasterState.
RasterImage RasterHarness::drawWithPixelProgram(const ShaderProgram& program, const RasterDraw& draw) {
    auto pixelShader = createShaderProgram(device.get(), RenderShaderFormat::SPIRV, program, PixelEntryPoint);
    auto pipeline = createPipeline(dynamicVertex.get(), pixelShader.get(), RasterState());
    return render(draw, pipeline.get());
}

// Counts pixels whose colour or depth differs from the start. When multisampled, render returns
// the start depth everywhere, so only colour changes are counted.
uint32_t RasterHarness::changedPixels(const RasterImage& image) const {
    uint32_t changed = 0;
    for (uint32_t i = 0; i < Size * Size; i++) {
        changed += (image.color[i] != startColor[i] || image.depth[i] != startDepth[i]) ? 1 : 0;
    }
    return changed;
}

// Returns false when the optimizer fails or the pipeline is invalid, and leaves `image` untouched
// in those cases.
bool RasterHarness::drawSpecialized(const RasterDraw& draw, RasterImage& image) {
    std::vector<uint8_t> vertexProgram;
    std::vector<uint8_t> pixelProgram;
    if (!respecialize(draw.words, vertexProgram, pixelProgram)) {
        return false;
    }
    auto vertexShader =
        device->createShader(vertexProgram.data(), vertexProgram.size(), VertexEntryPoint, RenderShaderFormat::SPIRV);
    auto pixelShader =
        device->createShader(pixelProgram.data(), pixelProgram.size(), PixelEntryPoint, RenderShaderFormat::SPIRV);
    auto pipeline = createPipeline(vertexShader.get(), pixelShader.get(), rasterStateOf(draw.words));
    if (!pipeline->isValid()) {
        return false;
    }
    image = render(draw, pipeline.get());
    return true;
}

RasterImage RasterHarness::render(const RasterDraw& draw, const RenderPipeline* pipeline) {
    RasterImage image;
    std::unique_ptr<RenderTexture> color;
    std::unique_ptr<RenderTexture> depth;
    if (sampleCount > 1) {
        // The low byte of the start colour, 0x80, gives the clear grey, about 0.502.
        const float grey = float(MultisampledStartColor & 0xFF) / 255.0f;
        color = makeColorTarget(Size, Size, RenderTargetFormats::colorBufferFormat(false), sampleCount,
                                RenderColor{grey, grey, grey, 1.0f});
        depth = makeDepthTarget(Size, Size, sampleCount, MultisampledStartDepth);
    } else {
        color = device->createTexture(RenderTextureDesc::Texture2D(
            Size, Size, 1, RenderTargetFormats::colorBufferFormat(false), RenderTextureFlag::RENDER_TARGET));
        depth = device->createTexture(
            RenderTextureDesc::Texture2D(Size, Size, 1, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET));
        uploadTexture(color.get(), RenderFormat::R8G8B8A8_UNORM, Size, Size, startColor.data(), startColor.size() * 4,
                      RenderTextureLayout::COLOR_WRITE);
        uploadTexture(depth.get(), RenderFormat::D32_FLOAT, Size, Size, startDepth.data(), startDepth.size() * 4,
                      RenderTextureLayout::DEPTH_WRITE);
    }

    const uint32_t constantFlags = RenderBufferFlag::CONSTANT;
    auto frameParams = makeFilledBuffer(&draw.frame, sizeof(draw.frame), constantFlags);
    auto framebufferParams = makeFilledBuffer(&draw.framebuffer, sizeof(draw.framebuffer), constantFlags);
    auto rdpParams = makeDataBuffer(&draw.rdp, sizeof(draw.rdp));
    auto rdpTiles = makeDataBuffer(draw.rdpTiles.data(), sizeof(draw.rdpTiles));
    auto gpuTiles = makeDataBuffer(draw.gpuTiles.data(), sizeof(draw.gpuTiles));
    // renderIndex + 1 copies of the draw's indices, so the entry the shaders look up at
    // renderIndex exists. A renderIndex of 3 gives 4 entries.
    const std::vector<interop::RenderIndices> renderIndices(draw.renderIndex + 1, draw.indices);
    auto indices = makeDataBuffer(renderIndices.data(), renderIndices.size() * sizeof(interop::RenderIndices));
    auto renderParams = makeDataBuffer(&draw.words, sizeof(draw.words));
    std::vector<hlsl::float4> positions;
    std::vector<hlsl::float2> texCoords;
    std::vector<hlsl::float4> colors;
    for (const RasterVertex& vertex : draw.vertices) {
        positions.push_back(vertex.position);
        texCoords.push_back(vertex.texCoord);
        colors.push_back(vertex.color);
    }
    const uint32_t vertexFlags = RenderBufferFlag::VERTEX;
    // Sizes in bytes: 16 for each float4 position and colour, 8 for each float2 texture
    // coordinate.
    auto positionBuffer = makeFilledBuffer(positions.data(), positions.size() * 16, vertexFlags);
    auto texCoordBuffer = makeFilledBuffer(texCoords.data(), texCoords.size() * 8, vertexFlags);
    auto colorBuffer = makeFilledBuffer(colors.data(), colors.size() * 16, vertexFlags);

    FramebufferRendererDescriptorCommonSet common(library->samplerLibrary, false, device.get());
    common.get()->setBuffer(common.FrParams, frameParams.get());
    common.get()->setBuffer(common.instanceRDPParams, rdpParams.get());
    common.get()->setBuffer(common.RDPTiles, rdpTiles.get());
    common.get()->setBuffer(common.GPUTiles, gpuTiles.get());
    common.get()->setBuffer(common.instanceRenderIndices, indices.get());
    common.get()->setBuffer(common.DynamicRenderParams, renderParams.get());
    // Two bounded tables, filled slot for slot: the textures and the TMEM images.
    FramebufferRendererDescriptorTextureSet textureTable(device.get(), BoundedTextureTableSize, TextureTableMode::Bounded);
    FramebufferRendererDescriptorTextureSet tmemTable(device.get(), BoundedTextureTableSize, TextureTableMode::Bounded);
    for (uint32_t slot = 0; slot < BoundedTextureTableSize; slot++) {
        textureTable.get()->setTexture(textureTable.textures + slot, textures[slot].get(),
                                       RenderTextureLayout::SHADER_READ);
        tmemTable.get()->setTexture(tmemTable.textures + slot, tmemImages[slot].get(), RenderTextureLayout::SHADER_READ);
    }
    FramebufferRendererDescriptorFramebufferSet framebufferSet(device.get());
    framebufferSet.get()->setBuffer(framebufferSet.FbParams, framebufferParams.get());
    // The slot 0 texture stands as the framebuffer colour texture in set 3.
    framebufferSet.get()->setTexture(framebufferSet.colorTexture, textures[0].get(), RenderTextureLayout::SHADER_READ);
    framebufferSet.get()->setTexture(framebufferSet.gBackgroundDepth, backgroundDepth.get(),
                                     RenderTextureLayout::SHADER_READ);

    const RenderTexture* attachments[] = {color.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = attachments;
    framebufferDesc.colorAttachmentsCount = 1;
    framebufferDesc.depthAttachment = depth.get();
    auto framebuffer = device->createFramebuffer(framebufferDesc);

    interop::RasterParams push;
    push.renderIndex = draw.renderIndex;
    push.screenScale = {1.0f, 1.0f};
    push.screenOffset = {0.0f, 0.0f};
    const RenderVertexBufferView views[3] = {{positionBuffer->at(0), uint32_t(positions.size() * 16)},
                                             {texCoordBuffer->at(0), uint32_t(texCoords.size() * 8)},
                                             {colorBuffer->at(0), uint32_t(colors.size() * 16)}};
    list->begin();
    list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{color.get(), RenderTextureLayout::COLOR_WRITE});
    list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{depth.get(), RenderTextureLayout::DEPTH_WRITE});
    list->setFramebuffer(framebuffer.get());
    // The viewport spans the target with depth 0 to 1, and the scissor covers the whole target.
    list->setViewports(RenderViewport{0.0f, 0.0f, float(Size), float(Size), 0.0f, 1.0f});
    list->setScissors(RenderRect{0, 0, int32_t(Size), int32_t(Size)});
    list->setPipeline(pipeline);
    list->setGraphicsPipelineLayout(layout.get());
    list->setGraphicsPushConstants(0, &push);
    list->setGraphicsDescriptorSet(common.get(), 0);
    list->setGraphicsDescriptorSet(textureTable.get(), 1);
    list->setGraphicsDescriptorSet(tmemTable.get(), 2);
    list->setGraphicsDescriptorSet(framebufferSet.get(), 3);
    list->setVertexBuffers(0, views, 3, RasterInputSlots);
    list->drawInstanced(uint32_t(draw.vertices.size()), 1, 0, 0);
    // The framebuffer is unbound before submission; submitAndWait returns once the draw has
    // finished, so the readback below sees its results.
    list->setFramebuffer(nullptr);
    submitAndWait();

    image.color.resize(Size * Size);
    // Multisampled colour is resolved into a single-sample texture before reading. Depth is not
    // read back; the image reports the start depth, so depth writes are invisible to checks in
    // this mode.
    if (sampleCount > 1) {
        auto resolved = device->createTexture(
            RenderTextureDesc::Texture2D(Size, Size, 1, RenderTargetFormats::colorBufferFormat(false)));
        list->begin();
        list->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{color.get(), RenderTextureLayout::RESOLVE_SOURCE});
        list->barriers(RenderBarrierStage::COPY,
                       RenderTextureBarrier{resolved.get(), RenderTextureLayout::RESOLVE_DEST});
        list->resolveTexture(resolved.get(), color.get());
        submitAndWait();
        const std::vector<uint8_t> colorBytes = readTexture(resolved.get(), RenderFormat::R8G8B8A8_UNORM, Size, Size);
        memcpy(image.color.data(), colorBytes.data(), colorBytes.size());
        image.depth.assign(Size * Size, MultisampledStartDepth);
        return image;
    }
    // Single-sample targets are read directly, both colour and depth, row by row into Size * Size
    // entries.
    const std::vector<uint8_t> colorBytes = readTexture(color.get(), RenderFormat::R8G8B8A8_UNORM, Size, Size);
    const std::vector<uint8_t> depthBytes = readTexture(depth.get(), RenderFormat::D32_FLOAT, Size, Size);
    image.depth.resize(Size * Size);
    memcpy(image.color.data(), colorBytes.data(), colorBytes.size());
    memcpy(image.depth.data(), depthBytes.data(), depthBytes.size());
    return image;
}

} // namespace Vesk::test
