// Translation speed of the live recompiler, and the run time of a
// compute-heavy program recompiled live against the same program under
// qemu-mips (process start included).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "N64Morvex/live_recompiler_init.h"
#include "N64Morvex/recompiler.h"
#include "corpus_build.h"

namespace {

using namespace N64Morvex;
using namespace n64morvex_test;

// A corpus build together with the Context loaded from its output.
struct Program {
    std::unique_ptr<CorpusBuild> build;
    Context context;
};

// Caches one Program per source path in a static map, so each corpus is compiled and loaded once
// per process, however many benchmarks or iterations use it. A failed build aborts the process
// after printing the failure.
Program& program(const char* source) {
    static std::map<std::string, Program> programs;
    auto [entry, added] = programs.try_emplace(source);
    if (added) {
        entry->second.build = build_corpus(source, "");
        if (!entry->second.build->failure.empty()) {
            std::fprintf(stderr, "%s\n", entry->second.build->failure.c_str());
            std::abort();
        }
        entry->second.context = load_mod(*entry->second.build);
    }
    return entry->second;
}

// The instruction count is summed once, outside the timed loop. Each iteration builds a fresh
// LiveGenerator, translates every function into a discarded stream and finishes it.
void BM_TranslateCorpus(benchmark::State& state) {
    Program& corpus = program(N64MORVEX_CORPUS_DIR "/corpus.c");
    live_recompiler_init();
    size_t instructions = 0;
    for (const Function& function : corpus.context.functions) instructions += function.words.size();
    // inputs keeps only a pointer to this one address, so the variable has to outlive every
    // generator built from it.
    int32_t section_address = int32_t(corpus_base);
    LiveGeneratorInputs inputs;
    inputs.local_section_addresses = &section_address;
    for (auto _ : state) {
        LiveGenerator generator(corpus.context.functions.size(), inputs);
        for (size_t i = 0; i < corpus.context.functions.size(); i++) {
            std::ostringstream stream;
            recompile_function_live(generator, corpus.context, i, stream, {}, true);
        }
        LiveGeneratorOutput output = generator.finish();
        benchmark::DoNotOptimize(output.code);
    }
    // kIsRate divides by elapsed time: 10,000 words over 50 iterations taking 2 s gives 250,000
    // instructions per second.
    state.counters["mips_instructions_per_second"] =
        benchmark::Counter(double(instructions) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TranslateCorpus)->Unit(benchmark::kMillisecond);

// Translation and loading of the image at corpus_base happen once, so only run_all is timed.
void BM_ComputeLive(benchmark::State& state) {
    Program& compute = program(N64MORVEX_CORPUS_DIR "/compute.c");
    LiveBatch batch(compute.context);
    if (!batch.good()) {
        state.SkipWithError("translation failed");
        return;
    }
    batch.activate();
    morvex::test::Rdram rdram;
    rdram.write_bytes(corpus_base, compute.build->image);
    auto ctx = morvex::test::make_context();
    for (auto _ : state) {
        batch.function("run_all")(rdram.base(), ctx.get());
    }
}
BENCHMARK(BM_ComputeLive)->Unit(benchmark::kMillisecond);

// Each iteration starts a new qemu-mips process, so process start-up is part of the time; a
// nonzero exit status stops the benchmark.
void BM_ComputeQemu(benchmark::State& state) {
    morvex::test::TempFolder folder;
    std::string flags = std::string(corpus_flags) + " -G0 -O2 -nostdlib -static -I" +
                        morvex::test::mips_prelude_dir().string() + " " + N64MORVEX_CORPUS_DIR "/qemu_main.c";
    if (morvex::test::mips_gcc(N64MORVEX_CORPUS_DIR "/compute.c", flags, folder / "compute")) {
        state.SkipWithError("build failed");
        return;
    }
    std::string command = "qemu-mips " + (folder / "compute").string() + " > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("qemu-mips failed");
            return;
        }
    }
}
BENCHMARK(BM_ComputeQemu)->Unit(benchmark::kMillisecond);

} // namespace
