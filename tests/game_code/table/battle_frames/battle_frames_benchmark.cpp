// What the whole game's battle costs on this machine, frame by frame: the
// game's run of the synthetic cartridge in the program's window (without the
// validation layer), measured from its first battle frame after the fade to
// the start of the next round. CPU time, not wall time: per game frame on the
// game thread, per graphics task in the front end (the Gfx Thread's
// submission), per display frame on the "Vesk Workload" thread, and the front
// end and the workload thread together per game frame (the goal we track:
// under 2 ms). Needs an X display (xvfb-run); printed as medians and maxima.
// A run that does not reach the next round (a crash, an early end, the frame
// budget spent) fails the benchmark with what it printed.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "game_in_window.h"
#include "game_test/battle_script.h"
#include "game_test/run_log.h"
#include "morvex_test/temp_folder.h"
#include "pellnor/debug_harness.h"
#include "pellnor_test/renderer_probe.h"

namespace quellmar::test {
namespace {

namespace fs = std::filesystem;

enum Series : uint32_t { game_thread, front_end_task, workload_display_frame, both_per_game_frame, series_count };
const char* const series_names[series_count] = {"game thread per game frame", "front end per graphics task",
                                                "workload thread per display frame",
                                                "front end and workload per game frame"};

// CPU time of a thread of this process by its name, from /proc: the first
// field of its schedstat; 0 while no thread has that name.
uint64_t named_thread_cpu_nanoseconds(const std::string& name) {
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name) continue;
        uint64_t on_cpu = 0;
        std::ifstream(task.path() / "schedstat") >> on_cpu;
        return on_cpu;
    }
    return 0;
}

// The child's measurements. The game thread starts and ends them; the Gfx and
// VI Threads add theirs under the mutex while they run.
struct Measurement {
    std::mutex mutex;
    std::atomic<bool> running{false};
    std::vector<uint64_t> samples[series_count];
    uint64_t tasks_since_read = 0;    // front-end time of this game frame's tasks
    uint64_t workload_since_read = 0; // workload time since the last read
    uint64_t last_workload = 0;       // the VI Thread's last reading
    uint64_t last_game = 0;           // the game thread's last reading
    fs::path output;
};
Measurement measurement;

void on_task(const OSTask*, uint64_t cpu) {
    if (!measurement.running.load(std::memory_order_acquire)) return;
    std::lock_guard lock(measurement.mutex);
    measurement.samples[front_end_task].push_back(cpu);
    measurement.tasks_since_read += cpu;
}

// A display frame per VI tick: the workload thread's time since the last.
void on_vi() {
    const uint64_t now = named_thread_cpu_nanoseconds("Vesk Workload");
    {
        std::lock_guard lock(measurement.mutex);
        if (measurement.running.load(std::memory_order_acquire) && measurement.last_workload != 0) {
            measurement.samples[workload_display_frame].push_back(now - measurement.last_workload);
            measurement.workload_since_read += now - measurement.last_workload;
        }
        measurement.last_workload = now;
    }
    quellmar::debug::on_vi();
}

[[noreturn]] void finish(const char* how) {
    {
        std::ofstream out(measurement.output);
        std::lock_guard lock(measurement.mutex);
        for (uint32_t s = 0; s < series_count; s++) {
            out << s;
            for (uint64_t value : measurement.samples[s]) out << ' ' << value;
            out << '\n';
        }
    }
    end_run(how);
}

// From the battle's first frame after its fade to the next round.
void on_read(uint8_t*, const ScriptFollower& follower, const std::vector<const Milestone*>& reached) {
    const uint64_t now = pellnor::test::thread_cpu_nanoseconds();
    if (measurement.running.load(std::memory_order_acquire)) {
        std::lock_guard lock(measurement.mutex);
        measurement.samples[game_thread].push_back(now - measurement.last_game);
        measurement.samples[both_per_game_frame].push_back(measurement.tasks_since_read +
                                                           measurement.workload_since_read);
        measurement.tasks_since_read = 0;
        measurement.workload_since_read = 0;
    }
    measurement.last_game = now;
    for (const Milestone* milestone : reached) {
        if (milestone->name == "battle-shown") measurement.running.store(true, std::memory_order_release);
    }
    if (follower.finished()) finish("goal");
    if (follower.over_budget()) finish("budget");
}

// The battle walk up to the next round's start, where the measurement ends.
GameScript measured_walk() {
    GameScript script = battle_script();
    std::vector<Milestone>& milestones = script.milestones;
    const auto next_round =
        std::find_if(milestones.begin(), milestones.end(), [](const Milestone& m) { return m.name == "next-round"; });
    if (next_round != milestones.end()) milestones.erase(next_round + 1, milestones.end());
    return script;
}

// Set on the benchmark's thread when a run failed; read by main at the end.
bool run_failed = false;

struct Summary {
    double median_ms = 0;
    double max_ms = 0;
    size_t count = 0;
};

Summary summarise(std::vector<uint64_t> values) {
    Summary summary;
    summary.count = values.size();
    if (values.empty()) return summary;
    std::sort(values.begin(), values.end());
    summary.median_ms = values[values.size() / 2] / 1e6;
    summary.max_ms = values.back() / 1e6;
    return summary;
}

void BM_BattleFrames(benchmark::State& state) {
    morvex::test::TempFolder folder;
    SyntheticCartridge cartridge;
    install_battle_walk(cartridge);
    const GameScript script = measured_walk();
    std::vector<std::vector<uint64_t>> samples(series_count);
    for (auto _ : state) {
        measurement.output = folder / "samples.txt";
        const fs::path log = folder / "run.txt";
        const pid_t child = fork();
        if (child == 0) {
            // The game's and the renderer's lines go to the run's log.
            std::FILE* out = std::fopen(log.c_str(), "w");
            if (out != nullptr) {
                dup2(fileno(out), STDOUT_FILENO);
                dup2(fileno(out), STDERR_FILENO);
                // Nothing printed is lost when the run crashes.
                std::setvbuf(stdout, nullptr, _IONBF, 0);
            }
            // A crash of the game or the renderer names where it happened.
            quellmar::debug::install_crash_handler();
            const GameInWindow run{cartridge.bytes(), folder / "data", &script, on_read, on_task, on_vi};
            run_game_in_window(run);
        }
        int status = 0;
        waitpid(child, &status, 0);
        const RunReport report = read_run_report(log, status);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.end != "goal") {
            std::fprintf(stderr, "%s\n", report.output.c_str());
            state.SkipWithError(("the run failed: " + report.summary()).c_str());
            run_failed = true;
            break;
        }
        std::ifstream in(measurement.output);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            uint32_t s = 0;
            words >> s;
            for (uint64_t value; s < series_count && words >> value;) samples[s].push_back(value);
        }
    }
    if (run_failed) return;
    for (uint32_t s = 0; s < series_count; s++) {
        const Summary summary = summarise(samples[s]);
        std::printf("%-40s median %7.3f ms   max %7.3f ms   (%zu samples)\n", series_names[s], summary.median_ms,
                    summary.max_ms, summary.count);
        state.counters[std::string(series_names[s]) + " median ms"] = summary.median_ms;
        state.counters[std::string(series_names[s]) + " max ms"] = summary.max_ms;
    }
}
BENCHMARK(BM_BattleFrames)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace quellmar::test

// The library's main reports a failed run in its table and still ends with
// status 0: this one ends with 1.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return quellmar::test::run_failed ? 1 : 0;
}
