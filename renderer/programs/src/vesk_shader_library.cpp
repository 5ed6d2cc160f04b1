/*
 * Builds the shared shader records. These are compute pipelines for scaling, filtering,
 * framebuffer reads and writes, histograms, RSP vertex work and texture decode, plus full-screen
 * pipelines for composition, texture copy and video-interface output. The sampler sets are created
 * first because several descriptor sets take samplers from samplerLibrary. Compute records come
 * from buildCompute, given a group size, a push-constant size and the layout descriptions.
 * Full-screen records need buildLayout to succeed first, then pair one shared full-screen vertex
 * program with a pixel program.
 */
#include "vesk_programs/vesk_shader_library.h"

#include "vesk_programs/vesk_effect_descriptor_sets.h"
#include "vesk_programs/vesk_framebuffer_descriptor_sets.h"
#include "vesk_programs/vesk_render_target_formats.h"
#include "vesk_programs/vesk_rsp_descriptor_sets.h"
#include "vesk_textures/vesk_texture_decode.h"
#include "vesk_shader_record_builder.h"

namespace Vesk {

namespace {

// Thread-group sizes: 8 by 8 for the image passes, 64 in a row for the RSP passes, and one for
// single-thread work.
constexpr std::array<uint32_t, 3> Group8x8 = {8, 8, 1};
constexpr std::array<uint32_t, 3> Group64 = {64, 1, 1};
constexpr std::array<uint32_t, 3> GroupOne = {1, 1, 1};
constexpr uint32_t PixelStage = sorvo::RenderShaderStageFlag::PIXEL;

} // namespace

ShaderRecord::~ShaderRecord() {
    // The pipeline is released before the layout it was built against.
    pipeline.reset();
    pipelineLayout.reset();
}

ShaderLibrary::ShaderLibrary(bool usesHDR, bool usesHardwareResolve)
    : usesHDR(usesHDR), usesHardwareResolve(usesHardwareResolve) {}

void ShaderLibrary::setupCommonShaders(sorvo::RenderInterface* renderInterface, sorvo::RenderDevice* device) {
    // Both filter sets must exist before the descriptor sets below read their samplers.
    samplerLibrary.nearest.create(device, sorvo::RenderFilter::NEAREST);
    samplerLibrary.linear.create(device, sorvo::RenderFilter::LINEAR);

    ShaderRecordBuilder builder(device, renderInterface->getCapabilities().shaderFormat);
    const std::unique_ptr<sorvo::RenderShader> fullScreen =
        builder.createProgram(VESK_SHADER_PROGRAM(FullScreenVS), VertexEntryPoint);
    // The pixel program lives only for this call and is dropped once its pipeline is built; the
    // vertex program is shared by every full-screen record.
    auto fullScreenRecord = [&](ShaderRecord& record, const char* name, const ShaderProgram& program,
                                const FullScreenState& state) {
        const std::unique_ptr<sorvo::RenderShader> pixel = builder.createProgram(program, PixelEntryPoint);
        builder.buildFullScreenPipeline(record, name, fullScreen.get(), pixel.get(), state);
    };

    // The descriptor set is a temporary; its description stays alive until the end of this
    // statement, which covers the whole call.
    builder.buildCompute(bicubicScaling, "bicubicScaling", VESK_SHADER_PROGRAM(BicubicScalingCS), Group8x8, 16,
                         {&BicubicScalingDescriptorSet(samplerLibrary, nullptr).description()});
    builder.buildCompute(boxFilter, "boxFilter", VESK_SHADER_PROGRAM(BoxFilterCS), Group8x8, 24,
                         {&BoxFilterDescriptorSet(nullptr).description()});
    // A push-constant size of 0 with no stage requests no push constants. The pipeline is built
    // only if the layout was.
    if (builder.buildLayout(compose, "compose", 0, 0,
                            {&RaytracingComposeDescriptorSet(samplerLibrary, nullptr).description()})) {
        fullScreenRecord(compose, "compose", VESK_SHADER_PROGRAM(ComposePS),
                         {.targetFormat = sorvo::RenderFormat::R32G32B32A32_FLOAT, .alphaBlend = true});
    }
    // idle has no push constants and no sets, and runs one thread per group.
    builder.buildCompute(idle, "idle", VESK_SHADER_PROGRAM(IdleCS), GroupOne, 0, {});
    builder.buildCompute(fbChangesClear, "fbChangesClear", VESK_SHADER_PROGRAM(FbChangesClearCS), GroupOne, 0,
                         {&FramebufferClearChangesDescriptorSet(nullptr).description()});

    // Both read passes use these two sets, so they are kept as named locals rather than
    // temporaries.
    const FramebufferReadChangesDescriptorBufferSet readBufferSet(nullptr);
    const FramebufferReadChangesDescriptorChangesSet readChangesSet(nullptr);
    builder.buildCompute(fbReadAnyChanges, "fbReadAnyChanges", VESK_SHADER_PROGRAM(FbReadAnyChangesCS), Group8x8, 36,
                         {&readBufferSet.description(), &readChangesSet.description()});
    builder.buildCompute(fbReadAnyFull, "fbReadAnyFull", VESK_SHADER_PROGRAM(FbReadAnyFullCS), Group8x8, 36,
                         {&readBufferSet.description(), &readChangesSet.description()});
    builder.buildCompute(fbReinterpret, "fbReinterpret", VESK_SHADER_PROGRAM(FbReinterpretCS), Group8x8, 52,
                         {&ReinterpretDescriptorSet(nullptr).description()});

    const FramebufferWriteDescriptorBufferSet writeBufferSet(nullptr);
    const FramebufferWriteDescriptorTextureSet writeTextureSet(nullptr);
    // One pair of write sets serves the colour, depth and multisampled-depth writes.
    const ShaderRecordBuilder::Sets writeSets = {&writeBufferSet.description(), &writeTextureSet.description()};
    builder.buildCompute(fbWriteColor, "fbWriteColor", VESK_SHADER_PROGRAM(FbWriteColorCS), Group8x8, 36, writeSets);
    builder.buildCompute(fbWriteDepth, "fbWriteDepth", VESK_SHADER_PROGRAM(FbWriteDepthCS), Group8x8, 36, writeSets);
    builder.buildCompute(fbWriteDepthMS, "fbWriteDepthMS", VESK_SHADER_PROGRAM(FbWriteDepthCSMS), Group8x8, 36,
                         writeSets);

    builder.buildCompute(gaussianFilterRGB3x3, "gaussianFilterRGB3x3", VESK_SHADER_PROGRAM(GaussianFilterRGB3x3CS),
                         Group8x8, 16, {&GaussianFilterDescriptorSet(samplerLibrary, nullptr).description()});
    builder.buildCompute(histogramAverage, "histogramAverage", VESK_SHADER_PROGRAM(HistogramAverageCS), Group8x8, 20,
                         {&HistogramAverageDescriptorSet(nullptr).description()});
    builder.buildCompute(histogramClear, "histogramClear", VESK_SHADER_PROGRAM(HistogramClearCS), Group8x8, 0,
                         {&HistogramClearDescriptorSet(nullptr).description()});
    builder.buildCompute(histogramSet, "histogramSet", VESK_SHADER_PROGRAM(HistogramSetCS), GroupOne, 4,
                         {&HistogramSetDescriptorSet(nullptr).description()});
    builder.buildCompute(luminanceHistogram, "luminanceHistogram", VESK_SHADER_PROGRAM(LuminanceHistogramCS), Group8x8,
                         16, {&LuminanceHistogramDescriptorSet(nullptr).description()});
    builder.buildCompute(rspModify, "rspModify", VESK_SHADER_PROGRAM(RSPModifyCS), Group64, 4,
                         {&RSPModifyDescriptorSet(nullptr).description()});
    builder.buildCompute(rspProcess, "rspProcess", VESK_SHADER_PROGRAM(RSPProcessCS), Group64, 16,
                         {&RSPProcessDescriptorSet(nullptr).description()});
    builder.buildCompute(rspSmoothNormal, "rspSmoothNormal", VESK_SHADER_PROGRAM(RSPSmoothNormalCS), Group64, 8,
                         {&RSPSmoothNormalDescriptorSet(nullptr).description()});
    builder.buildCompute(rspWorld, "rspWorld", VESK_SHADER_PROGRAM(RSPWorldCS), Group64, 16,
                         {&RSPWorldDescriptorSet(nullptr).description()});

    // Unlike compose, textureCopy gives its push constants to the pixel stage only and renders to
    // the colour buffer format, which depends on usesHDR.
    if (builder.buildLayout(textureCopy, "textureCopy", 16, PixelStage,
                            {&TextureCopyDescriptorSet(nullptr).description()})) {
        fullScreenRecord(textureCopy, "textureCopy", VESK_SHADER_PROGRAM(TextureCopyPS),
                         {.targetFormat = RenderTargetFormats::colorBufferFormat(usesHDR)});
    }
    builder.buildCompute(textureDecode, "textureDecode", VESK_SHADER_PROGRAM(TextureDecodeCS), Group8x8, 32,
                         {&TextureDecodeDescriptorSet(nullptr).description()});

    // The video-interface passes draw into the swap chain's format; both pixel
    // programs exist before their layouts.
    const std::unique_ptr<sorvo::RenderShader> regular =
        builder.createProgram(VESK_SHADER_PROGRAM(VideoInterfacePSRegular), PixelEntryPoint);
    const std::unique_ptr<sorvo::RenderShader> pixel =
        builder.createProgram(VESK_SHADER_PROGRAM(VideoInterfacePSPixel), PixelEntryPoint);
    const FullScreenState swapChain = {.targetFormat = sorvo::RenderFormat::B8G8R8A8_UNORM};
    // The nearest variant samples through the nearest set's border sampler. The two variants below
    // share one descriptor set built on the linear border sampler.
    if (builder.buildLayout(videoInterfaceNearest, "videoInterfaceNearest", 20, PixelStage,
                            {&VideoInterfaceDescriptorSet(samplerLibrary.nearest.borderBorder.get(), nullptr)
                                  .description()})) {
        builder.buildFullScreenPipeline(videoInterfaceNearest, "videoInterfaceNearest", fullScreen.get(),
                                        regular.get(), swapChain);
    }
    const VideoInterfaceDescriptorSet linearSet(samplerLibrary.linear.borderBorder.get(), nullptr);
    // Both layouts are built before either pipeline, and each pipeline is built only if its own
    // layout succeeded.
    const bool linearLayout =
        builder.buildLayout(videoInterfaceLinear, "videoInterfaceLinear", 20, PixelStage, {&linearSet.description()});
    const bool pixelLayout =
        builder.buildLayout(videoInterfacePixel, "videoInterfacePixel", 20, PixelStage, {&linearSet.description()});
    if (linearLayout) {
        builder.buildFullScreenPipeline(videoInterfaceLinear, "videoInterfaceLinear", fullScreen.get(), regular.get(),
                                        swapChain);
    }
    if (pixelLayout) {
        // Only videoInterfacePixel uses the pixel program; the nearest and linear variants both
        // draw with the regular one.
        builder.buildFullScreenPipeline(videoInterfacePixel, "videoInterfacePixel", fullScreen.get(), pixel.get(),
                                        swapChain);
    }
}

} // namespace Vesk
