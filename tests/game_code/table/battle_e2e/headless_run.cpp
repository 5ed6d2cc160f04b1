#include "headless_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <sys/wait.h>

#include "game_common/memory.h"
#include "game_kernel/memory_map.h"
#include "game_table/game_table.h"
#include "morvex/game_registry.h"
#include "morvex/overlays.h"
#include "morvex/start.h"
#include "morvex_test/quiet_renderer.h"
#include "morvex_test/synthetic_game.h"
#include "morvex_test/temp_folder.h"
#include "rsp/aspMain.h"

extern "C" void morvex_entrypoint(uint8_t* rdram, morvex_context* ctx);

namespace quellmar::test {

namespace {

// The parent's folder for the child's report and data, handed down through the
// environment since the child is a fresh copy of the test program.
constexpr const char* run_folder_variable = "QUELLMAR_E2E_RUN_FOLDER";
constexpr const char* game_id = "quellmar.e2e";
// The runtime's clock runs this many times faster in the child: the game
// waits for retraces, and a battle is thousands of frames.
constexpr const char* speed = "16";

// The child's state. The game thread writes everything but `rdram`, which the
// game's init callback stores before the game thread starts.
struct Child {
    const HeadlessScript* script = nullptr;
    std::atomic<uint8_t*> rdram{nullptr};
    uint32_t reads = 0;
    size_t next_milestone = 0;
    int last_mode = -1;
};
Child child;

[[noreturn]] void end_run(const char* how) {
    std::fprintf(stderr, "end %s\n", how);
    std::fflush(stderr);
    std::_Exit(0);
}

void check_milestones(uint8_t* rdram, const char* when) {
    const std::vector<Milestone>& milestones = child.script->milestones;
    while (child.next_milestone < milestones.size() && milestones[child.next_milestone].reached(rdram)) {
        std::fprintf(stderr, "milestone %s %s\n", milestones[child.next_milestone].name.c_str(), when);
        child.next_milestone++;
    }
}

// The game ends the process from its own thread at an unwritten function:
// what it had reached by then counts too. Nothing after this handler runs, so
// the other threads are never torn down under the game.
void observe_at_exit() {
    if (uint8_t* rdram = child.rdram.load(std::memory_order_acquire)) check_milestones(rdram, "at exit");
    std::fflush(stderr);
    std::_Exit(1);
}

// Once per frame, at controller 0's read, on the game thread.
void observe(uint8_t* rdram) {
    // Registered once the runtime's own objects all exist, so the handler
    // runs before any of them is destroyed.
    if (child.reads++ == 0) std::atexit(observe_at_exit);
    const int mode = read(rdram, kernel::running_mode);
    if (mode != child.last_mode) {
        std::fprintf(stderr, "mode %d at read %u\n", mode, child.reads);
        child.last_mode = mode;
    }
    char when[32];
    std::snprintf(when, sizeof(when), "at read %u", child.reads);
    check_milestones(rdram, when);
    if (child.next_milestone == child.script->milestones.size()) end_run("goal");
    if (child.reads > child.script->read_budget) end_run("budget");
}

bool scripted_input(int controller, uint16_t* buttons, float* x, float* y) {
    uint8_t* rdram = child.rdram.load(std::memory_order_acquire);
    if (controller > 1) return false;
    *x = 0.0f;
    *y = 0.0f;
    *buttons = 0;
    if (rdram == nullptr) return true;
    if (controller == 0) observe(rdram);
    *buttons = child.script->pad(rdram, controller, child.reads);
    return true;
}

tessavarine::input::connected_device_info_t two_controllers(int controller) {
    if (controller > 1) return {};
    return {tessavarine::input::Device::N64Controller, tessavarine::input::Pak::None};
}

// The game's audio tasks run the audio microcode; display lists go to the
// renderer and need none.
morvex::rsp::microcode_t* audio_microcode(const OSTask* task) {
    return task->type == morvex::ultra::task_audio ? aspMain : nullptr;
}

void keep_rdram(uint8_t* rdram, morvex_context*) { child.rdram.store(rdram, std::memory_order_release); }

void pump(void*) {
    static std::atomic<bool> started{false};
    if (!started.exchange(true)) morvex::start_game(reinterpret_cast<const char8_t*>(game_id));
}

[[noreturn]] void run_child(const std::vector<uint8_t>& rom, const HeadlessScript& script,
                            const std::filesystem::path& folder) {
    if (std::freopen((folder / "run.txt").c_str(), "w", stderr) == nullptr) std::_Exit(5);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    child.script = &script;
    const std::u8string id = reinterpret_cast<const char8_t*>(game_id);
    std::filesystem::create_directories(folder / "data");
    morvex::register_config_path(folder / "data");
    morvex::GameEntry game = morvex::test::synthetic_game_entry(rom, id, morvex_entrypoint);
    game.on_init_callback = keep_rdram;
    morvex::register_game(game);
    if (!morvex::test::store_synthetic_rom(rom, id, folder / "data")) {
        std::fprintf(stderr, "the runtime refused the cartridge\n");
        std::_Exit(4);
    }
    morvex::overlays::register_overlays(code::section_table_data, code::overlays_by_index);

    morvex::Configuration config;
    config.rsp_callbacks.get_rsp_microcode = audio_microcode;
    config.renderer_callbacks.create_render_context = morvex::test::make_quiet_renderer;
    config.gfx_callbacks.update_gfx = pump;
    config.input_callbacks.get_input = scripted_input;
    config.input_callbacks.get_connected_device_info = two_controllers;
    morvex::start(config);
    std::_Exit(3);
}

HeadlessReport read_report(const std::filesystem::path& file) {
    HeadlessReport report;
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    report.output = all.str();
    std::istringstream lines(report.output);
    for (std::string line; std::getline(lines, line);) {
        unsigned value = 0;
        char name[128] = {};
        if (std::sscanf(line.c_str(), "mode %u at read", &value) == 1) {
            report.modes.push_back(static_cast<uint16_t>(value));
        } else if (std::sscanf(line.c_str(), "milestone %127s ", name) == 1) {
            report.reached.push_back(name);
        } else if (std::sscanf(line.c_str(), "end %127s", name) == 1) {
            report.end = name;
        } else if (std::sscanf(line.c_str(), "Failed to find function at 0x%x", &value) == 1) {
            report.trap = value;
        }
    }
    if (report.end.empty()) report.end = "exit";
    return report;
}

} // namespace

HeadlessReport run_headless(const std::vector<uint8_t>& rom, const HeadlessScript& script) {
    // In the child (a fresh copy of this program running this test again) the
    // folder is the parent's.
    std::optional<morvex::test::TempFolder> own;
    std::filesystem::path folder;
    if (const char* inherited = std::getenv(run_folder_variable)) {
        folder = inherited;
    } else {
        folder = own.emplace().path();
        setenv(run_folder_variable, folder.c_str(), 1);
        setenv("QUELLMAR_SPEED", speed, 1);
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static int wait_status = 0;
    EXPECT_EXIT(run_child(rom, script, folder),
                [](int status) {
                    wait_status = status;
                    return true;
                },
                "");
    unsetenv(run_folder_variable);
    unsetenv("QUELLMAR_SPEED");
    HeadlessReport report = read_report(folder / "run.txt");
    report.wait_status = wait_status;
    return report;
}

std::string HeadlessReport::summary() const {
    std::string text = reached.empty() ? "no milestone" : "last milestone " + reached.back();
    char line[96];
    if (end == "goal") {
        text += ", every milestone reached";
    } else if (end == "budget") {
        text += ", frame budget spent";
    } else if (trap) {
        const code::FunctionInfo* listed = nullptr;
        for (size_t i = 0; i < code::function_list_size; i++) {
            if (code::function_list[i].vram == *trap) listed = &code::function_list[i];
        }
        if (listed != nullptr) {
            std::snprintf(line, sizeof(line), ", then the game reached the trap of %s (0x%08X, %s)", listed->name,
                          *trap, listed->unit);
        } else {
            std::snprintf(line, sizeof(line), ", then the game called 0x%08X, which no list registers", *trap);
        }
        text += line;
    } else if (WIFSIGNALED(wait_status)) {
        std::snprintf(line, sizeof(line), ", then the run died of signal %d", WTERMSIG(wait_status));
        text += line;
    } else {
        std::snprintf(line, sizeof(line), ", then the run ended with status %d", WEXITSTATUS(wait_status));
        text += line;
    }
    return text;
}

} // namespace quellmar::test
