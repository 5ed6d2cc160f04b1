// One parsed shader is specialized by several compilation threads at once;
// each thread's results must equal those of a run alone.
#include "spirv_oracle.h"

#include <pryne/pryne.h>

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace pryne::test {
namespace {

TEST(Concurrency, ThreadsSpecializingOneShaderGetTheSingleThreadResults) {
    const std::vector<uint32_t> module = readCompiledShader("branches.frag.legal");
    Shader shader;
    ASSERT_TRUE(parseCapturing(shader, module).ok);

    constexpr int valueCount = 40;
    std::mt19937 random(7);
    std::vector<std::vector<SpecConstant>> values(valueCount);
    std::vector<std::vector<uint8_t>> expected(valueCount);
    for (int index = 0; index < valueCount; ++index) {
        for (uint32_t id = 0; id < 5; ++id) {
            values[index].push_back({id, {uint32_t(random())}});
        }
        ASSERT_TRUE(Optimizer::run(shader, values[index].data(), 5, expected[index], Options{}));
    }

    constexpr int threadCount = 4;
    std::vector<int> mismatches(threadCount, 0);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        threads.emplace_back([&, thread] {
            std::vector<uint8_t> output;
            // Each thread walks the values from its own starting point.
            for (int step = 0; step < valueCount; ++step) {
                const int index = (step + thread * 11) % valueCount;
                const bool ok = Optimizer::run(shader, values[index].data(), 5, output, Options{});
                mismatches[thread] += ok && output == expected[index] ? 0 : 1;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(threadCount, 0));
}

} // namespace
} // namespace pryne::test
