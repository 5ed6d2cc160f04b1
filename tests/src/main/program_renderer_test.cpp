// The program's renderer context in a running program: what it builds in
// developer mode, and what the window shows before a game starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "morvex_test/temp_folder.h"
#include "pellnor_test/renderer_probe.h"
#include "pellnor_test/synthetic_program.h"
#include "tessavarine/runtime_state.h"
#include "vesk_app/vesk_application.h"
#include "vesk_app/vesk_developer_tools.h"
#include "vesk_app/vesk_present_ring.h"

namespace pellnor {
namespace {

namespace fs = std::filesystem;

// The synthetic game's boot: says what the renderer was built with, then quits.
void report_developer_mode(uint8_t*, morvex_context*) {
    const bool tools = Vesk::GetDeveloperTools().createInspector != nullptr;
    const bool developer = test::probed_context()->application()->userConfig.developerMode;
    std::fprintf(stderr, "[test] developer mode %d, tools %d\n", int(developer), int(tools));
    tessavarine::quit();
}

[[noreturn]] void run_in_developer_mode(const fs::path& data, bool developer) {
    if (developer) {
        setenv("QUELLMAR_DEVELOPER", "", 1);
    } else {
        unsetenv("QUELLMAR_DEVELOPER");
    }
    // No graphics task runs: the renderer's own microcode database will do.
    test::run_synthetic_program(
        {.data_folder = data,
         .arguments = {"--autostart", "--mute"},
         .entry = report_developer_mode,
         .adjust = [](morvex::Configuration& config) { test::probe_renderer(config, {}); }});
}

TEST(ProgramRenderer, DeveloperModeInstallsTheDeveloperToolsBeforeTheRendererIsBuilt) {
    for (const bool developer : {false, true}) {
        morvex::test::TempFolder data;
        const std::string line = developer ? "developer mode 1, tools 1" : "developer mode 0, tools 0";
        EXPECT_EXIT(run_in_developer_mode(data.path(), developer), testing::ExitedWithCode(0), line) << developer;
    }
}

// The VI Thread's callback of a run without a game: after a second of VIs to
// start up, the presents of the next 120 ticks are counted, then it quits.
// Set before the child starts; read by its VI Thread.
fs::path presents_file;
void count_presents() {
    // VI Thread only.
    static uint64_t ticks = 0;
    static uint64_t first = 0;
    Vesk::Application* app = test::probed_context()->application();
    if (++ticks == 60) first = app->presentQueue->swapChainPresents.load();
    if (ticks == 180) {
        std::ofstream(presents_file) << app->presentQueue->swapChainPresents.load() - first;
        tessavarine::quit();
    }
}

TEST(ProgramRenderer, BeforeAGameTheWindowPresentsTheConsolesDummyFramebuffers) {
    morvex::test::TempFolder data;
    presents_file = data / "presents.txt";
    EXPECT_EXIT(test::run_synthetic_program({.data_folder = data.path(),
                                             .arguments = {"--mute"},
                                             .adjust =
                                                 [](morvex::Configuration& config) {
                                                     test::probe_renderer(config, {});
                                                     config.events_callbacks.vi_callback = count_presents;
                                                 }}),
                testing::ExitedWithCode(0), "");
    uint64_t presents = 0;
    std::ifstream(presents_file) >> presents;
    EXPECT_GT(presents, 0u);
    std::printf("[test] frames presented per second before a game: %.1f\n", presents / 2.0);
}

} // namespace
} // namespace pellnor
