// Cases where the recompiler once differed from the VR4300, through both back
// ends: round.w rounding halves to even, sync, a branch-and-link to a label of
// its own function and gcc's switch tables in read-only data, against the same
// code under qemu-mips, at -O0 and -O2, in a mod of several sections kept at
// their link addresses, with the tables' section placed apart or with the code
// placed apart (the return address a branch-and-link writes); and the
// division rule, which qemu-mips does not follow (it divides by 1 instead).

#include <gtest/gtest.h>

#include <cfenv>

#include "N64Morvex/analysis.h"
#include "assembled_context.h"
#include "c_backend_library.h"
#include "corpus_build.h"
#include "translated_functions.h"

namespace {

using namespace N64Morvex;
using namespace n64morvex_test;

// Where the mod's sections are placed: at their link addresses, or one of
// them moved past its link address.
enum class Placement {
    Linked,
    TablesApart, // the read-only data 1 MiB further
    CodeApart,   // the code 2 MiB further
};

const char* placement_name(Placement placement) {
    switch (placement) {
    case Placement::Linked: return "_linked";
    case Placement::TablesApart: return "_tables_apart";
    case Placement::CodeApart: return "_code_apart";
    }
    return "";
}

struct MendedCase {
    const char* optimisation;
    Backend backend;
    Placement placement;
};

// One build per optimisation level, shared by the cases that use it.
const CorpusBuild& mended_build(const std::string& optimisation) {
    static std::map<std::string, std::unique_ptr<CorpusBuild>> builds;
    auto& build = builds[optimisation];
    if (!build) {
        build = build_corpus(N64MORVEX_CORPUS_DIR "/mended.c", N64MORVEX_CORPUS_DIR "/qemu_main.c",
                             {.optimisation = optimisation, .separate_sections = true});
    }
    return *build;
}

size_t jump_table_count(const Context& context) {
    size_t count = 0;
    for (const Function& function : context.functions) {
        std::vector<mips::Instruction> instructions;
        for (size_t i = 0; i < function.words.size(); i++) {
            instructions.emplace_back(__builtin_bswap32(function.words[i]), function.vram + 4 * uint32_t(i));
        }
        FunctionStats stats;
        testing::internal::CaptureStdout();
        analyze_function(context, function, instructions, stats);
        testing::internal::GetCapturedStdout();
        count += stats.jump_tables.size();
    }
    return count;
}

class MendedCases : public testing::TestWithParam<MendedCase> {};

TEST_P(MendedCases, EveryResultEqualsQemu) {
    const MendedCase& c = GetParam();
    const CorpusBuild& build = mended_build(c.optimisation);
    ASSERT_TRUE(build.failure.empty()) << build.failure;
    ASSERT_GE(build.reference_results.size(), 100u);
    Context context = load_mod(build);
    // gcc made its tables (dense, offset, fall-through, the interpreter), and
    // they lie in the read-only data section.
    ASSERT_GE(jump_table_count(context), 4u);
    ASSERT_EQ(build.section_names[1], ".rodata");

    std::vector<int32_t> placed = link_addresses(context);
    if (c.placement == Placement::TablesApart) {
        placed[1] += 0x100000;
    } else if (c.placement == Placement::CodeApart) {
        placed[0] += 0x200000;
    }
    morvex::test::Rdram rdram;
    place_sections(rdram, context, placed);
    auto ctx = morvex::test::make_context();

    if (c.backend == Backend::Live) {
        LiveGeneratorInputs inputs;
        inputs.local_section_addresses = placed.data();
        LiveBatch batch(context, inputs);
        ASSERT_TRUE(batch.good());
        batch.activate();
        batch.function("run_all")(rdram.base(), ctx.get());
    } else {
        CBackendLibrary library(context);
        ASSERT_TRUE(library.failure().empty()) << library.failure();
        library.set_section_addresses(placed.data());
        library.function("run_all")(rdram.base(), ctx.get());
        fesetround(FE_TONEAREST);
    }

    std::vector<uint64_t> results = read_results(rdram, build);
    ASSERT_EQ(results.size(), build.reference_results.size());
    for (size_t i = 0; i < results.size(); i++) {
        EXPECT_EQ(results[i], build.reference_results[i]) << "result " << i;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Programs, MendedCases,
    testing::Values(MendedCase{"-O0", Backend::Live, Placement::Linked},
                    MendedCase{"-O0", Backend::Live, Placement::TablesApart},
                    MendedCase{"-O0", Backend::Live, Placement::CodeApart},
                    MendedCase{"-O0", Backend::C, Placement::TablesApart},
                    MendedCase{"-O0", Backend::C, Placement::CodeApart},
                    MendedCase{"-O2", Backend::Live, Placement::Linked},
                    MendedCase{"-O2", Backend::Live, Placement::TablesApart},
                    MendedCase{"-O2", Backend::Live, Placement::CodeApart},
                    MendedCase{"-O2", Backend::C, Placement::TablesApart},
                    MendedCase{"-O2", Backend::C, Placement::CodeApart}),
    [](const auto& info) {
        return std::string(info.param.optimisation + 1) + "_" + backend_name(info.param.backend) +
               placement_name(info.param.placement);
    });
// clang-format on

struct DivisionCase {
    const char* instruction;
    uint64_t dividend, divisor;
    uint64_t lo, hi;
};

// A zero divisor leaves the dividend in hi and -1 in lo (+1 for a negative
// signed dividend); the one signed quotient that does not fit wraps.
// clang-format off
const DivisionCase division_cases[] = {
    {"div", 7, 0, ~0ull, 7},
    {"div", uint64_t(-7), 0, 1, uint64_t(-7)},
    {"div", 0, 0, ~0ull, 0},
    {"div", 0xFFFFFFFF80000000ull, uint64_t(-1), 0xFFFFFFFF80000000ull, 0},
    {"div", 0xFFFFFFFF80000000ull, 0, 1, 0xFFFFFFFF80000000ull},
    {"div", 7, uint64_t(-2), uint64_t(-3), 1},
    {"divu", 5, 0, ~0ull, 5},
    {"divu", 0x80000005u, 0, ~0ull, 0xFFFFFFFF80000005ull},
    {"divu", 0xFFFFFFFF80000000ull, uint64_t(-1), 0, 0xFFFFFFFF80000000ull},
    {"ddiv", 0x8000000000000000ull, uint64_t(-1), 0x8000000000000000ull, 0},
    {"ddiv", uint64_t(-9), 0, 1, uint64_t(-9)},
    {"ddivu", 12345, 0, ~0ull, 12345},
};
// clang-format on

class DivisionRule : public testing::TestWithParam<Backend> {};

TEST_P(DivisionRule, BothBackEndsFollowTheRuntimesRule) {
    std::vector<AsmFunction> functions;
    for (size_t i = 0; i < std::size(division_cases); i++) {
        functions.push_back({"case" + std::to_string(i),
                             std::string(division_cases[i].instruction) + " $0,$4,$5\nmflo $2\nmfhi $3\njr $31\nnop"});
    }
    Context context = assemble_context(functions);
    TranslatedFunctions translated(GetParam(), context);
    ASSERT_EQ(translated.failure(), "");
    morvex::test::Rdram rdram;
    for (size_t i = 0; i < std::size(division_cases); i++) {
        const DivisionCase& c = division_cases[i];
        std::string name = "case" + std::to_string(i);
        auto ctx = morvex::test::make_context();
        ctx->r4 = c.dividend;
        ctx->r5 = c.divisor;
        translated.function(name)(rdram.base(), ctx.get());
        EXPECT_EQ(ctx->r2, c.lo) << c.instruction << " " << c.dividend << " / " << c.divisor;
        EXPECT_EQ(ctx->r3, c.hi) << c.instruction << " " << c.dividend << " / " << c.divisor;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, DivisionRule, testing::Values(Backend::Live, Backend::C),
                         [](const auto& info) { return std::string(backend_name(info.param)); });

} // namespace
