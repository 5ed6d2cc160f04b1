// The round clock's seconds on its two digits, the poses that end a scene by
// health, the worker that leaves such a scene, and the effect chain's removal.

#include "round_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::modes;

// The shown time is the clock object's timer as tens and the units object's timer as ones; clock
// task flag 0x80 means the clock has stopped.
class RoundClockTest : public RoundFixture {
protected:
    int shown() { return 10 * field(clock, game_object::timer) + field(units, game_object::timer); }
    void tick() { call(func_80028F38, {clock}); }
    bool stopped() { return (task_flags_of(clock) & 0x80) != 0; }
};

// option_timer 1 gives 60 seconds and 2 gives 90.
TEST_F(RoundClockTest, SecondsRunDownAndTheLastEndsTheRound) {
    struct Case {
        int16_t setting;
        int seconds;
    };
    for (const Case& c : {Case{1, 60}, Case{2, 90}}) {
        SetUp();
        memory.set_u16(option_timer.address, static_cast<uint16_t>(c.setting));
        const uint32_t worker = start_round();
        // func_800162A4, the reset between rounds, loads the clock with the full time.
        call(func_800162A4, {worker}); // the clock shows its full time
        EXPECT_EQ(shown(), c.seconds);
        // func_80028FCC starts the clock: its task runs func_80028F38 with no delay and flags 1.
        call(func_80028FCC);
        EXPECT_EQ(step_of(clock), address_of::func_80028F38);
        EXPECT_EQ(delay_of(clock), 0);
        EXPECT_EQ(task_flags_of(clock), 1u);
        // The first tick comes at once, then one every 60 frames: the round
        // ends at the tick after 00, which stays on the clock.
        for (int t = 1; t <= c.seconds; t++) {
            tick();
            EXPECT_EQ(shown(), c.seconds - t);
            EXPECT_EQ(delay_of(clock), 60);
            EXPECT_FALSE(stopped()) << t;
        }
        EXPECT_EQ(memory.u8(round_end_flag.address), 0);
        // The tick after 00 sets round_end_flag and stops the clock without going below zero.
        tick();
        EXPECT_EQ(shown(), 0);
        EXPECT_EQ(memory.u8(round_end_flag.address), 1);
        EXPECT_TRUE(stopped());
    }
}

// A round ended elsewhere still lets the next tick count down once, from 42 to 41, before the
// clock stops.
TEST_F(RoundClockTest, KnockOutStopsTheClockAfterOneMoreSecond) {
    set(clock, game_object::timer, 4);
    set(units, game_object::timer, 2);
    call(func_80028FCC);
    memory.set_u8(round_end_flag.address, 1);
    tick();
    EXPECT_EQ(shown(), 41);
    EXPECT_TRUE(stopped());
}

// Request 20 with timer setting 0, or request 40 even with a setting, leaves the clock without a
// step. The round worker keeps the 106 frames from the intro's round-number message.
TEST_F(RoundClockTest, NoClockWithoutASettingOrInPractice) {
    struct Case {
        int16_t request, setting;
    };
    for (const Case& c : {Case{20, 0}, Case{40, 1}}) {
        SetUp();
        memory.set_u16(game_request.address, static_cast<uint16_t>(c.request));
        memory.set_u16(option_timer.address, static_cast<uint16_t>(c.setting));
        const uint32_t worker = start_round();
        call(func_80028FCC);
        EXPECT_EQ(step_of(clock), 0u);
        EXPECT_EQ(delay_of(worker), 106);
    }
}

// The fighter with more health gets move 84 and the other gets 180; equal health gives both 180.
// Moves appear in hex with argument 1.
TEST_F(RoundClockTest, SceneEndPosesByHealth) {
    struct Case {
        int16_t h0, h1;
        const char *move0, *move1;
    };
    for (const Case& c : {Case{300, 100, "84", "180"}, Case{100, 300, "180", "84"}, Case{200, 200, "180", "180"}}) {
        SetUp();
        health(c.h0, c.h1);
        call(func_80028E84);
        EXPECT_EQ(log(), (std::vector<std::string>{"player_apply_move(" + hex(fighter[0].p) + "," + c.move0 + ",1)",
                                                   "player_apply_move(" + hex(fighter[1].p) + "," + c.move1 + ",1)"}));
    }
}

// While fighter 1's action_index is not 0, the worker only turns both controllers off. At 0 it
// applies both poses once; 240 calls later it sets bit 0 of mode_flags and flag 0x80 on its task,
// with no further poses.
TEST_F(RoundClockTest, SceneEndWorkerPosesAtRestThenLeaves) {
    const uint32_t worker = 0x803A0000;
    set(worker, game_object::current_task, 0x803A1000);
    set(fighter[1].p, player_record::action_index, 3);
    for (uint32_t side = 0; side < 2; side++) set(controller(side), kernel::controller_record::enabled, 1);
    call(func_80028890, {worker});
    EXPECT_EQ(input_active(0) + input_active(1), 0);
    EXPECT_TRUE(log_of("player_apply_move").empty());
    set(fighter[1].p, player_record::action_index, 0);
    call(func_80028890, {worker});
    EXPECT_EQ(log_of("player_apply_move").size(), 2u);
    int frames = 0;
    while ((memory.u16(kernel::mode_flags.address) & 1) == 0 && frames < 300) {
        call(func_80028890, {worker});
        frames++;
    }
    EXPECT_EQ(frames, 240);
    EXPECT_EQ(task_flags_of(worker) & 0x80u, 0x80u);
    EXPECT_EQ(log_of("player_apply_move").size(), 2u);
}

// The chain starts at hud_number_label and follows the head's kind_words until a 0, so linked[2],
// placed after the zero in kind_words[2], is never reached.
TEST_F(RoundClockTest, EffectChainIsRemovedUpToItsEnd) {
    const uint32_t head = 0x803A0000;
    const uint32_t linked[] = {0x803A1000, 0x803A2000, 0x803A3000};
    set(head, game_object::flags, 0x04000001);
    set(head, game_object::kind_words[0], linked[0]);
    set(head, game_object::kind_words[1], linked[1]);
    set(head, game_object::kind_words[3], linked[2]); // after the 0 that ends the list
    for (uint32_t object : linked) set(object, game_object::flags, 0x04000000);
    memory.set_u32(kernel::hud_number_label.address, head);
    memory.set_u32(kernel::hud_label_counter.address, 5);
    // Each reached object loses 0x04000000 and gains 0x10, and hud_label_counter grows by the
    // three objects, from 5 to 8. The label pointer is cleared, so a second call finds no chain.
    call(func_80029044);
    EXPECT_EQ(field(head, game_object::flags), 0x11u);
    EXPECT_EQ(field(linked[0], game_object::flags), 0x10u);
    EXPECT_EQ(field(linked[1], game_object::flags), 0x10u);
    EXPECT_EQ(field(linked[2], game_object::flags), 0x04000000u);
    EXPECT_EQ(memory.u32(kernel::hud_label_counter.address), 8u);
    EXPECT_EQ(memory.u32(kernel::hud_digit_counter.address), 3u);
    EXPECT_EQ(memory.u32(kernel::hud_number_label.address), 0u);
    call(func_80029044); // no chain: nothing
    EXPECT_EQ(memory.u32(kernel::hud_label_counter.address), 8u);
}

} // namespace
} // namespace quellmar::test
