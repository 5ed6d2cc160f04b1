// Raster shaders, the ubershader and the raster shader cache on a recording
// device: the pipeline state a description implies, the developer text, the
// sample patterns, the order the ubershader's threads build their pipelines
// in, and what the cache compiles when.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "recording_device.h"
#include "vesk_programs/vesk_programs.h"
#include "vesk_programs/vesk_raster_shader_cache.h"
#include "vesk_programs/vesk_shader_library.h"

namespace Vesk::test {
namespace {

using namespace sorvo;

// Other mode L blender cycles: P, A, M, B of each cycle.
constexpr uint32_t blender(uint32_t p1, uint32_t a1, uint32_t m1, uint32_t b1, uint32_t p2, uint32_t a2, uint32_t m2,
                           uint32_t b2) {
    // Packs the two blender cycles into the other mode L word, each field two bits wide with the
    // cycles interleaved: cycle one takes bits 30, 26, 22 and 18, cycle two bits 28, 24, 20 and
    // 16. For example, blender(1, 0, 0, 0, 0, 0, 0, 0) is 1 << 30, or 0x40000000. Each argument
    // must stay within 0 to 3, or it spills into the field next to it.
    return p1 << 30 | a1 << 26 | m1 << 22 | b1 << 18 | p2 << 28 | a2 << 24 | m2 << 20 | b2 << 16;
}
constexpr uint32_t ForceBlend = 1u << 14;
constexpr uint32_t ZCompare = 1u << 4;
constexpr uint32_t ZUpdate = 1u << 5;
constexpr uint32_t CoverageWrap = 1u << 8;
// Sets both bits of the two-bit field at bit 10; the "decal" case below expects it to switch off
// depth testing even together with ZCompare.
constexpr uint32_t DecalDepth = 3u << 10;
// Cycle type at bit 20 of other mode H: the cases below use 0 for one cycle, 1 for two cycles, 2
// for copy and 3 for fill.
uint32_t cycle(uint32_t type) { return type << 20; }

class RasterShaders : public ::testing::Test {
protected:
    // The pipeline a description gets, without programs.
    const RecordedPipeline* pipelineOf(ShaderDescription d, uint32_t samples = 1) {
        RenderMultisampling multisampling;
        multisampling.sampleCount = samples;
        // The shader is kept in the fixture so the recorded pipeline it owns outlives the returned
        // pointer.
        shaders.push_back(
            std::make_unique<RasterShader>(&device, d, nullptr, RenderShaderFormat::UNKNOWN, multisampling, nullptr));
        return recorded(shaders.back()->pipeline.get());
    }

