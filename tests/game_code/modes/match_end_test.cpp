// The end of a match: the continue prompt and the loser's choice, the
// countdown's end and game over by kind of game (request 50's winner going on
// alone), leaving the battle, the ending by difficulty, and the challenger.

#include "round_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::modes;

// start_round provides the round worker, and side 0 is the winner. made[1] is the win message,
// kept in kind_words[4]. The value 190 in kind_words[2] is the frame at which the prompt comes
// without START, as the first case shows.
class MatchEndTest : public RoundFixture {
protected:
    void SetUp() override {
        RoundFixture::SetUp();
        worker = start_round();
        memory.set_u16(round_winner.address, 0);
        win_message = made[1].object;
        set(worker, game_object::kind_words[4], win_message);
        set(worker, game_object::kind_words[0], 300);
        set(worker, game_object::kind_words[1], 10);
        set(worker, game_object::kind_words[2], 190);
    }
    uint32_t worker = 0;
    uint32_t win_message = 0;
};

TEST_F(MatchEndTest, PromptAfterTheWinPoseOrAnEarlyStart) {
    struct Case {
        int press_from; // -1: never
        int prompt_frame;
    };
    // Without START the prompt comes at frame 190. START held from frame 1 takes effect only at
    // frame 11, while START from frame 50 takes effect at once.
    for (const Case& c : {Case{-1, 190}, Case{1, 11}, Case{50, 50}}) {
        SetUp();
        set_step(worker, address_of::func_80016C34);
        int frame = 0;
        // The 300-frame cap stops the loop if the step never changes.
        while (step_of(worker) == address_of::func_80016C34 && frame < 300) {
            frame++;
            press(0, c.press_from >= 0 && frame >= c.press_from ? 0x0800 : 0);
            press(1, 0x0800); // the loser's START does not bring the prompt
            run_step(worker);
        }
        EXPECT_EQ(frame, c.prompt_frame) << c.press_from;
        EXPECT_EQ(memory.u16(kernel::mode_flags.address) & 0x4, 0x4);
    }
}

TEST_F(MatchEndTest, PromptShowsWithTheCountdownForTheLoser) {
    struct Case {
        uint8_t computer1;
        uint32_t prompt;
    };
    // A human side 1 gets prompt message 8 and a computer side 1 gets message 2; both come with
    // countdown message 3.
    for (const Case& c : {Case{0, 8}, Case{1, 2}}) {
        SetUp();
        settings(1, 7, c.computer1);
        set(worker, game_object::kind_words[2], 1);
        set(controller(0), controller_record::changed, 1);
        // A wait of 1 and a set changed flag on controller 0 make this single step bring up the
        // prompt.
        set_step(worker, address_of::func_80016C34);
        run_step(worker);
        const uint32_t prompt = message(c.prompt);
        const uint32_t countdown = message(3);
        EXPECT_NE(prompt, 0u);
        // The prompt and the countdown are recorded in round_messages at offsets 12 and 16 and in
        // the worker's words. The prompt replaces the win message in kind_words[4], and the win
        // message gets flag 0x10.
        EXPECT_EQ(memory.u32(round_messages.address + 12), prompt);
        EXPECT_EQ(memory.u32(round_messages.address + 16), countdown);
        EXPECT_EQ(field(worker, game_object::kind_words[5]), prompt);
        EXPECT_EQ(field(worker, game_object::kind_words[3]), countdown);
        EXPECT_EQ(field(worker, game_object::kind_words[4]), prompt);
        EXPECT_EQ(field(win_message, game_object::flags) & 0x10u, 0x10u);
        EXPECT_EQ(field(controller(0), controller_record::changed), 0);
        EXPECT_EQ(input_active(1), 1);
        EXPECT_EQ(step_of(worker), address_of::func_80016B6C);
    }
}

