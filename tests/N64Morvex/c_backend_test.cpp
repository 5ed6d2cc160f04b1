// The corpus through the C-source back end: the printed functions compile
// with g++ and give the results qemu-mips gives.

#include <gtest/gtest.h>

#include <cfenv>

#include "c_backend_library.h"
#include "corpus_build.h"

namespace {

using namespace N64Morvex;
using namespace n64morvex_test;

// One corpus source file, and whether it is built for the n32 ABI.
struct CorpusProgram {
    const char* file;
    bool n32;
};

class CBackend : public testing::TestWithParam<CorpusProgram> {};

TEST_P(CBackend, CorpusCompilesWithGxxAndMatchesQemu) {
    // The build also yields the reference results that the test compares against.
    auto build = build_corpus(std::string(N64MORVEX_CORPUS_DIR "/") + GetParam().file,
                              N64MORVEX_CORPUS_DIR "/qemu_main.c", {.n32 = GetParam().n32});
    ASSERT_TRUE(build->failure.empty()) << build->failure;
    Context context = load_mod(*build);
    CBackendLibrary library(context);
    ASSERT_TRUE(library.failure().empty()) << library.failure();
    std::vector<int32_t> sections = link_addresses(context);
    // The table has to be in place before run_all, because the RELOC_ macros in the printed code
    // read it.
    library.set_section_addresses(sections.data());

    morvex::test::Rdram rdram;
    rdram.write_bytes(corpus_base, build->image);
    auto ctx = morvex::test::make_context();
    if (GetParam().n32) {
        // In this mode, the printed code reaches odd FPU registers through f_odd, so it is pointed
        // at f1's low word.
        ctx->f_odd = &ctx->f1.u32l; // 64-bit FPU mode
    }
    library.function("run_all")(rdram.base(), ctx.get());
    // The corpus changes the host rounding mode through ctc1, which the runtime maps to fesetround
    // on this thread. The mode is set back to nearest so later tests start from it.
    fesetround(FE_TONEAREST);
    std::vector<uint64_t> results = read_results(rdram, *build);

    ASSERT_EQ(results.size(), build->reference_results.size());
    for (size_t i = 0; i < results.size(); i++) {
        EXPECT_EQ(results[i], build->reference_results[i]) << "result " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, CBackend,
                         testing::Values(CorpusProgram{"corpus.c", false}, CorpusProgram{"corpus64.c", true},
                                         CorpusProgram{"hot_loops.c", false}, CorpusProgram{"fall_through.c", false}),
                         [](const auto& info) {
                             std::string file = info.param.file;
                             // The test name is the file name before its first dot: "hot_loops.c"
                             // gives hot_loops.
                             return file.substr(0, file.find('.'));
                         });

} // namespace
