#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include "game_common/memory.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_table/game_table.h"
#include "morvex/game_registry.h"
#include "morvex/overlays.h"
#include "morvex/start.h"
#include "morvex_test/cartridge_builder.h"
#include "morvex_test/quiet_renderer.h"
#include "morvex_test/synthetic_game.h"
#include "morvex_test/temp_folder.h"
#include "tessavarine/runtime_state.h"

// The game thread's last step before the modes: here it reports what the boot
// built and ends the program.
extern "C" void game_mode_manager(uint8_t* rdram, morvex_context*) {
    using namespace quellmar;
    using namespace quellmar::kernel;
    uint32_t nonzero = 0;
    for (uint32_t a = bss_start.address; a < 0x80100400u; a += 4) {
        // What the boot itself wrote since: thread stacks and records, the
        // kernel's queues, the controller queue, status and data pointers.
        const bool kernel_record = (a >= 0x80057200u && a < 0x80059C00u) || (a >= 0x8005ADA0u && a < 0x8005AEB8u) ||
                                   (a >= 0x800B63A0u && a < 0x800B6400u);
        nonzero += !kernel_record && read_u32(rdram, a) != 0 ? 1 : 0;
    }
    std::fprintf(stderr, "uninitialised words left: %u\n", nonzero);
    std::fprintf(stderr, "priorities %d %d %d\n", read_s32(rdram, idle_thread_record.address + 4),
                 read_s32(rdram, game_thread_record.address + 4), read_s32(rdram, scheduler_thread_record.address + 4));
    std::fprintf(stderr, "fifo %u idle notice 0x%X ntsc word 0x%08X\n", read_u32(rdram, task_fifo.address + 0x10),
                 read_u32(rdram, scheduler_idle_messages.address), read_u32(rdram, 0x8005311Cu));
    tessavarine::quit();
}

namespace quellmar {
namespace {

void pump(void*) {
    static std::atomic<int> calls{0};
    if (++calls == 1) morvex::start_game(u8"quellmar.test");
}

// A cartridge whose first megabyte of code and data (ROM 0x1000 onward, at
// 0x80000400) is noise, with the game's start gate open and a known NTSC mode word.
std::vector<uint8_t> synthetic_cartridge() {
    morvex::test::CartridgeBuilder cartridge(0x101000);
    cartridge.name("QUELL MAR").entry(0x80000400u).pattern(0x1000, 0x100000, 0x5A);
    auto rom_of = [](uint32_t address) { return address - 0x80000400u + 0x1000u; };
    cartridge.word(rom_of(0x80049270u), 0);
    cartridge.word(rom_of(0x8005311Cu), 0x11223344u);
    return cartridge.bytes();
}

TEST(GameStart, TheEntryBootsTheGameOnTheRuntimeFromASyntheticCartridge) {
    EXPECT_EXIT(
        {
            morvex::test::TempFolder data;
            morvex::register_config_path(data.path());
            const std::vector<uint8_t> rom = synthetic_cartridge();
            morvex::register_game(morvex::test::synthetic_game_entry(rom, u8"quellmar.test", morvex_entrypoint));
            if (!morvex::test::store_synthetic_rom(rom, u8"quellmar.test", data.path())) std::_Exit(4);
            morvex::overlays::register_overlays(code::section_table_data, code::overlays_by_index);

            morvex::Configuration config;
            config.renderer_callbacks.create_render_context = morvex::test::make_quiet_renderer;
            config.gfx_callbacks.update_gfx = pump;
            morvex::start(config);
            std::_Exit(3);
        },
        testing::ExitedWithCode(0),
        "uninitialised words left: 0\npriorities 0 10 11\nfifo 4 idle notice 0x7777 ntsc word 0x1122334C\n"
        "(.|\n)*renderer shut down");
}

} // namespace
} // namespace quellmar
