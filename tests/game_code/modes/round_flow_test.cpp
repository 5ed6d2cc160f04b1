// The round machine: the intro and its round number, the fight released, the
// watcher's decision per outcome, the perfect round, the time-out poses, the
// win and draw sequences with what a won match leads to, the wait for the next
// round and the reset between rounds.

#include "round_fixture.h"

#include "game_audio/memory_map.h"

namespace quellmar::test {
namespace {

using namespace quellmar::modes;

// Uses the round fixture unchanged.
class RoundFlowTest : public RoundFixture {};

// The primed 0xEEEE slots and the flags set to 1 show what the intro clears. Fighter 1 is set as a
// computer, and wins of 1 and 0 make this round index 1.
TEST_F(RoundFlowTest, IntroHoldsTheFightersAndShowsTheRoundNumber) {
    settings(1, 7, 1);
    wins(1, 0);
    for (uint32_t i = 0; i < 6; i++) memory.set_u32(round_messages.address + 4 * i, 0xEEEE);
    memory.set_u8(round_end_flag.address, 1);
    memory.set_u8(models::cutscene_hold.address, 1);
    memory.set_u16(models::replay_flag.address, 1);
    memory.set_u16(round_result_ready.address, 1);
    for (uint32_t side = 0; side < 2; side++) set(controller(side), controller_record::enabled, 1);

    const uint32_t worker = start_round();

    // The worker is made first, with its step func_80017C88, then message 6, the round number,
    // under tag ABAB.
    std::vector<std::string> expected{"create_worker(80017C88,1)"};
    for (const std::string& call : making(6, "ABAB")) expected.push_back(call);
    EXPECT_EQ(log(), expected);
    EXPECT_EQ(worker, made[0].object);
    EXPECT_EQ(step_of(worker), address_of::func_80017C3C);
    EXPECT_EQ(delay_of(worker), 106); // the round-number template's display time
    EXPECT_EQ(task_flags_of(worker), 1u);
    EXPECT_EQ(field(made[1].object, game_object::timer), 2); // frame 2 × round index 1
    EXPECT_EQ(memory.u8(round_end_flag.address), 0);
    EXPECT_EQ(memory.u8(models::cutscene_hold.address), 0);
    EXPECT_EQ(memory.u16(models::replay_flag.address), 0);
    EXPECT_EQ(memory.u16(round_result_ready.address), 0);
    // Both fighters get state_flags 0x100000 and their controllers turned off. state_flags2
    // 0x20000 is set on fighter 1 only, the one marked as a computer here.
    for (uint32_t side = 0; side < 2; side++) {
        EXPECT_EQ(field(fighter[side].p, player_record::state_flags) & 0x100000u, 0x100000u);
        EXPECT_EQ(input_active(side), 0);
        EXPECT_EQ(field(fighter[side].p, player_record::state_flags2), side == 1 ? 0x20000u : 0u);
    }
    for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(memory.u32(round_messages.address + 4 * i), 0u) << i;
}

// Message 5 appears when both sides are one win from the match, else message 6. One round needed
// gives 5, and 2 and 2 of 3 gives 5; 2 and 1 of 3 leaves only fighter 0 close, and 0 and 0 of 2
// leaves neither. The return is the template's display time, 100 + message, and the number's timer
// is 2 × 4 = 8.
TEST_F(RoundFlowTest, FinalRoundMessageWhenBothStandOneWinFromTheMatch) {
    struct Case {
        int16_t rounds, w0, w1;
        uint32_t message;
    };
    for (const Case& c : {Case{1, 0, 0, 5}, Case{3, 2, 2, 5}, Case{3, 2, 1, 6}, Case{2, 0, 0, 6}}) {
        SetUp();
        memory.set_u16(option_rounds.address, static_cast<uint16_t>(c.rounds));
        wins(c.w0, c.w1);
        EXPECT_EQ(call(draw_round_number, {4}), 100 + c.message);
        EXPECT_EQ(log_of("asset_find").front(), "asset_find(\"M" + std::to_string(c.message) + ".B\",ABAB)");
        EXPECT_EQ(field(made[0].object, game_object::timer), 8);
    }
    // Without its image the round number still gives its display time.
    SetUp();
    // Template 6's image is missing, yet the display time 106 is still returned.
    unload_message(6);
    EXPECT_EQ(call(draw_round_number, {0}), 106u);
    EXPECT_TRUE(made.empty());
}

// func_80017C3C shows the fight call, message 0, and waits the model's 37 frames plus 20, making
// 57, before moving to func_80017B3C.
TEST_F(RoundFlowTest, FightCallThenTheFightBegins) {
    model_frames = 37;
    const uint32_t worker = start_round();
    run_step(worker);
    EXPECT_EQ(step_of(worker), address_of::func_80017B3C);
    EXPECT_EQ(delay_of(worker), 57);
    EXPECT_EQ(log_of("asset_find").back(), "asset_find(\"M0.B\",ABAB)");

    // Without the fight call's image only the margin is waited.
    unload_message(0);
    // Putting the worker back on func_80017C3C reruns the fight call.
    set_step(worker, address_of::func_80017C3C);
    run_step(worker);
    EXPECT_EQ(delay_of(worker), 20);
}

// func_80017B3C turns both controllers on and clears state_flags bit 0x100000 and state_flags2.
// Request 30 goes to watcher func_80017A90, sets mode_flags 0x4 and zeroes kind_words[0]; the
// others go to func_8001792C and clear 0x4. Here the clock starts for request 20 with a timer
// setting and for request 30, and the worker then waits 120; otherwise the intro's 106 is left.
TEST_F(RoundFlowTest, FightBeginsByRequestAndClock) {
    struct Case {
        int16_t request, timer;
        uint32_t watcher;
        bool clock_runs;
        uint16_t flags_after;
    };
    for (const Case& c : {Case{20, 1, address_of::func_8001792C, true, 0x0000},
                          Case{20, 0, address_of::func_8001792C, false, 0x0000},
                          Case{40, 2, address_of::func_8001792C, false, 0x0000},
                          Case{30, 1, address_of::func_80017A90, true, 0x0004}}) {
        SetUp();
        settings(0, 3, 1);
        memory.set_u16(game_request.address, static_cast<uint16_t>(c.request));
        memory.set_u16(option_timer.address, static_cast<uint16_t>(c.timer));
        const uint32_t worker = start_round();
        // mode_flags starts as the opposite of the expected 0x4 bit, so both setting and clearing
        // are seen.
        memory.set_u16(kernel::mode_flags.address, 0x0004 ^ c.flags_after);
        set_step(worker, address_of::func_80017B3C);
        set(worker, game_object::kind_words[0], 77);
        run_step(worker);
        EXPECT_EQ(step_of(worker), c.watcher) << c.request;
        EXPECT_EQ(memory.u16(kernel::mode_flags.address), c.flags_after) << c.request;
        EXPECT_EQ(delay_of(worker), c.clock_runs ? 120 : 106) << c.request;
        EXPECT_EQ(step_of(clock), c.clock_runs ? address_of::func_80028F38 : 0u) << c.request;
        EXPECT_EQ(field(worker, game_object::kind_words[0]), c.request == 30 ? 0u : 77u);
        for (uint32_t side = 0; side < 2; side++) {
            EXPECT_EQ(field(fighter[side].p, player_record::state_flags) & 0x100000u, 0u);
            EXPECT_EQ(field(fighter[side].p, player_record::state_flags2), 0u);
            EXPECT_EQ(input_active(side), 1);
        }
    }
}

// The first run that sees the end sets mode_flags 0x4 and round_end_flag but keeps the step; the
// next run decides. A knock-out leads to func_800177C0 and an ended clock to func_800173DC. The
// fighter with less health loses; ties, including a double knock-out, give winner 1 with a draw.
TEST_F(RoundFlowTest, WatcherDecidesOneFrameAfterTheEnd) {
    struct Case {
        int16_t h0, h1;
        uint8_t clock_ended;
        uint16_t winner, draw;
        uint32_t next;
    };
    for (const Case& c : {Case{0, 120, 0, 1, 0, address_of::func_800177C0},
                          Case{120, 0, 0, 0, 0, address_of::func_800177C0},
                          Case{0, 0, 0, 1, 1, address_of::func_800177C0}, // double knock-out
                          Case{50, 50, 1, 1, 1, address_of::func_800173DC},
                          Case{60, 40, 1, 0, 0, address_of::func_800173DC},
                          Case{40, 60, 1, 1, 0, address_of::func_800173DC}}) {
        SetUp();
        const uint32_t worker = start_round();
        set_step(worker, address_of::func_8001792C);
        memory.set_u16(kernel::mode_flags.address, 0);
        health(400, 400);
        // With both fighters alive and round_end_flag 0, the watcher changes nothing.
        run_step(worker); // both alive, clock running: nothing
        EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0);
        health(c.h0, c.h1);
        memory.set_u8(round_end_flag.address, c.clock_ended);
        // Set so the test can show that deciding clears it.
        memory.set_u16(round_result_ready.address, 1);
        run_step(worker);
        EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0x0004);
        EXPECT_EQ(memory.u8(round_end_flag.address), 1);
        EXPECT_EQ(step_of(worker), address_of::func_8001792C);
        run_step(worker);
        EXPECT_EQ(step_of(worker), c.next) << c.h0 << " " << c.h1;
        EXPECT_EQ(memory.u16(round_winner.address), c.winner) << c.h0 << " " << c.h1;
        EXPECT_EQ(memory.u16(round_draw.address), c.draw) << c.h0 << " " << c.h1;
        EXPECT_EQ(delay_of(worker), 45);
        EXPECT_EQ(memory.u16(round_result_ready.address), 0);
        EXPECT_EQ(input_active(0) + input_active(1), 0);
        // Only an ended clock shows message 10. It is stored in the sixth round_messages slot
        // (+20) and in kind_words[4]; otherwise both are 0.
        const uint32_t time_up = c.clock_ended ? message(10) : 0u;
        EXPECT_EQ(memory.u32(round_messages.address + 20), time_up);
        EXPECT_EQ(field(worker, game_object::kind_words[4]), time_up);
    }
}

