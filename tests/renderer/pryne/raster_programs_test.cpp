// The renderer's own specialization-constant raster programs, as embedded in
// the programs layer: each parses once, and its respecialization for
// random draw words and for the corner cases of the mode fields passes spirv-val
// and is smaller than the generic program.
#include "spirv_oracle.h"

#include <pryne/pryne.h>
#include <vesk_programs/vesk_programs.h>

#include <gtest/gtest.h>

#include <random>

namespace pryne::test {
namespace {

struct RasterProgram {
    const char* name;
    const uint32_t* words;
    const size_t& size;  // bytes
};

void PrintTo(const RasterProgram& program, std::ostream* out) { *out << program.name; }

#define PRYNE_RASTER_PROGRAM(name) RasterProgram{#name, Vesk::name##BlobSPIRV, Vesk::name##BlobSPIRV_size}

class RasterProgramTest : public testing::TestWithParam<RasterProgram> {};

// The five words in specialization-id order: omL, omH, ccL, ccH, flags.
using DrawWords = std::array<uint32_t, 5>;

std::vector<DrawWords> drawWords() {
    std::vector<DrawWords> words = {
        {0, 0, 0, 0, 0},
        {~0u, ~0u, ~0u, ~0u, ~0u},
        {0x00000C10, 0x00200000, 0, 0, 0x00020008},  // copy mode, decal depth, texel 0
        {0x0C184B50, 0x00102C00, 0x00FC9A61, 0xFF5FFEFF, 0x000600FC},  // two cycles, blending
        {0x00000003, 0x00300000, 0, 0, 0xC0000001},  // fill, alpha compare by noise, 8 samples
    };
    std::mt19937 random(112);
    while (words.size() < 40) {
        words.push_back({uint32_t(random()), uint32_t(random()), uint32_t(random()), uint32_t(random()),
                         uint32_t(random())});
    }
    return words;
}

TEST_P(RasterProgramTest, RespecializesIntoValidSmallerPrograms) {
    const std::vector<uint32_t> module(GetParam().words, GetParam().words + GetParam().size / 4);
    Shader shader;
    const Parsed parsed = parseCapturing(shader, module);
    ASSERT_TRUE(parsed.ok) << parsed.errors;
    for (const DrawWords& words : drawWords()) {
        std::vector<SpecConstant> constants;
        for (uint32_t id = 0; id < 5; ++id) {
            constants.push_back({id, {words[id]}});
        }
        const Respecialized out = respecialize(shader, constants);
        ASSERT_TRUE(out.ok) << out.errors;
        ASSERT_EQ(validate(out.words, true), "")
            << std::hex << words[0] << " " << words[1] << " " << words[2] << " " << words[3] << " " << words[4];
        EXPECT_LT(out.words.size(), module.size());
        EXPECT_EQ(countOpcode(out.words, SpvOpSpecConstant), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Renderer, RasterProgramTest,
                         testing::Values(PRYNE_RASTER_PROGRAM(RasterVSSpecConstant),
                                         PRYNE_RASTER_PROGRAM(RasterVSSpecConstantFlat),
                                         PRYNE_RASTER_PROGRAM(RasterPSSpecConstant),
                                         PRYNE_RASTER_PROGRAM(RasterPSSpecConstantMS),
                                         PRYNE_RASTER_PROGRAM(RasterPSSpecConstantFlat),
                                         PRYNE_RASTER_PROGRAM(RasterPSSpecConstantFlatMS),
                                         PRYNE_RASTER_PROGRAM(RasterPSSpecConstantBounded),
                                         PRYNE_RASTER_PROGRAM(RasterPSSpecConstantMSBounded),
                                         PRYNE_RASTER_PROGRAM(RasterPSSpecConstantFlatBounded),
                                         PRYNE_RASTER_PROGRAM(RasterPSSpecConstantFlatMSBounded)),
                         [](const testing::TestParamInfo<RasterProgram>& info) { return info.param.name; });

} // namespace
} // namespace pryne::test
