#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "game_table/game_table.h"
#include "morvex/overlays.h"
#include "morvex_abi/function_patch.h"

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

// Every listed function, written or not, is found at its exact address once the
// game's section is loaded where the game starts it.
TEST_F(GameTable, EveryListedFunctionIsFoundAtItsAddress) {
    ASSERT_EQ(section_table[0].num_funcs, function_list_size);
    std::string traps;
    size_t unwritten = 0;
    for (size_t i = 0; i < function_list_size; i++) {
        const FunctionInfo& info = function_list[i];
        EXPECT_EQ(get_function(static_cast<int32_t>(info.vram)), section_3_main_funcs[i].func) << info.name;
        EXPECT_EQ(section_3_main_funcs[i].offset, info.vram - section_ram) << info.name;
        if (info.unwritten) {
            unwritten++;
            char row[96];
            std::snprintf(row, sizeof(row), "  %-28s 0x%08X  %s\n", info.name, info.vram, info.unit);
            traps += row;
        }
    }
    std::printf("%zu of %zu listed game functions are still traps\n%s", unwritten, function_list_size, traps.c_str());
    RecordProperty("unwritten_game_functions", static_cast<int>(unwritten));
    RecordProperty("listed_game_functions", static_cast<int>(function_list_size));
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

TEST_F(GameTable, AnUnwrittenFunctionEndsTheProcessLikeALookupMiss) {
    for (size_t i = 0; i < function_list_size; i++) {
        if (function_list[i].unwritten) {
            char expected[64];
            std::snprintf(expected, sizeof(expected), "^Failed to find function at 0x%08X\n$", function_list[i].vram);
            EXPECT_EXIT(section_3_main_funcs[i].func(nullptr, nullptr), testing::ExitedWithCode(1), expected);
            return;
        }
    }
    GTEST_SKIP() << "every listed function is written";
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