// Health 0 for both shows that the demo watcher ignores knock-outs. With kind_words[0] starting at
// 0, bit 0 of mode_flags is still clear before each of 901 runs. After them it is set, along with
// 0x4, mode 29 and the worker's removal flag 0x10.
TEST_F(RoundFlowTest, AttractDemoEndsByItsLengthOrStart) {
    memory.set_u16(game_request.address, 30);
    health(0, 0); // no knock-out ends the demo
    uint32_t worker = start_round();
    set_step(worker, address_of::func_80017A90);
    set(worker, game_object::kind_words[0], 0);
    for (int frame = 0; frame <= 900; frame++) {
        EXPECT_EQ(memory.u16(kernel::mode_flags.address) & 1, 0) << frame;
        run_step(worker);
    }
    EXPECT_EQ(memory.u16(kernel::mode_flags.address) & 0x5, 0x5);
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 29);
    EXPECT_EQ(field(worker, game_object::flags) & 0x10u, 0x10u);

    // The first run turns both controllers on. A START from side 1 then ends the demo at once,
    // with mode_flags exactly 0x5 and current_mode 0.
    SetUp();
    worker = start_round();
    set_step(worker, address_of::func_80017A90);
    memory.set_u16(kernel::current_mode.address, 9);
    run_step(worker);
    EXPECT_EQ(input_active(0) + input_active(1), 2);
    press(1, 0x0800);
    run_step(worker);
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0x0005);
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 0);
    EXPECT_EQ(field(worker, game_object::flags) & 0x10u, 0x10u);
}