    RecordingDevice device;
    std::vector<std::unique_ptr<RasterShader>> shaders;
};

TEST_F(RasterShaders, TheDescriptionDecidesTheFixedFunctionState) {
    struct Case {
        const char* name;
        ShaderDescription d;
        bool blend, depthTest, depthWrite, cull, coverage;
    };
    const uint32_t memory = blender(1, 0, 0, 0, 0, 0, 0, 0);
    // Copy mode turns everything off even with forced blending, both depth bits and the culling
    // flag set, and fill does the same to a memory blender. With force blend set and A = B = 3,
    // the second case leaves blending off.
    const Case cases[] = {
        {"copy mode",
         {0, 0, memory | ForceBlend | ZCompare | ZUpdate, cycle(2), 1u << 2},
         false,
         false,
         false,
         false,
         false},
        {"one cycle, P memory", {0, 0, memory, cycle(0), 0}, true, false, false, false, false},
        {"one cycle, P not memory",
         {0, 0, blender(0, 0, 1, 0, 0, 0, 0, 0), cycle(0), 0},
         false,
         false,
         false,
         false,
         false},
        {"forced, M memory",
         {0, 0, blender(0, 0, 1, 0, 0, 0, 0, 0) | ForceBlend, cycle(0), 0},
         true,
         false,
         false,
         false,
         false},
        {"forced, A zero",
         {0, 0, blender(1, 3, 0, 3, 0, 0, 0, 0) | ForceBlend, cycle(0), 0},
         false,
         false,
         false,
         false,
         false},
        {"two cycles, second P memory",
         {0, 0, blender(0, 0, 0, 0, 1, 0, 0, 0), cycle(1), 0},
         true,
         false,
         false,
         false,
         false},
        {"fill", {0, 0, memory, cycle(3), 0}, false, false, false, false, false},
        {"depth and culling", {0, 0, ZCompare | ZUpdate, cycle(0), 1u << 2}, false, true, true, true, false},
        {"decal", {0, 0, ZCompare | DecalDepth, cycle(0), 0}, false, false, false, false, false},
        {"coverage", {0, 0, CoverageWrap, cycle(0), 0}, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordedPipeline* pipeline = pipelineOf(c.d);
        ASSERT_NE(pipeline, nullptr);
        const RenderGraphicsPipelineDesc& g = pipeline->graphics;
        const RenderBlendDesc& blend = g.renderTargetBlend[0];
        // Coverage alone also enables blending, but with dstBlend ZERO and dstBlendAlpha ONE:
        // colour is replaced while the target's alpha adds up coverage.
        EXPECT_EQ(blend.blendEnabled, c.blend || c.coverage);
        // The program weights its own colour, so the dither it adds after the
        // weighting reaches the target whole.
        EXPECT_EQ(blend.srcBlend, RenderBlend::ONE);
        // Blending weights the target by one minus the alpha of the program's second output
        // (pixelAlpha at SV_TARGET1).
        EXPECT_EQ(blend.dstBlend, c.blend ? RenderBlend::INV_SRC1_ALPHA : RenderBlend::ZERO);
        EXPECT_EQ(blend.dstBlendAlpha, c.coverage ? RenderBlend::ONE : RenderBlend::ZERO);
        EXPECT_EQ(g.depthFunction, c.depthTest ? RenderComparisonFunction::LESS_EQUAL : RenderComparisonFunction::ALWAYS);
        // A depth write without a test still enables depth, with the function left at ALWAYS.
        EXPECT_EQ(g.depthEnabled, c.depthTest || c.depthWrite);
        EXPECT_EQ(g.depthWriteEnabled, c.depthWrite);
        // Culling removes front faces, which are the clockwise ones.
        EXPECT_EQ(g.cullMode, c.cull ? RenderCullMode::FRONT : RenderCullMode::NONE);
        EXPECT_EQ(g.frontFace, RenderFrontFace::CLOCKWISE);
        EXPECT_EQ(g.depthTargetFormat, RenderFormat::D32_FLOAT);
        EXPECT_EQ(g.inputSlotsCount, 3u);
        EXPECT_EQ(g.inputElementsCount, 3u);
    }
    // Depth clipping, the colour format and the sample count come from the
    // flags and the multisampling.
    const RecordedPipeline* wide = pipelineOf({0, 0, 0, 0, 1u << 1 | 1u << 29}, 4);
    EXPECT_FALSE(wide->graphics.depthClipEnabled);
    EXPECT_EQ(wide->graphics.renderTargetFormat[0], RenderFormat::R16G16B16A16_UNORM);
    EXPECT_EQ(wide->graphics.multisampling.sampleCount, 4u);
    EXPECT_TRUE(pipelineOf({})->graphics.depthClipEnabled);
}

TEST_F(RasterShaders, SamplePatterns) {
    // With patterns disabled the result has one sample whatever count is asked for. With patterns
    // enabled, a count of 1 still has no sample locations.
    const RenderMultisampling none = RasterShader::generateMultisamplingPattern(4, false);
    EXPECT_EQ(none.sampleCount, 1u);
    EXPECT_FALSE(none.sampleLocationsEnabled);
    const RenderMultisampling four = RasterShader::generateMultisamplingPattern(4, true);
    EXPECT_EQ(four.sampleCount, 4u);
    EXPECT_TRUE(four.sampleLocationsEnabled);
    // The four-sample locations, pinned as exact integer positions.
    const int8_t expected[4][2] = {{3, 1}, {7, 3}, {1, 5}, {5, 7}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(four.sampleLocations[i].x, expected[i][0]);
        EXPECT_EQ(four.sampleLocations[i].y, expected[i][1]);
    }
    EXPECT_EQ(RasterShader::generateMultisamplingPattern(8, true).sampleLocations[7].x, 7);
    EXPECT_EQ(RasterShader::generateMultisamplingPattern(2, true).sampleLocations[1].y, 6);
    const RenderMultisampling three = RasterShader::generateMultisamplingPattern(3, true);
    EXPECT_EQ(three.sampleLocations[0].x, 0);
    EXPECT_FALSE(RasterShader::generateMultisamplingPattern(1, true).sampleLocationsEnabled);
}

TEST_F(RasterShaders, DeveloperTextOfBothPrograms) {
    // Shading with flags 8 produces smooth text and with flags 0 flat text. The words come out as
    // omL = 3, omH = 4, ccL = 1, ccH = 2, which confirms the field order. Flags is written without
    // a U suffix and followed by a doubled semicolon.
    const RasterShaderText smooth = RasterShader::generateShaderText({1, 2, 3, 4, 8});
    const std::string params =
        "RenderParams getRenderParams() {RenderParams rp;rp.omL = 3U;rp.omH = 4U;rp.ccL = 1U;rp.ccH = 2U;"
        "rp.flags = 8;; return rp; }";
    const std::string prefix = std::string(RenderParamsText, RenderParamsText_size) + params;
    // Pins the length of the shared RenderParams text, so any edit to it shows up here first.
    EXPECT_EQ(RenderParamsText_size, 338u);
    // rfind(prefix, 0) == 0 checks that both programs start with the prefix.
    EXPECT_EQ(smooth.vertexShader.rfind(prefix, 0), 0u);
    EXPECT_EQ(smooth.pixelShader.rfind(prefix, 0), 0u);
    EXPECT_NE(smooth.vertexShader.find("out float4 oSmoothColor : COLOR0) { float4 oFlatColor;   RasterVS("),
              std::string::npos);
    // A smooth pixel program aliases the flat colour to the smooth one and declares no
    // nointerpolation input.
    EXPECT_NE(smooth.pixelShader.find("float4 vertexFlatColor = vertexSmoothColor;"), std::string::npos);
    EXPECT_EQ(smooth.pixelShader.find("nointerpolation"), std::string::npos);

    const RasterShaderText flat = RasterShader::generateShaderText({1, 2, 3, 4, 0});
    // A flat vertex program adds a COLOR1 output, which the pixel program reads without
    // interpolation.
    EXPECT_NE(flat.vertexShader.find(", out float4 oFlatColor : COLOR1) {   RasterVS("), std::string::npos);
    EXPECT_NE(flat.pixelShader.find("COLOR0, nointerpolation in float4 vertexFlatColor : COLOR1, out float4 "
                                    "pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) {   float4 "
                                    "resultColor;"),
              std::string::npos);
    // Both pixel programs end by writing the colour target and the alpha target that blending
    // weights by.
    const std::string end = "pixelColor = resultColor;   pixelAlpha = resultAlpha;}";
    EXPECT_EQ(flat.pixelShader.substr(flat.pixelShader.size() - end.size()), end);
    EXPECT_EQ(flat.pixelShader.find("float4 vertexFlatColor = vertexSmoothColor;"), std::string::npos);
}

// Builds the library's samplers only, which the ubershader's layout needs.
struct RecordedLibrary {
    RecordingInterface renderInterface{RenderShaderFormat::SPIRV};
    ShaderLibrary library{false, false};
};

class Ubershader : public ::testing::Test {
protected:
    RecordingDevice device;
    RecordedLibrary recorded;
};

// Each thread count builds a fresh ubershader. The second wait must return at once once creation
// has finished. Serials are counted from the device's tally before construction.
TEST_F(Ubershader, PipelineZeroIsBuiltFirstAndTheRestDealtOverTheThreads) {
    for (const uint32_t threads : {1u, 3u, 8u, 12u}) {
        SCOPED_TRACE(threads);
        const uint32_t before = device.pipelinesCreated;
        RasterShaderUber uber(&device, RenderShaderFormat::SPIRV, RenderMultisampling(), &recorded.library, threads);
        uber.waitForPipelineCreation();
        uber.waitForPipelineCreation();
        std::vector<uint32_t> serials;
        for (uint32_t i = 0; i < RasterShaderUber::PipelineCount; i++) {
            const RecordedPipeline* pipeline = Vesk::test::recorded(uber.pipelines[i].get());
            ASSERT_NE(pipeline, nullptr);
            serials.push_back(pipeline->serial - before);
            // Bits of the pipeline index: bit 0 depth test, bit 1 depth write, bit 2 coverage
            // (dstBlendAlpha ONE). All eight pipelines blend and skip depth clipping.
            EXPECT_EQ(pipeline->graphics.depthFunction,
                      (i & 1) ? RenderComparisonFunction::LESS_EQUAL : RenderComparisonFunction::ALWAYS);
            EXPECT_EQ(pipeline->graphics.depthWriteEnabled, (i & 2) != 0);
            EXPECT_EQ(pipeline->graphics.renderTargetBlend[0].dstBlendAlpha,
                      (i & 4) ? RenderBlend::ONE : RenderBlend::ZERO);
            EXPECT_TRUE(pipeline->graphics.renderTargetBlend[0].blendEnabled);
            EXPECT_FALSE(pipeline->graphics.depthClipEnabled);
        }
        // Pipeline 0 comes before every other one of the eight.
        EXPECT_EQ(*std::min_element(serials.begin(), serials.end()), serials[0]);
        if (threads == 1) {
            EXPECT_TRUE(std::is_sorted(serials.begin(), serials.end()));
        }
        // With three threads the pipelines are dealt round-robin. Each thread builds its indices
        // in rising order: 0, 3, 6, then 1, 4, 7, then 2, 5.
        if (threads == 3) {
            EXPECT_LT(serials[0], serials[3]);
            EXPECT_LT(serials[3], serials[6]);
            EXPECT_LT(serials[1], serials[4]);
            EXPECT_LT(serials[2], serials[5]);
        }
        // getPipeline(depth test, depth write, coverage) maps (true, false, true) to 1 + 0 + 4 =
        // 5.
        EXPECT_EQ(uber.getPipeline(true, false, true), uber.pipelines[5].get());
        // The post-blend sub-pipeline subtracts the source from the target, takes no source alpha
        // and has no depth.
        const RecordedPipeline* sub = Vesk::test::recorded(uber.postBlendSubPipeline.get());
        EXPECT_EQ(sub->graphics.renderTargetBlend[0].blendOp, RenderBlendOperation::REV_SUBTRACT);
        EXPECT_EQ(sub->graphics.renderTargetBlend[0].srcBlendAlpha, RenderBlend::ZERO);
        EXPECT_FALSE(sub->graphics.depthEnabled);
        const RecordedLayout* layout = Vesk::test::recorded(uber.pipelineLayout.get());
        ASSERT_EQ(layout->sets.size(), 4u);
        EXPECT_EQ(layout->pushConstants[0].size, 32u);
    }
}

// A device that cannot build the ubershader's pipeline 0 (no depth, no
// coverage, blended by the second source).
class FirstPipelineFails : public RecordingDevice {
public:
    // Only pipeline 0 matches this description. The others have depth enabled or a ONE alpha
    // weight and are built normally. Returning null counts as a failed build.
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) override {
        const RenderBlendDesc& blend = desc.renderTargetBlend[0];
        if (!desc.depthEnabled && blend.dstBlend == RenderBlend::INV_SRC1_ALPHA &&
            blend.dstBlendAlpha == RenderBlend::ZERO) {
            return nullptr;
        }
        return RecordingDevice::createGraphicsPipeline(desc);
    }
};

TEST_F(Ubershader, AFailedFirstPipelineDoesNotHoldTheOtherThreads) {
    FirstPipelineFails failing;
    RasterShaderUber uber(&failing, RenderShaderFormat::SPIRV, RenderMultisampling(), &recorded.library, 4);
    // The wait must still return, and indices 1 to 7 must still be built even though pipeline 0 is
    // null.
    uber.waitForPipelineCreation();
    EXPECT_EQ(uber.pipelines[0], nullptr);
    for (uint32_t i = 1; i < RasterShaderUber::PipelineCount; i++) EXPECT_NE(uber.pipelines[i], nullptr);
}

TEST(RasterShaderCache, EachDescriptionIsCompiledOnceUntilDestroyAll) {
    RecordingDevice device;
    RecordedLibrary recorded;
    // Cache(0, 1) below is the case named "without threads", so the first argument here gives one
    // compiling thread.
    RasterShaderCache cache(1, 1);
    cache.setup(&device, RenderShaderFormat::SPIRV, &recorded.library, RenderMultisampling());
    cache.waitForPipelineCreation();
    const ShaderDescription d{0x00FFFE00, 0xFFFFF3F8, 0x00552048, 0xEF080CF0, 0x08000008};
    cache.submit(d);
    cache.submit(d);
    cache.waitForAll();
    // Two submissions of one description compile it at most once. It may compile zero times,
    // because the wait can drop what is still queued.
    EXPECT_LE(cache.shaderCount(), 1u);
    // The description may have been dropped by the wait: submitting it again
    // does not queue it.
    const bool compiled = cache.getGPUShader(d) != nullptr;
    // A description already submitted is not queued again, so whether it is compiled stays the
    // same.
    cache.submit(d);
    cache.waitForAll();
    EXPECT_EQ(cache.getGPUShader(d) != nullptr, compiled);
    // destroyAll empties the stored shaders and forgets earlier submissions.
    cache.destroyAll();
    EXPECT_EQ(cache.shaderCount(), 0u);
    EXPECT_EQ(cache.getGPUShader(d), nullptr);
}

TEST(RasterShaderCache, WithoutThreadsNothingIsCompiled) {
    RecordingDevice device;
    RecordedLibrary recorded;
    RasterShaderCache cache(0, 1);
    cache.setup(&device, RenderShaderFormat::SPIRV, &recorded.library, RenderMultisampling());
    cache.submit({});
    // Without threads nothing is stored, yet the ubershader is still available for drawing.
    EXPECT_EQ(cache.getGPUShader({}), nullptr);
    cache.waitForAll();
    EXPECT_EQ(cache.shaderCount(), 0u);
    ASSERT_NE(cache.getGPUShaderUber(), nullptr);
}

TEST(RasterShaderCache, AWaitDropsTheQueueAndOnlyDestroyAllBringsItBack) {
    RecordingDevice device;
    RecordedLibrary recorded;
    RasterShaderCache cache(1, 1);
    cache.setup(&device, RenderShaderFormat::SPIRV, &recorded.library, RenderMultisampling());
    std::vector<ShaderDescription> descriptions;
    // Forty descriptions that differ only in ccL, all with flags 8 (smooth shading).
    for (uint32_t i = 0; i < 40; i++) descriptions.push_back({i, 0, 0, 0, 8});
    for (const ShaderDescription& d : descriptions) cache.submit(d);
    cache.waitForAll();
    const uint32_t compiled = cache.shaderCount();
    EXPECT_LE(compiled, 40u);
    // Resubmitting after the wait compiles nothing new, since every one of them counts as
    // submitted.
    for (const ShaderDescription& d : descriptions) cache.submit(d);
    cache.waitForAll();
    EXPECT_EQ(cache.shaderCount(), compiled);
    cache.destroyAll();
    // After destroyAll, the same description is accepted again.
    cache.submit(descriptions.back());
    // A thread takes it once it is queued; wait until it has stored it.
    while (cache.getGPUShader(descriptions.back()) == nullptr) std::this_thread::yield();
    EXPECT_EQ(cache.shaderCount(), 1u);
    EXPECT_NE(cache.getGPUShader(descriptions.back())->pipeline, nullptr);
}

} // namespace
} // namespace Vesk::test