TEST_F(MatchEndTest, OnlyTheLoserContinues) {
    struct Case {
        int16_t request;
        uint32_t cleared_side;
    };
    // Request 20 clears no ladder byte, request 10 clears side 1's, and request 11, won by side 1,
    // clears side 0's. In each case the winner's START alone does nothing, and the loser's START
    // respawns two players.
    for (const Case& c : {Case{20, 2}, Case{10, 1}, Case{11, 0}}) {
        SetUp();
        memory.set_u16(game_request.address, static_cast<uint16_t>(c.request));
        memory.set_u16(round_winner.address, c.request == 11 ? 1 : 0);
        memory.write_bytes(fighting::ladder_progress.address, std::vector<uint8_t>(22, 1));
        const uint32_t countdown = call(func_80015FB4, {3});
        set(worker, game_object::kind_words[3], countdown);
        wins(2, 1);
        set_step(worker, address_of::func_80016B6C);
        const uint32_t winner = c.request == 11 ? 1 : 0;
        press(winner, 0x0800);
        run_step(worker);
        EXPECT_TRUE(log_of("replay_respawn_player").empty());
        press(1 - winner, 0x0800);
        run_step(worker);
        EXPECT_EQ(log_of("replay_respawn_player").size(), 2u) << c.request;
        EXPECT_EQ(field(settings_of(0), settings_record::round_wins), 0); // a new match
        // Continuing stops the countdown: its 0x4 flag is set and its step becomes task_end.
        EXPECT_EQ(field(countdown, game_object::flags) & 0x4u, 0x4u);
        EXPECT_EQ(step_of(countdown), kernel::address_of::task_end);
        for (uint32_t side = 0; side < 2; side++) {
            EXPECT_EQ(ladder_byte(side, side == 0 ? 3 : 7), side == c.cleared_side ? 0u : 1u) << c.request << side;
        }
    }
}

TEST_F(MatchEndTest, CountdownsEndStartsGameOverThirtyFramesLater) {
    set(field(worker, game_object::current_task), object_task::flags, 0x81);
    // The removal hook is called here on the win message. It moves the worker to func_80016A00,
    // clears 0x80 from the task flags 0x81, and waits 30.
    call(func_80015F60, {made[1].object});
    EXPECT_EQ(step_of(worker), address_of::func_80016A00);
    EXPECT_EQ(task_flags_of(worker), 1u);
    EXPECT_EQ(delay_of(worker), 30);
}

TEST_F(MatchEndTest, GameOverByKindOfGame) {
    struct Case {
        int16_t request;
        uint8_t computer0, computer1;
        int16_t wins1; // of 2 needed
        uint16_t mode;
        const char* handed; // func_800194E0's request, or nullptr
        int computer_after; // side turned computer, -1 none
    };
    // Request 50 hands over one of two requests, depending on who has 2 wins. A wins1 of 2 gives
    // side 0 one win and side 1 two; otherwise side 0 gets two and side 1 one. The side with two
    // wins, q, stays human with its ladder cleared. The other side is turned into the computer and
    // made the one-player opponent.
    for (const Case& c : {Case{20, 0, 0, 2, 5, nullptr, -1}, Case{50, 0, 0, 2, 5, "B", 0}, Case{50, 0, 0, 1, 5, "A", 1},
                          Case{10, 0, 1, 2, 0, nullptr, 1}}) {
        SetUp();
        memory.set_u16(game_request.address, static_cast<uint16_t>(c.request));
        settings(0, 3, c.computer0);
        settings(1, 7, c.computer1);
        wins(c.request == 50 ? 2 - (c.wins1 == 2) : 0, c.wins1);
        memory.write_bytes(fighting::ladder_progress.address, std::vector<uint8_t>(22, 1));
        for (uint32_t side = 0; side < 2; side++) set(settings_of(side), settings_record::match_streak, 4);
        model_frames = 70;
        set_step(worker, address_of::func_80016A00);
        run_step(worker);
        EXPECT_NE(message(7), 0u);
        EXPECT_EQ(memory.u16(kernel::current_mode.address), c.mode) << c.request;
        EXPECT_EQ(step_of(worker), address_of::func_800168F0);
        EXPECT_EQ(field(worker, game_object::kind_words[1]), 10u);
        // The wait words become 70, the model frame count set above, and 10.
        EXPECT_EQ(field(worker, game_object::kind_words[0]), 70u);
        EXPECT_EQ(log_of("func_800194E0"),
                  c.handed ? std::vector<std::string>{std::string("func_800194E0(") + c.handed + ")"} : std::vector<std::string>{});
        if (c.request == 50) {
            const uint32_t q = c.wins1 == 2 ? 1 : 0;
            EXPECT_EQ(field(settings_of(1 - q), settings_record::is_computer), 1);
            EXPECT_EQ(field(settings_of(q), settings_record::is_computer), 0);
            EXPECT_EQ(memory.u32(one_player_opponent.address), 1 - q);
            for (uint32_t k = 0; k < 11; k++) {
                EXPECT_EQ(ladder_byte(q, k), 0u);
                EXPECT_EQ(ladder_byte(1 - q, k), 1u);
            }
        }
        // A computer on either side clears both streaks; two human sides keep the preset 4.
        const int16_t streak = c.computer0 || c.computer1 ? 0 : 4;
        EXPECT_EQ(field(settings_of(0), settings_record::match_streak), streak);
        EXPECT_EQ(field(settings_of(1), settings_record::match_streak), streak);
    }
    // Without the game-over image nothing is waited for.
    SetUp();
    unload_message(7);
    set_step(worker, address_of::func_80016A00);
    run_step(worker);
    EXPECT_EQ(field(worker, game_object::kind_words[0]), 0u);
    EXPECT_EQ(field(worker, game_object::kind_words[1]), 0u);
}

