/*
 * Turns one RDP draw description (other-mode words omL and omH, combiner words ccL and ccH, and
 * flags) into a graphics pipeline of the raster programs. On SPIR-V the constructor bakes the five
 * words into a specialized copy of programs that OptimizerCacheSPIRV parsed beforehand; on Metal
 * it passes them as specialization constants instead. pipelineDesc then maps the derived depth,
 * cull, blend and format choices onto the device's pipeline description. generateShaderText writes
 * matching HLSL source, and generateMultisamplingPattern builds a sample-location pattern.
 */
#include "vesk_programs/vesk_raster_shader.h"

#include <cstdio>

#include "vesk_programs/vesk_raster_programs.h"
#include "vesk_programs/vesk_render_target_formats.h"
#include "vesk_programs/vesk_shader_program.h"

namespace Vesk {

using namespace sorvo;

// There is one vertex buffer per attribute, each stepped per vertex. The strides of 16, 8 and 16
// bytes match the float4 position, float2 texture coordinate and float4 colour of InputElements,
// each read at offset 0 of its own slot.
const RenderInputSlot RasterInputSlots[3] = {
    {0, 16, RenderInputSlotClassification::PER_VERTEX_DATA},
    {1, 8, RenderInputSlotClassification::PER_VERTEX_DATA},
    {2, 16, RenderInputSlotClassification::PER_VERTEX_DATA},
};

namespace {

// RDP other mode fields the pipeline state depends on.
constexpr uint32_t CycleCopy = 2;
// These and CycleCopy are values of the two-bit cycle field in omH bits 20 and 21; DepthModeDecal
// is a value of the two-bit depth mode in omL bits 10 and 11.
constexpr uint32_t CycleFill = 3;
constexpr uint32_t DepthModeDecal = 3;

// Extracts the bits at shift under mask; for example, field(0x00300000, 20, 3) is 3, the fill
// cycle.
uint32_t field(uint32_t word, uint32_t shift, uint32_t mask) { return (word >> shift) & mask; }
bool bit(uint32_t word, uint32_t index) { return ((word >> index) & 1) != 0; }

const RenderInputElement InputElements[3] = {
    {"POSITION", 0, 0, RenderFormat::R32G32B32A32_FLOAT, 0, 0},
    {"TEXCOORD", 0, 1, RenderFormat::R32G32_FLOAT, 1, 0},
    {"COLOR", 0, 2, RenderFormat::R32G32B32A32_FLOAT, 2, 0},
};

bool parse(pryne::Shader& shader, const ShaderProgram& program) {
    return shader.parse(program.spirv, program.spirvSize);
}

} // namespace

// Parses the six specialized programs once: smooth and flat vertex, and the four pixel variants of
// flat and multisampling for the given table mode. The RasterShader constructor selects among
// exactly these, so the cache must be initialized before it is passed there.
void OptimizerCacheSPIRV::initialize(TextureTableMode mode) {
    parse(rasterVS, rasterVertexProgram(true, false));
    parse(rasterVSFlat, rasterVertexProgram(true, true));
    parse(rasterPS, rasterPixelProgram(true, false, false, mode));
    parse(rasterPSMS, rasterPixelProgram(true, false, true, mode));
    parse(rasterPSFlat, rasterPixelProgram(true, true, false, mode));
    parse(rasterPSFlatMS, rasterPixelProgram(true, true, true, mode));
}

// Reports whether a draw reads the colour already in the target. The blender fields sit in omL: p1
// at bit 30, a1 at 26, m1 at 22 and b1 at 18 for the first cycle, and p2 at 28, a2 at 24, m2 at 20
// and b2 at 16 for the second. For example, omL 0x40000000 in cycle 0 without force blend gives p1
// = 1, so the result is true. The fill cycle always returns false.
bool RasterShader::blendsWithMemory(const ShaderDescription& d) {
    const uint32_t cycle = field(d.omH, 20, 3);
    const bool forceBlend = bit(d.omL, 14);
    const uint32_t p1 = field(d.omL, 30, 3), a1 = field(d.omL, 26, 3), m1 = field(d.omL, 22, 3);
    const uint32_t b1 = field(d.omL, 18, 3);
    const uint32_t p2 = field(d.omL, 28, 3), a2 = field(d.omL, 24, 3), m2 = field(d.omL, 20, 3);
    const uint32_t b2 = field(d.omL, 16, 3);
    if (cycle == 1) {
        // Cycle 1 first tests the second-cycle fields; if they do not blend, it falls through to
        // the first-cycle test below.
        const bool blends = forceBlend ? ((a2 != 3 && p2 == 1) || (m2 == 1 && b2 != 3)) : p2 == 1;
        if (blends) return true;
    }
    if (cycle == CycleFill) return false;
    if (!forceBlend && cycle == 0) return p1 == 1;
    return (p1 == 1 && a1 != 3) || (m1 == 1 && b1 != 3);
}

RasterShader::RasterShader(RenderDevice* device, const ShaderDescription& description,
                           const RenderPipelineLayout* pipelineLayout, RenderShaderFormat shaderFormat,
                           const RenderMultisampling& multisampling, const OptimizerCacheSPIRV* optimizerCache)
    : description(description), device(device) {
    // Flag bit 3 marks smooth shading, as it does in generateShaderText; a clear bit means flat.
    const bool flat = !bit(description.flags, 3);
    const bool multisampled = multisampling.sampleCount >= 2;
    PipelineCreation creation;
    std::unique_ptr<RenderShader> vertexShader;
    std::unique_ptr<RenderShader> pixelShader;
    if (shaderFormat == RenderShaderFormat::SPIRV && optimizerCache != nullptr) {
        // Scratch of each compilation thread, reused from shader to shader.
        thread_local std::vector<pryne::SpecConstant> constants(5);
        thread_local std::vector<uint8_t> vertexBytes;
        thread_local std::vector<uint8_t> pixelBytes;
        const uint32_t values[5] = {description.omL, description.omH, description.ccL, description.ccH,
                                    description.flags};
        for (uint32_t i = 0; i < 5; i++) constants[i] = {i, {values[i]}};
        const pryne::Shader& vertex = flat ? optimizerCache->rasterVSFlat : optimizerCache->rasterVS;
        const pryne::Shader& pixel =
            flat ? (multisampled ? optimizerCache->rasterPSFlatMS : optimizerCache->rasterPSFlat)
                 : (multisampled ? optimizerCache->rasterPSMS : optimizerCache->rasterPS);
        const pryne::Options options{true};
        if (!pryne::Optimizer::run(vertex, constants.data(), 5, vertexBytes, options) ||
            !pryne::Optimizer::run(pixel, constants.data(), 5, pixelBytes, options)) {
            std::fprintf(stderr, "Raster shader cache: %s could not be specialized; the ubershader draws it.\n",
                         description.toShader().c_str());
            // The early return skips pipeline creation, so this description gets no specialized
            // pipeline.
            return;
        }
        vertexShader = device->createShader(vertexBytes.data(), vertexBytes.size(), VertexEntryPoint, shaderFormat);
        pixelShader = device->createShader(pixelBytes.data(), pixelBytes.size(), PixelEntryPoint, shaderFormat);
    } else if (shaderFormat == RenderShaderFormat::METAL) {
        // Metal uses the Indexed pixel program whatever the table mode, and leaves specialization
        // to the pipeline through creation.specConstants.
        vertexShader = createShaderProgram(device, shaderFormat, rasterVertexProgram(true, flat), VertexEntryPoint);
        pixelShader = createShaderProgram(device, shaderFormat,
                                          rasterPixelProgram(true, flat, multisampled, TextureTableMode::Indexed),
                                          PixelEntryPoint);
        const uint32_t values[5] = {description.omL, description.omH, description.ccL, description.ccH,
                                    description.flags};
        for (uint32_t i = 0; i < 5; i++) creation.specConstants.push_back({i, values[i]});
    }

    creation.device = device;
    creation.pipelineLayout = pipelineLayout;
    creation.vertexShader = vertexShader.get();
    creation.pixelShader = pixelShader.get();
    // The copy cycle skips culling, depth and blending, which keep their PipelineCreation values.
    // Depth compare needs omL bit 4 and a depth mode other than decal: with bit 4 set and bits 10
    // and 11 equal to 3, zCmp stays false.
    if (field(description.omH, 20, 3) != CycleCopy) {
        creation.culling = bit(description.flags, 2);
        creation.zCmp = bit(description.omL, 4) && field(description.omL, 10, 3) != DepthModeDecal;
        creation.zUpd = bit(description.omL, 5);
        creation.alphaBlend = blendsWithMemory(description);
    }
    creation.cvgAdd = bit(description.omL, 8);
    creation.noDepthClip = bit(description.flags, 1);
    creation.usesHDR = bit(description.flags, 29);
    creation.multisampling = multisampling;
    pipeline = createPipeline(creation);
    if (!usable()) {
        std::fprintf(stderr, "Raster shader cache: the pipeline of %s could not be built; the ubershader draws it.\n",
                     description.toShader().c_str());
        pipeline.reset();
    }
}

std::unique_ptr<RenderPipeline> RasterShader::createPipeline(const PipelineCreation& c) {
    return c.device->createGraphicsPipeline(pipelineDesc(c));
}

RenderGraphicsPipelineDesc RasterShader::pipelineDesc(const PipelineCreation& c) {
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = c.pipelineLayout;
    desc.vertexShader = c.vertexShader;
    desc.pixelShader = c.pixelShader;
    // The RDP's depth compare passes a fragment no farther than the depth the
    // buffer holds: a surface drawn again at the same place over a depth
    // buffer the game kept from the frame before stays visible.
    desc.depthFunction = c.zCmp ? RenderComparisonFunction::LESS_EQUAL : RenderComparisonFunction::ALWAYS;
    desc.depthClipEnabled = !c.noDepthClip;
    // Depth is on when comparing or updating; with update alone the function is ALWAYS, so every
    // fragment writes its depth.
    desc.depthEnabled = c.zCmp || c.zUpd;
    desc.depthWriteEnabled = c.zUpd;
    desc.depthTargetFormat = RenderTargetFormats::depthBufferFormat();
    desc.multisampling = c.multisampling;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    // With culling on, clockwise triangles are the front faces, and those are the ones culled.
    desc.cullMode = c.culling ? RenderCullMode::FRONT : RenderCullMode::NONE;
    desc.frontFace = RenderFrontFace::CLOCKWISE;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = RenderTargetFormats::colorBufferFormat(c.usesHDR);
    RenderBlendDesc& blend = desc.renderTargetBlend[0];
    if (c.alphaBlend) {
        // The program outputs its colour already weighted, with the draw's
        // dither added after the weighting; the target's share is 1 minus the
        // weight in the second source's alpha.
        blend.blendEnabled = true;
        blend.srcBlend = RenderBlend::ONE;
        blend.dstBlend = RenderBlend::INV_SRC1_ALPHA;
    }
    // Coverage add turns blending on even without alphaBlend but sets only the destination alpha
    // factor; the colour factors keep their defaults in that case.
    if (c.cvgAdd) {
        blend.blendEnabled = true;
        blend.dstBlendAlpha = RenderBlend::ONE;
    }
    desc.inputSlots = RasterInputSlots;
    desc.inputSlotsCount = 3;
    desc.inputElements = InputElements;
    desc.inputElementsCount = 3;
    // This is empty on the SPIR-V path, whose constants are already baked into the optimized code.
    desc.specConstants = c.specConstants.empty() ? nullptr : c.specConstants.data();
    desc.specConstantsCount = uint32_t(c.specConstants.size());
    return desc;
}

// Writes HLSL source for the description: RenderParamsText, a getRenderParams built from
// d.toShader(), and VSMain and PSMain wrappers around RasterVS and RasterPS. A smooth draw keeps
// the flat colour internal, with the vertex stage writing it to a local and the pixel stage
// copying the smooth colour into it. A flat draw passes it as a nointerpolation COLOR1. PSMain
// discards the pixel when RasterPS returns false.
RasterShaderText RasterShader::generateShaderText(const ShaderDescription& d) {
    const bool smooth = bit(d.flags, 3);
    const std::string common = std::string(RenderParamsText, RenderParamsText_size) +
                               "RenderParams getRenderParams() {" + d.toShader() + "; return rp; }";
    RasterShaderText text;
    text.vertexShader = common +
                        "void RasterVS(const RenderParams, in float4, in float2, in float4, out float4, out float2, "
                        "out float4, out float4);[shader(\"vertex\")]void VSMain(   in float4 iPosition : POSITION,   "
                        "in float2 iUV : TEXCOORD,   in float4 iColor : COLOR,   out float4 oPosition : "
                        "SV_POSITION,   out float2 oUV : TEXCOORD,   out float4 oSmoothColor : COLOR0" +
                        (smooth ? ") { float4 oFlatColor;" : ", out float4 oFlatColor : COLOR1) {") +
                        "   RasterVS(getRenderParams(), iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, "
                        "oFlatColor);}";
    text.pixelShader = common +
                       "bool RasterPS(const RenderParams, float4, float2, float4, float4, bool, out float4, out "
                       "float4);[shader(\"pixel\")]void PSMain(  in float4 vertexPosition : SV_POSITION, in float2 "
                       "vertexUV : TEXCOORD, in float4 vertexSmoothColor : COLOR0" +
                       (smooth ? "" : ", nointerpolation in float4 vertexFlatColor : COLOR1") +
                       ", out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) {" +
                       (smooth ? "float4 vertexFlatColor = vertexSmoothColor;" : "") +
                       "   float4 resultColor;   float4 resultAlpha;   if (!RasterPS(getRenderParams(), "
                       "vertexPosition, vertexUV, vertexSmoothColor, vertexFlatColor, false, resultColor, "
                       "resultAlpha)) discard;   pixelColor = resultColor;   pixelAlpha = resultAlpha;}";
    return text;
}

// Without sample-location support this returns a default pattern and ignores sampleCount.
// Otherwise 4 samples choose Four and enable the locations (3,1), (7,3), (1,5), (5,7), while 1
// sample leaves locations disabled. A count of 2 or more other than 2, 4 or 8 enables locations
// but finds no table, so none are written.
RenderMultisampling RasterShader::generateMultisamplingPattern(uint32_t sampleCount, bool sampleLocationsSupported) {
    RenderMultisampling pattern;
    if (!sampleLocationsSupported) {
        return pattern;
    }
    pattern.sampleCount = sampleCount;
    static const RenderMultisamplingLocation Two[2] = {{2, 2}, {6, 6}};
    static const RenderMultisamplingLocation Four[4] = {{3, 1}, {7, 3}, {1, 5}, {5, 7}};
    static const RenderMultisamplingLocation Eight[8] = {{4, 2}, {3, 5}, {6, 4}, {2, 1},
                                                         {1, 6}, {0, 3}, {5, 7}, {7, 0}};
    const RenderMultisamplingLocation* locations = sampleCount == 2   ? Two
                                                   : sampleCount == 4 ? Four
                                                   : sampleCount == 8 ? Eight
                                                                      : nullptr;
    pattern.sampleLocationsEnabled = sampleCount >= 2;
    for (uint32_t i = 0; locations != nullptr && i < sampleCount; i++) pattern.sampleLocations[i] = locations[i];
    return pattern;
}

} // namespace Vesk
