/*
 * Checks that game_warps holds exactly one area with a single scene, numbered 0, whose name and
 * only entrance are both "None".
 */
#include <gtest/gtest.h>

#include "pellnor/debug_requests.h"

namespace pellnor {
namespace {

TEST(DebugRequests, TheWarpTableHasTheOneAreaOfThisGame) {
    ASSERT_EQ(game_warps.size(), 1u);
    EXPECT_EQ(game_warps[0].name, "Quell Mar");
    ASSERT_EQ(game_warps[0].scenes.size(), 1u);
    EXPECT_EQ(game_warps[0].scenes[0].number, 0);
    EXPECT_EQ(game_warps[0].scenes[0].name, "None");
    EXPECT_EQ(game_warps[0].scenes[0].entrances, std::vector<std::string>{"None"});
}

} // namespace
} // namespace pellnor
