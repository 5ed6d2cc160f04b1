// The corpus recompiled live in one batch and run on RDRAM, against the same
// object code under qemu-mips.

#include <gtest/gtest.h>

#include "corpus_build.h"

namespace {

using namespace n64morvex_test;

struct CorpusProgram {
    const char* file;
    bool n32;
};

class LiveCorpus : public testing::TestWithParam<CorpusProgram> {};

TEST_P(LiveCorpus, EveryResultEqualsQemu) {
    auto build = build_corpus(std::string(N64MORVEX_CORPUS_DIR "/") + GetParam().file,
                              N64MORVEX_CORPUS_DIR "/qemu_main.c", {.n32 = GetParam().n32});
    ASSERT_TRUE(build->failure.empty()) << build->failure;
    ASSERT_GE(build->reference_results.size(), 3u);

    N64Morvex::Context context = load_mod(*build);
    LiveBatch batch(context);
    ASSERT_TRUE(batch.good());
    batch.activate();

    morvex::test::Rdram rdram;
    rdram.write_bytes(corpus_base, build->image);
    auto ctx = morvex::test::make_context();
    if (GetParam().n32) {
        // 64-bit FPU mode: each odd float register is its own.
        ctx->f_odd = &ctx->f1.u32l;
    }
    batch.function("run_all")(rdram.base(), ctx.get());

    std::vector<uint64_t> results = read_results(rdram, *build);
    ASSERT_EQ(results.size(), build->reference_results.size());
    for (size_t i = 0; i < results.size(); i++) {
        EXPECT_EQ(results[i], build->reference_results[i]) << "result " << i;
    }
}

// corpus.c is the o32 corpus, corpus64.c its 64-bit-register companion,
// compute.c the benchmark program, hot_loops.c loops that keep many guest
// registers in host registers, fall_through.c functions that run on into the
// next, tail_calls.c functions that jump to each other a million times.
INSTANTIATE_TEST_SUITE_P(Programs, LiveCorpus,
                         testing::Values(CorpusProgram{"corpus.c", false}, CorpusProgram{"corpus64.c", true},
                                         CorpusProgram{"compute.c", false}, CorpusProgram{"hot_loops.c", false},
                                         CorpusProgram{"fall_through.c", false}, CorpusProgram{"tail_calls.c", false}),
                         [](const auto& info) {
                             std::string file = info.param.file;
                             return file.substr(0, file.find('.'));
                         });

} // namespace