// The test makes fighter 1 the winner unless fighter 0 has more health. The round is perfect when
// the winner's health equals its start_health: 250 of 250 counts, 399 of 400 does not, and a
// double knock-out gives winner 1 at 0 of 400. mode_flags 0x0204 loses 0x200 either way.
TEST_F(RoundFlowTest, PerfectRoundNeedsTheWinnersStartingHealth) {
    struct Case {
        int16_t h0, start0, h1, start1;
        bool perfect;
    };
    for (const Case& c : {Case{400, 400, 0, 400, true}, Case{0, 400, 400, 400, true},
                          Case{250, 250, 0, 400, true}, // handicapped at full handicap health
                          Case{399, 400, 0, 400, false}, Case{0, 400, 0, 400, false}}) {
        SetUp();
        const uint32_t worker = start_round();
        set(settings_of(0), settings_record::start_health, c.start0);
        set(settings_of(1), settings_record::start_health, c.start1);
        health(c.h0, c.h1);
        memory.set_u16(round_winner.address, c.h0 <= c.h1 ? 1 : 0);
        memory.set_u16(kernel::mode_flags.address, 0x0204);
        set_step(worker, address_of::func_800177C0);
        run_step(worker);
        EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0x0004);
        EXPECT_EQ(step_of(worker), c.perfect ? address_of::func_80017728 : address_of::func_80017650) << c.h0;
        const uint32_t w = c.h0 <= c.h1 ? 1 : 0;
        EXPECT_EQ(input_active(w), c.perfect ? 1 : 0);
        // A perfect round shows message 11 in the third slot (+8), keeps it in kind_words[4],
        // allows 90 frames, and turns the winner's controller on.
        if (c.perfect) {
            EXPECT_EQ(memory.u32(round_messages.address + 8), message(11));
            EXPECT_EQ(field(worker, game_object::kind_words[4]), message(11));
            EXPECT_EQ(field(worker, game_object::kind_words[0]), 90u);
        }
    }
}

// Fighter 0 won, so START from fighter 1 is ignored. Fighter 0's START removes the message, clears
// both changed flags and moves on to func_80017650.
TEST_F(RoundFlowTest, PerfectMessageEndsByTimeOrTheWinnersStart) {
    const uint32_t worker = start_round();
    memory.set_u16(round_winner.address, 0);
    const uint32_t shown = made[1].object;
    set(worker, game_object::kind_words[4], shown);
    set(worker, game_object::kind_words[0], 3);
    set_step(worker, address_of::func_80017728);
    press(1, 0x0800); // the loser's START does nothing
    run_step(worker);
    EXPECT_EQ(step_of(worker), address_of::func_80017728);
    press(0, 0x0800);
    set(controller(0), controller_record::changed, 1);
    set(controller(1), controller_record::changed, 1);
    run_step(worker);
    EXPECT_EQ(step_of(worker), address_of::func_80017650);
    EXPECT_EQ(field(shown, game_object::flags) & 0x10u, 0x10u);
    EXPECT_EQ(field(controller(0), controller_record::changed), 0);
    EXPECT_EQ(field(controller(1), controller_record::changed), 0);

    // Run out: the message stays.
    set(shown, game_object::flags, 0);
    // With 2 frames left and no press, the step stays on the first run and moves on the second,
    // leaving the message's flags as they were.
    press(0, 0);
    press(1, 0);
    set(worker, game_object::kind_words[0], 2);
    set_step(worker, address_of::func_80017728);
    run_step(worker);
    EXPECT_EQ(step_of(worker), address_of::func_80017728);
    run_step(worker);
    EXPECT_EQ(step_of(worker), address_of::func_80017650);
    EXPECT_EQ(field(shown, game_object::flags), 0u);
}

// The object list is empty, the winner is 1 and mode_flags is 0x200. The pause step returns to
// func_800177C0 after 45 frames, reports the result, clears mode_flags and turns fighter 1's
// controller on.
TEST_F(RoundFlowTest, KnockOutPauseThenTheWinOrDraw) {
    const uint32_t worker = start_round();
    memory.set_u32(kernel::object_list.address, 0);
    memory.set_u16(round_winner.address, 1);
    memory.set_u16(kernel::mode_flags.address, 0x0200);
    set_step(worker, address_of::func_80017650);
    run_step(worker);
    EXPECT_EQ(step_of(worker), address_of::func_800177C0);
    EXPECT_EQ(delay_of(worker), 45);
    EXPECT_EQ(memory.u16(round_result_ready.address), 1);
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0);
    EXPECT_EQ(input_active(1), 1);

    // With 0x200 now clear, func_800177C0 takes the win-or-draw branch instead of the perfect
    // check seen with 0x0204. No draw gives func_80016F6C with controller 0 off; a draw gives
    // func_800171EC with it on.
    run_step(worker);
    EXPECT_EQ(step_of(worker), address_of::func_80016F6C);
    EXPECT_EQ(input_active(0), 0);
    memory.set_u16(round_draw.address, 1);
    set_step(worker, address_of::func_800177C0);
    run_step(worker);
    EXPECT_EQ(step_of(worker), address_of::func_800171EC);
    EXPECT_EQ(input_active(0), 1);
}

