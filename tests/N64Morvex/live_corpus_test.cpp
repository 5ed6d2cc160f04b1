// The corpus recompiled live in one batch and run on RDRAM, against the same
// object code under qemu-mips.

#include <gtest/gtest.h>

#include "corpus_build.h"

namespace {

using namespace n64morvex_test;

class LiveCorpus : public testing::TestWithParam<const char*> {};

TEST_P(LiveCorpus, EveryResultEqualsQemu) {
    auto build = build_corpus(std::string(N64MORVEX_CORPUS_DIR "/") + GetParam(), N64MORVEX_CORPUS_DIR "/qemu_main.c");
    ASSERT_TRUE(build->failure.empty()) << build->failure;
    ASSERT_GE(build->reference_results.size(), 3u);

    N64Morvex::Context context = load_mod(*build);
    LiveBatch batch(context);
    ASSERT_TRUE(batch.good());
    batch.activate();

    morvex::test::Rdram rdram;
    rdram.write_bytes(corpus_base, build->image);
    auto ctx = morvex::test::make_context();
    batch.function("run_all")(rdram.base(), ctx.get());

    std::vector<uint64_t> results = read_results(rdram, *build);
    ASSERT_EQ(results.size(), build->reference_results.size());
    for (size_t i = 0; i < results.size(); i++) {
        EXPECT_EQ(results[i], build->reference_results[i]) << "result " << i;
    }
}

// corpus.c covers the instruction set; compute.c is the benchmark program.
INSTANTIATE_TEST_SUITE_P(Programs, LiveCorpus, testing::Values("corpus.c", "compute.c"),
                         [](const auto& info) { return std::string(info.param).substr(0, std::string(info.param).find('.')); });

} // namespace
