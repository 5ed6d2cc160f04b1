// The raster programs' two forms agree: for random shader descriptions the
// dynamic ubershader and the specialization-constant programs, respecialized
// for the description, draw identical colour and depth. Every respecialized
// program passes the SPIR-V validator, and every specialization-constant
// program is one the respecializer accepts.

#include <gtest/gtest.h>

#include <random>
#include <spirv-tools/libspirv.hpp>

#include "raster_draws.h"
#include "raster_harness.h"
#include "vesk_programs/vesk_raster_programs.h"

namespace Vesk::test {
namespace {

// 10 groups of 20 descriptions; each group keeps one depth-test, depth-write
// and coverage state, so the driver compiles few ubershader pipelines per group.
constexpr uint32_t DescriptionsPerGroup = 20;

class RasterRespecialization : public RasterHarness, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override { RasterHarness::SetUp(); }
    void TearDown() override { RasterHarness::TearDown(); }
};

bool validates(const std::vector<uint8_t>& program, std::string& messages) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&, const char* message) {
        messages += message;
        messages += "\n";
    });
    spvtools::ValidatorOptions options;
    options.SetScalarBlockLayout(true);
    return tools.Validate(reinterpret_cast<const uint32_t*>(program.data()), program.size() / 4, options);
}

std::string describe(const interop::RenderParams& w) {
    char text[128];
    snprintf(text, sizeof(text), "ccL %08X ccH %08X omL %08X omH %08X flags %08X", w.ccL, w.ccH, w.omL, w.omH,
             w.flags);
    return text;
}

TEST_P(RasterRespecialization, DynamicAndRespecializedProgramsDrawTheSameImage) {
    std::mt19937 random(1000 + GetParam());
    uint32_t drawing = 0;
    for (uint32_t n = 0; n < DescriptionsPerGroup; n++) {
        const RasterDraw draw = randomDraw(random, GetParam() % 8);
        SCOPED_TRACE(describe(draw.words));

        std::vector<uint8_t> vertexProgram;
        std::vector<uint8_t> pixelProgram;
        ASSERT_TRUE(respecialize(draw.words, vertexProgram, pixelProgram));
        std::string messages;
        ASSERT_TRUE(validates(vertexProgram, messages)) << messages;
        ASSERT_TRUE(validates(pixelProgram, messages)) << messages;

        const RasterImage dynamic = drawDynamic(draw);
        RasterImage specialized;
        ASSERT_TRUE(drawSpecialized(draw, specialized));
        for (uint32_t i = 0; i < Size * Size; i++) {
            ASSERT_EQ(specialized.color[i], dynamic.color[i]) << "colour at " << i % Size << ", " << i / Size;
            ASSERT_EQ(specialized.depth[i], dynamic.depth[i]) << "depth at " << i % Size << ", " << i / Size;
        }
        drawing += changedPixels(dynamic) > 0 ? 1 : 0;
    }
    // Most descriptions draw something: the comparison is not of untouched
    // targets.
    EXPECT_GE(drawing, DescriptionsPerGroup * 3 / 4);
}

INSTANTIATE_TEST_SUITE_P(RandomDescriptions, RasterRespecialization, ::testing::Range(0u, 10u));

// Multisampled targets: the programs that average a multisampled background
// for decals, drawn at four samples and compared resolved.
class RasterRespecializationMultisampled : public RasterHarness {
protected:
    RasterRespecializationMultisampled() : RasterHarness(4) {}
};

TEST_F(RasterRespecializationMultisampled, DynamicAndRespecializedProgramsDrawTheSameImage) {
    std::mt19937 random(4444);
    uint32_t drawing = 0;
    for (uint32_t n = 0; n < DescriptionsPerGroup; n++) {
        RasterDraw draw = randomDraw(random, 3);
        // Four samples; every other draw a decal over the background.
        draw.words.flags = (draw.words.flags & ~(3u << 30)) | (2u << 30);
        if (n % 2 == 0) {
            draw.words.omL |= 3u << 10;
        }
        SCOPED_TRACE(describe(draw.words));
        const RasterImage dynamic = drawDynamic(draw);
        RasterImage specialized;
        ASSERT_TRUE(drawSpecialized(draw, specialized));
        for (uint32_t i = 0; i < Size * Size; i++) {
            ASSERT_EQ(specialized.color[i], dynamic.color[i]) << "colour at " << i % Size << ", " << i / Size;
        }
        drawing += changedPixels(dynamic) > 0 ? 1 : 0;
    }
    EXPECT_GE(drawing, DescriptionsPerGroup / 2);
}

// Every specialization-constant program, in both table forms and with a
// multisampled background, parses for respecialization, and what a
// respecialization writes for other descriptions validates too.
TEST(RasterSpecializationPrograms, EveryFormParsesAndRespecializesToValidPrograms) {
    std::mt19937 random(77);
    for (const TextureTableMode mode : {TextureTableMode::Indexed, TextureTableMode::Bounded}) {
        for (const bool flat : {false, true}) {
            for (const bool multisampled : {false, true}) {
                SCOPED_TRACE(testing::Message() << "bounded " << (mode == TextureTableMode::Bounded) << " flat "
                                                << flat << " multisampled " << multisampled);
                const ShaderProgram program = rasterPixelProgram(true, flat, multisampled, mode);
                pryne::Shader shader;
                ASSERT_TRUE(shader.parse(program.spirv, program.spirvSize));
                for (uint32_t n = 0; n < 4; n++) {
                    interop::RenderParams words = randomDraw(random, n).words;
                    words.flags = (words.flags & ~(3u << 30)) | (multisampled ? (2u << 30) : 0u);
                    const std::vector<pryne::SpecConstant> constants = {{0, {words.omL}},
                                                                        {1, {words.omH}},
                                                                        {2, {words.ccL}},
                                                                        {3, {words.ccH}},
                                                                        {4, {words.flags}}};
                    std::vector<uint8_t> output;
                    ASSERT_TRUE(pryne::Optimizer::run(shader, constants.data(), uint32_t(constants.size()), output,
                                                      pryne::Options{true}));
                    std::string messages;
                    ASSERT_TRUE(validates(output, messages)) << describe(words) << "\n" << messages;
                    // The folding removes most of the ubershader.
                    EXPECT_LT(output.size(), program.spirvSize);
                }
            }
        }
    }
}

} // namespace
} // namespace Vesk::test