// Fighters with flag 0x80 are walked to a stand one at a time, fighter 0 first: its auto_countdown
// of 40 is capped at 20, while fighter 1's 5 is untouched.
TEST_F(RoundFlowTest, TimeOutWaitsForBothFightersThenPoses) {
    const uint32_t worker = start_round();
    set_step(worker, address_of::func_800173DC);
    set(fighter[0].p, player_record::state_flags, 0x80);
    set(fighter[0].p, player_record::auto_countdown, 40);
    set(fighter[1].p, player_record::state_flags, 0x80);
    set(fighter[1].p, player_record::auto_countdown, 5);
    run_step(worker);
    EXPECT_EQ(field(fighter[0].p, player_record::auto_countdown), 20); // capped
    EXPECT_EQ(field(fighter[1].p, player_record::auto_countdown), 5);  // fighter 0 first
    set(fighter[0].p, player_record::auto_countdown, 21);
    // Above the cap, at 21, fighter 0 gets an automatic transition.
    run_step(worker);
    EXPECT_EQ(log_of("player_select_transition"), (std::vector<std::string>{"player_select_transition(" + hex(fighter[0].p) + ",1)"}));
    set(fighter[0].p, player_record::state_flags, 0x40000);
    // Once fighter 0 has state flag 0x40000, the step turns to fighter 1, counting its 5 down to 4
    // and selecting its transition.
    run_step(worker);
    EXPECT_EQ(field(fighter[1].p, player_record::auto_countdown), 4);
    EXPECT_EQ(log_of("player_select_transition").back(), "player_select_transition(" + hex(fighter[1].p) + ",1)");
    set(fighter[1].p, player_record::state_flags, 0);
    run_step(worker); // fighter 1 not yet standing
    EXPECT_EQ(step_of(worker), address_of::func_800173DC);
    EXPECT_TRUE(log_of("player_apply_move").empty());

    // When both fighters have 0x40000, the poses follow the combat state and its flag. State 0, or
    // state 4 with flag 1, gives move 44; state 5 or 17 with flag 1 gives 140; state 17 without
    // the flag gives none. Every case goes on to func_80017304 with a wait of 10 and 80 frames in
    // kind_words[0], the result reported and both controllers on.
    struct Case {
        int16_t state;
        uint32_t flag;
        const char* move; // nullptr: none
    };
    for (const Case& c : {Case{0, 0, "44"}, Case{4, 1, "44"}, Case{17, 0, nullptr}, Case{5, 1, "140"},
                          Case{17, 1, "140"}}) {
        callee_fakes().clear_calls();
        set_step(worker, address_of::func_800173DC);
        for (uint32_t side = 0; side < 2; side++) {
            set(fighter[side].p, player_record::state_flags, 0x40000);
            set(fighter[side].p, player_record::combat_state, c.state);
            set(fighter[side].combat_states, fighting::combat_state_record::flags, c.flag);
        }
        run_step(worker);
        std::vector<std::string> expected;
        for (uint32_t side = 0; side < 2 && c.move != nullptr; side++) {
            expected.push_back("player_apply_move(" + hex(fighter[side].p) + "," + c.move + ",0)");
        }
        EXPECT_EQ(log_of("player_apply_move"), expected) << c.state;
        EXPECT_EQ(step_of(worker), address_of::func_80017304);
        EXPECT_EQ(delay_of(worker), 10);
        EXPECT_EQ(field(worker, game_object::kind_words[0]), 80u);
        EXPECT_EQ(memory.u16(round_result_ready.address), 1);
        EXPECT_EQ(input_active(0) + input_active(1), 2);
    }
}

// The time-up message waits while nothing is pressed. START from either side removes it and leads
// to the draw or the win; controller 1 stays on, with its pressed bits kept, only after a draw.
TEST_F(RoundFlowTest, TimeUpMessageLeadsToTheDrawOrTheWin) {
    for (uint16_t draw : {0, 1}) {
        SetUp();
        const uint32_t worker = start_round();
        memory.set_u16(round_winner.address, 0);
        memory.set_u16(round_draw.address, draw);
        const uint32_t shown = made[1].object;
        set(worker, game_object::kind_words[4], shown);
        set(worker, game_object::kind_words[0], 80);
        set_step(worker, address_of::func_80017304);
        for (uint32_t side = 0; side < 2; side++) set(controller(side), controller_record::enabled, 1);
        run_step(worker);
        EXPECT_EQ(step_of(worker), address_of::func_80017304);
        press(1, 0x0800); // either side may dismiss it
        run_step(worker);
        EXPECT_EQ(field(shown, game_object::flags) & 0x10u, 0x10u);
        EXPECT_EQ(step_of(worker), draw ? address_of::func_800171EC : address_of::func_80016F6C);
        EXPECT_EQ(input_active(1), draw ? 1 : 0);
        EXPECT_EQ(field(controller(1), controller_record::pressed), draw ? 0x0800 : 0);
    }
}

