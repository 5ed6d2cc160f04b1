// Mutation fuzz: modules may come from shader caches or mods, so damaged and
// hostile input must end in a clean failure (or a run), never in a crash, a
// read outside the module or an endless parse. Meant to run under the address
// and undefined-behaviour sanitizers. PRYNE_FUZZ_ITERATIONS and PRYNE_FUZZ_SEED
// lengthen or vary the run.
#include "modules.h"
#include "spirv_oracle.h"

#include <pryne/pryne.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace pryne::test {
namespace {

using Words = std::vector<uint32_t>;

// Every failure prints a line; thousands of them would drown the test log.
class QuietStandardError {
public:
    QuietStandardError() : saved(dup(STDERR_FILENO)) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    ~QuietStandardError() {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved;
};

uint32_t environmentNumber(const char* name, uint32_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? uint32_t(std::strtoul(value, nullptr, 10)) : fallback;
}

std::vector<Words> seeds() {
    std::vector<Words> modules = {
        readCompiledShader("branches.frag.legal"),
        readCompiledShader("branches.frag.raw"),
        assemble(prologue + R"(
OpDecorate %20 SpecId 0
%20 = OpSpecConstant %4 0
%21 = OpConstant %4 3
%24 = OpConstant %7 1
)" + mainBegin + R"(
%30 = OpIEqual %5 %20 %21
OpSelectionMerge %12 None
OpSwitch %20 %12 1 %11 3 %13
%11 = OpLabel
OpBranch %12
%13 = OpLabel
OpStore %9 %24
OpBranch %12
%12 = OpLabel
%31 = OpPhi %4 %21 %10 %20 %11 %21 %13
)" + mainEnd),
    };
    return modules;
}

// Words that make interesting damage: counts, ids and opcodes at their limits.
uint32_t interestingWord(std::mt19937& random, const Words& module) {
    const uint32_t bound = module.size() > 3 ? module[3] : 0;
    const uint32_t choices[] = {0u,
                                1u,
                                0xFFFFFFFFu,
                                0x7FFFFFFFu,
                                bound,
                                bound - 1,
                                bound + 1,
                                uint32_t(module.size()),
                                (0xFFFFu << 16) | SpvOpPhi,
                                (1u << 16) | SpvOpBranch,
                                (2u << 16) | SpvOpLabel,
                                (4u << 16) | SpvOpDecorate,
                                SpvDecorationSpecId,
                                uint32_t(random())};
    return choices[random() % std::size(choices)];
}

void mutate(std::mt19937& random, Words& module) {
    if (module.empty()) {
        return;
    }
    const size_t at = random() % module.size();
    const uint32_t bound = module.size() > 3 && module[3] != 0 ? module[3] : 1;
    switch (random() % 8) {
    case 0:
        module[at] ^= 1u << (random() % 32);
        break;
    case 1:
        module[at] = interestingWord(random, module);
        break;
    case 2:  // a word count field
        module[at] = (module[at] & 0xFFFF) | ((random() % 8) << 16);
        break;
    case 3:
        module.resize(at);
        break;
    case 4:
        module.erase(module.begin() + at);
        break;
    case 5:
        module.insert(module.begin() + at, interestingWord(random, module));
        break;
    case 6: {
        const size_t other = random() % module.size();
        std::swap(module[at], module[other]);
        break;
    }
    case 7:  // another id: keeps most modules parseable but rewires the graph
        module[at] = random() % bound;
        break;
    }
}

std::vector<SpecConstant> randomConstants(std::mt19937& random) {
    std::vector<SpecConstant> constants(random() % 6);
    for (SpecConstant& constant : constants) {
        constant.specId = random() % 8;
        constant.values.resize(random() % 8 == 0 ? 2 : 1);
        for (uint32_t& value : constant.values) {
            value = random() % 2 == 0 ? random() : random() % 16;
        }
    }
    return constants;
}

TEST(Fuzz, DamagedModulesFailCleanly) {
    const std::vector<Words> sources = seeds();
    const uint32_t iterations = environmentNumber("PRYNE_FUZZ_ITERATIONS", 20000);
    std::mt19937 random(environmentNumber("PRYNE_FUZZ_SEED", 133));
    size_t parsedCount = 0;
    size_t specializedCount = 0;
    QuietStandardError quiet;
    for (uint32_t round = 0; round < iterations; ++round) {
        Words module = sources[random() % sources.size()];
        const uint32_t mutations = random() % 4 == 0 ? 2 + random() % 3 : 1;
        for (uint32_t index = 0; index < mutations; ++index) {
            mutate(random, module);
        }
        // The exact size: any read past the end is a sanitizer report.
        std::unique_ptr<uint32_t[]> exact(new uint32_t[module.size()]);
        std::copy(module.begin(), module.end(), exact.get());
        Shader shader;
        if (!shader.parse(exact.get(), module.size() * 4)) {
            continue;
        }
        ++parsedCount;
        for (const bool removeDeadCode : {true, false}) {
            const std::vector<SpecConstant> constants = randomConstants(random);
            std::vector<uint8_t> output;
            if (Optimizer::run(shader, constants.data(), uint32_t(constants.size()), output,
                               Options{.removeDeadCode = removeDeadCode})) {
                ++specializedCount;
                ASSERT_LE(output.size(), module.size() * 4) << "round " << round;
                ASSERT_EQ(std::memcmp(output.data(), exact.get(), 20), 0) << "round " << round;
            }
        }
    }
    // The mutations must leave enough modules whole for the optimizer to be
    // exercised as well as the parser.
    EXPECT_GT(parsedCount, iterations / 20);
    EXPECT_GT(specializedCount, iterations / 20);
}

} // namespace
} // namespace pryne::test