TEST_F(MatchEndTest, LeavingTheBattleAfterItsWaitOrStart) {
    struct Case {
        int press_from;
        int leave_frame;
    };
    for (const Case& c : {Case{-1, 31}, Case{1, 11}}) {
        SetUp();
        set(worker, game_object::kind_words[0], 30);
        set_step(worker, address_of::func_800168F0);
        int frame = 0;
        // Side 1's auto_countdown is set to 9 on every frame, so the check inside the loop shows
        // the step clearing it each frame.
        while ((memory.u16(kernel::mode_flags.address) & 1) == 0 && frame < 100) {
            frame++;
            set(fighter[1].p, player_record::auto_countdown, 9);
            press(0, c.press_from >= 0 && frame >= c.press_from ? 0x0800 : 0);
            run_step(worker);
            EXPECT_EQ(field(fighter[1].p, player_record::auto_countdown), 0);
        }
        // The wait of 30 ends the battle on frame 31, and START held from frame 1 ends it at frame
        // 11.
        EXPECT_EQ(frame, c.leave_frame);
        EXPECT_EQ(memory.u16(kernel::mode_flags.address) & 0x21, 0x21);
        EXPECT_EQ(task_flags_of(worker) & 0x80u, 0x80u);
        EXPECT_EQ(field(worker, game_object::flags) & 0x10u, 0x10u);
    }
}

TEST_F(MatchEndTest, EndingByDifficulty) {
    // Difficulties 0 and -1 lead to mode 37, and 1 and 2 lead to mode 34. In each case the step
    // then returns to func_800168F0. No SetUp runs between these cases.
    for (const auto& [difficulty, mode] : {std::pair<int16_t, uint16_t>{0, 37}, {1, 34}, {2, 34}, {-1, 37}}) {
        memory.set_u16(option_difficulty.address, static_cast<uint16_t>(difficulty));
        set_step(worker, address_of::func_800169C4);
        run_step(worker);
        EXPECT_EQ(memory.u16(kernel::current_mode.address), mode) << difficulty;
        EXPECT_EQ(step_of(worker), address_of::func_800168F0);
    }
}

TEST_F(MatchEndTest, ChallengerEndsTheBattleForVersus) {
    model_frames = 2;
    // The challenger message is made from template 1, with a wait of 1, a fade step of 100 and
    // func_80015C58 as its update.
    const uint32_t challenger = call(create_hud_message, {message_template(1), 0xABAB});
    set(challenger, game_object::kind_words[1], 1);
    set(challenger, game_object::kind_words[0], 100);
    set(challenger, game_object::update, address_of::func_80015C58);
    settings(1, 9, 1);
    wins(1, 1);
    std::vector<int> alphas;
    for (int i = 0; i < 4; i++) {
        call(func_80015C58, {challenger});
        alphas.push_back(field(challenger, game_object::alpha));
    }
    // The alpha holds 128 for two calls, then goes to 128 - 100 = 28, then stops at 0.
    // model_update runs on every call, and at 0 the update switches to func_80015BC0.
    EXPECT_EQ(alphas, (std::vector<int>{128, 128, 28, 0}));
    EXPECT_EQ(log_of("model_update").size(), 4u);
    EXPECT_EQ(field(challenger, game_object::update), address_of::func_80015BC0);

    memory.set_u16(kernel::mode_flags.address, 0x0100);
    call(func_80015BC0, {challenger});
    // Mode flags 0x100 become 0x1C1 and the game goes to mode 5. Side 1's character 9 is kept as
    // the forced opponent, and both sides' wins and computer flags are cleared.
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0x01C1);
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 5);
    EXPECT_EQ(log_of("func_800194E0"), (std::vector<std::string>{"func_800194E0(32)"}));
    EXPECT_EQ(memory.u16(forced_opponent.address), 9);
    for (uint32_t side = 0; side < 2; side++) {
        EXPECT_EQ(field(settings_of(side), settings_record::round_wins), 0);
        EXPECT_EQ(field(settings_of(side), settings_record::is_computer), 0);
    }
    EXPECT_EQ(field(challenger, game_object::flags) & 0x10u, 0x10u);
}

} // namespace
} // namespace quellmar::test