// Winner 1 plays character 6. The frame counter picks its move, F7 at 0 and 84 at 1, and the last
// frame of its entering state, 30 or 10, sets the wait.
TEST_F(RoundFlowTest, WinSequencePosesTheWinnerAlone) {
    for (uint32_t frame : {0u, 1u}) {
        SetUp();
        settings(1, 6, 0);
        const uint32_t worker = start_round();
        const size_t mark = log().size();
        memory.set_u32(kernel::frame_counter.address, frame);
        memory.set_u16(round_winner.address, 1);
        memory.set_u16(kernel::mode_flags.address, 0x0200);
        memory.set_u32(kernel::object_list.address, 0);
        set(fighter[1].state_task, fighting::state_task::entering_state, 2);
        set(fighter[1].combat_states + 2 * fighting::combat_state_record::size, fighting::combat_state_record::last_frame,
            frame == 0 ? 30 : 10);
        for (uint32_t side = 0; side < 2; side++) {
            set(fighter[side].object, game_object::flags, 0x08800000);
            for (uint32_t i = 0; i < 3; i++) set(fighter[side].object, game_object::position[i], 9);
            set(fighter[side].object, game_object::angles[1], 9);
        }
        set_step(worker, address_of::func_80016F6C);
        run_step(worker);
        const uint32_t shown = message(18); // win message of character 6
        std::vector<std::string> expected{"player_apply_move(" + hex(fighter[1].p) + (frame ? ",84,1)" : ",F7,1)")};
        for (const std::string& call : making(18, "1")) expected.push_back(call);
        // Both sound channels are panned to 40, and pan_frozen is set.
        expected.push_back("sound_set_pan(0,40)");
        expected.push_back("sound_set_pan(1,40)");
        EXPECT_EQ(log_since(mark), expected);
        EXPECT_EQ(delay_of(shown), 6);
        EXPECT_EQ(field(shown, game_object::flags) & 0x4u, 0x4u);
        EXPECT_EQ(field(shown, game_object::kind_words[2]), 18u);
        EXPECT_EQ(memory.u8(audio::pan_frozen.address), 1);
        EXPECT_EQ(memory.u32(round_messages.address), shown);
        EXPECT_EQ(field(worker, game_object::kind_words[4]), shown);
        EXPECT_EQ(step_of(worker), address_of::func_80016880); // first round win of two
        EXPECT_EQ(field(worker, game_object::kind_words[0]), frame == 0 ? 270u : 250u); // max(120, last+120) + 120
        EXPECT_EQ(field(worker, game_object::kind_words[1]), 10u);
        EXPECT_EQ(field(worker, game_object::kind_words[2]), 190u);
        EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0);
        // The loser gains flag 0x4 and the winner's flags are cleared. Both fighters are moved to
        // the origin and get state flag 0x400000, but only the loser is turned to angle 0.
        EXPECT_EQ(field(fighter[0].object, game_object::flags), 0x08800004u);
        EXPECT_EQ(field(fighter[1].object, game_object::flags), 0u); // character 6 stays lit
        for (uint32_t side = 0; side < 2; side++) {
            for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(field(fighter[side].object, game_object::position[i]), 0);
            EXPECT_EQ(field(fighter[side].p, player_record::state_flags) & 0x400000u, 0x400000u);
        }
        EXPECT_EQ(field(fighter[0].object, game_object::angles[1]), 0);
        EXPECT_EQ(field(fighter[1].object, game_object::angles[1]), 9);
        EXPECT_EQ(memory.u32(models::camera_target.address + 4), static_cast<uint32_t>(-400));
    }
    // Any other winner is lit apart from the stage.
    SetUp();
    const uint32_t worker = start_round();
    memory.set_u16(round_winner.address, 0);
    set_step(worker, address_of::func_80016F6C);
    run_step(worker);
    // Winner 0, with character 3, gets flags 0x10000000.
    EXPECT_EQ(field(fighter[0].object, game_object::flags), 0x10000000u);
}

// Fighter 0 is a computer with character 2. The message is template 14, 12 past the character just
// as 18 is for character 6, and its sound is 7 rather than the template's 14.
TEST_F(RoundFlowTest, ComputerWinnersMessagePlaysTheComputersSound) {
    settings(0, 2, 1);
    call(draw_win_message, {2, 6, 0});
    EXPECT_EQ(log_of("asset_find").back(), "asset_find(\"M14.B\",0)");
    EXPECT_EQ(field(made[0].object, game_object::kind_words[2]), 7u);
}

// Both sides start with one round win; this win gives the winner its second, which ends the
// two-round match. The return is the next step by request. 20 and 50 go to func_80016C34, 30 and
// 40 to func_80016880 (30 also sets mode 0), and 10 to func_800168F0 with mode 5. Request 11 with
// no next opponent goes to func_800169C4, and a computer winner in request 10 to func_80016C34.
TEST_F(RoundFlowTest, WonRoundLeadsWhereTheGameGoes) {
    struct Case {
        int16_t request;
        uint32_t p;
        uint8_t p_is_computer;
        int32_t next_opponent;
        uint32_t step;
        uint16_t mode; // 0xFFFF: unchanged
    };
    for (const Case& c : {Case{20, 0, 0, 3, address_of::func_80016C34, 0xFFFF},
                          Case{50, 1, 0, 3, address_of::func_80016C34, 0xFFFF},
                          Case{30, 0, 0, 3, address_of::func_80016880, 0},
                          Case{10, 0, 0, 3, address_of::func_800168F0, 5},
                          Case{11, 1, 0, -1, address_of::func_800169C4, 0xFFFF},
                          Case{10, 1, 1, 3, address_of::func_80016C34, 0xFFFF},
                          Case{40, 0, 0, 3, address_of::func_80016880, 0xFFFF}}) {
        SetUp();
        next_opponent = c.next_opponent;
        memory.set_u16(game_request.address, static_cast<uint16_t>(c.request));
        memory.set_u16(kernel::current_mode.address, 0xFFFF);
        settings(c.p, 4, c.p_is_computer);
        // The loser is a computer only in requests 10 and 11 with a human winner.
        settings(1 - c.p, 9, !c.p_is_computer && (c.request == 10 || c.request == 11));
        memory.set_u16(round_winner.address, static_cast<uint16_t>(c.p));
        wins(1, 1);
        set(settings_of(c.p), settings_record::match_streak, 2);
        set(settings_of(1 - c.p), settings_record::match_streak, 5);
        // In every case the winner's streak goes from 2 to 3 and the loser's to 0. character_stats
        // (4 bytes per character) counts a win at +0 for character 4 and a loss at +2 for
        // character 9, and new_match_flag is set.
        EXPECT_EQ(call(handle_player_win, {c.p, 0}), c.step) << c.request;
        EXPECT_EQ(memory.u16(kernel::current_mode.address), c.mode) << c.request;
        EXPECT_EQ(field(settings_of(c.p), settings_record::round_wins), 2);
        EXPECT_EQ(field(settings_of(c.p), settings_record::match_streak), 3);
        EXPECT_EQ(field(settings_of(1 - c.p), settings_record::match_streak), 0);
        EXPECT_EQ(memory.u16(character_stats.address + 4 * 4), 1u);     // won with character 4
        EXPECT_EQ(memory.u16(character_stats.address + 4 * 9 + 2), 1u); // lost with character 9
        EXPECT_EQ(memory.u8(new_match_flag.address), 1);
        // Only a human beating the computer marks the loser's ladder byte for character 9 and
        // calls func_8001E188 with the loser's side.
        const bool human_beat_computer = (c.request == 10 || c.request == 11) && !c.p_is_computer;
        EXPECT_EQ(ladder_byte(1 - c.p, 9), human_beat_computer ? 1u : 0u) << c.request;
        EXPECT_EQ(log_of("func_8001E188"), human_beat_computer ? std::vector<std::string>{"func_8001E188(" + hex(1 - c.p) + ")"}
                                                               : std::vector<std::string>{});
    }
    // A round win short of the match.
    SetUp();
    // Round wins go from 0 to 1 of 2, so the round worker goes on to func_80016880 and no new
    // match is flagged.
    EXPECT_EQ(call(handle_player_win, {0, 0}), address_of::func_80016880);
    EXPECT_EQ(memory.u8(new_match_flag.address), 0);
}

