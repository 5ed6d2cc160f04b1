#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "game_common/trap.h"
#include "game_table/game_table.h"
#include "morvex/arithmetic64.h"
#include "morvex/overlays.h"
#include "morvex/pi.h"
#include "morvex_abi/function_patch.h"
#include "morvex_test/game_thread_stop.h"

namespace quellmar::code {
namespace {

constexpr uint32_t section_ram = 0x80000400u;
constexpr uint32_t section_end = 0x80000400u + 0x56AE0u;

class GameTable : public testing::Test {
protected:
    static void SetUpTestSuite() {
        morvex::overlays::register_overlays(section_table_data, overlays_by_index);
        morvex::overlays::init_overlays();
        load_overlays(0x1000, section_ram, 0x100000);
    }
};

// Every listed function is found at its exact address once the game's section
// is loaded where the game starts it, and none of them is still a trap.
TEST_F(GameTable, EveryListedFunctionIsWrittenAndFoundAtItsAddress) {
    ASSERT_EQ(section_table[0].num_funcs, function_list_size);
    std::string traps;
    for (size_t i = 0; i < function_list_size; i++) {
        const FunctionInfo& info = function_list[i];
        EXPECT_EQ(get_function(static_cast<int32_t>(info.vram)), section_3_main_funcs[i].func) << info.name;
        EXPECT_EQ(section_3_main_funcs[i].offset, info.vram - section_ram) << info.name;
        if (info.unwritten) {
            char row[96];
            std::snprintf(row, sizeof(row), "  %-28s 0x%08X  %s\n", info.name, info.vram, info.unit);
            traps += row;
        }
    }
    EXPECT_TRUE(traps.empty()) << "listed game functions still ending in a trap:\n" << traps;
}

// The game's compiled calls into SDK and compiler library routines that the
// runtime replaces land on the host routines, also for a mod that calls them
// by their N64 address.
TEST_F(GameTable, RuntimeRoutinesRunAtTheGamesAddresses) {
    const struct {
        uint32_t vram;
        morvex_func_t* routine;
    } routines[] = {
        {0x8003A380u, osCreatePiManager_morvex}, {0x8003A900u, osPiStartDma_morvex},
        {0x8004033Cu, __ull_rem_morvex},         {0x80040378u, __ull_div_morvex},
        {0x8004041Cu, __ll_div_morvex},          {0x80040478u, __ll_mul_morvex},
    };
    for (const auto& routine : routines) {
        const FunctionInfo* row = std::find_if(function_list, function_list + function_list_size,
                                               [&](const FunctionInfo& info) { return info.vram == routine.vram; });
        if (row == function_list + function_list_size) {
            ADD_FAILURE() << std::hex << routine.vram << " has no row";
            continue;
        }
        EXPECT_EQ(row->size, 0u) << row->name << " is the runtime's, with no MIPS size";
        EXPECT_EQ(get_function(static_cast<int32_t>(routine.vram)), routine.routine) << row->name;
    }
}

// Mods replace and hook game functions by writing a jump over their entries:
// every translated function, written or a trap, opens with the patchable pad
// and is a function of its own (no two rows share one). SDK routines the
// runtime provides (no MIPS size) are the runtime's and are never written over.
TEST_F(GameTable, EveryTranslatedFunctionCanBeWrittenOver) {
    std::map<const void*, std::string> seen;
    for (size_t i = 0; i < function_list_size; i++) {
        if (section_3_main_funcs[i].rom_size == 0) {
            continue;
        }
        const void* entry = reinterpret_cast<const void*>(section_3_main_funcs[i].func);
        EXPECT_EQ(std::memcmp(entry, morvex::function_patch_pad.data(), morvex::function_patch_size), 0)
            << function_list[i].name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(entry) % 16, 0u) << function_list[i].name;
        auto [at, fresh] = seen.emplace(entry, function_list[i].name);
        EXPECT_TRUE(fresh) << function_list[i].name << " shares its code with " << at->second;
    }
}

TEST_F(GameTable, FunctionsLieInsideTheSectionWithoutOverlapping) {
    EXPECT_EQ(section_table[0].rom_addr, 0x1000u);
    EXPECT_EQ(section_table[0].ram_addr, section_ram);
    EXPECT_EQ(section_table[0].index, 3u);
    EXPECT_EQ(section_table_data.total_num_sections, 9u);
    ASSERT_EQ(overlays_by_index.len, 1u);
    EXPECT_EQ(overlays_by_index.table[0], -1);
    // The boot entry opens the section, held sign-extended.
    EXPECT_EQ(get_entrypoint_address(), 0xFFFFFFFF80000400ull);
    uint32_t previous_end = section_ram;
    for (size_t i = 0; i < function_list_size; i++) {
        const FunctionInfo& info = function_list[i];
        EXPECT_GE(info.vram, previous_end) << info.name << " overlaps the function before it";
        previous_end = info.vram + info.size;
        EXPECT_LE(previous_end, section_end) << info.name;
        EXPECT_EQ(section_3_main_funcs[i].rom_size, info.size) << info.name;
    }
}

// A row left unwritten links to a trap that ends the process the way a lookup
// miss does, from the game thread that reached it, so a path into unwritten
// code is never silent.
TEST(GameTraps, AnUnwrittenFunctionEndsTheProcessLikeALookupMiss) {
    tessavarine::test::expect_stop_on_game_thread(
        [](uint8_t*, morvex_context*) { quellmar::unwritten_function(0x8001A2F4u); },
        "Failed to find function at 0x8001A2F4\n");
}

// Two units may name the same address only with the same name and width.
TEST(GameGlobals, NoAddressHasTwoNamesOrWidths) {
    std::map<uint32_t, const GlobalInfo*> first_at;
    for (size_t i = 0; i < global_list_size; i++) {
        const GlobalInfo& global = global_list[i];
        auto [it, inserted] = first_at.emplace(global.address, &global);
        if (!inserted) {
            const GlobalInfo& other = *it->second;
            EXPECT_EQ(std::string(global.name), std::string(other.name))
                << "0x" << std::hex << global.address << " is named by " << global.unit << " and " << other.unit;
            EXPECT_EQ(global.width, other.width)
                << global.name << " (" << global.unit << ") and " << other.name << " (" << other.unit << ")";
        }
    }
}

} // namespace
} // namespace quellmar::code
