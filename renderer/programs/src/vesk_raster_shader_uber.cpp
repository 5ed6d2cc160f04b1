/*
 * Builds the raster ubershader: one vertex program, one pixel program, a pipeline layout of a
 * push-constant block and four descriptor sets, and one pipeline for each combination of depth
 * compare, depth update and coverage add. The combinations are spread round-robin over up to
 * threadCount lists, and each list is created on its own thread; threads other than the first wait
 * until the state-0 pipeline has been attempted. The calling thread builds the three post-blend
 * dither pipelines in the meantime. waitForPipelineCreation joins the threads and frees the
 * programs, and the destructor calls it before releasing the pipelines the threads write.
 */
#include "vesk_programs/vesk_raster_shader_uber.h"

#include <algorithm>

#include "sorvo/render_builders.h"
#include "vesk_programs/vesk_raster_descriptor_sets.h"
#include "vesk_programs/vesk_raster_programs.h"
#include "vesk_programs/vesk_shader_library.h"
#include "vesk_programs/vesk_shader_program.h"
#include "vesk_programs/vesk_shader_records.h"

namespace Vesk {

using namespace sorvo;

namespace {

// A post-blend noise pass: adds to or takes from the colour the raster draw
// left (one and one), keeping the target's alpha (zero and one).
std::unique_ptr<RenderPipeline> createPostBlendPipeline(PipelineCreation creation, RenderShaderFormat format,
                                                        const ShaderProgram& program, RenderBlendOperation operation) {
    std::unique_ptr<RenderShader> pixel = createShaderProgram(creation.device, format, program, PixelEntryPoint);
    creation.pixelShader = pixel.get();
    // creation is taken by value, so turning off depth and culling here leaves the caller's base
    // untouched for the next post-blend pipeline.
    creation.zCmp = false;
    creation.zUpd = false;
    creation.culling = false;
    RenderGraphicsPipelineDesc desc = RasterShader::pipelineDesc(creation);
    RenderBlendDesc& blend = desc.renderTargetBlend[0];
    blend.blendEnabled = true;
    blend.srcBlend = RenderBlend::ONE;
    blend.dstBlend = RenderBlend::ONE;
    // With both colour factors ONE, ADD gives dst + src and REV_SUBTRACT gives dst - src. For
    // example, dst 0.5 with noise 0.1 gives 0.6 or 0.4.
    blend.blendOp = operation;
    blend.srcBlendAlpha = RenderBlend::ZERO;
    blend.dstBlendAlpha = RenderBlend::ONE;
    blend.blendOpAlpha = RenderBlendOperation::ADD;
    return creation.device->createGraphicsPipeline(desc);
}

} // namespace

RasterShaderUber::RasterShaderUber(RenderDevice* device, RenderShaderFormat shaderFormat,
                                   const RenderMultisampling& multisampling, const ShaderLibrary* library,
                                   uint32_t threadCount) {
    // Other shader formats get no ubershader; marking creation done lets waitForPipelineCreation
    // return at once.
    if (shaderFormat != RenderShaderFormat::SPIRV && shaderFormat != RenderShaderFormat::METAL) {
        pipelinesCreated = true;
        return;
    }
    const bool multisampled = multisampling.sampleCount >= 2;
    const TextureTableMode mode = textureTableMode(device->getCapabilities());
    vertexShader = createShaderProgram(device, shaderFormat, rasterVertexProgram(false, true), VertexEntryPoint);
    pixelShader =
        createShaderProgram(device, shaderFormat, rasterPixelProgram(false, true, multisampled, mode), PixelEntryPoint);

    const bool raytracing = device->getCapabilities().raytracing;
    const FramebufferRendererDescriptorCommonSet common(library->samplerLibrary, raytracing, nullptr);
    const FramebufferRendererDescriptorTextureSet textures(nullptr, textureTableSize(mode), mode);
    const FramebufferRendererDescriptorFramebufferSet framebuffer(nullptr);
    RenderPipelineLayoutBuilder builder;
    builder.begin();
    builder.addPushConstant(sizeof(interop::RasterParams),
                            RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL);
    builder.addDescriptorSet(common.description());
    builder.addDescriptorSet(textures.description());
    // The texture set description is added twice, giving two texture-table sets between the common
    // set and the framebuffer set.
    builder.addDescriptorSet(textures.description());
    builder.addDescriptorSet(framebuffer.description());
    builder.end();
    pipelineLayout = device->createPipelineLayout(builder.getPipelineLayoutDesc());

    PipelineCreation base;
    base.device = device;
    base.pipelineLayout = pipelineLayout.get();
    base.vertexShader = vertexShader.get();
    base.pixelShader = pixelShader.get();
    base.alphaBlend = true;
    base.noDepthClip = true;
    base.usesHDR = library->usesHDR;
    base.multisampling = multisampling;
    // There is at least one list and never more lists than pipelines, so no thread starts with
    // nothing to do.
    const uint32_t lists = std::clamp(threadCount, 1u, PipelineCount);
    pipelineCreations.resize(lists);
    for (uint32_t i = 0; i < PipelineCount; i++) {
        PipelineCreation creation = base;
        // The bits of i pick the state: bit 0 is depth compare, bit 1 depth update and bit 2
        // coverage add. For example, i = 5 means compare on, update off and coverage add on.
        creation.zCmp = (i & 1) != 0;
        creation.zUpd = (i & 2) != 0;
        creation.cvgAdd = (i & 4) != 0;
        // Pipelines are assigned round-robin: with 3 lists, i = 0, 3 and 6 go to list 0.
        // Combination 0, with all bits clear, always lands first in list 0.
        pipelineCreations[i % lists].push_back(creation);
    }
    for (uint32_t i = 0; i < lists; i++) {
        pipelineThreads.emplace_back(&RasterShaderUber::threadCreatePipelines, this, i);
    }

    postBlendAddPipeline = createPostBlendPipeline(base, shaderFormat, VESK_SHADER_PROGRAM(PostBlendDitherNoiseAddPS),
                                                   RenderBlendOperation::ADD);
    postBlendSubPipeline = createPostBlendPipeline(base, shaderFormat, VESK_SHADER_PROGRAM(PostBlendDitherNoiseSubPS),
                                                   RenderBlendOperation::REV_SUBTRACT);
    postBlendSubNegativePipeline = createPostBlendPipeline(
        base, shaderFormat, VESK_SHADER_PROGRAM(PostBlendDitherNoiseSubNegativePS), RenderBlendOperation::REV_SUBTRACT);
}

RasterShaderUber::~RasterShaderUber() {
    waitForPipelineCreation();
    postBlendSubNegativePipeline.reset();
    postBlendSubPipeline.reset();
    postBlendAddPipeline.reset();
    for (auto& pipeline : pipelines) pipeline.reset();
    pipelineLayout.reset();
}

void RasterShaderUber::threadCreatePipelines(uint32_t index) {
    // Every other thread blocks until the state-0 pipeline has been attempted; the flag is set
    // whatever createPipeline returns.
    if (index != 0) {
        std::unique_lock lock(firstPipelineMutex);
        firstPipelineCondition.wait(lock, [this] { return firstPipelineAttempted; });
    }
    for (const PipelineCreation& creation : pipelineCreations[index]) {
        const uint32_t state = pipelineStateIndex(creation.zCmp, creation.zUpd, creation.cvgAdd);
        if (state != 0) {
            pipelines[state] = RasterShader::createPipeline(creation);
            continue;
        }
        {
            // Pipeline 0 is stored and the flag set under the mutex the waiters use, so they
            // cannot miss the change.
            std::lock_guard lock(firstPipelineMutex);
            pipelines[0] = RasterShader::createPipeline(creation);
            firstPipelineAttempted = true;
        }
        firstPipelineCondition.notify_all();
    }
}

void RasterShaderUber::waitForPipelineCreation() {
    if (pipelinesCreated) return;
    // The threads are joined before the creation lists and programs are freed, because the threads
    // read both.
    for (std::thread& thread : pipelineThreads) thread.join();
    pipelineThreads.clear();
    pipelineCreations.clear();
    pixelShader.reset();
    vertexShader.reset();
    pipelinesCreated = true;
}

} // namespace Vesk