// The draw step poses both fighters with move 180 and shows message 4 in the second slot (+4),
// with 245 frames in kind_words[0]. Each side gets a round win, and a side that reaches 2 of the
// default two rounds sends the worker to func_80016C34.
TEST_F(RoundFlowTest, DrawGivesBothARoundWin) {
    struct Case {
        int16_t w0, w1;
        uint32_t step;
        int16_t after0, after1;
    };
    for (const Case& c : {Case{0, 0, address_of::func_80016880, 1, 1}, Case{1, 1, address_of::func_80016880, 2, 2},
                          Case{1, 0, address_of::func_80016880, 2, 1}}) {
        SetUp();
        memory.set_u16(game_request.address, 20);
        wins(c.w0, c.w1);
        const uint32_t worker = start_round();
        set_step(worker, address_of::func_800171EC);
        run_step(worker);
        const uint32_t shown = message(4);
        EXPECT_EQ(log_of("player_apply_move"), (std::vector<std::string>{"player_apply_move(" + hex(fighter[0].p) + ",180,1)",
                                                                          "player_apply_move(" + hex(fighter[1].p) + ",180,1)"}));
        EXPECT_EQ(delay_of(shown), 5);
        EXPECT_EQ(memory.u32(round_messages.address + 4), shown);
        EXPECT_EQ(field(worker, game_object::kind_words[4]), shown);
        EXPECT_EQ(field(worker, game_object::kind_words[0]), 245u);
        EXPECT_EQ(field(worker, game_object::kind_words[1]), 10u);
        EXPECT_EQ(field(worker, game_object::kind_words[2]), 190u);
        EXPECT_EQ(field(settings_of(0), settings_record::round_wins), c.after0);
        EXPECT_EQ(field(settings_of(1), settings_record::round_wins), c.after1);
        EXPECT_EQ(step_of(worker), (c.w0 == 1 || c.w1 == 1) ? address_of::func_80016C34 : c.step) << c.w0 << c.w1;
    }
    // A double knock-out ending the match for both: both matches counted, the
    // step of fighter 1's call; without the draw message the slot stays 0.
    SetUp();
    memory.set_u16(game_request.address, 10);
    settings(0, 4, 0);
    settings(1, 9, 1);
    next_opponent = -1;
    wins(1, 1);
    unload_message(4);
    const uint32_t worker = start_round();
    set_step(worker, address_of::func_800171EC);
    // Primed so that clearing to 0 is visible when message 4 cannot be made.
    memory.set_u32(round_messages.address + 4, 0xEEEE);
    run_step(worker);
    EXPECT_EQ(step_of(worker), address_of::func_80016C34); // the computer's (fighter 1's) win
    EXPECT_EQ(memory.u32(round_messages.address + 4), 0u);
    EXPECT_EQ(field(worker, game_object::kind_words[4]), 0u);
    // Each character gets both a win and a loss.
    EXPECT_EQ(memory.u16(character_stats.address + 4 * 4), 1u);
    EXPECT_EQ(memory.u16(character_stats.address + 4 * 4 + 2), 1u);
    EXPECT_EQ(memory.u16(character_stats.address + 4 * 9), 1u);
    EXPECT_EQ(memory.u16(character_stats.address + 4 * 9 + 2), 1u);
}

// func_8001675C returns the larger of the minimum and the last frame of the fighter's entering
// state plus 120: 30 + 120 = 150; 0 + 120 = 120; −200 + 120 = −80, which gives 0; and 100 + 120 =
// 220. The same fields are rewritten for each case.
TEST_F(RoundFlowTest, PoseWaitIsTheStatesLengthAndAMargin) {
    struct Case {
        int16_t last_frame;
        uint32_t minimum, wait;
    };
    for (const Case& c : {Case{30, 120, 150}, Case{0, 120, 120}, Case{-200, 0, 0}, Case{100, 0, 220}}) {
        set(fighter[0].state_task, fighting::state_task::entering_state, 3);
        set(fighter[0].combat_states + 3 * fighting::combat_state_record::size, fighting::combat_state_record::last_frame,
            c.last_frame);
        EXPECT_EQ(static_cast<int32_t>(call(func_8001675C, {fighter[0].p, 132, c.minimum})), static_cast<int32_t>(c.wait));
    }
}

// func_800167D4 returns 1 only for START on the deciding controller. In request 20 that is the
// winner's, even a computer's; in requests 10 and 11 it is the human's, side 0 in 10 and side 1 in
// 11 here. Afterwards that controller is on only when it is not the winner's.
TEST_F(RoundFlowTest, DecidingControllerIsTheHumansInOnePlayer) {
    struct Case {
        int16_t request;
        uint16_t winner;
        uint8_t winner_is_computer;
        uint32_t side;
    };
    for (const Case& c : {Case{20, 0, 0, 0}, Case{20, 1, 1, 1}, Case{10, 1, 1, 0}, Case{11, 0, 1, 1}, Case{11, 1, 0, 1}}) {
        SetUp();
        memory.set_u16(game_request.address, static_cast<uint16_t>(c.request));
        memory.set_u16(round_winner.address, c.winner);
        settings(c.winner, 1, c.winner_is_computer);
        press(c.side, 0x0800);
        EXPECT_EQ(call(func_800167D4), 1u) << c.request << c.winner;
        press(c.side, 0);
        press(1 - c.side, 0x0800);
        EXPECT_EQ(call(func_800167D4), 0u) << c.request << c.winner;
        EXPECT_EQ(input_active(c.side), c.side != c.winner ? 1 : 0);
    }
}

