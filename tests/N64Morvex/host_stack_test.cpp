// Mod code whose control goes from function to function without end, as
// hostile or careless code may. Where the CPU jumps (a jump or branch to
// another function's start, running on into the next function), the live
// back end leaves the function for the next one, so such code runs as long as
// on the CPU; where calls nest (real calls, and every call of printed C), the
// program stops with one line naming the function on entering which the host
// stack ran short, never overflowing it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "assembled_context.h"
#include "corpus_build.h"
#include "morvex_test/guest_memory.h"
#include "translated_functions.h"

namespace {

using namespace N64Morvex;
using namespace n64morvex_test;

// A counter runs up to a0 through the loop's functions, on the CPU without
// using its stack.
constexpr int32_t rounds = 1000000;

// Runs entry(a0) in a fresh process, which prints v0 when the entry returns:
// the last line the process prints matches `line`, and it ends with `status`.
// A run that nests where it should not ends at the stop, or with a signal.
void expect_run(morvex_func_t* entry, int32_t a0, int status, const std::string& line) {
    morvex::test::Rdram rdram;
    auto ctx = morvex::test::make_context();
    ctx->r4 = uint64_t(int64_t(a0));
    auto run = [&] {
        // Standard output, where the stop goes, is not what death tests read.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        entry(rdram.base(), ctx.get());
        std::printf("v0 %lld\n", (long long)ctx->r2);
        std::exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(status), line);
}

const char* const nested_too_deep = "^Calls nested too deep for the host stack on entering ";

struct EndlessCase {
    const char* name;
    std::vector<AsmFunction> functions;
    const char* live_stop; // the stop line (a pattern), or null: the entry returns `rounds`
    const char* c_stop;
};

// clang-format off
const EndlessCase endless_cases[] = {
    {"jump_and_branch_to_each_other",
     {{"f", "addiu $2,$2,1\nj g\nnop"}, {"g", "bne $2,$4,f\nnop\njr $31\nnop"}},
     nullptr, "(f|g)\n$"},
    {"jump_through_a_register_to_each_other",
     {{"f", "addiu $2,$2,1\nlui $25,%hi(g)\naddiu $25,$25,%lo(g)\njr $25\nnop"}, {"g", "bne $2,$4,f\nnop\njr $31\nnop"}},
     nullptr, "(f|g)\n$"},
    {"calls_without_end", {{"f", "jal f\nnop\njr $31\nnop"}}, "f\n$", "f\n$"},
};
// clang-format on

void PrintTo(const EndlessCase& c, std::ostream* out) { *out << c.name; }

class EndlessControl : public testing::TestWithParam<std::tuple<EndlessCase, Backend>> {};

TEST_P(EndlessControl, RunsAsTheCpuWouldOrStopsNamingTheFunction) {
    const auto& [c, backend] = GetParam();
    Context context = assemble_context(c.functions);
    TranslatedFunctions translated(backend, context);
    ASSERT_EQ(translated.failure(), "");
    translated.activate();
    morvex_func_t* entry = translated.function(c.functions.front().name);
    const char* stop = backend == Backend::Live ? c.live_stop : c.c_stop;
    if (stop) {
        expect_run(entry, rounds, 1, std::string(nested_too_deep) + stop);
    } else {
        expect_run(entry, rounds, 0, "^v0 " + std::to_string(rounds) + "\n$");
    }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, EndlessControl,
                         testing::Combine(testing::ValuesIn(endless_cases), testing::Values(Backend::Live, Backend::C)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    backend_name(std::get<1>(info.param));
                         });

// Game threads are threads of their own, whose stacks are smaller than the
// process's first thread's may grow and end at a guard page: calls without
// end stop there too.
TEST(HostStack, CallsWithoutEndOnAThreadOfTheirOwnStop) {
    Context context = assemble_context({{"f", "jal f\nnop\njr $31\nnop"}});
    LiveBatch batch(context);
    ASSERT_TRUE(batch.good());
    morvex_func_t* entry = batch.function("f");
    auto run = [&] {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        std::thread([entry] {
            morvex::test::Rdram rdram;
            auto ctx = morvex::test::make_context();
            entry(rdram.base(), ctx.get());
        }).join();
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), std::string(nested_too_deep) + "f\n$");
}

// 150,000 functions of one instruction each, which adds 1 to v0, and a last
// one that returns: control runs on through all of them, deeper than the
// host stack would bear if each run-on nested.
TEST(HostStack, ALongChainOfFunctionsRunsOnWithoutNesting) {
    constexpr size_t chain = 150000;
    Context pair = assemble_context({{"step", "addiu $2,$2,1"}, {"last", "jr $31\nnop"}});
    Context context;
    context.sections = pair.sections;
    context.section_functions.emplace_back();
    for (size_t i = 0; i <= chain; i++) {
        Function function = pair.functions[i == chain ? 1 : 0];
        function.vram = pair.sections[0].ram_addr + 4 * uint32_t(i);
        function.rom_addr = 4 * uint32_t(i);
        function.name = i == chain ? "last" : "step_" + std::to_string(i);
        context.functions_by_vram[function.vram].push_back(i);
        context.section_functions[0].push_back(i);
        context.functions.push_back(std::move(function));
    }
    context.sections[0].size = 4 * uint32_t(chain) + 8;
    LiveBatch batch(context);
    ASSERT_TRUE(batch.good());
    expect_run(batch.function("step_0"), 0, 0, "^v0 " + std::to_string(chain) + "\n$");
}

// The hook that runs after a function returns needs the function's frame: a
// function with one keeps it across its tail call, and the hook sees what
// the callee returned.
std::vector<std::pair<size_t, uint64_t>> hooks_run;
void record_hook(uint8_t*, morvex_context* ctx, size_t slot) { hooks_run.emplace_back(slot, ctx->r2); }

TEST(HostStack, AReturnHookRunsAfterTheTailCall) {
    Context context = assemble_context({{"f", "j g\nnop"}, {"g", "addiu $2,$0,5\njr $31\nnop"}});
    LiveGeneratorInputs inputs;
    inputs.run_hook = record_hook;
    inputs.return_func_hooks = {{0, 3}};
    LiveBatch batch(context, inputs);
    ASSERT_TRUE(batch.good());
    morvex::test::Rdram rdram;
    auto ctx = morvex::test::make_context();
    hooks_run.clear();
    batch.function("f")(rdram.base(), ctx.get());
    EXPECT_EQ(hooks_run, (std::vector<std::pair<size_t, uint64_t>>{{3, 5}}));
}

} // namespace
