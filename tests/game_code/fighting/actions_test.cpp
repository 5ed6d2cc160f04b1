// Player actions: the walking radius, footstep dust, idle and walking
// callbacks, the grab, the landing with its screen-shake sequence and the
// computer opponent's automatic block.

#include <functional>
#include <string>
#include <vector>

#include "action_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::fighting;

// Fixed RDRAM addresses the tests fill: the two walk points, the sprite object returned for dust,
// and shake workers placed 0x400 apart.
constexpr uint32_t walk_points = 0x80350000;
constexpr uint32_t dust_sprite = 0x80351000;
constexpr uint32_t shake_workers = 0x80352000;

class FighterActions : public ActionFixture {};

TEST_F(FighterActions, WalkingRadius) {
    struct Row {
        float ax, az, bx, bz;
        int32_t radius2, inner2;
    };
    // radius2 is the square of half the points' distance, raised to at least 150; inner2 is the
    // square of each comment's second figure, e.g. 400, 300 gives 500 / 2 = 250, so 62500, and 218
    // * 218 = 47524.
    const Row rows[] = {
        {5.0f, 7.0f, 5.0f, 7.0f, 22500, 17161},          // coincident: 150 and 131
        {5.9f, 0.0f, 5.1f, 0.0f, 22500, 17161},          // differences truncate to 0
        {400.0f, 300.0f, 0.0f, 0.0f, 62500, 47524},      // 500 / 2 = 250, 218
        {0.0f, 0.0f, 1000.0f, 1000.0f, 499849, 381924},  // 1414.2 -> 707, 618
        {100.0f, 0.0f, 0.0f, 0.0f, 22500, 17161},        // 50 is raised to 150
        {0.0f, 301.0f, 0.0f, 0.0f, 22500, 17161},        // 301 >> 1 = 150
        {0.0f, 303.0f, 0.0f, 0.0f, 22801, 17424},        // 151, 132
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.ax << "," << row.az << " to " << row.bx << "," << row.bz);
        // Called once per row to reset the fixture on top of the test's own setup.
        SetUp();
        set(p, player_record::hit_points[3], walk_points);
        set(p, player_record::hit_points[4], walk_points + 12);
        // Point A's x and z lie at walk_points + 0 and + 8; point B uses the same layout from
        // walk_points + 12.
        for (const auto& [at, value] : std::vector<std::pair<uint32_t, float>>{
                 {0, row.ax}, {8, row.az}, {12, row.bx}, {20, row.bz}}) {
            set(walk_points + at, Field<float>{0}, value);
        }
        call(func_8002FBC8, {o});
        EXPECT_EQ(field(p, player_record::walk_radius2), row.radius2);
        EXPECT_EQ(field(p, player_record::walk_radius2_inner), row.inner2);
        // Every call also restarts the footstep countdown at 50.
        EXPECT_EQ(field(o, footstep_countdown), 50);
    }
}

TEST_F(FighterActions, IdleWaitsThenWatchesFootstepsOrEndsTheWalk) {
    set(p, player_record::character, 2);
    set(p, player_record::state_flags, 0x401);
    // Character 2's row in each table is at 2 * 8 = 16: the halfword at + 0 goes to
    // root_motion_x_offset and the one at + 4 to field_a20.
    memory.set_u16(idle_loop_table.address + 16, 11);
    memory.set_u16(idle_loop_table.address + 16 + 4, 22);
    memory.set_u16(crouch_loop_table.address + 16, 33);
    memory.set_u16(crouch_loop_table.address + 16 + 4, 44);
    set(o, game_object::position[0], -70);
    set(o, game_object::position[2], 90);
    call(action_idle, {o});
    EXPECT_EQ(field(fighter[0].model, model_record::root_motion_x_offset), 11);
    EXPECT_EQ(field(fighter[0].model, model_record::field_a20), 22);
    // 0x401 loses 0x400 and keeps 0x1.
    EXPECT_EQ(field(p, player_record::state_flags), 0x1u) << "the default stance is over";
    EXPECT_EQ(task_delay(), 2);
    EXPECT_EQ(task_callback(), address_of::func_8002FBC8);
    // The idle action samples the current x and z as the footstep reference.
    EXPECT_EQ(memory.u32(footstep_samples.address), static_cast<uint32_t>(-70));
    EXPECT_EQ(memory.u32(footstep_samples.address + 8), 90u);
    call(action_crouch, {o});
    EXPECT_EQ(field(fighter[0].model, model_record::root_motion_x_offset), 33);
    EXPECT_EQ(field(fighter[0].model, model_record::field_a20), 44);

    // The walking radius, then a state that stays put watches the footsteps;
    // another ends as a walk does.
    set(p, player_record::hit_points[3], walk_points);
    set(p, player_record::hit_points[4], walk_points);
    // With flag 0x4 on the current state the task switches to footstep watching; without it, a
    // delay of 10 and the walk's end.
    state_flags_of_state(0, 0, 0x4);
    call(func_8002FBC8, {o});
    EXPECT_EQ(task_callback(), address_of::func_8002FADC);
    state_flags_of_state(0, 0, 0);
    call(func_8002FBC8, {o});
    EXPECT_EQ(task_delay(), 10);
    EXPECT_EQ(task_callback(), address_of::func_8002FA2C);
}