// The step waits kind_words[0], 30 frames, so the reset comes on frame 31. START counts only after
// kind_words[1], 10 frames: held from the start it resets on frame 11, and pressed from frame 20
// on frame 20. Each frame zeroes fighter 0's auto_countdown, and the reset respawns both fighters
// once.
TEST_F(RoundFlowTest, NextRoundAfterTheWaitOrAnEarlyStart) {
    struct Case {
        int32_t frames, press_after; // press START from this frame on (-1: never)
        int reset_frame;
    };
    for (const Case& c : {Case{30, -1, 31}, Case{30, 0, 11}, Case{30, 20, 20}}) {
        SetUp();
        const uint32_t worker = start_round();
        set(worker, game_object::kind_words[0], static_cast<uint32_t>(c.frames));
        set(worker, game_object::kind_words[1], 10);
        set_step(worker, address_of::func_80016880);
        memory.set_u16(round_winner.address, 0);
        int reset = 0;
        for (int frame = 1; frame <= 40 && reset == 0; frame++) {
            set(fighter[0].p, player_record::auto_countdown, 9);
            press(0, c.press_after >= 0 && frame >= c.press_after ? 0x0800 : 0);
            run_step(worker);
            EXPECT_EQ(field(fighter[0].p, player_record::auto_countdown), 0);
            if (!log_of("replay_respawn_player").empty()) reset = frame;
        }
        EXPECT_EQ(reset, c.reset_frame) << c.frames << " " << c.press_after;
        EXPECT_EQ(log_of("replay_respawn_player").size(), 2u);
    }
}

// Without the bar pictures' parts (the HUD keeps 0 for a picture that is not
// loaded) the reset leaves the bars alone and still resets the rest.
TEST_F(RoundFlowTest, ResetWithoutBarPartsLeavesTheBarsAlone) {
    memory.set_u32(kernel::hud_bar_parts.address, 0);
    memory.set_u32(kernel::hud_bar_parts.address + 4, 0);
    const uint32_t worker = start_round();
    call(func_800162A4, {worker});
    EXPECT_EQ(field(worker, game_object::flags) & 0x10u, 0x10u);
    EXPECT_EQ(memory.u16(0x8013C230), 80);
    EXPECT_EQ(memory.u16(0x8013C232), 80);
}

// Timer setting 2 (90 seconds), three rounds, and fighter 1 the winner with 2 wins.
TEST_F(RoundFlowTest, ResetSetsTheArenaBack) {
    memory.set_u16(option_timer.address, 2);
    memory.set_u16(option_rounds.address, 3);
    memory.set_u32(kernel::frame_counter.address, 13);
    wins(0, 2);
    memory.set_u16(round_winner.address, 1);
    const uint32_t worker = start_round();
    const uint32_t shown = made[1].object;
    set(worker, game_object::kind_words[4], shown);
    memory.set_u32(round_messages.address + 12, made[1].object);
    for (uint32_t side = 0; side < 2; side++) {
        set(fighter[side].p, player_record::combat_state, 7);
        set(fighter[side].object, game_object::timer, 50);
        set(fighter[side].state_task, object_task::flags, 0x5);
    }
    set(bar_left, kernel::sprite_part::left, 30);
    set(bar_left, kernel::sprite_part::right, 200);
    set(bar_left, kernel::sprite_part::x_offset, 7);
    set(bar_right, kernel::sprite_part::left, 220);
    set(bar_right, kernel::sprite_part::right, 250);
    for (uint32_t k = 0; k < 10; k++) {
        set(markers[0][k], game_object::timer, 99);
        set(markers[1][k], game_object::timer, 99);
    }
    memory.set_u32(models::camera_target.address + 4, 5);
    memory.set_u8(models::cutscene_hold.address, 1);
    // Primed halfwords show which ones are reset: the first ten become 0 and the last two become
    // 2.
    for (uint32_t a = 0x80052D64; a < 0x80052D7C; a += 2) memory.set_u16(a, 0x3333);
    set(camera + 0x300, object_task::delay, 9);
    const size_t mark = log().size();

    // func_800162A4 removes the worker and the shown message and respawns the fighters. It resets
    // their models, the clock, the bars and the markers, and puts the camera on its outro start.
    call(func_800162A4, {worker});

    const std::string p0 = hex(fighter[0].p), p1 = hex(fighter[1].p);
    const std::string o0 = hex(fighter[0].object), o1 = hex(fighter[1].object);
    // The reset finds two assets at fixed name addresses under ABAB, then resets both models in
    // phases: animations for both, then the func_80012AF4 pairs, then the parameters.
    EXPECT_EQ(log_since(mark), (std::vector<std::string>{
                         "replay_respawn_player(0)", "replay_respawn_player(1)", "asset_find(80053EC0,ABAB)",
                         "asset_find(80053ECC,ABAB)", "func_80021D30()",
                         "model_change_animation(" + o0 + ")", "model_change_animation(" + o1 + ")",
                         "func_80012AF4(" + hex(fighter[0].p + 0x7E8) + ")", "func_80012AF4(" + hex(fighter[0].p + 0x900) + ")",
                         "func_80012AF4(" + hex(fighter[1].p + 0x7E8) + ")", "func_80012AF4(" + hex(fighter[1].p + 0x900) + ")",
                         "model_update_animated_params(" + o0 + ")", "model_update_animated_params(" + o1 + ")",
                         "func_80029130()"}));
    EXPECT_EQ(field(worker, game_object::flags) & 0x10u, 0x10u);
    EXPECT_EQ(field(shown, game_object::flags) & 0x10u, 0x10u);
    EXPECT_EQ(memory.u16(models::intro_camera_choice.address), 3);
    EXPECT_EQ(field(camera + 0x300, object_task::callback), models::address_of::camera_outro_start);
    EXPECT_EQ(field(camera + 0x300, object_task::delay), 0);
    EXPECT_EQ(memory.u32(models::camera_target.address + 4), static_cast<uint32_t>(-400));
    EXPECT_EQ(memory.u8(models::cutscene_hold.address), 0);
    // The clock at 90 again.
    EXPECT_EQ(field(clock, game_object::timer), 9);
    EXPECT_EQ(field(units, game_object::timer), 0);
    EXPECT_EQ(step_of(clock), kernel::address_of::task_end);
    // Health bars: 88 on the left, 80 on the right.
    EXPECT_EQ(field(bar_left, kernel::sprite_part::left), 112);
    EXPECT_EQ(field(bar_left, kernel::sprite_part::x_offset), 89);
    EXPECT_EQ(field(bar_right, kernel::sprite_part::right), 300);
    EXPECT_EQ(memory.u16(0x8013C230), 80);
    EXPECT_EQ(memory.u16(0x8013C232), 80);
    for (uint32_t a = 0x80052D64; a < 0x80052D78; a += 2) EXPECT_EQ(memory.u16(a), 0) << hex(a);
    EXPECT_EQ(memory.u16(0x80052D78), 2);
    EXPECT_EQ(memory.u16(0x80052D7A), 2);
    // Marker 2 of the winner shows the win; the others stay.
    EXPECT_EQ(field(markers[1][1], game_object::timer), 13);
    EXPECT_EQ(field(markers[1][0], game_object::timer), 99);
    EXPECT_EQ(field(markers[0][1], game_object::timer), 99);
    for (uint32_t side = 0; side < 2; side++) {
        EXPECT_EQ(field(fighter[side].p, player_record::combat_state), 0);
        EXPECT_EQ(field(fighter[side].object, game_object::timer), 2);
        EXPECT_EQ(field(fighter[side].object, game_object::field_86), 2);
        EXPECT_EQ(field(fighter[side].state_task, object_task::flags), 0x1u);
    }
    EXPECT_EQ(memory.u32(models::pair_angle.address), 0x800u);
}

