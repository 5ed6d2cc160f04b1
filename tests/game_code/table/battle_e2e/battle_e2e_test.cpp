#include <gtest/gtest.h>

#include <cstdio>

#include "front_screens.h"
#include "headless_run.h"

namespace quellmar::test {
namespace {

// The path a player takes, milestone by milestone; the run goes on after the
// milestones the game can reach today until it meets code that is not written
// yet, and the report names that function.
TEST(HeadlessBattle, FromTheTitleThroughPlayerSelectionToAKnockOut) {
    SyntheticCartridge cartridge;
    install_front_screens(cartridge);
    const HeadlessScript script = front_screens_script();
    const HeadlessReport report = run_headless(cartridge.bytes(), script);

    std::printf("%s\n%s\n", report.summary().c_str(), report.output.c_str());
    RecordProperty("headless_battle", report.summary());
    // Reached today; every milestone after these needs code still to come.
    const std::vector<std::string> required = {"title-running",   "title-text-scrolls", "start-skips-to-flash",
                                               "main-menu-built", "versus-chosen",      "both-sides-computer"};
    ASSERT_GE(report.reached.size(), required.size()) << report.summary() << "\n" << report.output;
    for (size_t i = 0; i < required.size(); i++) EXPECT_EQ(report.reached[i], required[i]);
}

} // namespace
} // namespace quellmar::test
