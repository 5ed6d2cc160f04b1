// How fast recompiled code runs: three programs (CRC-32 over 1 MiB 300 times,
// 64x64 float matrix products, a quicksort of 100,000 values), each compiled
// once for the VR4300 and recompiled live, and once for the host with the
// same compiler options (gcc -O2, and again without vectorisation for the
// matrix product's scalar form), side by side with qemu-mips's user-mode
// emulation of the MIPS build. After the runs a table of ratios is printed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>

#include "corpus_build.h"

extern "C" {
uint32_t native_speed_crc();
uint32_t native_speed_matrix();
uint32_t native_speed_sort();
uint32_t scalar_speed_crc();
uint32_t scalar_speed_matrix();
uint32_t scalar_speed_sort();
}

namespace {

using namespace n64morvex_test;

struct Program {
    const char* name;     // the MIPS build's function
    uint32_t (*native)(); // gcc -O2 for the host
    uint32_t (*scalar)(); // the same without vectorisation
};

const Program programs[] = {
    {"speed_crc", native_speed_crc, scalar_speed_crc},
    {"speed_matrix", native_speed_matrix, scalar_speed_matrix},
    {"speed_sort", native_speed_sort, scalar_speed_sort},
};

// The MIPS build recompiled live once, placed in RDRAM.
struct Recompiled {
    std::unique_ptr<CorpusBuild> build;
    N64Morvex::Context context;
    std::unique_ptr<LiveBatch> batch;
    morvex::test::Rdram rdram;
    std::unique_ptr<morvex_context> ctx = morvex::test::make_context();

    uint32_t run(const char* name) {
        batch->function(name)(rdram.base(), ctx.get());
        return uint32_t(ctx->r2);
    }
};

Recompiled& recompiled() {
    static Recompiled* made = [] {
        auto* r = new Recompiled;
        r->build = build_corpus(N64MORVEX_CORPUS_DIR "/speed.c", "");
        if (!r->build->failure.empty()) {
            std::fprintf(stderr, "%s\n", r->build->failure.c_str());
            std::abort();
        }
        r->context = load_mod(*r->build);
        r->batch = std::make_unique<LiveBatch>(r->context);
        if (!r->batch->good()) {
            std::fprintf(stderr, "the speed programs did not translate\n");
            std::abort();
        }
        r->batch->activate();
        place_sections(r->rdram, r->context, link_addresses(r->context));
        return r;
    }();
    return *made;
}

void check(benchmark::State& state, uint32_t got, uint32_t expected) {
    if (got != expected) {
        state.SkipWithError("the checksum differs from the native build's");
    }
}

void BM_Live(benchmark::State& state, const Program& program) {
    Recompiled& r = recompiled();
    uint32_t checksum = 0;
    for (auto _ : state) {
        checksum = r.run(program.name);
    }
    check(state, checksum, program.native());
}

void BM_Native(benchmark::State& state, const Program& program) {
    uint32_t checksum = 0;
    for (auto _ : state) {
        checksum = program.native();
        benchmark::DoNotOptimize(checksum);
    }
}

void BM_ScalarNative(benchmark::State& state, const Program& program) {
    uint32_t checksum = 0;
    for (auto _ : state) {
        checksum = program.scalar();
        benchmark::DoNotOptimize(checksum);
    }
    check(state, checksum, program.native());
}

// qemu-mips running the program once and three times: the difference over
// two is the time of one call, without the emulator's start-up.
void BM_Qemu(benchmark::State& state, const Program& program) {
    morvex::test::TempFolder folder;
    std::string flags = std::string(corpus_flags) + " -G0 -O2 -nostdlib -static -I" +
                        morvex::test::mips_prelude_dir().string() + " -DSPEED_FUNCTION=" + program.name + " " +
                        N64MORVEX_CORPUS_DIR "/speed_qemu_main.c";
    for (int calls : {1, 3}) {
        if (morvex::test::mips_gcc(N64MORVEX_CORPUS_DIR "/speed.c",
                                   flags + " -DSPEED_CALLS=" + std::to_string(calls),
                                   folder / ("speed" + std::to_string(calls)))) {
            state.SkipWithError("build failed");
            return;
        }
    }
    auto run = [&](int calls) {
        auto start = std::chrono::steady_clock::now();
        auto result = morvex::test::run_shell("qemu-mips " + (folder / ("speed" + std::to_string(calls))).string());
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (result.status != 0 || std::stoul(result.output, nullptr, 16) != program.native()) {
            state.SkipWithError("qemu-mips failed or gave another checksum");
        }
        return elapsed.count();
    };
    for (auto _ : state) {
        double once = run(1);
        double thrice = run(3);
        state.SetIterationTime(std::max(0.0, (thrice - once) / 2));
    }
}

void register_benchmarks() {
    for (const Program& program : programs) {
        std::string name = std::string(program.name).substr(6);
        benchmark::RegisterBenchmark(("live/" + name).c_str(), BM_Live, program)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("native/" + name).c_str(), BM_Native, program)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("scalar_native/" + name).c_str(), BM_ScalarNative, program)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("qemu/" + name).c_str(), BM_Qemu, program)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(2);
    }
}

// Keeps each run's time per iteration for the table of ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_ratios() const {
        std::printf("\n%-8s %12s %12s %12s %12s %14s %14s %12s\n", "program", "live ms", "native ms", "scalar ms",
                    "qemu ms", "live/native", "live/scalar", "qemu/live");
        for (const Program& program : programs) {
            std::string name = std::string(program.name).substr(6);
            double live = time("live/" + name), native = time("native/" + name);
            double scalar = time("scalar_native/" + name), qemu = time("qemu/" + name + "/iterations:2/manual_time");
            std::printf("%-8s %12.2f %12.2f %12.2f %12.2f %14.2f %14.2f %12.2f\n", name.c_str(), live, native, scalar,
                        qemu, live / native, live / scalar, qemu / live);
        }
    }

private:
    double time(const std::string& name) const {
        auto found = times.find(name);
        return found == times.end() ? 0.0 : found->second;
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    register_benchmarks();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
