// The check functions as a table, and the transition functions: turns, the
// hop, guard flags, throw damage, follow-up moves, the projectile rush and the
// hit-effect lists.

#include <functional>
#include <string>
#include <vector>

#include "action_fixture.h"
#include "game_common/numeric.h"

namespace quellmar::test {
namespace {

using namespace quellmar::fighting;
namespace controller_record = kernel::controller_record;

// Runs check and transition functions with the fighter object o; p and q are the two fighters'
// records and victim the other object, and the swaps below trade these roles.
class FighterChecks : public ActionFixture {
protected:
    void SetUp() override {
        ActionFixture::SetUp();
        // The pair axis, 0x300, from which the headings in these tests are measured.
        memory.set_u32(models::pair_angle.address, 0x300);
    }
    // Passes the fighter object as the only argument and returns what the function gives back.
    uint32_t check(morvex_func_t* function) { return call(function, {o}); }
    // Sets the mirror byte in controller 0's record, which checks 3 and 4 read.
    void mirror(uint8_t value) { memory.set_u8(controller(0) + controller_record::mirror.offset, value); }
};

TEST_F(FighterChecks, CheckFunctions) {
    struct Row {
        const char* name;
        morvex_func_t* function;
        std::function<void()> arrange;
        uint32_t result;
    };
    // Each row arranges a case on a fresh fixture and gives the expected result. Check 4 returns a
    // byte: 255 or 254 for mirror 0 or 1, and 1 for the computer. The distance check is 1 only
    // beyond 550, and -551 gives 0, so it compares signed.
    const Row rows[] = {
        {"1: the opponent is open", player_check_func_1, [this] { state_flags_of_state(1, 0, 0x400); }, 1},
        {"1: open but never hit", player_check_func_1, [this] { state_flags_of_state(1, 0, 0x40200); }, 0},
        {"1: closed", player_check_func_1, [] {}, 0},
        {"3: computer", player_check_func_3, [this] { set_computer(0, true); }, 1},
        {"3: mirror 0", player_check_func_3, [] {}, 0},
        {"3: mirror 1", player_check_func_3, [this] { mirror(1); }, 1},
        {"4: computer", player_check_func_4, [this] { set_computer(0, true); }, 1},
        {"4: mirror 0", player_check_func_4, [] {}, 255},
        {"4: mirror 1", player_check_func_4, [this] { mirror(1); }, 254},
        {"5: opponent flag 0x10000", player_check_func_5, [this] { set(q, player_record::state_flags, 0x10000); }, 1},
        {"5: without it", player_check_func_5, [this] { set(q, player_record::state_flags, 0xEFFFF); }, 0},
        {"6: always", player_check_func_6, [] {}, 1},
        {"7: attack before its active frames", player_check_func_7, [this] {
             // Rows 7 take frames 4 to 6 as the attack's active frames; check 7 is 1 only outside
             // them, and here frame 3 is before them.
             state_flags_of_state(1, 0, 0x100000);
             set_frame(1, 3);
         }, 1},
        {"7: first active frame", player_check_func_7, [this] {
             state_flags_of_state(1, 0, 0x100000);
             set_frame(1, 4);
         }, 0},
        {"7: last active frame", player_check_func_7, [this] {
             state_flags_of_state(1, 0, 0x100000);
             set_frame(1, 6);
         }, 0},
        {"7: after them", player_check_func_7, [this] {
             state_flags_of_state(1, 0, 0x100000);
             set_frame(1, 7);
         }, 1},
        {"7: no attack", player_check_func_7, [this] { set_frame(1, 3); }, 0},
        {"8: driven by the replay", player_check_func_8, [this] { set(p, player_record::state_flags, 0x800000); }, 1},
        {"8: computer", player_check_func_8, [this] { set_computer(0, true); }, 1},
        {"8: human", player_check_func_8, [] {}, 0},
        {"opponent flag 0x2000", func_800307C4, [this] { set(q, player_record::state_flags, 0x2000); }, 1},
        {"opponent without 0x2000", func_800307C4, [] {}, 0},
        {"550 apart", func_80030F40, [this] { memory.set_u32(models::pair_distance.address, 550); }, 0},
        {"551 apart", func_80030F40, [this] { memory.set_u32(models::pair_distance.address, 551); }, 1},
        {"far on the other side", func_80030F40, [this] { memory.set_u32(models::pair_distance.address, -551); }, 0},
    };
    // SetUp runs again for each row so nothing a row arranges reaches the next; SCOPED_TRACE names
    // a failing row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        row.arrange();
        EXPECT_EQ(check(row.function), row.result);
    }
}

TEST_F(FighterChecks, ChecksThatTurnOrPlace) {
    // With flag 0x10000 on fighter 1's state 0, check 1 turns the fighter from 0x123 to 5120 -
    // 0x300 = 4352, a value not reduced below 4096.
    state_flags_of_state(1, 0, 0x10000);
    set_yaw(o, 0x123);
    check(player_check_func_1);
    EXPECT_EQ(yaw(o), 5120 - 0x300) << "player 1 faces the opponent";
    SetUp();
    // Swapping records and objects lets the same helpers drive player 2, whose state task becomes
    // the current task.
    std::swap(p, q);
    std::swap(o, victim);
    set(o, kernel::game_object::current_task, fighter[1].state_task());
    state_flags_of_state(0, 0, 0x200);
    check(player_check_func_1);
    EXPECT_EQ(yaw(o), 3072 - 0x300) << "player 2";

    // The opponent placed at its character's hold distance, facing the fighter.
    SetUp();
    set(q, player_record::character, 2);
    // Throw holds take 4 bytes per character, so +8 is character 2's hold distance; the halfword
    // at +2 is its forced move, as FollowUpMoves uses.
    memory.set_u16(throw_holds.address + 8, 90);
    set(o, game_object::position[0], -40);
    set(o, game_object::position[2], 60);
    // Yaw 0x800 places the opponent along +z, at 60 + 90 = 150 with x unchanged, and turns it to
    // yaw 0.
    set_yaw(o, 0x800);
    EXPECT_EQ(check(player_check_func_6), 1u);
    EXPECT_EQ(field(victim, game_object::position[0]), -40);
    EXPECT_EQ(field(victim, game_object::position[2]), 150);
    EXPECT_EQ(yaw(victim), 0);
}

// Headings in these tests: the axis is 0x300, so player 1's toward heading is
// 0x300 - 2048 and its away heading 0x300.
TEST_F(FighterChecks, Turns) {
    // To the away heading at once.
    set_yaw(o, 0xC00 - 0x100); // heading 0x100
    // Trans 15 reaches the away heading in one step and finishes; flags 0x81 mark a finished task,
    // and 1 a task still running.
    call(player_trans_func_15, {o});
    EXPECT_EQ((0xC00 - yaw(o)) & 0xFFF, 0x300);
    EXPECT_EQ(task_flags(), 0x81u);

    // Gradually, at most 140 a frame, stopping on the away heading.
    SetUp();
    set(p, player_record::state_flags, 0x8);
    set(p, player_record::combat_state, 84);
    // From heading 0 the turn steps 140 a frame and stops on 768 (0x300): the sixth step is cut
    // from 840 to 768.
    set_yaw(o, 0xC00 - 0x000);
    std::vector<int32_t> headings;
    for (int i = 0; i < 7; i++) {
        call(player_trans_func_21, {o});
        headings.push_back((0xC00 - yaw(o)) & 0xFFF);
    }
    EXPECT_EQ(headings, (std::vector<int32_t>{140, 280, 420, 560, 700, 768, 768}));
    // Each of these leaves the yaw alone: flag 0x10 added, flag 0x8 missing, or state 40 instead
    // of 84.
    for (const auto& [flags, state] : std::vector<std::pair<uint32_t, int16_t>>{{0x18, 84}, {0x0, 84}, {0x8, 40}}) {
        SetUp();
        set(p, player_record::state_flags, flags);
        set(p, player_record::combat_state, state);
        set_yaw(o, 0xC00);
        call(player_trans_func_21, {o});
        EXPECT_EQ(yaw(o), 0xC00) << "no turn with flags " << flags << " in state " << state;
    }
    SetUp();
    // Damage 5 in the opponent's state 0 makes trans 21 set the opponent's guard flag.
    memory.set_u16(state_of(1, 0) + combat_state_record::damage.offset, 5);
    call(player_trans_func_21, {o});
    EXPECT_EQ(field(q, player_record::state_flags), 0x10u) << "a harmful opponent state guards";

    // Facing the opponent from the last frame but one.
    SetUp();
    set_yaw(o, 7);
    // On frame 8 the yaw stays; frame 9 turns the fighter to face the opponent.
    set_frame(0, 8);
    call(player_trans_func_28, {o});
    EXPECT_EQ(yaw(o), 7);
    set_frame(0, 9);
    call(player_trans_func_28, {o});
    EXPECT_EQ(yaw(o), 5120 - 0x300);
    set_yaw(o, 7);
    set(p, player_record::state_flags, 0x8);
    call(player_trans_func_28, {o});
    EXPECT_EQ(yaw(o), 7) << "not with the back turned";

    // A half turn, and the opponent turned to the axis + 2048.
    SetUp();
    set_yaw(o, 0x123);
    // The half turn is not masked to 0..4095: from 0x123 it gives 1024 - 2781 = -1757.
    call(func_80030C68, {o});
    EXPECT_EQ(yaw(o), 1024 - ((3072 - 0x123) & 0xFFF));
    set_yaw(victim, 0x456);
    // The opponent's heading becomes 0x300 + 0x800 = 0xB00.
    call(func_80030F5C, {o});
    EXPECT_EQ((0xC00 - yaw(victim)) & 0xFFF, 0xB00);
}

TEST_F(FighterChecks, HopLandsOnTheFloor) {
    set(q, player_record::action, action_table.address);
    // The opponent's guard comes from set 0x10 in this action.
    write_action(memory, 0, Action{.set = 0x10});
    call(player_trans_func_12, {o});
    // The hop starts at -20 units a frame in 16.16 with 2 units of acceleration and hands each
    // later frame to func_80030AFC.
    EXPECT_EQ(field(o, vertical_velocity), static_cast<int32_t>(0xFFEC0000));
    EXPECT_EQ(field(o, vertical_acceleration), 0x20000);
    EXPECT_EQ(task_callback(), address_of::func_80030AFC);
    EXPECT_EQ(field(q, player_record::state_flags), 0x10u) << "the opponent's guard from its action";
    std::vector<int32_t> heights;
    // Acceleration is added before each move, so after n frames the height is the sum of -20 + 2k
    // for k = 1..n: -18 after frame 1, and the top at -90 after frames 9 and 10.
    for (int n = 1; n <= 19; n++) {
        call(func_80030AFC, {o});
        heights.push_back(field(o, height));
    }
    // n frames up: n^2 - 19n, back on the floor on frame 19.
    EXPECT_EQ(heights[0], -18);
    EXPECT_EQ(heights[8], -90);
    EXPECT_EQ(heights[9], -90);
    EXPECT_EQ(heights[17], -18);
    EXPECT_EQ(heights[18], 0);
    // Landing forces move 83 once.
    EXPECT_EQ(calls(), (std::vector<std::string>{call_text("player_force_move", {p, 83, 1})}));

    SetUp();
    set(p, player_record::state_flags, 0x8);
    set(o, height, -2);
    set(o, vertical_velocity, 0x20000);
    call(func_80030AFC, {o});
    EXPECT_EQ(field(o, height), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{call_text("player_force_move", {p, 117, 1})}));
}

