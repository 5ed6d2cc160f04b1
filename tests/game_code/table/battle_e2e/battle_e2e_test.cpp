#include <gtest/gtest.h>

#include <cstdio>

#include "game_table/game_table.h"
#include "game_test/battle_script.h"
#include "headless_run.h"

namespace quellmar::test {
namespace {

const code::FunctionInfo* listed(uint32_t address) {
    for (size_t i = 0; i < code::function_list_size; i++) {
        if (code::function_list[i].vram == address) return &code::function_list[i];
    }
    return nullptr;
}

// The whole game on a synthetic cartridge: from the title through the main
// menu and the player selection into a battle of two computer fighters, whose
// round a knock-out ends, to the start of the next round. The run stops at its
// last milestone; an unwritten function or a missing address on the way ends
// it early, and the report names it.
TEST(HeadlessBattle, FromTheTitleThroughPlayerSelectionToAKnockOut) {
    SyntheticCartridge cartridge;
    install_battle_walk(cartridge);

    // Every function the image's data names is a written function of the table.
    for (uint32_t address : cartridge.named_functions()) {
        const code::FunctionInfo* info = listed(address);
        ASSERT_NE(info, nullptr) << std::hex << "0x" << address << " is named by the data but not registered";
        EXPECT_FALSE(info->unwritten) << info->name << " is named by the data but still a trap";
    }

    const GameScript script = battle_script();
    const RunReport report = run_headless(cartridge.bytes(), script);
    std::printf("%s\n%s", report.summary().c_str(), report.output.c_str());
    RecordProperty("headless_battle", report.summary());
    std::vector<std::string> every;
    for (const Milestone& milestone : script.milestones) every.push_back(milestone.name);
    EXPECT_EQ(report.reached, every) << report.summary() << "\n" << report.output;
    EXPECT_EQ(report.end, "goal") << report.summary();
}

} // namespace
} // namespace quellmar::test
