/*
 * Pins down what the runtime is given about the game: the one supported entry and its hooks, the
 * names given to guest threads, and which RSP microcode each task type selects.
 */
#include <gtest/gtest.h>

#include "game_kernel/functions.h"
#include "pellnor/debug_harness.h"
#include "pellnor/game_description.h"
#include "rsp/aspMain.h"

namespace pellnor {
namespace {

TEST(SupportedGames, TheOneGameStartsAtItsBootEntryWithTheHarnessHook) {
    ASSERT_EQ(supported_games.size(), 1u);
    const morvex::GameEntry& game = supported_games.front();
    EXPECT_TRUE(game.game_id == u8"quellmar.n64.us");
    EXPECT_EQ(game.mod_game_id, "quellmar");
    EXPECT_EQ(game.internal_name, "QUELL MAR");
    EXPECT_EQ(game.save_type, morvex::SaveType::None);
    EXPECT_TRUE(game.is_enabled);
    // The boot address 0x80000400 sign-extended to 64 bits.
    EXPECT_EQ(game.entrypoint_address, 0xFFFFFFFF80000400ull);
    EXPECT_EQ(game.entrypoint, morvex_entrypoint);
    EXPECT_EQ(game.on_init_callback, quellmar::debug::on_game_init);
    EXPECT_EQ(game.thread_create_callback, nullptr);
}

TEST(GameThreadNames, ChosenByIdAndForSharedIdsByPriority) {
    struct Case {
        int32_t id;
        int32_t priority;
        const char* name;
    };
    // Ids 0 and 2 are shared, so their priority decides the name; an id or pair with no name falls
    // back to its number, negatives included.
    for (const Case& c :
         {Case{0, 254, "[Game] VIMGR"}, Case{0, 150, "[Game] PIMGR"}, Case{0, 100, "[Game] 0"},
          Case{1, 10, "[Game] IDLE"}, Case{2, 5, "[Game] SLOWLY"}, Case{2, 127, "[Game] FAULT"}, Case{2, 6, "[Game] 2"},
          Case{3, 10, "[Game] MAIN"}, Case{4, 11, "[Game] GRAPH"}, Case{6, 0, "[Game] 6"}, Case{19, 0, "[Game] IRQMGR"},
          Case{21, 0, "[Game] 21"}, Case{-3, 0, "[Game] -3"}}) {
        OSThread_t thread{};
        thread.id = c.id;
        thread.priority = c.priority;
        EXPECT_EQ(get_game_thread_name(&thread), c.name) << c.id << " " << c.priority;
    }
}

TEST(RspMicrocode, AudioTasksRunTheAudioMicrocodeOnly) {
    OSTask audio{};
    audio.type = 2;
    EXPECT_EQ(get_rsp_microcode(&audio), &aspMain);
    OSTask graphics{};
    graphics.type = 1;
    // An unknown task type returns no microcode and reports itself on stderr, so the message is
    // captured and compared exactly.
    testing::internal::CaptureStderr();
    EXPECT_EQ(get_rsp_microcode(&graphics), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unknown task: 1\n");
}

} // namespace
} // namespace pellnor
