/*
 * Runs the start sequence end to end inside death tests, each in a child process that must end
 * with status 0 and the expected stderr. The std::_Exit(3) after start() fails the test if start
 * ever returns. A quiet renderer and an update_gfx callback let on_pump act on chosen pump counts,
 * starting games or quitting. A synthetic ROM and a registered synthetic game boot into
 * game_entry, which prints what the boot left in RDRAM and then runs two guest threads that pass
 * one message over a queue before quitting. Mod loading is replaced so that it fails once and
 * succeeds on the retry.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>

#include "morvex/game_registry.h"
#include "morvex/mod_services.h"
#include "morvex/overlays.h"
#include "morvex/start.h"
#include "morvex_test/quiet_renderer.h"
#include "morvex_test/synthetic_game.h"
#include "morvex_test/temp_folder.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/runtime_state.h"
#include "tessavarine/threads.h"

namespace morvex::test {
namespace {

// The main loop's per-millisecond callback drives each scenario.
std::atomic<int> pump_calls{0};
// Each test assigns this before calling start(); it is what acts on each pump.
void (*on_pump)(int call) = nullptr;

// The count starts at 1, so the first pump is call 1.
void update_gfx(void*) { on_pump(++pump_calls); }

Configuration configuration() {
    Configuration config;
    config.renderer_callbacks.create_render_context = make_quiet_renderer;
    config.gfx_callbacks.update_gfx = update_gfx;
    return config;
}

constexpr uint32_t entry_address = 0x80000400u;
constexpr uint32_t rom_size = 0x101000;
constexpr uint32_t code_marker = 0xC0DE1234u;

// A synthetic cartridge: byte-order mark, header name, a marker word where the
// game's code begins (ROM 0x1000) and noise.
std::vector<uint8_t> make_rom() {
    // Fixed seed 7 makes the noise the same on every run.
    std::mt19937 random(7);
    std::vector<uint8_t> rom(rom_size);
    for (auto& b : rom) b = static_cast<uint8_t>(random());
    const uint8_t mark[4] = {0x80, 0x37, 0x12, 0x40};
    std::copy(mark, mark + 4, rom.begin());
    const char name[] = "QUELL MAR";
    std::copy(name, name + 9, rom.begin() + 0x20);
    // Stored most significant byte first: 0xC0DE1234 becomes C0 DE 12 34 at ROM 0x1000 to 0x1003,
    // and game_entry must read it back as 0xC0DE1234 at entry_address.
    for (int i = 0; i < 4; i++) rom[0x1000 + i] = static_cast<uint8_t>(code_marker >> (24 - 8 * i));
    return rom;
}

uint32_t word(uint8_t* rdram, uint32_t address) {
    uint32_t value;
    // Subtracts 0x80000000 to get the RDRAM offset, so 0x80000318 reads offset 0x318 as a
    // host-order word.
    std::memcpy(&value, rdram + (address - 0x80000000u), 4);
    return value;
}

// The synthetic game: its entry checks what the boot set up, then starts two
// threads that pass a message and quit.
constexpr uint32_t queue = 0x80300000u;
constexpr uint32_t queue_messages = 0x80300100u;
constexpr uint32_t received = 0x80300200u;
constexpr uint32_t sender_thread = 0x80310000u;
constexpr uint32_t receiver_thread = 0x80310100u;

void sender(uint8_t* rdram, morvex_context*) { osSendMesg(rdram, queue, 42, 1); }

void receiver(uint8_t* rdram, morvex_context*) {
    // The sender is started from inside the receiver, which then waits on the queue, so the
    // printed value can only come from the sender.
    osStartThread(rdram, sender_thread);
    osRecvMesg(rdram, queue, received, 1);
    std::fprintf(stderr, "received %u\n", word(rdram, received));
    tessavarine::quit();
    pause_self(rdram);
}

void game_entry(uint8_t* rdram, morvex_context*) {
    // The expected output requires the marker at entry_address, 0x00800000 at 0x80000318 and 1 at
    // 0x80000300, all written by the boot before this runs.
    std::fprintf(stderr, "code 0x%08X memory 0x%08X tv %u\n", word(rdram, entry_address), word(rdram, 0x80000318u),
                 word(rdram, 0x80000300u));
    // Both entry addresses are registered before the threads are created, because a thread's
    // function is looked up by address when it runs.
    overlays::add_loaded_function(static_cast<int32_t>(0x80400000u), sender);
    overlays::add_loaded_function(static_cast<int32_t>(0x80400010u), receiver);
    osCreateMesgQueue(rdram, queue, queue_messages, 1);
    osCreateThread(rdram, sender_thread, 5, 0x80400000u, 0, 0x80600000u, 10);
    osCreateThread(rdram, receiver_thread, 6, 0x80400010u, 0, 0x80500000u, 20);
    osStartThread(rdram, receiver_thread);
}

GameEntry synthetic_game(const std::vector<uint8_t>& rom) {
    return synthetic_game_entry(rom, u8"start.test", game_entry);
}

TEST(Start, QuitBeforeAnyGameEndsTheMainLoopWithStatusZero) {
    EXPECT_EXIT(
        {
            TempFolder data;
            register_config_path(data.path());
            on_pump = [](int) { tessavarine::quit(); };
            start(configuration());
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "renderer shut down");
}

TEST(Start, AMissingStoredRomAbandonsTheStartAndKeepsRunning) {
    EXPECT_EXIT(
        {
            TempFolder data;
            register_config_path(data.path());
            register_game(synthetic_game(make_rom()));
            on_pump = [](int call) {
                // Only the first pump starts the game, and the data folder holds no stored ROM.
                if (call == 1) {
                    start_game(u8"start.test");
                }
                // Reaching the 300th pump shows the main loop outlived the abandoned start; the
                // printed status must be 0.
                if (call == 300) {
                    std::fprintf(stderr, "status %u\n", static_cast<unsigned>(tessavarine::game_status().load()));
                    tessavarine::quit();
                }
            };
            start(configuration());
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "Error opening stored ROM! Please restart this program.\n(.|\n)*status 0");
}

TEST(Start, ASyntheticGameBootsThroughTheStartSequenceAndQuits) {
    EXPECT_EXIT(
        {
            TempFolder data;
            register_config_path(data.path());
            std::vector<uint8_t> rom = make_rom();
            register_game(synthetic_game(rom));
            if (!store_synthetic_rom(rom, u8"start.test", data.path())) {
                // Exit code 4 separates a failed ROM store from a failure inside start.
                std::_Exit(4);
            }
            on_pump = [](int call) {
                if (call == 1) {
                    start_game(u8"start.test");
                    // A second start request in the same pump must not keep the boot from reaching
                    // "received 42".
                    start_game(u8"start.test");
                }
            };
            start(configuration());
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0),
        "code 0xC0DE1234 memory 0x00800000 tv 1\n(.|\n)*received 42\n(.|\n)*renderer shut down");
}

// The first start's mods fail; the second one's take 3 KiB.
std::atomic<int> mod_loads{0};

std::vector<mods::ModLoadFailure> load_mods_twice(const GameEntry&, uint8_t*, int32_t load_address,
                                                  uint32_t& ram_used) {
    // The comparison is true only on the first call, so the first start gets two failures and
    // every later one succeeds.
    if (mod_loads++ == 0) {
        return {{"Bright Stages", "Missing dependency", "stage_lib"}, {"plain.mod", "Wrong game", ""}};
    }
    std::fprintf(stderr, "mods loaded at 0x%08X\n", static_cast<uint32_t>(load_address));
    // 0xC00 bytes is the 3 KiB reported as used by the mods.
    ram_used = 0xC00;
    return {};
}

TEST(Start, FailedModsAreListedOnceAndTheNextStartRunsAgain) {
    EXPECT_EXIT(
        {
            TempFolder data;
            register_config_path(data.path());
            std::vector<uint8_t> rom = make_rom();
            GameEntry game = synthetic_game(rom);
            game.mod_game_id = "synthetic";
            register_game(game);
            if (!store_synthetic_rom(rom, u8"start.test", data.path())) {
                std::_Exit(4);
            }
            mods::services_t services;
            services.load_mods = load_mods_twice;
            mods::set_services(services);
            on_pump = [](int call) {
                if (call == 1) {
                    start_game(u8"start.test");
                }
                // After the first start is abandoned, mod_loads is 1 and no game runs, so the game
                // is started again; once the second load runs, mod_loads becomes 2 and this stops.
                if (call > 1 && mod_loads == 1 && !tessavarine::is_game_started()) {
                    start_game(u8"start.test");
                }
            };
            start(configuration());
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0),
        "Error loading mods:\n\nBright Stages: Missing dependency \\(stage_lib\\)\nplain.mod: Wrong game\n"
        "(.|\n)*mods loaded at 0x81000000\n(.|\n)*received 42");
}

} // namespace
} // namespace morvex::test