TEST_F(FighterChecks, GuardFlags) {
    set(q, player_record::action, action_table.address);
    // From the opponent's playing state or its action; otherwise cleared.
    set(q, player_record::state_flags, 0x10);
    // Without either reason, the opponent's flag 0x10 is cleared.
    call(func_800310C8, {o});
    EXPECT_EQ(field(q, player_record::state_flags), 0u);
    // Flag 0x100 on the opponent's state 0 sets its guard flag.
    state_flags_of_state(1, 0, 0x100);
    call(func_800310C8, {o});
    EXPECT_EQ(field(q, player_record::state_flags), 0x10u);

    // On the last frame but one only.
    SetUp();
    set(q, player_record::action, action_table.address);
    state_flags_of_state(1, 0, 0x100);
    // Trans 24 does nothing on frame 8 and sets the guard on frame 9.
    set_frame(0, 8);
    call(player_trans_func_24, {o});
    EXPECT_EQ(field(q, player_record::state_flags), 0u);
    set_frame(0, 9);
    call(player_trans_func_24, {o});
    EXPECT_EQ(field(q, player_record::state_flags), 0x10u);

    // The own guard flag goes after frame 23.
    SetUp();
    set(p, player_record::state_flags, 0x10);
    // Trans 14 keeps the flag through frame 23 and drops it on 24.
    set_frame(0, 23);
    call(player_trans_func_14, {o});
    EXPECT_EQ(field(p, player_record::state_flags), 0x10u);
    set_frame(0, 24);
    call(player_trans_func_14, {o});
    EXPECT_EQ(field(p, player_record::state_flags), 0u);

    struct Row {
        const char* name;
        int16_t opponent_state;
        int16_t turn_amount;
        uint32_t opponent_state_flags;
        bool guards;
    };
    // A guard comes from opponent state 118 or 36 (not 37), a turn above 256, or flag 0x2 on the
    // opponent's state; guarding finishes the task, otherwise it keeps running.
    const Row rows[] = {
        {"a hit state", 118, 0, 0, true}, {"state 36", 36, 0, 0, true}, {"not a hit state", 37, 0, 0, false},
        {"turned 257", 0, 257, 0, true},  {"turned 256", 0, 256, 0, false}, {"opponent open", 0, 0, 0x2, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        set(q, player_record::combat_state, row.opponent_state);
        set(p, player_record::turn_amount, row.turn_amount);
        state_flags_of_state(1, 0, row.opponent_state_flags);
        call(player_trans_func_23, {o});
        EXPECT_EQ(field(p, player_record::state_flags), row.guards ? 0x10u : 0u);
        EXPECT_EQ(task_flags(), row.guards ? 0x81u : 1u);
    }
    // An opponent in state 52 is turned: toward without its guard flag, away with it.
    for (const auto& [flags, expected] : std::vector<std::pair<uint32_t, int16_t>>{{0, 3072 - 0x300}, {0x10, 5120 - 0x300}}) {
        SetUp();
        set(q, player_record::combat_state, 52);
        set(q, player_record::state_flags, flags);
        call(player_trans_func_23, {o});
        EXPECT_EQ(yaw(victim), expected);
    }
}

TEST_F(FighterChecks, ThrowDamage) {
    set(p, player_record::character, 3);
    set(o, throw_damage, 30);
    set(o, footstep_countdown, 12);
    set(victim, game_object::health, 100);
    // Character 3's throw does 30 on frame 9 only. The countdown of 12 makes it start a new run,
    // and afterwards the countdown is -1.
    set_frame(0, 8);
    call(player_trans_func_19, {o});
    EXPECT_EQ(field(victim, game_object::health), 100) << "not yet";
    set_frame(0, 9);
    call(player_trans_func_19, {o});
    EXPECT_EQ(field(victim, game_object::health), 70);
    EXPECT_EQ(field(p, player_record::last_hit_damage), 30);
    EXPECT_EQ(field(p, player_record::combo_damage), 30) << "a new run";
    EXPECT_EQ(field(o, footstep_countdown), -1);
    // The next throw adds to the run until an idle state restarts the countdown.
    set(o, throw_damage, 80);
    // With the countdown at -1, the next 80 adds to the run, 30 + 80 = 110, and health 70 - 80
    // stops at 0.
    call(player_trans_func_19, {o});
    EXPECT_EQ(field(p, player_record::combo_damage), 110);
    EXPECT_EQ(field(victim, game_object::health), 0) << "never below 0";
    set(o, footstep_countdown, 50);
    // A countdown set again, here to 50, starts a new run at 80.
    call(player_trans_func_19, {o});
    EXPECT_EQ(field(p, player_record::combo_damage), 80);

    // Practice mode keeps the health but counts the damage.
    SetUp();
    // Request 40 leaves the health at 100 but still records the damage.
    memory.set_u16(modes::game_request.address, 40);
    set(o, throw_damage, 30);
    set(victim, game_object::health, 100);
    set_frame(0, 9);
    call(player_trans_func_19, {o});
    EXPECT_EQ(field(victim, game_object::health), 100);
    EXPECT_EQ(field(p, player_record::last_hit_damage), 30);

    // On the tracking task, from two frames before the end, then tracking again.
    SetUp();
    // The fighter's fifth task, which trans 22 hands to func_800301FC.
    const uint32_t tracking = fighter[0].tasks[4];
    set(q, player_record::character, 3);
    call(player_trans_func_22, {o});
    EXPECT_EQ(field(tracking, object_task::callback), address_of::func_800301FC);
    EXPECT_EQ(task_callback(), address_of::action_grabbed) << "thrown by character 1..10: lands as after a grab";
    set(o, throw_damage, 12);
    set(victim, game_object::health, 50);
    // Frame 7 deals nothing; frame 8 takes 12 from 50, and the tracking task goes on to
    // func_8003184C.
    set_frame(0, 7);
    call(func_800301FC, {o});
    EXPECT_EQ(field(victim, game_object::health), 50);
    set_frame(0, 8);
    call(func_800301FC, {o});
    EXPECT_EQ(field(victim, game_object::health), 38);
    EXPECT_EQ(field(tracking, object_task::callback), address_of::func_8003184C);
    SetUp();
    set(q, player_record::character, 0);
    // Against an opponent of character 0, trans 22 finishes instead.
    call(player_trans_func_22, {o});
    EXPECT_EQ(task_flags(), 0x81u);
}

TEST_F(FighterChecks, ThrowEffectsByCharacter) {
    // Character 2 lifts character 7 off the floor until the last frame but one.
    set(p, player_record::character, 2);
    memory.set_u16(settings(1) + modes::player_settings_record::character.offset, 7);
    // Throw effect lists take 4 bytes per character; +8 is character 2's, pointed at zeroed memory
    // so it ends at once.
    memory.set_u32(throw_effect_lists.address + 8, 0x80350000); // an empty list
    // Against character 7 the fighter is held at height 100 through frame 8 and set down on frame
    // 9.
    for (const auto& [f, h] : std::vector<std::pair<int16_t, int32_t>>{{8, 100}, {9, 0}}) {
        set_frame(0, f);
        call(player_trans_func_19, {o});
        EXPECT_EQ(field(o, height), h);
    }
    // Against character 6 nothing lifts the fighter.
    memory.set_u16(settings(1) + modes::player_settings_record::character.offset, 6);
    set_frame(0, 3);
    call(player_trans_func_19, {o});
    EXPECT_EQ(field(o, height), 0);
    // Character 0 spawns its projectiles; others their effect list.
    SetUp();
    set(p, player_record::character, 0);
    set_frame(0, 3);
    call(player_trans_func_19, {o});
    EXPECT_EQ(calls(), (std::vector<std::string>{call_text("projectile_spawn_at_frame", {o})}));
}

TEST_F(FighterChecks, HitEffectLists) {
    // Character 5's move effects: two on frame 3, one on frame 5; the list
    // ends at a frame of 0.
    const uint32_t list = 0x80350000;
    // Each entry is three halfwords: frame, point, effect; the entry after the zero frame is never
    // read.
    const uint16_t entries[] = {3, 0, 21, 3, 3, 22, 5, 9, 23, 0, 0, 0, 3, 1, 99};
    for (uint32_t i = 0; i < std::size(entries); i++) memory.set_u16(list + 2 * i, entries[i]);
    set(p, player_record::character, 5);
    // +20 is character 5's list at 4 bytes per character, and the colour each spawn receives sits
    // at the same offset in hit_effect_colours.
    memory.set_u32(move_effect_lists.address + 20, list);
    // Hit points 4 and 2 and offset point A.
    const uint32_t points = 0x80351000;
    set(p, player_record::hit_points[4], points);
    set(p, player_record::hit_points[2], points + 12);
    // Coordinates are truncated toward zero: 10.9 gives 10, -20.5 gives -20 and -1.5 gives -1.
    // Point 0 reads hit point 4, point 3 the floats at p + 0x2D8, and point 9 hit point 2.
    for (const auto& [at, value] : std::vector<std::pair<uint32_t, float>>{
             {points, 10.9f}, {points + 4, -20.5f}, {points + 8, 30.0f}, {points + 12, -1.5f}, {points + 16, 2.5f},
             {points + 20, 70000.0f}}) {
        memory.set_u32(at, bits_of(value));
    }
    memory.set_u32(p + 0x2D8, bits_of(-7.9f));
    memory.set_u32(p + 0x2DC, bits_of(8.2f));
    memory.set_u32(p + 0x2E0, bits_of(0.0f));
    std::vector<std::string> effects;
    // Records each spawn as the three halfwords at a0 plus the effect in a1, and checks a2 and a3
    // on every call.
    callee_fakes().on("spawn_hit_effect", [&](uint8_t*, morvex_context* c) {
        const uint32_t at = morvex::a0(c);
        effects.push_back(std::to_string(static_cast<int16_t>(memory.u16(at))) + "," +
                          std::to_string(static_cast<int16_t>(memory.u16(at + 2))) + "," +
                          std::to_string(static_cast<int16_t>(memory.u16(at + 4))) + " effect " +
                          std::to_string(morvex::a1(c)));
        EXPECT_EQ(morvex::a2(c), o);
        EXPECT_EQ(morvex::a3(c), hit_effect_colours.address + 20);
    });
    // Frames run in the order 3, 5, 4: frame 3 gives two effects, frame 5 one and frame 4 none.
    set_frame(0, 3);
    call(func_80031DCC, {o});
    set_frame(0, 5);
    call(func_80031DCC, {o});
    set_frame(0, 4);
    call(func_80031DCC, {o});
    EXPECT_EQ(effects, (std::vector<std::string>{"10,-20,30 effect 21", "-7,8,0 effect 22",
                                                 "-1,2,4464 effect 23"})); // 70000 wraps in the halfword
}

TEST_F(FighterChecks, FollowUpMoves) {
    // The opponent is forced into the throw move on the first active frame.
    set(p, player_record::character, 3);
    // Character 3's throw move, 0x77, at +2 in its hold entry, and its effect list at +12.
    memory.set_u16(throw_holds.address + 12 + 2, 0x77);
    memory.set_u32(move_effect_lists.address + 12, 0x80350000);
    set_frame(0, 3);
    // Frame 3 does nothing; on frame 4 the opponent is forced into 0x77 and the task goes on to
    // the effect list.
    call(player_trans_func_16, {o});
    EXPECT_TRUE(calls().empty());
    set_frame(0, 4);
    call(player_trans_func_16, {o});
    EXPECT_EQ(calls(), (std::vector<std::string>{call_text("player_force_move", {q, 0x77, 1})}));
    EXPECT_EQ(task_callback(), address_of::func_80031DCC);

    struct Row {
        const char* name;
        morvex_func_t* function;
        int16_t character;
        uint32_t callback; // 0: finished
    };
    const Row rows[] = {
        {"16, character 0", player_trans_func_16, 0, address_of::player_action_init_projectiles},
        {"16, no effects", player_trans_func_16, 4, 0},
        {"17, character 9", player_trans_func_17, 9, address_of::player_action_init_projectiles},
        {"17, effects", player_trans_func_17, 3, address_of::func_80031DCC},
        {"17, character 0 has no effect list", player_trans_func_17, 0, 0},
        {"18, character 0", player_trans_func_18, 0, address_of::player_action_init_projectiles},
        {"18, others", player_trans_func_18, 9, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        set(p, player_record::character, row.character);
        // Only character 3's list is set here, so characters 4 and 0 find none.
        memory.set_u32(move_effect_lists.address + 12, 0x80350000);
        set_frame(0, 4);
        call(row.function, {o});
        if (row.callback != 0) {
            EXPECT_EQ(task_callback(), row.callback);
            EXPECT_EQ(task_flags(), 1u);
        } else {
            EXPECT_EQ(task_flags(), 0x81u);
        }
    }

    // Escapes: with the back turned at once, else after 60 frames; or two
    // frames before the end.
    SetUp();
    set(p, player_record::state_flags, 0x8);
    // With the back turned, move 383 is forced at once.
    call(player_trans_func_25, {o});
    EXPECT_EQ(calls(), (std::vector<std::string>{call_text("player_force_move", {p, 383, 1})}));
    SetUp();
    // Otherwise the task waits 60 frames, and then func_80031F60 forces move 382.
    call(player_trans_func_25, {o});
    EXPECT_EQ(task_delay(), 60);
    EXPECT_EQ(task_callback(), address_of::func_80031F60);
    call(func_80031F60, {o});
    EXPECT_EQ(calls(), (std::vector<std::string>{call_text("player_force_move", {p, 382, 1})}));
    SetUp();
    // Trans 26 ends the task on frame 7 and goes on to func_80031F60 on frame 8.
    set_frame(0, 7);
    call(player_trans_func_26, {o});
    EXPECT_EQ(task_callback(), kernel::address_of::task_end);
    set_frame(0, 8);
    call(player_trans_func_26, {o});
    EXPECT_EQ(task_callback(), address_of::func_80031F60);

    // Player 2 of a mirror match waits 15 frames.
    for (const auto& [player, same, delay] : std::vector<std::tuple<uint32_t, bool, int16_t>>{
             {1, true, 15}, {0, true, 0}, {1, false, 0}}) {
        // Only the second fighter with the same character as the first waits 15; in every case the
        // state task goes on to func_8003201C, which forces move 140.
        SetUp();
        memory.set_u16(settings(0) + modes::player_settings_record::character.offset, 4);
        memory.set_u16(settings(1) + modes::player_settings_record::character.offset, same ? 4 : 5);
        const uint32_t object = fighter[player].object;
        const uint32_t t = fighter[player].state_task();
        set(object, game_object::current_task, t);
        call(player_trans_func_27, {object});
        EXPECT_EQ(field(t, object_task::delay), delay);
        EXPECT_EQ(field(t, object_task::callback), address_of::func_8003201C);
    }
    callee_fakes().clear_calls();
    call(func_8003201C, {o});
    EXPECT_EQ(calls(), (std::vector<std::string>{call_text("player_force_move", {p, 140, 1})}));

    // The counter: waits until two frames past the first frame of the state
    // being entered, then counters an opponent on the ground close by.
    SetUp();
    set(p, player_record::combat_state, 1);
    // The fighter is in state 1, whose first frame is 6, so from frame 1 the wait is 6 + 2 - 1 =
    // 7.
    memory.set_u16(state_of(0, 1) + combat_state_record::first_frame.offset, 6);
    set_frame(0, 1);
    call(func_80030D60, {o});
    EXPECT_EQ(task_delay(), 7);
    EXPECT_EQ(task_callback(), address_of::func_80030DA8);
    struct Counter {
        uint32_t opponent_flags;
        int32_t distance;
        int16_t frame;
        uint32_t opponent_state_flags;
        uint32_t move; // 0: none
    };
    // Flag 0x400 below 400 apart on frame 4 counters with 97, and flag 0x10000 with 0x200 on its
    // state counters with 206; 400 apart, frame 3 or flag 0x1 give none. A counter finishes the
    // task.
    const Counter counters[] = {
        {0x400, 399, 4, 0, 97}, {0x10000, 399, 4, 0x200, 206}, {0x400, 400, 4, 0, 0},
        {0x400, 399, 3, 0, 0},  {0x1, 100, 4, 0, 0},
    };
    for (const Counter& c : counters) {
        SetUp();
        set(q, player_record::state_flags, c.opponent_flags);
        memory.set_u32(models::pair_distance.address, static_cast<uint32_t>(c.distance));
        set_frame(0, c.frame);
        state_flags_of_state(1, 0, c.opponent_state_flags);
        call(func_80030DA8, {o});
        EXPECT_EQ(calls(), c.move != 0 ? std::vector<std::string>{call_text("player_force_move", {p, c.move, 1})}
                                       : std::vector<std::string>{});
        EXPECT_EQ(task_flags(), c.move != 0 ? 0x81u : 1u);
    }
}

TEST_F(FighterChecks, ProjectileRush) {
    // Trans 20 stores the 250 apart in rush_distances and starts the projectiles.
    memory.set_u32(models::pair_distance.address, 250);
    set(o, game_object::position[2], 1000);
    call(player_trans_func_20, {o});
    EXPECT_EQ(memory.u32(rush_distances.address), 250u);
    EXPECT_EQ(calls(), (std::vector<std::string>{call_text("player_action_init_projectiles", {o})}));
    EXPECT_EQ(task_callback(), address_of::func_8003208C);
    // The distance changes to 90, but frame 9 moves by the stored 250, 1000 - 250 = 750; frame 8
    // does not move.
    memory.set_u32(models::pair_distance.address, 90);
    set_frame(0, 8);
    call(func_8003208C, {o});
    EXPECT_EQ(field(o, game_object::position[2]), 1000);
    set_frame(0, 9);
    call(func_8003208C, {o});
    EXPECT_EQ(field(o, game_object::position[2]), 750) << "the captured distance forward";
    EXPECT_EQ(task_callback(), address_of::projectile_spawn_at_frame);
    EXPECT_EQ(callee_fakes().calls_of("projectile_spawn_at_frame").size(), 2u) << "on every frame";

    // Character 1 late in the state goes on with its projectiles only.
    SetUp();
    set(p, player_record::character, 1);
    // Character 1 on frame 51 stores no distance, so rush_distances stays 0.
    set_frame(0, 51);
    call(player_trans_func_20, {o});
    EXPECT_EQ(calls(), (std::vector<std::string>{call_text("projectile_spawn_at_frame", {o})}));
    EXPECT_EQ(task_callback(), address_of::projectile_spawn_at_frame);
    EXPECT_EQ(memory.u32(rush_distances.address), 0u);
}

} // namespace
} // namespace quellmar::test
