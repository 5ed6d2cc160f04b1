/*
 * Builds the shader records that depend on the sample count: framebuffer change draws,
 * render-target copies between colour and depth, post-processing, the debug view, the RSP depth
 * test and the texture resolve. multisampledPrograms picks the 2X, 4X or 8X pixel programs. For
 * any other count present is false, and the multisampled copies and the resolve get neither a
 * layout nor a pipeline. Each full-screen record is built only if its layout succeeded, and it
 * pairs one shared full-screen vertex program with its own pixel program.
 */
#include "vesk_programs/vesk_effect_descriptor_sets.h"
#include "vesk_programs/vesk_framebuffer_descriptor_sets.h"
#include "vesk_programs/vesk_raster_descriptor_sets.h"
#include "vesk_programs/vesk_render_target_formats.h"
#include "vesk_programs/vesk_rsp_descriptor_sets.h"
#include "vesk_programs/vesk_shader_library.h"
#include "vesk_shader_record_builder.h"

namespace Vesk {

namespace {

constexpr std::array<uint32_t, 3> GroupOne = {1, 1, 1};
constexpr uint32_t PixelStage = sorvo::RenderShaderStageFlag::PIXEL;

// The multisampled copy and resolve programs of a sample count; a count other
// than 2, 4 or 8 is single-sample mode, which has none.
struct MultisampledPrograms {
    bool present = false;
    ShaderProgram colorToDepth;
    ShaderProgram depthToColor;
    ShaderProgram resolve;
};

// For example, a count of 4 yields the 4X copy and resolve programs, while 1 or 16 falls to the
// default, with present false and empty programs.
MultisampledPrograms multisampledPrograms(uint32_t sampleCount) {
    switch (sampleCount) {
    case 2:
        return {true, VESK_SHADER_PROGRAM(RtCopyColorToDepth2XPS), VESK_SHADER_PROGRAM(RtCopyDepthToColor2XPS),
                VESK_SHADER_PROGRAM(TextureResolveSamples2XPS)};
    case 4:
        return {true, VESK_SHADER_PROGRAM(RtCopyColorToDepth4XPS), VESK_SHADER_PROGRAM(RtCopyDepthToColor4XPS),
                VESK_SHADER_PROGRAM(TextureResolveSamples4XPS)};
    case 8:
        return {true, VESK_SHADER_PROGRAM(RtCopyColorToDepth8XPS), VESK_SHADER_PROGRAM(RtCopyDepthToColor8XPS),
                VESK_SHADER_PROGRAM(TextureResolveSamples8XPS)};
    default: return {};
    }
}

} // namespace

void ShaderLibrary::setupMultisamplingShaders(sorvo::RenderInterface* renderInterface, sorvo::RenderDevice* device,
                                              const sorvo::RenderMultisampling& multisampling) {
    ShaderRecordBuilder builder(device, renderInterface->getCapabilities().shaderFormat);
    const bool raytracing = device->getCapabilities().raytracing;
    const std::unique_ptr<sorvo::RenderShader> fullScreen =
        builder.createProgram(VESK_SHADER_PROGRAM(FullScreenVS), VertexEntryPoint);
    // The programs are picked once here; present decides every multisampled record below.
    const MultisampledPrograms programs = multisampledPrograms(multisampling.sampleCount);
    // The colour format follows usesHDR and is the target of every full-screen record in this
    // function.
    const sorvo::RenderFormat colorFormat = RenderTargetFormats::colorBufferFormat(usesHDR);

    auto fullScreenRecord = [&](ShaderRecord& record, const char* name, const ShaderProgram& program,
                                const FullScreenState& state) {
        const std::unique_ptr<sorvo::RenderShader> pixel = builder.createProgram(program, PixelEntryPoint);
        builder.buildFullScreenPipeline(record, name, fullScreen.get(), pixel.get(), state);
    };

    // One change-draw set serves both the colour and the depth pass.
    const FramebufferDrawChangesDescriptorSet drawChangesSet(nullptr);
    if (builder.buildLayout(fbChangesDrawColor, "fbChangesDrawColor", 8, PixelStage,
                            {&drawChangesSet.description()})) {
        fullScreenRecord(fbChangesDrawColor, "fbChangesDrawColor", VESK_SHADER_PROGRAM(FbChangesDrawColorPS),
                         {.targetFormat = colorFormat, .multisampling = multisampling});
    }
    if (builder.buildLayout(fbChangesDrawDepth, "fbChangesDrawDepth", 8, PixelStage,
                            {&drawChangesSet.description()})) {
        // This uses the same set and push-constant size as the colour pass, but the pipeline also
        // writes depth.
        fullScreenRecord(fbChangesDrawDepth, "fbChangesDrawDepth", VESK_SHADER_PROGRAM(FbChangesDrawDepthPS),
                         {.targetFormat = colorFormat, .multisampling = multisampling, .writesDepth = true});
    }

    // Render-target copies: four layout objects from one description, made in
    // this order; the multisampled ones only when there is a sample count.
    const RenderTargetCopyDescriptorSet copySet(nullptr);
    const bool depthToColorLayout =
        builder.buildLayout(rtCopyDepthToColor, "rtCopyDepthToColor", 4, PixelStage, {&copySet.description()});
    // The && skips buildLayout entirely when present is false, so the record gets no layout and
    // its pipeline step below is skipped too.
    const bool depthToColorMSLayout =
        programs.present && builder.buildLayout(rtCopyDepthToColorMS, "rtCopyDepthToColorMS", 4, PixelStage,
                                                {&copySet.description()});
    const bool colorToDepthLayout =
        builder.buildLayout(rtCopyColorToDepth, "rtCopyColorToDepth", 4, PixelStage, {&copySet.description()});
    const bool colorToDepthMSLayout =
        programs.present && builder.buildLayout(rtCopyColorToDepthMS, "rtCopyColorToDepthMS", 4, PixelStage,
                                                {&copySet.description()});
    if (depthToColorLayout) {
        // The single-sample copies pass no multisampling in their state; only the MS variants take
        // the device's sample count.
        fullScreenRecord(rtCopyDepthToColor, "rtCopyDepthToColor", VESK_SHADER_PROGRAM(RtCopyDepthToColorPS),
                         {.targetFormat = colorFormat});
    }
    if (depthToColorMSLayout) {
        fullScreenRecord(rtCopyDepthToColorMS, "rtCopyDepthToColorMS", programs.depthToColor,
                         {.targetFormat = colorFormat, .multisampling = multisampling});
    }
    if (colorToDepthLayout) {
        // Writing depth is what distinguishes the colour-to-depth pipelines from the
        // depth-to-colour ones, which are built from the same layout description.
        fullScreenRecord(rtCopyColorToDepth, "rtCopyColorToDepth", VESK_SHADER_PROGRAM(RtCopyColorToDepthPS),
                         {.targetFormat = colorFormat, .writesDepth = true});
    }
    if (colorToDepthMSLayout) {
        fullScreenRecord(rtCopyColorToDepthMS, "rtCopyColorToDepthMS", programs.colorToDepth,
                         {.targetFormat = colorFormat, .multisampling = multisampling, .writesDepth = true});
    }

    // The pass has no push constants and blends over a multisampled colour target.
    if (builder.buildLayout(postProcess, "postProcess", 0, 0,
                            {&PostProcessDescriptorSet(samplerLibrary, nullptr).description()})) {
        fullScreenRecord(postProcess, "postProcess", VESK_SHADER_PROGRAM(PostProcessPS),
                         {.targetFormat = colorFormat, .multisampling = multisampling, .alphaBlend = true});
    }

    // The debug view shares the raster programs' four sets, with the texture
    // tables in the device's form.
    const TextureTableMode tableMode = textureTableMode(device->getCapabilities());
    // raytracing comes from the device capabilities and goes into the common set, the same way the
    // ubershader builds it.
    const FramebufferRendererDescriptorCommonSet commonSet(samplerLibrary, raytracing, nullptr);
    const FramebufferRendererDescriptorTextureSet textureSet(nullptr, textureTableSize(tableMode), tableMode);
    const FramebufferRendererDescriptorFramebufferSet framebufferSet(nullptr);
    if (builder.buildLayout(debug, "debug", 0, 0,
                            {&commonSet.description(), &textureSet.description(), &textureSet.description(),
                             &framebufferSet.description()})) {
        fullScreenRecord(debug, "debug", VESK_SHADER_PROGRAM(DebugPS), {.targetFormat = colorFormat, .multisampling = multisampling, .alphaBlend = true});
    }

    const RSPVertexTestZDescriptorSet vertexTestSet(nullptr);
    // Both depth-test variants are built at every sample count. They take the framebuffer set as
    // their second set and use the same push-constant size.
    builder.buildCompute(rspVertexTestZ, "rspVertexTestZ", VESK_SHADER_PROGRAM(RSPVertexTestZCS), GroupOne, 24,
                         {&vertexTestSet.description(), &framebufferSet.description()});
    builder.buildCompute(rspVertexTestZMS, "rspVertexTestZMS", VESK_SHADER_PROGRAM(RSPVertexTestZCSMS), GroupOne, 24,
                         {&vertexTestSet.description(), &framebufferSet.description()});

    // The resolve writes a single-sample target.
    if (programs.present && builder.buildLayout(textureResolve, "textureResolve", 16, PixelStage,
                                                {&TextureCopyDescriptorSet(nullptr).description()})) {
        // This is reached only for counts of 2, 4 or 8 whose layout succeeded; otherwise
        // textureResolve keeps neither layout nor pipeline.
        fullScreenRecord(textureResolve, "textureResolve", programs.resolve, {.targetFormat = colorFormat});
    }
}

} // namespace Vesk