TEST_F(FighterActions, FootstepDust) {
    struct Row {
        const char* name;
        int32_t x, z;
        uint32_t state_flags;
        bool sprite_made;
        bool dust;
    };
    // The last samples are 100, 100; a step is more than 20 units on either axis, in either
    // direction.
    const Row rows[] = {
        {"20 units is not a step", 120, 80, 0, true, false},
        {"21 units on x", 121, 100, 0, true, true},
        {"21 units on z, backward", 100, 79, 0, true, true},
        {"dust switched off", 121, 100, 0x400000, true, false},
        {"no sprite could be made", 121, 100, 0, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        memory.set_u32(footstep_samples.address, 100);
        memory.set_u32(footstep_samples.address + 8, 100);
        set(o, game_object::position[0], row.x);
        set(o, game_object::position[1], -40);
        set(o, game_object::position[2], row.z);
        set(o, footstep_countdown, 5);
        set(p, player_record::state_flags, row.state_flags);
        std::vector<std::string> placed;
        callee_fakes().on("create_3dsprite_with_properties", [&](uint8_t*, morvex_context* c) {
            const uint32_t at = morvex::a0(c);
            placed.push_back(std::to_string(static_cast<int32_t>(memory.u32(at))) + "," +
                             std::to_string(static_cast<int32_t>(memory.u32(at + 4))) + "," +
                             std::to_string(static_cast<int32_t>(memory.u32(at + 8))));
            morvex::return_u32(c, row.sprite_made ? dust_sprite : 0);
        });
        call(func_8002FADC, {o});
        if (row.dust) {
            // The dust is placed at height 0 though the fighter stands at -40.
            EXPECT_EQ(placed, (std::vector<std::string>{std::to_string(row.x) + ",0," + std::to_string(row.z)}));
            EXPECT_EQ(callee_fakes().calls_of("create_3dsprite_with_properties")[0].args[1], footstep_dust.address);
            EXPECT_EQ(callee_fakes().calls_of("create_3dsprite_with_properties")[0].args[2], 0xABABu);
            // With no sprite nothing is written, so the alpha still reads 0.
            EXPECT_EQ(memory.u8(dust_sprite + game_object::alpha.offset), row.sprite_made ? 60u : 0u);
        } else {
            EXPECT_TRUE(placed.empty());
        }
        EXPECT_EQ(memory.u32(footstep_samples.address), static_cast<uint32_t>(row.x));
        EXPECT_EQ(memory.u32(footstep_samples.address + 8), static_cast<uint32_t>(row.z));
        EXPECT_EQ(field(o, footstep_countdown), 4);
        // Resets alpha so a row without a sprite does not read the previous row's 60.
        memory.set_u8(dust_sprite + game_object::alpha.offset, 0);
    }

    // The countdown running out ends the run of hits.
    SetUp();
    set(o, footstep_countdown, 0);
    set(p, player_record::combo_damage, 40);
    // A countdown of 0 runs on to -1 and clears the combo damage.
    call(func_8002FADC, {o});
    EXPECT_EQ(field(o, footstep_countdown), -1);
    EXPECT_EQ(field(p, player_record::combo_damage), 0);
}

TEST_F(FighterActions, MovingAbout) {
    // Dash: the guard flag goes after frame 5.
    set(p, player_record::state_flags, 0x11);
    // Frame 5 keeps the 0x10 flag; frame 6 clears it and finishes the task (0x81).
    set_frame(0, 5);
    call(action_dash, {o});
    EXPECT_EQ(field(p, player_record::state_flags), 0x11u);
    set_frame(0, 6);
    call(action_dash, {o});
    EXPECT_EQ(field(p, player_record::state_flags), 0x1u);
    EXPECT_EQ(task_flags(), 0x81u);

    // The walk's end: 0x800000 always, the guard flag unless the state keeps it.
    SetUp();
    call(action_walk, {o});
    EXPECT_EQ(task_delay(), 10);
    set(p, player_record::state_flags, 0x800011);
    // 0x800011 loses 0x800000 and 0x10, leaving 0x1, and the task ends.
    call(func_8002FA2C, {o});
    EXPECT_EQ(field(p, player_record::state_flags), 0x1u);
    EXPECT_EQ(task_callback(), kernel::address_of::task_end);
    set(p, player_record::state_flags, 0x800011);
    state_flags_of_state(0, 0, 0x1);
    // With flag 0x1 on the state, 0x10 is kept: 0x800011 becomes 0x11.
    call(func_8002FA2C, {o});
    EXPECT_EQ(field(p, player_record::state_flags), 0x11u);

    // Stopping a walk: past the middle (10 >> 1) forward, else backward.
    for (const auto& [f, callback, held] : std::vector<std::tuple<int16_t, uint32_t, uint32_t>>{
             {6, address_of::anim_advance, 0}, {5, address_of::anim_reverse, 0x8000}}) {
        SetUp();
        set_frame(0, f);
        set(p, player_record::state_flags, 0x10);
        // Frame 6 is past 10 >> 1 and plays forward; frame 5 plays in reverse and sets the
        // object's 0x8000 flag.
        call(action_stop_walking, {o});
        EXPECT_EQ(field(fighter[0].state_task(), object_task::callback), callback);
        EXPECT_EQ(field(o, game_object::flags), held);
        EXPECT_EQ(field(p, player_record::state_flags), 0u);
        EXPECT_EQ(task_flags(), 0x81u) << "the state task restarted, then finished";
    }

    // Running: character 6 waits 2 frames, others 6; it stops close to the
    // opponent (unsigned), unless in state 17.
    SetUp();
    set(p, player_record::character, 6);
    call(action_run, {o});
    EXPECT_EQ(task_delay(), 2);
    set(p, player_record::character, 3);
    call(action_run, {o});
    EXPECT_EQ(task_delay(), 6);
    EXPECT_EQ(task_callback(), address_of::func_80030E88);
    // Character 3's stop distance is the fourth word (offset 12). 499 stops, 500 does not, -1 is
    // read as unsigned and so is far, and state 17 never stops.
    memory.set_u32(run_stop_distances.address + 12, 500);
    for (const auto& [distance, state, stops] : std::vector<std::tuple<int32_t, int16_t, bool>>{
             {499, 0, true}, {500, 0, false}, {-1, 0, false}, {100, 17, false}}) {
        SCOPED_TRACE(distance);
        // Calls and task flags are reset because a stopping row leaves the task finished (0x81).
        callee_fakes().clear_calls();
        set(task, object_task::flags, 1);
        memory.set_u32(models::pair_distance.address, static_cast<uint32_t>(distance));
        set(p, player_record::combat_state, state);
        call(func_80030E88, {o});
        EXPECT_EQ(callee_fakes().texts(),
                  stops ? std::vector<std::string>{call_text("player_force_move", {p, 110, 1})} : std::vector<std::string>{});
        EXPECT_EQ(task_flags(), stops ? 0x81u : 1u);
    }

    // Jumping: take-off dust from the floor only; the opponent's guard flag.
    SetUp();
    // At height 0 the jump makes take-off dust; at -5 it makes none.
    call(action_jump, {o});
    EXPECT_EQ(calls(), (std::vector<std::string>{call_text("func_8002856C", {o})}));
    set(o, game_object::position[1], -5);
    callee_fakes().clear_calls();
    call(action_jump, {o});
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(task_callback(), address_of::func_8003102C);
    call(func_8003102C, {o});
    EXPECT_EQ(field(q, player_record::state_flags), 0x10u);

    // An effect object fades over ten frames.
    SetUp();
    set(o, game_object::alpha, 100);
    // Ten calls take alpha from 100 to 50, after which the object carries 0x10 and the task waits
    // 2.
    for (int i = 0; i < 10; i++) call(func_8002FA98, {o});
    EXPECT_EQ(frame(0), 10);
    EXPECT_EQ(field(o, game_object::alpha), 50);
    EXPECT_EQ(field(o, game_object::flags), 0x10u);
    EXPECT_EQ(task_delay(), 2);
}

// The grab on the grab state's last frame (10): player 1 (character 3) at
// (1000, 500) facing yaw 0 grabs player 2 within its reach of 400.
class FighterGrab : public ActionFixture {
protected:
    // Character 3 reads the entries at offset 12: reach 400 and hold distance 120 with victim move
    // 0x33; a pair distance of 399 is within reach, and flag 0x4 on the victim's state makes it
    // grabbable.
    void SetUp() override {
        ActionFixture::SetUp();
        set(p, player_record::character, 3);
        memory.set_u32(grab_reaches.address + 12, 400);
        memory.set_u16(grab_holds.address + 12, 120);      // hold distance
        memory.set_u16(grab_holds.address + 12 + 2, 0x33); // the victim's move
        memory.set_u32(models::pair_distance.address, 399);
        set(o, game_object::position[0], 1000);
        set(o, game_object::position[2], 500);
        state_flags_of_state(1, 0, 0x4);
        memory.set_u16(state_of(0, 2) + combat_state_record::damage.offset, 17);
        memory.set_u16(state_of(0, 2) + combat_state_record::projectile_list.offset, 2);
        set(p, player_record::data_block_11, 0x80360000);
        memory.set_u32(kernel::frame_options.address, 0x31);
        set_frame(0, 9);
        // Moving the grabber switches it to state 2, so the grab reads the hold state's damage and
        // projectile list.
        callee_fakes().on("player_force_move", [this](uint8_t*, morvex_context* c) {
            locks.push_back(static_cast<int16_t>(memory.u16(transition_lock.address)));
            if (morvex::a0(c) == p) play_state(0, 2); // the hold
        });
    }
};

TEST_F(FighterGrab, TheGrab) {
    call(action_grab, {o});
    EXPECT_EQ(calls(), (std::vector<std::string>{call_text("player_force_move", {q, 0x33, 1}),
                                                 call_text("player_force_move", {p, 84, 1}),
                                                 call_text("func_80016264", {})}));
    // Both forced moves ran with the lock at 1, and the grab clears it afterwards.
    EXPECT_EQ(locks, (std::vector<int16_t>{1, 1}));
    EXPECT_EQ(memory.u16(transition_lock.address), 0u);
    EXPECT_EQ(field(p, player_record::state_flags), 0x40000u);
    EXPECT_EQ(field(p, player_record::hit_holdoff), 2);
    EXPECT_EQ(task_flags(), 0x81u);
    EXPECT_EQ(field(o, throw_damage), 17) << "the hold state's damage";
    EXPECT_EQ(field(victim, game_object::position[0]), 1000);
    // At yaw 0 the victim is held at z = 500 - 120 = 380; at yaw 0x800 at 500 + 120 = 620.
    EXPECT_EQ(field(victim, game_object::position[2]), 380) << "120 ahead of the grabber";
    EXPECT_EQ(yaw(victim), -0x800) << "0x400 - ((0xC00 - 0) & 0xFFF), facing the grabber";
    // The grab turns frame_options from 0x31 to 0x21.
    EXPECT_EQ(memory.u32(kernel::frame_options.address), 0x21u);
    EXPECT_EQ(field(p, player_record::projectile_cursor), 0u) << "only character 0 starts its projectiles";

    // A grabber turned half round holds the victim behind the old spot.
    SetUp();
    set_yaw(o, 0x800);
    call(action_grab, {o});
    EXPECT_EQ(field(victim, game_object::position[0]), 1000);
    EXPECT_EQ(field(victim, game_object::position[2]), 620);
    EXPECT_EQ(yaw(victim), 0);
}

TEST_F(FighterGrab, CharactersZeroAndFour) {
    set(p, player_record::character, 0);
    // Character 0 uses the first entry of both tables.
    memory.set_u32(grab_reaches.address, 400);
    memory.set_u32(grab_holds.address, 0x00330078);
    set(p, player_record::spawned_projectile, 9);
    call(action_grab, {o});
    // data_block_11 plus 2 * 24, from the hold state's projectile_list of 2.
    EXPECT_EQ(field(p, player_record::projectile_cursor), 0x80360000u + 2 * 24);
    EXPECT_EQ(field(p, player_record::spawned_projectile), 0u);

    SetUp();
    set(p, player_record::character, 4);
    // Character 4's reach is the fifth word; its grab sets object flag 0x800.
    memory.set_u32(grab_reaches.address + 16, 400);
    call(action_grab, {o});
    EXPECT_EQ(field(o, game_object::flags), 0x800u);
}

TEST_F(FighterGrab, NoGrab) {
    struct Row {
        const char* name;
        std::function<void()> arrange;
        int16_t holdoff;
        std::vector<std::string> calls;
        uint32_t task_flags;
    };
    // Once the last frame is reached the hold-off becomes 2 whatever else fails; an ended round
    // finishes the task without it.
    const Row rows[] = {
        {"not the last frame", [this] { set_frame(0, 8); }, 0, {}, 1},
        {"round over", [this] { memory.set_u8(modes::round_end_flag.address, 1); }, 0, {}, 0x81},
        {"grabber's back turned", [this] { set(p, player_record::state_flags, 0x8); }, 2, {}, 1},
        {"out of reach", [this] { memory.set_u32(models::pair_distance.address, 400); }, 2, {}, 1},
        {"victim not grabbable", [this] { state_flags_of_state(1, 0, 0); }, 2, {}, 1},
        {"victim never hit", [this] { state_flags_of_state(1, 0, 0x40004); }, 2, {}, 1},
        {"victim's back turned: it escapes", [this] { set(q, player_record::state_flags, 0x8); }, 2,
         {call_text("player_force_move", {q, 116, 1})}, 0x81},
        {"victim's back turned in a state without escape", [this] {
             set(q, player_record::state_flags, 0x8);
             state_flags_of_state(1, 0, 0x84);
         }, 2, {}, 0x81},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        row.arrange();
        call(action_grab, {o});
        EXPECT_EQ(field(p, player_record::hit_holdoff), row.holdoff);
        EXPECT_EQ(calls(), row.calls);
        EXPECT_EQ(task_flags(), row.task_flags);
        // No row sets the grab flag 0x40000.
        EXPECT_EQ(field(p, player_record::state_flags) & 0x40000, 0u);
    }

    // After the round the grab still works while the hit freeze is set.
    SetUp();
    // The replay flag lets the grab through after the round ends.
    memory.set_u8(modes::round_end_flag.address, 1);
    memory.set_u16(models::replay_flag.address, 1);
    call(action_grab, {o});
    EXPECT_EQ(field(p, player_record::state_flags), 0x40000u);
}

TEST_F(FighterActions, LandingAndTheShakeSequence) {
    uint32_t made = 0;
    // Each created worker gets its own 0x400 block and stores the update function passed in a0, so
    // the loop below can run whichever the game chose.
    callee_fakes().on("create_worker", [&](uint8_t*, morvex_context* c) {
        const uint32_t worker = shake_workers + 0x400 * made++;
        set(worker, game_object::update, morvex::a0(c));
        morvex::return_u32(c, worker);
    });
    set(fighter[0].model, model_record::root_local[13], -300.0f);
    call(action_grabbed, {o});
    EXPECT_TRUE(calls().empty()) << "still in the air";
    set(fighter[0].model, model_record::root_local[13], -199.0f);
    call(action_grabbed, {o});
    EXPECT_EQ(calls(), (std::vector<std::string>{call_text("func_800287AC", {o}),
                                                 call_text("create_worker", {address_of::func_8003088C, 4096})}));
    const uint32_t worker = shake_workers;
    EXPECT_EQ(memory.u32(shake_worker.address), worker);
    EXPECT_EQ(field(worker, game_object::kind_words[1]), 50u) << "the landing's limit";
    EXPECT_EQ(task_delay(), 20);
    EXPECT_EQ(task_callback(), address_of::func_800309B4);

    // The fighter bounces: dust again on the next touch-down, without a shake.
    callee_fakes().clear_calls();
    // -199 still counts as down and -200 as up again; in the air, -150 counts as the next
    // touch-down.
    call(func_800309B4, {o});
    EXPECT_EQ(task_callback(), address_of::func_800309B4) << "still down";
    set(fighter[0].model, model_record::root_local[13], -200.0f);
    call(func_800309B4, {o});
    EXPECT_EQ(task_callback(), address_of::func_80030954);
    call(func_80030954, {o});
    EXPECT_TRUE(calls().empty());
    set(fighter[0].model, model_record::root_local[13], -150.0f);
    call(func_80030954, {o});
    EXPECT_EQ(calls(), (std::vector<std::string>{call_text("func_800287AC", {o})}));
    EXPECT_EQ(task_callback(), address_of::func_800309B4);

    // The shake: up by 10 to the limit, down by 10 to 0, the limit 15 lower
    // after each rise; it ends when its count passes 60.
    std::vector<int32_t> heights;
    for (int i = 0; i < 61; i++) {
        const uint32_t update = field(worker, game_object::update);
        // The worker's update field decides whether the rising or the falling step runs next.
        call(update == address_of::func_8003088C ? func_8003088C : func_80030824, {worker});
        heights.push_back(static_cast<int32_t>(memory.u32(models::camera_height.address)));
        if (i == 59) {
            EXPECT_EQ(field(worker, game_object::flags), 0u) << "alive for 60 counted frames";
            EXPECT_EQ(memory.u32(shake_worker.address), worker);
        }
    }
    // The peaks 50, 40, 20 and 10 follow limits of 50, 35, 20 and 5, each rise stopping at the
    // first step at or past its limit; only these 33 heights are checked.
    const std::vector<int32_t> expected = {10, 20, 30, 40, 50, 50, 40, 30, 20, 10, 0, 0,  10, 20, 30, 40, 40,
                                           30, 20, 10, 0,  0,  10, 20, 20, 10, 0,  0, 10, 10, 0,  0,  0};
    EXPECT_EQ(std::vector<int32_t>(heights.begin(), heights.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(heights.back(), 0);
    EXPECT_EQ(field(worker, game_object::flags), 0x10u);
    EXPECT_EQ(memory.u32(shake_worker.address), 0u);

    // A new landing deletes the running worker.
    memory.set_u32(shake_worker.address, worker);
    set(worker, game_object::flags, 0);
    // func_80030908 marks the running worker done (0x10) and returns the new one from the second
    // 0x400 slot.
    EXPECT_EQ(call(func_80030908), shake_workers + 0x400);
    EXPECT_EQ(field(worker, game_object::flags), 0x10u);
    EXPECT_EQ(memory.u32(shake_worker.address), shake_workers + 0x400);
}

TEST_F(FighterActions, ComputerBlocksAnAttackBeforeItHits) {
    struct Row {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> calls;
        uint32_t step;
    };
    // Flag 0x100000 on the opponent's state 0 marks an attack; with the opponent at frame 3 and
    // the state active from frame 4, it has not yet hit.
    const auto attack = [this] { state_flags_of_state(1, 0, 0x100000); };
    const Row rows[] = {
        {"standing block", [&] { attack(); }, {call_text("player_force_move", {p, 59, 1})},
         address_of::ai_step_stand_block_exit},
        {"crouching attacker", [&] {
             // A crouching attacker (flag 0x1) draws the crouch block, move 39, rather than 59.
             attack();
             set(q, player_record::state_flags, 0x1);
         }, {call_text("player_force_move", {p, 39, 1})}, address_of::ai_step_crouch_block_exit},
        {"only the state named by combat_state counts", [&] {
             attack();
             set(p, player_record::combat_state, 1);
             // Flag 0x4000 prevents the block only on the state combat_state names; here that is
             // state 1.
             state_flags_of_state(0, 0, 0x4000);
         }, {call_text("player_force_move", {p, 59, 1})}, address_of::ai_step_stand_block_exit},
        {"a state that does not block", [&] {
             attack();
             state_flags_of_state(0, 0, 0x4000);
         }, {}, 0},
        {"a human fighter", [&] {
             attack();
             set_computer(0, false);
         }, {}, 0},
        {"no attack", [] {}, {}, 0},
        {"the attack is already active", [&] {
             attack();
             set_frame(1, 4);
         }, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        set_computer(0, true);
        set_frame(1, 3);
        row.arrange();
        call(action_damaged, {o});
        EXPECT_EQ(calls(), row.calls);
        EXPECT_EQ(field(p, player_record::step_function), row.step);
        // step_param is 60 whenever a block exit is set, else 0.
        EXPECT_EQ(field(p, player_record::step_param), row.step != 0 ? 60 : 0);
    }
}

} // namespace
} // namespace quellmar::test
