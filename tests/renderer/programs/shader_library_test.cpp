// The shader library's records as requested from the hardware interface: which
// program each pipeline is built from, its group size, push constants, sets,
// target and depth state, the samplers, the multisampling variants, and what
// happens when a program cannot be created. The records are checked on a
// device that only records the requests.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "library_records.h"
#include "recording_device.h"
#include "vesk_programs/vesk_programs.h"
#include "vesk_programs/vesk_raster_descriptor_sets.h"
#include "vesk_programs/vesk_raster_programs.h"
#include "vesk_programs/vesk_render_target_formats.h"
#include "vesk_programs/vesk_shader_library.h"

namespace Vesk::test {
namespace {

using sorvo::RenderFormat;
using sorvo::RenderShaderFormat;

// Kept as plain unsigned values so a table row can be compared directly with a layout's recorded
// stageFlags.
constexpr uint32_t Compute = sorvo::RenderShaderStageFlag::COMPUTE;
constexpr uint32_t Pixel = sorvo::RenderShaderStageFlag::PIXEL;

// One row of the build table: the program (compute, or pixel over the
// full-screen vertex program), the layout and, for full-screen records, the
// target state.
struct ExpectedRecord {
    // Pointer to member, read as library.*row.member in the table test, so one table serves every
    // library instance.
    ShaderRecord ShaderLibrary::*member;
    const char* name;
    // Compared by pointer identity with what the recording device received, so a row must name the
    // very blob the library passes, not an equal copy.
    const void* program;
    // Expected thread-group size for compute rows; full-screen rows use None and the group is not
    // checked for them.
    std::array<uint32_t, 3> group;
    // Zero means the layout must hold no push-constant range at all; otherwise exactly one range
    // at offset 0 of this size is expected.
    uint32_t pushSize;
    // Stage flags of that single range; left 0 when pushSize is 0 because it is then never
    // compared.
    uint32_t pushStages;
    // Number of descriptor sets in the pipeline layout, checked for compute and full-screen rows
    // alike.
    size_t setCount;
    // Only checked for full-screen rows; compute rows keep the UNKNOWN default.
    RenderFormat target = RenderFormat::UNKNOWN;
    // True demands a D32_FLOAT depth target with depth test and write on and the ALWAYS
    // comparison; false demands no depth target and both switches off.
    bool writesDepth = false;
    // True demands source-alpha over blending for colour and ONE / INV_SRC_ALPHA for alpha; false
    // demands blending off.
    bool alphaBlend = false;
    // True expects the build's sample count of 4, false expects 1, whatever the library was asked
    // for.
    bool multisampled = false;
};

// The 8-bit colour format, because the table test builds its library with high-precision colour
// off.
const RenderFormat Color = RenderTargetFormats::colorBufferFormat(false);
// Target format of the three video-interface passes, independent of the colour setting.
const RenderFormat Swap = RenderFormat::B8G8R8A8_UNORM;
// Compute group shapes shared by several rows; None marks rows with no compute group.
constexpr std::array<uint32_t, 3> G8 = {8, 8, 1};
constexpr std::array<uint32_t, 3> G64 = {64, 1, 1};
constexpr std::array<uint32_t, 3> G1 = {1, 1, 1};
constexpr std::array<uint32_t, 3> None = {0, 0, 0};

// Expands to two initialisers, the member pointer and its name as a string; RECORD(idle) gives
// &ShaderLibrary::idle, "idle", and the name feeds SCOPED_TRACE.
#define RECORD(member) &ShaderLibrary::member, #member

// Built with sample count 4.
const std::vector<ExpectedRecord> BuildTable = {
    {RECORD(bicubicScaling), BicubicScalingCSBlobSPIRV, G8, 16, Compute, 1},
    {RECORD(boxFilter), BoxFilterCSBlobSPIRV, G8, 24, Compute, 1},
    {RECORD(compose), ComposePSBlobSPIRV, None, 0, 0, 1, RenderFormat::R32G32B32A32_FLOAT, false, true},
    {RECORD(debug), DebugPSBlobSPIRV, None, 0, 0, 4, Color, false, true, true},
    {RECORD(fbChangesClear), FbChangesClearCSBlobSPIRV, G1, 0, 0, 1},
    {RECORD(fbChangesDrawColor), FbChangesDrawColorPSBlobSPIRV, None, 8, Pixel, 1, Color, false, false, true},
    {RECORD(fbChangesDrawDepth), FbChangesDrawDepthPSBlobSPIRV, None, 8, Pixel, 1, Color, true, false, true},
    {RECORD(fbReadAnyChanges), FbReadAnyChangesCSBlobSPIRV, G8, 36, Compute, 2},
    {RECORD(fbReadAnyFull), FbReadAnyFullCSBlobSPIRV, G8, 36, Compute, 2},
    {RECORD(fbReinterpret), FbReinterpretCSBlobSPIRV, G8, 52, Compute, 1},
    {RECORD(fbWriteColor), FbWriteColorCSBlobSPIRV, G8, 36, Compute, 2},
    {RECORD(fbWriteDepth), FbWriteDepthCSBlobSPIRV, G8, 36, Compute, 2},
    {RECORD(fbWriteDepthMS), FbWriteDepthCSMSBlobSPIRV, G8, 36, Compute, 2},
    {RECORD(gaussianFilterRGB3x3), GaussianFilterRGB3x3CSBlobSPIRV, G8, 16, Compute, 1},
    {RECORD(histogramAverage), HistogramAverageCSBlobSPIRV, G8, 20, Compute, 1},
    {RECORD(histogramClear), HistogramClearCSBlobSPIRV, G8, 0, 0, 1},
    {RECORD(histogramSet), HistogramSetCSBlobSPIRV, G1, 4, Compute, 1},
    {RECORD(idle), IdleCSBlobSPIRV, G1, 0, 0, 0},
    {RECORD(luminanceHistogram), LuminanceHistogramCSBlobSPIRV, G8, 16, Compute, 1},
    {RECORD(postProcess), PostProcessPSBlobSPIRV, None, 0, 0, 1, Color, false, true, true},
    {RECORD(rspModify), RSPModifyCSBlobSPIRV, G64, 4, Compute, 1},
    {RECORD(rspProcess), RSPProcessCSBlobSPIRV, G64, 16, Compute, 1},
    {RECORD(rspSmoothNormal), RSPSmoothNormalCSBlobSPIRV, G64, 8, Compute, 1},
    {RECORD(rspVertexTestZ), RSPVertexTestZCSBlobSPIRV, G1, 24, Compute, 2},
    {RECORD(rspVertexTestZMS), RSPVertexTestZCSMSBlobSPIRV, G1, 24, Compute, 2},
    {RECORD(rspWorld), RSPWorldCSBlobSPIRV, G64, 16, Compute, 1},
    {RECORD(rtCopyColorToDepth), RtCopyColorToDepthPSBlobSPIRV, None, 4, Pixel, 1, Color, true},
    {RECORD(rtCopyDepthToColor), RtCopyDepthToColorPSBlobSPIRV, None, 4, Pixel, 1, Color},
    {RECORD(rtCopyColorToDepthMS), RtCopyColorToDepth4XPSBlobSPIRV, None, 4, Pixel, 1, Color, true, false, true},
    {RECORD(rtCopyDepthToColorMS), RtCopyDepthToColor4XPSBlobSPIRV, None, 4, Pixel, 1, Color, false, false, true},
    {RECORD(textureDecode), TextureDecodeCSBlobSPIRV, G8, 32, Compute, 1},
    {RECORD(textureCopy), TextureCopyPSBlobSPIRV, None, 16, Pixel, 1, Color},
    {RECORD(textureResolve), TextureResolveSamples4XPSBlobSPIRV, None, 16, Pixel, 1, Color},
    {RECORD(videoInterfaceLinear), VideoInterfacePSRegularBlobSPIRV, None, 20, Pixel, 1, Swap},
    {RECORD(videoInterfaceNearest), VideoInterfacePSRegularBlobSPIRV, None, 20, Pixel, 1, Swap},
    {RECORD(videoInterfacePixel), VideoInterfacePSPixelBlobSPIRV, None, 20, Pixel, 1, Swap},
};

// Default multisampling settings with only the sample count changed.
sorvo::RenderMultisampling samples(uint32_t count) {
    sorvo::RenderMultisampling multisampling;
    multisampling.sampleCount = count;
    return multisampling;
}

// The local size a compute module declares (OpExecutionMode LocalSize).
std::array<uint32_t, 3> localSize(const void* program) {
    // Reads the module as 32-bit words; the caller must pass a compute SPIR-V blob.
    const auto* words = static_cast<const uint32_t*>(program);
    // Index 5 skips the five-word SPIR-V header; each step then lands on an instruction's first
    // word.
    for (uint32_t i = 5;;) {
        // The high 16 bits of an instruction's first word are its length in words, used to hop to
        // the next instruction.
        const uint32_t count = words[i] >> 16;
        // Opcode 16 is OpExecutionMode and mode 17 is LocalSize; words i+3 to i+5 then hold x, y
        // and z.
        if ((words[i] & 0xFFFF) == 16 && words[i + 2] == 17) {
            return {words[i + 3], words[i + 4], words[i + 5]};
        }
        // Opcode 54 is OpFunction; execution modes come before any function, so reaching it means
        // no LocalSize was declared and zeros are returned.
        if ((words[i] & 0xFFFF) == 54) {
            return {0, 0, 0};
        }
        i += count;
    }
}

// Each test gets a fresh fixture, so recorded samplers, pipelines and failure lists never carry
// over between tests.
class ShaderLibraryRecords : public ::testing::Test {
protected:
    // Common shaders first, then the sample-count-dependent ones, the same order every test of
    // this fixture relies on.
    void build(ShaderLibrary& library, uint32_t sampleCount) {
        library.setupCommonShaders(&spirv, &device);
        library.setupMultisamplingShaders(&spirv, &device, samples(sampleCount));
    }

