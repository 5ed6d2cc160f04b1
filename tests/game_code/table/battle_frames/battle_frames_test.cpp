// The whole game on the synthetic cartridge, drawn by the real renderer in the
// program's window: the title, the main menu, the player selection and a
// battle up to a knock-out and the next round, with the pictures of its
// milestones checked in the window and in the colour image written back to
// RDRAM.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>

#include "frame_run.h"
#include "game_test/battle_script.h"

namespace quellmar::test {
namespace {

// Lines that must never appear: the front end's commands it ignores or
// cannot follow, microcode it does not recognise, and the adapters' notices of
// commands they drop.
const std::regex unwanted_line(
    "(ignored|is held at|is skipped|are skipped|only the part inside is read|return stack is full|"
    "Unable to find a|not supported|not recognised|overflowed|ran out of room)");

std::filesystem::path shots_folder() {
    const char* folder = std::getenv("QUELLMAR_E2E_SHOTS");
    return folder != nullptr ? std::filesystem::path(folder) : std::filesystem::path();
}

TEST(BattleFrames, TheGamesOwnFramesReachTheWindow) {
    SyntheticCartridge cartridge;
    install_battle_walk(cartridge);
    const GameScript script = battle_script();
    const std::vector<MilestonePicture> pictures = milestone_pictures();
    const FramesReport report = run_frames(cartridge.bytes(), script, pictures, shots_folder());
    std::printf("%s\n%s", report.run.summary().c_str(), report.run.output.c_str());

    std::vector<std::string> every;
    for (const Milestone& milestone : script.milestones) every.push_back(milestone.name);
    EXPECT_EQ(report.run.reached, every) << report.run.summary();
    EXPECT_EQ(report.run.end, "goal") << report.run.summary();

    for (const PictureResult& picture : report.pictures) {
        EXPECT_EQ(picture.result, "ok") << picture.milestone << " (" << picture.source << "): " << picture.what;
    }
    std::istringstream lines(report.run.output);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_FALSE(std::regex_search(line, unwanted_line)) << line;
    }
    EXPECT_TRUE(report.validation.empty()) << "validation messages:\n" << report.validation;
}

} // namespace
} // namespace quellmar::test
