#include "headless_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "game_table/game_table.h"
#include "game_test/scripted_pads.h"
#include "morvex/game_registry.h"
#include "morvex/overlays.h"
#include "morvex/start.h"
#include "morvex_test/child_run.h"
#include "morvex_test/quiet_renderer.h"
#include "morvex_test/synthetic_game.h"
#include "rsp/aspMain.h"

extern "C" void morvex_entrypoint(uint8_t* rdram, morvex_context* ctx);

namespace quellmar::test {

namespace {

constexpr const char* game_id = "quellmar.e2e";
// The runtime's clock runs this many times faster in the child: the game
// waits for retraces, and a battle is thousands of frames.
constexpr const char* speed = "16";

// The game ends the process from its own thread at an unwritten function:
// what it had reached by then counts too. Nothing after this handler runs, so
// the other threads are never torn down under the game.
void observe_at_exit() {
    if (uint8_t* rdram = scripted_pads.rdram.load(std::memory_order_acquire)) {
        scripted_pads.follower->observe_at_exit(rdram);
    }
    std::fflush(stderr);
    std::_Exit(1);
}

// Once per frame, at controller 0's read, on the game thread.
void observe(uint8_t*, const ScriptFollower& follower, const std::vector<const Milestone*>&) {
    // Registered once the runtime's own objects all exist, so the handler
    // runs before any of them is destroyed.
    if (follower.reads() == 1) std::atexit(observe_at_exit);
    if (follower.finished()) end_run("goal");
    if (follower.over_budget()) end_run("budget");
}

// The game's audio tasks run the audio microcode; display lists go to the
// renderer and need none.
morvex::rsp::microcode_t* audio_microcode(const OSTask* task) {
    return task->type == morvex::ultra::task_audio ? aspMain : nullptr;
}

void keep_rdram(uint8_t* rdram, morvex_context*) { scripted_pads.rdram.store(rdram, std::memory_order_release); }

void pump(void*) {
    static std::atomic<bool> started{false};
    if (!started.exchange(true)) morvex::start_game(reinterpret_cast<const char8_t*>(game_id));
}

[[noreturn]] void run_child(const std::vector<uint8_t>& rom, const GameScript& script,
                            const std::filesystem::path& folder) {
    if (std::freopen((folder / "run.txt").c_str(), "w", stderr) == nullptr) std::_Exit(5);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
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
    use_scripted_pads(config, script, observe);
    morvex::start(config);
    std::_Exit(3);
}

} // namespace

RunReport run_headless(const std::vector<uint8_t>& rom, const GameScript& script) {
    morvex::test::ChildRun run;
    const int status = run.run([&] { run_child(rom, script, run.folder()); }, {{"QUELLMAR_SPEED", speed}});
    return read_run_report(run.folder() / "run.txt", status);
}

} // namespace quellmar::test