    // Reports SPIR-V as its shader format, so every program the library picks is expected to be a
    // SPIR-V blob.
    RecordingInterface spirv{RenderShaderFormat::SPIRV};
    RecordingDevice device;
};

TEST_F(ShaderLibraryRecords, EveryRecordIsBuiltAsTheTableSays) {
    ShaderLibrary library(false, false);
    build(library, 4);
    for (const ExpectedRecord& row : BuildTable) {
        SCOPED_TRACE(row.name);
        // Missing records stop this row at once, since the later checks dereference the recorded
        // pipeline.
        const ShaderRecord& record = library.*row.member;
        ASSERT_TRUE(record.isBuilt());
        // recorded() maps a created handle back to the request the recording device stored for it.
        const RecordedPipeline* pipeline = recorded(record.pipeline.get());
        const RecordedLayout* layout = recorded(record.pipelineLayout.get());
        // The pipeline must have been created against this record's own layout, not a sibling's.
        EXPECT_EQ(pipeline->layout, layout);
        EXPECT_EQ(layout->sets.size(), row.setCount);
        if (row.pushSize == 0) {
            EXPECT_TRUE(layout->pushConstants.empty());
        } else {
            ASSERT_EQ(layout->pushConstants.size(), 1u);
            EXPECT_EQ(layout->pushConstants[0].offset, 0u);
            EXPECT_EQ(layout->pushConstants[0].size, row.pushSize);
            EXPECT_EQ(layout->pushConstants[0].stageFlags, row.pushStages);
        }
        // Compute rows end with the group checks; the continue keeps graphics-state checks off
        // them.
        if (pipeline->compute) {
            EXPECT_EQ(pipeline->computeProgram.data, row.program);
            EXPECT_EQ(pipeline->computeProgram.entryPoint, "CSMain");
            const std::array<uint32_t, 3> group = {pipeline->threadGroupSize[0], pipeline->threadGroupSize[1],
                                                   pipeline->threadGroupSize[2]};
            EXPECT_EQ(group, row.group);
            // The group handed to the pipeline is the program's own.
            EXPECT_EQ(group, localSize(row.program));
            continue;
        }
        // Every non-compute record draws a full-screen pass with the shared vertex program and no
        // vertex input.
        EXPECT_EQ(pipeline->vertexProgram.data, FullScreenVSBlobSPIRV);
        EXPECT_EQ(pipeline->vertexProgram.entryPoint, "VSMain");
        EXPECT_EQ(pipeline->pixelProgram.data, row.program);
        EXPECT_EQ(pipeline->pixelProgram.entryPoint, "PSMain");
        const sorvo::RenderGraphicsPipelineDesc& desc = pipeline->graphics;
        EXPECT_EQ(desc.renderTargetCount, 1u);
        EXPECT_EQ(desc.renderTargetFormat[0], row.target);
        EXPECT_EQ(desc.inputElementsCount, 0u);
        EXPECT_EQ(desc.cullMode, sorvo::RenderCullMode::NONE);
        EXPECT_FALSE(desc.depthClipEnabled);
        EXPECT_FALSE(desc.stencilEnabled);
        // The table library was built with 4 samples, so multisampled rows expect 4 and the rest
        // stay at 1.
        EXPECT_EQ(desc.multisampling.sampleCount, row.multisampled ? 4u : 1u);
        EXPECT_EQ(desc.depthTargetFormat, row.writesDepth ? RenderFormat::D32_FLOAT : RenderFormat::UNKNOWN);
        EXPECT_EQ(desc.depthEnabled, row.writesDepth);
        EXPECT_EQ(desc.depthWriteEnabled, row.writesDepth);
        if (row.writesDepth) {
            // The comparison function is only meaningful, and only checked, when depth writes are
            // on.
            EXPECT_EQ(desc.depthFunction, sorvo::RenderComparisonFunction::ALWAYS);
        }
        const sorvo::RenderBlendDesc& blend = desc.renderTargetBlend[0];
        EXPECT_EQ(blend.blendEnabled, row.alphaBlend);
        EXPECT_EQ(blend.renderTargetWriteMask, sorvo::RenderColorWriteEnable::ALL);
        if (row.alphaBlend) {
            EXPECT_EQ(blend.srcBlend, sorvo::RenderBlend::SRC_ALPHA);
            EXPECT_EQ(blend.dstBlend, sorvo::RenderBlend::INV_SRC_ALPHA);
            EXPECT_EQ(blend.srcBlendAlpha, sorvo::RenderBlend::ONE);
            EXPECT_EQ(blend.dstBlendAlpha, sorvo::RenderBlend::INV_SRC_ALPHA);
        }
    }
}

TEST_F(ShaderLibraryRecords, ProgramsComeFromTheFormOfTheInterfacesShaderFormat) {
    // The same library is built once per interface shader format, each with its own recording
    // interface but the fixture's device.
    for (const RenderShaderFormat format : {RenderShaderFormat::SPIRV, RenderShaderFormat::METAL}) {
        RecordingInterface renderInterface(format);
        ShaderLibrary library(false, false);
        library.setupCommonShaders(&renderInterface, &device);
        library.setupMultisamplingShaders(&renderInterface, &device, samples(4));
        // The full-screen vertex blob expected for this format; the two casts give both ternary
        // branches one pointer type.
        const void* vertex = format == RenderShaderFormat::SPIRV ? static_cast<const void*>(FullScreenVSBlobSPIRV)
                                                                  : static_cast<const void*>(FullScreenVSBlobMSL);
        for (const auto& [name, record] : libraryRecords(library)) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(record->isBuilt());
            const RecordedPipeline* pipeline = recorded(record->pipeline.get());
            // Stages a pipeline does not use are recorded with null data and are skipped.
            for (const ProgramUse* use : {&pipeline->computeProgram, &pipeline->vertexProgram, &pipeline->pixelProgram}) {
                if (use->data != nullptr) {
                    EXPECT_EQ(use->format, format);
                }
            }
            if (!pipeline->compute) {
                EXPECT_EQ(pipeline->vertexProgram.data, vertex);
            }
        }
    }
}

// Records whose layout descriptions match still get separate layout objects, so each can be
// released independently.
TEST_F(ShaderLibraryRecords, RecordsSharingALayoutDescriptionOwnTheirLayoutObjects) {
    ShaderLibrary library(false, false);
    build(library, 4);
    const std::vector<std::vector<const ShaderRecord*>> groups = {
        {&library.fbReadAnyChanges, &library.fbReadAnyFull},
        {&library.fbWriteColor, &library.fbWriteDepth, &library.fbWriteDepthMS},
        {&library.videoInterfaceLinear, &library.videoInterfacePixel},
        {&library.rtCopyDepthToColor, &library.rtCopyDepthToColorMS, &library.rtCopyColorToDepth,
         &library.rtCopyColorToDepthMS},
    };
    for (const auto& group : groups) {
        for (size_t i = 1; i < group.size(); i++) {
            // Distinct layout objects, yet the same number of sets as the group's first record.
            EXPECT_NE(group[i]->pipelineLayout.get(), group[0]->pipelineLayout.get());
            EXPECT_EQ(recorded(group[i]->pipelineLayout.get())->sets.size(),
                      recorded(group[0]->pipelineLayout.get())->sets.size());
        }
    }
    // Destroying one record leaves its partner whole.
    library.fbReadAnyFull.pipeline.reset();
    library.fbReadAnyFull.pipelineLayout.reset();
    // The surviving partner still points at its own layout object, which is unaffected by the
    // reset.
    EXPECT_EQ(recorded(library.fbReadAnyChanges.pipeline.get())->layout,
              recorded(library.fbReadAnyChanges.pipelineLayout.get()));
}

TEST_F(ShaderLibraryRecords, HighPrecisionColourChangesTheCopyTarget) {
    for (const bool usesHDR : {false, true}) {
        ShaderLibrary library(usesHDR, false);
        build(library, 1);
        // A 16-bit target with high-precision colour, an 8-bit one otherwise; both copy passes
        // follow the same setting.
        const RenderFormat expected = usesHDR ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;
        EXPECT_EQ(recorded(library.textureCopy.pipeline.get())->graphics.renderTargetFormat[0], expected);
        EXPECT_EQ(recorded(library.rtCopyColorToDepth.pipeline.get())->graphics.renderTargetFormat[0], expected);
    }
}

TEST_F(ShaderLibraryRecords, SamplersAreTwoSetsOfTenInLibraryOrder) {
    ShaderLibrary library(false, false);
    library.setupCommonShaders(&spirv, &device);
    // Common set-up alone creates exactly twenty samplers: ten nearest, then ten linear.
    ASSERT_EQ(device.samplers.size(), 20u);
    using Mode = sorvo::RenderTextureAddressMode;
    const Mode wrap = Mode::WRAP, mirror = Mode::MIRROR, clamp = Mode::CLAMP, border = Mode::BORDER;
    // U and V address modes in library order; each set walks the three-by-three wrap/mirror/clamp
    // grid, then border on both axes.
    const std::array<std::pair<Mode, Mode>, 10> modes = {{{wrap, wrap},
                                                          {wrap, mirror},
                                                          {wrap, clamp},
                                                          {mirror, wrap},
                                                          {mirror, mirror},
                                                          {mirror, clamp},
                                                          {clamp, wrap},
                                                          {clamp, mirror},
                                                          {clamp, clamp},
                                                          {border, border}}};
    // i % 10 indexes the mode pair within either set; i = 13 is linear with (mirror, wrap).
    for (size_t i = 0; i < 20; i++) {
        // The nearest set is created first.
        const bool nearest = i < 10;
        const sorvo::RenderSamplerDesc& desc = device.samplers[i]->desc;
        const sorvo::RenderFilter filter = nearest ? sorvo::RenderFilter::NEAREST : sorvo::RenderFilter::LINEAR;
        EXPECT_EQ(desc.minFilter, filter);
        EXPECT_EQ(desc.magFilter, filter);
        EXPECT_EQ(desc.mipmapMode, sorvo::RenderMipmapMode::LINEAR);
        EXPECT_EQ(desc.addressU, modes[i % 10].first);
        EXPECT_EQ(desc.addressV, modes[i % 10].second);
        EXPECT_EQ(desc.addressW, clamp);
        EXPECT_EQ(desc.mipLODBias, -0.25f);
        EXPECT_EQ(desc.maxAnisotropy, 16u);
        // Anisotropy is on only for the linear set, though both ask for 16.
        EXPECT_EQ(desc.anisotropyEnabled, !nearest);
        EXPECT_FALSE(desc.comparisonEnabled);
        EXPECT_EQ(desc.borderColor, sorvo::RenderBorderColor::OPAQUE_BLACK);
        EXPECT_EQ(desc.minLOD, 0.0f);
        EXPECT_EQ(desc.maxLOD, std::numeric_limits<float>::max());
    }
    // Index 9 is the nearest set's tenth sampler and index 10 the linear set's first, tying
    // creation order to named library members.
    EXPECT_EQ(device.samplers[9], library.samplerLibrary.nearest.borderBorder.get());
    EXPECT_EQ(device.samplers[10], library.samplerLibrary.linear.wrapWrap.get());
}

// The immutable sampler of the video-interface passes.
const sorvo::RenderSampler* videoSampler(const ShaderRecord& record) {
    const RecordedLayout* layout = recorded(record.pipelineLayout.get());
    for (const RecordedRange& range : layout->sets.at(0)) {
        if (range.binding == 2 && range.immutableSamplers.size() == 1) {
            return range.immutableSamplers[0];
        }
    }
    return nullptr;
}

TEST_F(ShaderLibraryRecords, VideoInterfacePassesSampleWithABlackBorder) {
    ShaderLibrary library(false, false);
    build(library, 1);
    const SamplerLibrary& samplers = library.samplerLibrary;
    EXPECT_EQ(videoSampler(library.videoInterfaceNearest), samplers.nearest.borderBorder.get());
    EXPECT_EQ(videoSampler(library.videoInterfaceLinear), samplers.linear.borderBorder.get());
    // The pixel-scaled pass samples linearly, like the linear pass, not with the nearest sampler.
    EXPECT_EQ(videoSampler(library.videoInterfacePixel), samplers.linear.borderBorder.get());
}

TEST_F(ShaderLibraryRecords, SampleCountPicksTheVariantsAndSingleSampleKeepsThem) {
    ShaderLibrary library(false, false);
    // Eight samples select the 8X resolve and copy programs.
    build(library, 8);
    EXPECT_EQ(recorded(library.textureResolve.pipeline.get())->pixelProgram.data, TextureResolveSamples8XPSBlobSPIRV);
    EXPECT_EQ(recorded(library.rtCopyColorToDepthMS.pipeline.get())->pixelProgram.data,
              RtCopyColorToDepth8XPSBlobSPIRV);

    // A rebuilt pipeline is expected to carry a higher serial than the one it replaced, which lets
    // the test tell rebuilt records from kept ones.
    auto serial = [](const ShaderRecord& record) { return recorded(record.pipeline.get())->serial; };
    const std::vector<const ShaderRecord*> kept = {&library.rtCopyColorToDepthMS, &library.rtCopyDepthToColorMS,
                                                   &library.textureResolve};
    const std::vector<const ShaderRecord*> replaced = {
        &library.fbChangesDrawColor, &library.fbChangesDrawDepth, &library.postProcess,
        &library.debug,              &library.rspVertexTestZ,     &library.rspVertexTestZMS,
        &library.rtCopyColorToDepth, &library.rtCopyDepthToColor};
    // Serials are stored kept first, then replaced, so replaced record i sits at
    // before[kept.size() + i].
    std::vector<uint32_t> before;
    for (const ShaderRecord* record : kept) before.push_back(serial(*record));
    for (const ShaderRecord* record : replaced) before.push_back(serial(*record));
    const uint32_t boxFilter = serial(library.boxFilter);

    // Dropping to one sample must leave the multisampled copies and resolve untouched and rebuild
    // the rest at one sample.
    library.setupMultisamplingShaders(&spirv, &device, samples(1));
    for (size_t i = 0; i < kept.size(); i++) {
        EXPECT_EQ(serial(*kept[i]), before[i]) << i;
    }
    for (size_t i = 0; i < replaced.size(); i++) {
        EXPECT_GT(serial(*replaced[i]), before[kept.size() + i]) << i;
        EXPECT_EQ(recorded(replaced[i]->pipeline.get())->graphics.multisampling.sampleCount, 1u);
    }
    // Records outside the multisampling set-up are not rebuilt at all.
    EXPECT_EQ(serial(library.boxFilter), boxFilter);

    // A new multisampled count rebuilds the kept records with matching programs; before[2] is
    // textureResolve's serial from the 8-sample build.
    library.setupMultisamplingShaders(&spirv, &device, samples(2));
    EXPECT_EQ(recorded(library.rtCopyDepthToColorMS.pipeline.get())->pixelProgram.data,
              RtCopyDepthToColor2XPSBlobSPIRV);
    EXPECT_GT(serial(library.textureResolve), before[2]);
}

// With one sample from the start, the multisampled copies and resolve are never created.
TEST_F(ShaderLibraryRecords, SingleSampleModeBuildsNoMultisampledCopies) {
    ShaderLibrary library(false, false);
    build(library, 1);
    EXPECT_FALSE(library.rtCopyColorToDepthMS.isBuilt());
    EXPECT_FALSE(library.rtCopyDepthToColorMS.isBuilt());
    EXPECT_FALSE(library.textureResolve.isBuilt());
    EXPECT_TRUE(library.rtCopyColorToDepth.isBuilt());
    // Although its name suggests multisampling, this record is built in single-sample mode too.
    EXPECT_TRUE(library.rspVertexTestZMS.isBuilt());
}

// The debug view's texture tables take the device's form, and the
// acceleration structure binding exists only on ray-tracing devices.
TEST_F(ShaderLibraryRecords, DebugLayoutFollowsTheDeviceCapabilities) {
    // Each case pairs device capabilities with the texture-table size the debug layout should then
    // take.
    struct Case {
        bool descriptorIndexing;
        bool raytracing;
        uint32_t tableSize;
    };
    for (const Case c : {Case{true, true, 8192}, Case{false, false, 8}}) {
        // Set before the library is built, since the layout is chosen from the device's
        // capabilities during set-up.
        device.capabilities.descriptorIndexing = c.descriptorIndexing;
        device.capabilities.raytracing = c.raytracing;
        ShaderLibrary library(false, false);
        build(library, 1);
        const RecordedLayout* layout = recorded(library.debug.pipelineLayout.get());
        ASSERT_EQ(layout->sets.size(), 4u);
        // Sets 1 and 2 are the texture tables, each a single range that is variable-count only
        // with descriptor indexing.
        for (const size_t table : {size_t(1), size_t(2)}) {
            ASSERT_EQ(layout->sets[table].size(), 1u);
            EXPECT_EQ(layout->sets[table][0].count, c.tableSize);
            EXPECT_EQ(layout->boundless[table], c.descriptorIndexing);
        }
        const auto& common = layout->sets[0];
        // The acceleration structure must sit at binding 26 of set 0.
        const bool hasAccelerationStructure = std::any_of(common.begin(), common.end(), [](const auto& range) {
            return range.type == sorvo::RenderDescriptorRangeType::ACCELERATION_STRUCTURE && range.binding == 26;
        });
        EXPECT_EQ(hasAccelerationStructure, c.raytracing);
        // The extra binding accounts for the one-range difference between the two cases.
        EXPECT_EQ(common.size(), c.raytracing ? 67u : 66u);
        // Bindings 7 to 24 hold the linear, then the nearest tile samplers.
        const auto linear = library.samplerLibrary.linear.tileSamplers();
        const auto nearest = library.samplerLibrary.nearest.tileSamplers();
        // For i = 0, range 6 holds binding 7 with linear[0] and range 15 holds nearest[0]; only
        // the linear bindings are checked by number.
        for (uint32_t i = 0; i < 9; i++) {
            EXPECT_EQ(common[6 + i].binding, 7 + i);
            EXPECT_EQ(common[6 + i].immutableSamplers.at(0), linear[i]);
            EXPECT_EQ(common[15 + i].immutableSamplers.at(0), nearest[i]);
        }
    }
}

// A program the device cannot create leaves its record empty, names it once,
// and set-up goes on with the other records.
TEST_F(ShaderLibraryRecords, ARecordThatCannotBeBuiltStaysEmpty) {
    // The recording device refuses pipelines built from these two blobs.
    device.failingPrograms = {FbWriteColorCSBlobSPIRV, VideoInterfacePSPixelBlobSPIRV};
    ShaderLibrary library(false, false);
    // Set-up reports failures on standard error, captured here so the exact lines can be compared.
    testing::internal::CaptureStderr();
    build(library, 4);
    const std::string errors = testing::internal::GetCapturedStderr();
    // One line per failed record, in the order set-up reaches them, with the record's member name.
    EXPECT_EQ(errors, "Shader library: the fbWriteColor pipeline could not be built; it stays unused.\n"
                      "Shader library: the videoInterfacePixel pipeline could not be built; it stays unused.\n");
    for (const auto& [name, record] : libraryRecords(library)) {
        const bool failed = record == &library.fbWriteColor || record == &library.videoInterfacePixel;
        EXPECT_EQ(record->isBuilt(), !failed) << name;
        if (failed) {
            // A failed record keeps no layout either, not just no pipeline.
            EXPECT_EQ(record->pipelineLayout, nullptr) << name;
        }
    }
}

// Devices with descriptor indexing take the indexed texture tables; the
// others (Mesa's software driver among them) the bounded ones, with the raster
// pixel programs built for them.
TEST(TextureTables, TheDeviceCapabilityChoosesTheMode) {
    // The table mode follows the descriptor-indexing capability alone, and each mode has a fixed
    // table size.
    sorvo::RenderDeviceCapabilities capabilities;
    capabilities.descriptorIndexing = true;
    EXPECT_EQ(textureTableMode(capabilities), TextureTableMode::Indexed);
    EXPECT_EQ(textureTableSize(TextureTableMode::Indexed), 8192u);
    capabilities.descriptorIndexing = false;
    EXPECT_EQ(textureTableMode(capabilities), TextureTableMode::Bounded);
    EXPECT_EQ(textureTableSize(TextureTableMode::Bounded), 8u);

    // Each call pairs boolean arguments with a table mode and expects the SPIR-V blob chosen for
    // that combination.
    EXPECT_EQ(rasterPixelProgram(false, true, false, TextureTableMode::Indexed).spirv, RasterPSDynamicBlobSPIRV);
    EXPECT_EQ(rasterPixelProgram(false, false, true, TextureTableMode::Bounded).spirv,
              RasterPSDynamicMSBoundedBlobSPIRV);
    EXPECT_EQ(rasterPixelProgram(true, true, true, TextureTableMode::Indexed).spirv,
              RasterPSSpecConstantFlatMSBlobSPIRV);
    EXPECT_EQ(rasterPixelProgram(true, false, false, TextureTableMode::Bounded).spirv,
              RasterPSSpecConstantBoundedBlobSPIRV);
    EXPECT_EQ(rasterVertexProgram(false, false).spirv, RasterVSDynamicBlobSPIRV);
    EXPECT_EQ(rasterVertexProgram(true, false).spirv, RasterVSSpecConstantBlobSPIRV);
    EXPECT_EQ(rasterVertexProgram(true, true).spirv, RasterVSSpecConstantFlatBlobSPIRV);

    // The texture set takes the mode's form: a variable-count table of 8192, or
    // the fixed slots.
    const FramebufferRendererDescriptorTextureSet indexed(nullptr, 300, TextureTableMode::Indexed);
    // Indexed form: the last range is variable-count, sized by the constructor's 300, while the
    // declared range stays at 8192.
    EXPECT_TRUE(indexed.description().lastRangeIsBoundless);
    EXPECT_EQ(indexed.description().boundlessRangeSize, 300u);
    EXPECT_EQ(indexed.description().descriptorRanges[0].count, 8192u);
    const FramebufferRendererDescriptorTextureSet bounded(nullptr, 300, TextureTableMode::Bounded);
    // Bounded form: no variable-count range, and the constructor's 300 does not change the fixed
    // range of 8.
    EXPECT_FALSE(bounded.description().lastRangeIsBoundless);
    EXPECT_EQ(bounded.description().descriptorRanges[0].count, 8u);
}

} // namespace
} // namespace Vesk::test