// Three rounds give three markers per side, so marker 3 keeps 99. A new match sets markers 0 to 2
// to 12, and a win gives only the winner's marker at index wins − 1 the value 13. A draw at wins 1
// and 2 marks each side's marker at wins − 1; a draw at 0 and 1 resets both rows as for a new
// match.
TEST_F(RoundFlowTest, ResetMarkersByResult) {
    struct Case {
        uint16_t draw, winner;
        int16_t w0, w1;
        std::vector<int> frames0, frames1; // markers 0..3 of each side
    };
    for (const Case& c : {Case{0, 0, 0, 0, {12, 12, 12, 99}, {12, 12, 12, 99}}, // a new match: the 3 markers empty
                          Case{0, 0, 2, 1, {99, 13, 99, 99}, {99, 99, 99, 99}},
                          Case{1, 1, 1, 2, {13, 99, 99, 99}, {99, 13, 99, 99}},
                          Case{1, 1, 0, 1, {12, 12, 12, 99}, {12, 12, 12, 99}}}) {
        SetUp();
        memory.set_u16(option_rounds.address, 3);
        memory.set_u16(round_draw.address, c.draw);
        memory.set_u16(round_winner.address, c.winner);
        wins(c.w0, c.w1);
        for (uint32_t k = 0; k < 10; k++) {
            set(markers[0][k], game_object::timer, 99);
            set(markers[1][k], game_object::timer, 99);
        }
        const uint32_t worker = start_round();
        call(func_800162A4, {worker});
        for (uint32_t k = 0; k < 4; k++) {
            EXPECT_EQ(field(markers[0][k], game_object::timer), c.frames0[k]) << c.draw << c.w0 << c.w1 << k;
            EXPECT_EQ(field(markers[1][k], game_object::timer), c.frames1[k]) << c.draw << c.w0 << c.w1 << k;
        }
    }
}

// The object with flags 0x1 is kept; the others, linked through next from object_list, get 0x10.
TEST_F(RoundFlowTest, LingeringObjectsAreRemoved) {
    const uint32_t objects[] = {0x803A0000, 0x803A1000, 0x803A2000, 0x803A3000};
    const uint32_t flags[] = {0x4000, 0x1, 0x2, 0x4004};
    for (uint32_t i = 0; i < 4; i++) {
        set(objects[i], game_object::flags, flags[i]);
        set(objects[i], game_object::next, i + 1 < 4 ? objects[i + 1] : 0);
    }
    memory.set_u32(kernel::object_list.address, objects[0]);
    call(func_80016264);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(field(objects[i], game_object::flags), i == 1 ? 0x1u : flags[i] | 0x10u) << i;
    }
}

// Before the result is ready, func_800175B0 leaves the element's step at 0, and func_80017614 only
// blinks it through flag 0x4: hidden for 7 frames, shown for 8, then hidden again. Once
// round_result_ready is set, the first sends it to func_800177C0 and the second removes it.
TEST_F(RoundFlowTest, HudCallbacksWaitForTheResult) {
    const uint32_t element = 0x803A0000;
    set(element, game_object::current_task, 0x803A1000);
    call(func_800175B0, {element});
    EXPECT_EQ(step_of(element), 0u);
    std::vector<bool> hidden;
    for (int frame = 0; frame < 17; frame++) {
        call(func_80017614, {element});
        hidden.push_back((field(element, game_object::flags) & 0x4) != 0);
    }
    EXPECT_EQ(hidden, (std::vector<bool>{true, true, true, true, true, true, true, false, false, false, false, false,
                                         false, false, false, true, true}));
    EXPECT_EQ(field(element, game_object::flags) & 0x10u, 0u);
    memory.set_u16(round_result_ready.address, 1);
    call(func_800175B0, {element});
    EXPECT_EQ(step_of(element), address_of::func_800177C0);
    call(func_80017614, {element});
    EXPECT_EQ(field(element, game_object::flags) & 0x10u, 0x10u);
}

} // namespace
} // namespace quellmar::test
