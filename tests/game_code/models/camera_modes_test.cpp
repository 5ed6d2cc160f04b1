// The camera's modes: the orbit set-up and step, the battle camera with its
// fighter separation on synthetic tuning values, the round's camera moves and
// cutscenes with their mode transitions, the circling shake, the fighters'
// facing and the debug controls.

#include <cstdlib>

#include "camera_fixture.h"
#include "game_fighting/memory_map.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_modes/memory_map.h"
#include "game_test/sdk_data.h"

namespace quellmar::test {
namespace {

using namespace quellmar::models;

// animation_data is the data word that loaded_move puts in the asset entry and that run_animation
// passes in; name_address holds the requested move's name string.
constexpr uint32_t animation_data = 0x80650000u;
constexpr uint32_t name_address = 0x80620000u;

class CameraModes : public CameraFixture {
protected:
    // Writes the battle camera's tuning over the base fixture, then runs camera_orbit_init so each
    // test starts from the orbit geometry; the fakes' calls from that init are cleared.
    void SetUp() override {
        CameraFixture::SetUp();
        // Speeds and their steps are 16.16 fixed point: distance and yaw move by a speed's whole
        // part, so 0x10000 is one unit a frame.
        const std::pair<Global<int32_t>, int32_t> tuning[] = {
            {follow_dead_zone, 50},  {zoom_dead_zone, 20},      {zoom_near, 100},       {zoom_speed_max, 0x80000},
            {zoom_accel, 0x8000},    {zoom_decel, 0x4000},      {zoom_speed_min, 0x10000}, {follow_near, 100},
            {follow_speed_max, 0x100000}, {follow_accel, 0x10000}, {follow_decel, 0x8000}, {follow_speed_min, 0x10000},
            {side_offset, 0},        {lift_rate, 3},
        };
        for (const auto& [global, value] : tuning) set_s32(global.address, value);
        // The frame limits are doubles, stored bit for bit as 8-byte words.
        for (const auto& [global, value] : {std::pair{frame_top_limit, 10.0}, std::pair{frame_top_hold, 10.0},
                                            std::pair{frame_side_limit, 10.0}, std::pair{frame_side_max, 1.0}}) {
            memory.set_u64(global.address, std::bit_cast<uint64_t>(value));
        }
        set_f32(bg_height_factor.address, 1.0f);
        set_f32(pan_threshold.address, 10.0f);
        set_f32(cutscene_bg_factor.address, 1.0f);
        call(camera_orbit_init, {camera});
        callee_fakes().clear_calls();
    }
    // Both the requested name and the entry's name are written with their terminating zero. The
    // entry's name is the first seven characters plus '1' + intro_camera_choice, so CAMINTRO with
    // choice 2 is stored as CAMINTR3 and with choice 0 as CAMINTR1. loaded_asset_count is set to
    // 1, so the table holds that one entry.
    void loaded_move(const std::string& name) {
        for (uint32_t i = 0; i <= name.size(); i++) memory.set_u8(name_address + i, i < name.size() ? name[i] : 0);
        memory.set_u32(intro_name.address, name_address);
        const uint32_t entry = asset_table.address;
        const std::string loaded = name.substr(0, 7) + static_cast<char>('1' + memory.u16(intro_camera_choice.address));
        for (uint32_t i = 0; i <= loaded.size(); i++) memory.set_u8(entry + 0x10 + i, i < loaded.size() ? loaded[i] : 0);
        memory.set_u32(entry, animation_data);
        memory.set_u16(entry + 0x30, 0xABAB);
        memory.set_u16(entry + 0x2E, 0);
        memory.set_u32(loaded_asset_count.address, 1);
    }
    // The camera's task sits at +0x1F4; delay is the task's signed half-word at +0x84, yaw and
    // distance are the camera's words at +0x94 and +0x98, and round_intros counts, by its size,
    // the calls recorded for func_80017CA8.
    uint32_t task() { return memory.u32(camera + 0x1F4); }
    int16_t delay() { return static_cast<int16_t>(memory.u16(task() + 0x84)); }
    int32_t yaw() { return s32(camera + 0x94); }
    int32_t distance() { return s32(camera + 0x98); }
    uint32_t player_flags(uint32_t player) { return memory.u32(records[player] + 0x80); }
    std::vector<std::string> round_intros() { return callee_fakes().texts("func_80017CA8"); }
};

// The orbit angle is func_80012518 of (899, 5045); eye_rise and eye_run come from func_80012854 of
// that angle plus a quarter turn (1024) and of the angle itself. The eye then starts at z -2300
// (eye_base_distance) with the target at z 0, both at eye_base_y (-480).
TEST_F(CameraModes, TheOrbitSetUpDerivesItsGeometry) {
    const int32_t theta = static_cast<int32_t>(call(func_80012518, {899, 5045}));
    EXPECT_EQ(s32(orbit_angle.address), theta);
    EXPECT_EQ(s32(eye_rise.address), -static_cast<int32_t>(call(func_80012854, {static_cast<uint32_t>(theta + 1024)})));
    EXPECT_EQ(s32(eye_run.address), static_cast<int32_t>(call(func_80012854, {static_cast<uint32_t>(theta)})));
    EXPECT_EQ(s32(eye_base_distance.address), 2300);
    EXPECT_EQ(s32(zoom_cap.address), 5230);
    EXPECT_EQ(s32(zoom_slope.address), 142813);
    EXPECT_EQ(s32(orbit_value_358.address), -4348);
    EXPECT_EQ(s32(eye_base_y.address), -480);
    EXPECT_EQ(s32(target_y_slope.address), -5012);
    EXPECT_EQ(s32(bg_y_slope.address), 150);
    EXPECT_EQ(s32(orbit_value_36c.address), 291271);
    EXPECT_EQ(memory.u32(fighter_pos[0].address), fighters[0] + 0x20);
    EXPECT_EQ(memory.u32(fighter_pos[1].address), fighters[1] + 0x20);
    EXPECT_EQ(eye(), (Point{0, -480, -2300}));
    EXPECT_EQ(target(), (Point{0, -480, 0}));
    EXPECT_EQ(s32(camera_height.address), 0);
    EXPECT_EQ(s32(lift.address), 0);
}

TEST_F(CameraModes, TheZoomGoalStartsBeyond800) {
    // Zoom is zero up to 800 apart and grows by zoom_slope per unit beyond that, shifted down 16:
    // 801 gives 142813 >> 16 = 2, and 1000 gives 200 * 142813 >> 16 = 435. Writing apart - apart /
    // 2 keeps odd gaps exact: 801 becomes -400 and 401.
    for (const auto& [apart, zoom] : {std::pair{800, 0}, std::pair{801, 142813 >> 16}, std::pair{1000, (200 * 142813) >> 16}}) {
        place_fighter(0, {-apart / 2, 0, 0}, -1000.0f, -100.0f);
        place_fighter(1, {apart - apart / 2, 0, 0}, -1000.0f, -100.0f);
        call(camera_orbit_update, {camera, 0});
        EXPECT_EQ(distance(), zoom) << apart;
        EXPECT_EQ(s32(pair_distance.address), apart);
    }
    // Fighters standing still leave the background where it is.
    set_s32(background_scroll_x.address, 55);
    call(camera_orbit_update, {camera, 0});
    EXPECT_EQ(s32(background_scroll_x.address), 55);
}

// 5000 apart is past the 3200 limit, so each fighter is pulled in evenly to ±1600, while pair_dx
// keeps the gap measured before the push, -2500 - 2500.
TEST_F(CameraModes, FightersTooFarApartArePulledTo3200) {
    place_fighter(0, {-2500, 0, 0}, -1000.0f, -100.0f);
    place_fighter(1, {2500, 0, 0}, -1000.0f, -100.0f);
    call(camera_push_players_apart, {0});
    EXPECT_EQ(s32(pair_distance.address), 3200);
    EXPECT_EQ(point(fighters[0] + 0x20), (Point{-1600, 0, 0}));
    EXPECT_EQ(point(fighters[1] + 0x20), (Point{1600, 0, 0}));
    EXPECT_EQ(s32(pair_dx.address), -5000);
}

// The first call sees fighter 0 on the -x side; the second finds the pair crossed at ±100 and puts
// each back on its own side, 280 apart.
TEST_F(CameraModes, AFighterPassingThroughTheOtherIsPutBack) {
    set_s32(pair_min_distance.address, 100);
    place_fighter(0, {-300, 0, 0}, -1000.0f, -100.0f);
    place_fighter(1, {300, 0, 0}, -1000.0f, -100.0f);
    call(camera_push_players_apart, {0});
    place_fighter(0, {100, 0, 0}, -1000.0f, -100.0f);
    place_fighter(1, {-100, 0, 0}, -1000.0f, -100.0f);
    call(camera_push_players_apart, {0});
    EXPECT_EQ(point(fighters[0] + 0x20), (Point{-140, 0, 0}));
    EXPECT_EQ(point(fighters[1] + 0x20), (Point{140, 0, 0}));
    EXPECT_EQ(s32(pair_distance.address), 280);
    // Held fighters are only measured.
    memory.set_u32(records[1] + 0x80, 0x400000);
    place_fighter(0, {100, 0, 0}, -1000.0f, -100.0f);
    place_fighter(1, {-100, 0, 0}, -1000.0f, -100.0f);
    call(camera_push_players_apart, {0});
    EXPECT_EQ(point(fighters[0] + 0x20), (Point{100, 0, 0}));
    EXPECT_EQ(s32(pair_distance.address), 200);
}

// Each case starts at yaw 3072, and yaw drops by the new speed's whole part, the shift keeping the
// sign: 0xA1000 gives 10, 0x9D000 gives 9, and -0x3000 gives -1, so yaw becomes 3073. A speed
// brought to 0 sets settle_count to 30.
TEST_F(CameraModes, TheBattleCameraTurnsWithAnAcceleratingSpeed) {
    const struct {
        int32_t side;
        int32_t speed_before, speed_after, yaw_after;
    } cases[] = {
        {574, 0, -0x3000, 3073},          // |rot| exactly 450: slows down, bounds swapped
        {0, 0x9F000, 0xA1000, 3072 - 10}, // below the top: up by 0x2000
        {0, 0xA0000, 0x9D000, 3072 - 9},  // at the top: down by 0x3000
        {1000, 0x1FFFF, 0, 3072},         // |rot| 24 below 450, slow: settled
    };
    // turn_speed, yaw and settle_count are reset in every case, so no case reads the state left by
    // the one before it.
    for (const auto& c : cases) {
        set_s32(side_offset.address, c.side);
        set_s32(turn_speed.address, c.speed_before);
        set_s32(camera + 0x94, 3072);
        set_s32(settle_count.address, 0);
        call(camera_battle_update, {camera});
        EXPECT_EQ(s32(turn_speed.address), c.speed_after) << c.side << " " << c.speed_before;
        EXPECT_EQ(yaw(), c.yaw_after) << c.side << " " << c.speed_before;
        EXPECT_EQ(s32(settle_count.address), c.speed_after == 0 ? 30 : 0);
    }
}

// Fighters 1000 apart give a goal of 435; starting 10 short of it is within zoom_dead_zone (20),
// so neither the distance nor zoom_speed changes.
TEST_F(CameraModes, AZoomInsideItsDeadZoneHoldsTheDistance) {
    place_fighter(0, {-500, 0, 0}, -1000.0f, -100.0f);
    place_fighter(1, {500, 0, 0}, -1000.0f, -100.0f);
    set_s32(camera + 0x98, ((200 * 142813) >> 16) - 10);
    memory.set_u8(last_zoom.address, 0);
    set_s32(zoom_speed.address, 0x123456);
    call(camera_battle_update, {camera});
    EXPECT_EQ(distance(), ((200 * 142813) >> 16) - 10);
    EXPECT_EQ(s32(zoom_speed.address), 0x123456);

    // Outside it the distance moves by at most the speed's whole part.
    set_s32(camera + 0x98, 0);
    set_s32(zoom_speed.address, 0x20000);
    call(camera_battle_update, {camera});
    // 0x20000 plus zoom_accel 0x8000 is 0x28000, whose whole part, 2, is the step taken from 0;
    // last_zoom keeps that step.
    EXPECT_EQ(s32(zoom_speed.address), 0x28000);
    EXPECT_EQ(distance(), 2);
    EXPECT_EQ(memory.u8(last_zoom.address), 2u);
}

// A negative frame_top_limit puts the fighters above the picture: lift rises, target_lift falls,
// lift_sum reaches the lift_rate of 3 set in SetUp, and the distance is capped at 6500.
TEST_F(CameraModes, AFighterAboveThePictureLiftsTheViewAndTheZoomStopsAt6500) {
    memory.set_u64(frame_top_limit.address, std::bit_cast<uint64_t>(-1000.0));
    call(camera_battle_update, {camera});
    EXPECT_GT(s32(lift.address), 0);
    EXPECT_LT(s32(target_lift.address), 0);
    EXPECT_EQ(s32(lift_sum.address), 3);
    EXPECT_EQ(distance(), 6500);
}

TEST_F(CameraModes, BoundsAreCheckedUnlessHeldOrAnimatedButAlwaysInAReplay) {
    // Clears hook 0 and camera +0x9C, runs one battle update, and reports whether that update
    // installed camera_wrapping_post_render as hook 0.
    auto wrap_requested = [&] {
        memory.set_u32(kernel::hook_functions[0].address, 0);
        set_s32(camera + 0x9C, 0);
        call(camera_battle_update, {camera});
        // The eye is placed from the target: push it past the bound first.
        return memory.u32(kernel::hook_functions[0].address) == address_of::camera_wrapping_post_render;
    };
    place_fighter(0, {9500, 0, 0}, -1000.0f, -100.0f);
    place_fighter(1, {10500, 0, 0}, -1000.0f, -100.0f);
    set_target({10000, -480, 0});
    EXPECT_TRUE(wrap_requested());
    // Record flag 0x400000 on fighter 0 skips the check. With replay_flag set the check runs
    // anyway, and that update clears frame_options bit 0x20.
    memory.set_u32(records[0] + 0x80, 0x400000);
    EXPECT_FALSE(wrap_requested()) << "a held fighter";
    memory.set_u16(replay_flag.address, 1);
    memory.set_u32(kernel::frame_options.address, 0x20);
    EXPECT_TRUE(wrap_requested()) << "a replay checks every frame";
    EXPECT_EQ(memory.u32(kernel::frame_options.address) & 0x20, 0u);
}

TEST_F(CameraModes, TheIntroPlaysItsMoveThenHandsOverToTheOutro) {
    // Choice 2 selects the CAMINTR3 entry that loaded_move stores; the byte at controller record
    // +8 is set beforehand, and intro start clears it.
    memory.set_u16(intro_camera_choice.address, 2);
    loaded_move("CAMINTRO");
    memory.set_u8(kernel::controller_records.address + 8, 1);
    call(camera_intro_start, {camera});
    EXPECT_EQ(mode(), address_of::camera_intro_playback);
    EXPECT_EQ(delay(), 1);
    EXPECT_EQ(memory.u32(task()), 1u);
    EXPECT_EQ(memory.u32(camera_animation_slot.address), animation_data) << "CAMINTR3";
    EXPECT_EQ(s32(camera + 0xB8), 60);
    EXPECT_EQ(memory.u8(kernel::controller_records.address + 8), 0u);
    // The 60 stored at camera +0xB8 counts the playback calls: 59 of them leave the intro running,
    // and the 60th hands over.
    for (int frame = 0; frame < 59; frame++) call(camera_intro_playback, {camera});
    EXPECT_EQ(mode(), address_of::camera_intro_playback);
    call(camera_intro_playback, {camera});
    EXPECT_EQ(mode(), address_of::camera_outro_playback) << "the countdown ends in the outro, not the battle camera";
    EXPECT_TRUE(round_intros().empty());
}

TEST_F(CameraModes, SkippingTheIntroStartsTheRoundUnlessPractising) {
    // Both request 20 and request 40 end on button 0x800 from the second controller. Only request
    // 40, the practice case, skips the round intro and clears fighter 0's flag 0x100000 and
    // mode_flags bit 0x10, so 0xFFFF becomes 0xFFEF.
    for (const uint16_t request : {uint16_t{20}, uint16_t{40}}) {
        callee_fakes().clear_calls();
        loaded_move("CAMINTRO");
        memory.set_u16(modes::game_request.address, request);
        memory.set_u16(kernel::mode_flags.address, 0xFFFF);
        memory.set_u32(records[0] + 0x80, 0x100000);
        memory.set_u32(kernel::frame_options.address, 0xFF);
        call(camera_intro_start, {camera});
        press(1, 0x800);
        call(camera_intro_playback, {camera});
        press(1, 0);
        EXPECT_EQ(mode(), address_of::camera_battle_update) << request;
        EXPECT_EQ(memory.u32(camera_animation_slot.address), 0u);
        EXPECT_EQ(memory.u32(kernel::frame_options.address) & 0x11, 0u);
        EXPECT_EQ(s32(background_scroll_x.address), 0);
        if (request == 40) {
            EXPECT_TRUE(round_intros().empty());
            EXPECT_EQ(player_flags(0) & 0x100000, 0u);
            EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0xFFEFu);
        } else {
            EXPECT_EQ(round_intros().size(), 1u);
        }
    }
}

TEST_F(CameraModes, AnIntroWithoutItsAnimationGoesStraightToTheBattle) {
    // No asset entry is staged, so intro start and outro start both fall through to the battle
    // camera, and each one starts a round intro.
    memory.set_u32(intro_name.address, name_address);
    for (uint32_t i = 0; i < 9; i++) memory.set_u8(name_address + i, "NOTHERE!"[i]);
    call(camera_intro_start, {camera});
    EXPECT_EQ(mode(), address_of::camera_battle_update);
    EXPECT_EQ(round_intros().size(), 1u);
    call(camera_outro_start, {camera});
    EXPECT_EQ(mode(), address_of::camera_battle_update);
    EXPECT_EQ(round_intros().size(), 2u);
}

TEST_F(CameraModes, ACutsceneEndsOnItsLastFrameUnlessTheSceneHoldsIt) {
    // A 10-frame animation runs with fighter 0's object flag 0x200000 set: eight calls keep the
    // cutscene, and the ninth ends it, resets the delay to 1, empties the animation slot and
    // clears the flag.
    run_animation(animation_data, 10);
    memory.set_u32(task() + 4, address_of::camera_cutscene_playback);
    memory.set_u32(fighters[0] + 0x80, 0x200000);
    for (int call_number = 1; call_number < 9; call_number++) call(camera_cutscene_playback, {camera});
    EXPECT_EQ(mode(), address_of::camera_cutscene_playback);
    call(camera_cutscene_playback, {camera});
    EXPECT_EQ(mode(), address_of::camera_battle_update) << "the ninth call: frame 9 of 10";
    EXPECT_EQ(delay(), 1);
    EXPECT_EQ(memory.u32(camera_animation_slot.address), 0u);
    EXPECT_EQ(memory.u32(fighters[0] + 0x80) & 0x200000, 0u);

    // With round_end_flag and round_result_ready both set, one call on a 2-frame animation keeps
    // the cutscene and sets cutscene_hold.
    run_animation(animation_data, 2);
    memory.set_u32(task() + 4, address_of::camera_cutscene_playback);
    memory.set_u8(modes::round_end_flag.address, 1);
    memory.set_u16(modes::round_result_ready.address, 1);
    set_point(cutscene_eye.address, {11, 22, 33});
    call(camera_cutscene_playback, {camera});
    EXPECT_EQ(mode(), address_of::camera_cutscene_playback);
    EXPECT_EQ(memory.u8(cutscene_hold.address), 1u);
}

TEST_F(CameraModes, TheOutroEndsAtItsLastFrameOrOnConfirm) {
    // A 1-frame outro ends on its first playback call and starts one round intro.
    loaded_move("CAMOUTRO");
    call(camera_outro_start, {camera});
    EXPECT_EQ(mode(), address_of::camera_outro_playback);
    EXPECT_EQ(delay(), 1);
    set_s32(memory.u32(camera + 0xC8) + 0xA08, 1);
    call(camera_outro_playback, {camera});
    EXPECT_EQ(mode(), address_of::camera_battle_update) << "one frame: ends on the first playback";
    EXPECT_EQ(round_intros().size(), 1u);
    EXPECT_NE(memory.u32(fighters[0] + 0x80) & 0x200000, 0u) << "fighters marked every outro frame";

    // After a restart, one call stays in playback. Confirm 0x800 from the second controller under
    // practice request 40 then ends the outro without a round intro, clearing fighter 1's flag
    // 0x100000 and mode_flags bit 0x4 (0xFFFB).
    call(camera_outro_start, {camera});
    call(camera_outro_playback, {camera});
    EXPECT_EQ(mode(), address_of::camera_outro_playback);
    press(1, 0x800);
    memory.set_u16(modes::game_request.address, 40);
    memory.set_u16(kernel::mode_flags.address, 0xFFFF);
    memory.set_u32(records[1] + 0x80, 0x100000);
    call(camera_outro_playback, {camera});
    EXPECT_EQ(mode(), address_of::camera_battle_update) << "confirm on the second controller alone";
    EXPECT_EQ(round_intros().size(), 1u) << "practice: no round intro";
    EXPECT_EQ(player_flags(1) & 0x100000, 0u);
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0xFFFBu);
}

TEST_F(CameraModes, TheCirclingRadiusBreathesBetween1500And1800) {
    // With yaw, turn and rise all 0, the eye stays on the +x axis, so eye().x is the radius. It
    // grows by the spread of 20 from 1700 to 1820; once past 1800 the spread reverses, and over 30
    // frames the radius falls to a low of 1480.
    set_target({0, -480, 0});
    set_s32(circle_goal[0].address, 0);
    set_s32(circle_goal[2].address, 0);
    set_eye({1700, -800, 0});
    set_s32(camera + 0x94, 0);
    memory.set_u16(circle_turn.address, 0);
    memory.set_u16(circle_rise.address, 0);
    memory.set_u16(circle_spread.address, 20);
    std::vector<int32_t> radii;
    for (int frame = 0; frame < 30; frame++) {
        call(camera_cutscene_shake, {camera});
        radii.push_back(eye().x);
    }
    EXPECT_EQ(std::vector<int32_t>(radii.begin(), radii.begin() + 6), (std::vector<int32_t>{1720, 1740, 1760, 1780, 1800, 1820}));
    EXPECT_EQ(radii[6], 1800) << "past 1800 the spread turns";
    EXPECT_EQ(*std::min_element(radii.begin(), radii.end()), 1480);
    EXPECT_EQ(eye().z, 0);

    // The height turns at its bounds, the target drifts 5 a frame to its goal.
    set_eye({1700, -350, 0});
    memory.set_u16(circle_rise.address, 20);
    set_s32(circle_goal[0].address, 12);
    // -350 plus a rise of 20 is -330, and the rise then flips to -20; the target's x moves 5 of
    // the 12 toward its goal.
    call(camera_cutscene_shake, {camera});
    EXPECT_EQ(eye().y, -330);
    EXPECT_EQ(static_cast<int16_t>(memory.u16(circle_rise.address)), -20);
    EXPECT_EQ(target().x, 5);
}

TEST_F(CameraModes, TheShakeStartsWithRandomTurnAndSpread) {
    // Seeding makes the draw repeatable: turn lands in 1 to 3 and spread in -2 to 2. Yaw is the
    // heading func_80012518 gives for (-1600, 0) plus the turn, kept to 12 bits.
    seed_gu_random(memory, 12345);
    set_target({0, -480, 0});
    set_eye({0, -800, -1600});
    call(camera_cutscene_shake_start, {camera, 77});
    EXPECT_EQ(mode(), address_of::camera_cutscene_shake);
    EXPECT_EQ(s32(camera + 0x9C), 77);
    const int16_t turn = static_cast<int16_t>(memory.u16(circle_turn.address));
    const int16_t spread = static_cast<int16_t>(memory.u16(circle_spread.address));
    EXPECT_GE(turn, 1);
    EXPECT_LE(turn, 3);
    EXPECT_GE(std::abs(spread), 0);
    EXPECT_LE(std::abs(spread), 2);
    EXPECT_EQ(yaw(), (static_cast<int32_t>(call(func_80012518, {static_cast<uint32_t>(-1600), 0})) + turn) & 0xFFF)
        << "the heading of the eye, then the first step's turn";
}

TEST_F(CameraModes, FightersTurnAtMost140AFrameTowardsEachOther) {
    // reference goes into pair_angle_low; rotation_2 and flags_2 set the second fighter's rotation
    // at object +0x52 and its extra record flags. Each case expects that fighter's rotation, the
    // amount at record +0xDBC and whether flag 0x200 is set. A 500 gap is clamped to a 140 turn,
    // and flag 0x10 keeps the rotation while the amount 5 is still stored.
    const struct {
        int16_t reference;
        int16_t rotation_2;
        uint32_t flags_2;
        int16_t rotation_after, amount;
        bool facing;
    } cases[] = {
        {1000, static_cast<int16_t>(3072 - 995), 0, 2072, 5, true},
        {1000, static_cast<int16_t>(3072 - 500), 0, static_cast<int16_t>(3072 - 140 - 500), 140, false},
        {1000, static_cast<int16_t>(3072 - 995), 0x10, static_cast<int16_t>(3072 - 995), 5, true},
    };
    for (const auto& c : cases) {
        memory.set_u16(pair_angle_low.address, static_cast<uint16_t>(c.reference));
        memory.set_u16(fighters[0] + 0x52, static_cast<uint16_t>(3072 - 3053));
        memory.set_u16(fighters[1] + 0x52, static_cast<uint16_t>(c.rotation_2));
        // Flag 0x8 is set on the second fighter in every case, and the update clears it.
        memory.set_u32(records[1] + 0x80, c.flags_2 | 0x8);
        call(camera_update_player_facing);
        EXPECT_EQ(static_cast<int16_t>(memory.u16(fighters[1] + 0x52)), c.rotation_after) << c.rotation_2;
        EXPECT_EQ(static_cast<int16_t>(memory.u16(records[1] + 0xDBC)), c.amount) << c.rotation_2;
        EXPECT_EQ((player_flags(1) & 0x200) != 0, c.facing) << c.rotation_2;
        EXPECT_EQ(player_flags(1) & 0x8, 0u);
        // Fighter 1 faces the other way, 5 short.
        EXPECT_EQ(static_cast<int16_t>(memory.u16(fighters[0] + 0x52)), 3072 + 5 - 3053);
        EXPECT_EQ(static_cast<int16_t>(memory.u16(records[0] + 0xDBC)), 5);
    }
    // Within a quarter turn of the reference, fighter 1 is turned away.
    memory.set_u16(fighters[0] + 0x52, static_cast<uint16_t>(3072 - 1000));
    memory.set_u32(records[0] + 0x80, 0x200);
    call(camera_update_player_facing);
    EXPECT_EQ(player_flags(0), 0x8u);
}

TEST_F(CameraModes, TheDebugCameraMovesTenUnitsAPress) {
    // Debug init puts the eye and target back at the orbit start and debug_value at 597. Button
    // 0x20 moves the eye +10 on z and sets flag 0x100000 on both fighters; with 0x4 also held,
    // only debug_value drops by 10, and 0x1000 alone moves the eye +10 on y.
    call(camera_debug_init, {camera});
    EXPECT_EQ(mode(), address_of::camera_debug_control);
    EXPECT_EQ(eye(), (Point{0, -480, -2300}));
    EXPECT_EQ(target().y, -480);
    EXPECT_EQ(s32(debug_value.address), 597);
    press(0, 0x20);
    call(camera_debug_control, {camera});
    EXPECT_EQ(eye().z, -2290);
    EXPECT_NE(player_flags(0) & 0x100000, 0u);
    EXPECT_NE(player_flags(1) & 0x100000, 0u);
    press(0, 0x4 | 0x20 | 0x1000);
    call(camera_debug_control, {camera});
    EXPECT_EQ(s32(debug_value.address), 587) << "only the first matching button acts";
    EXPECT_EQ(eye().z, -2290);
    press(0, 0x1000);
    call(camera_debug_control, {camera});
    EXPECT_EQ(eye().y, -470);

    const uint32_t object = fighters[0];
    set_point(object + 0x20, {1, 2, 3});
    press(0, 32);
    // Light control moves the object only for an exact button word: 32 sets it to (2000, 2, 0),
    // while 48, which includes the 32 bit, leaves it where it is.
    call(camera_debug_light_control, {object});
    EXPECT_EQ(point(object + 0x20), (Point{2000, 2, 0}));
    press(0, 48);
    call(camera_debug_light_control, {object});
    EXPECT_EQ(point(object + 0x20), (Point{2000, 2, 0})) << "only exact values move it";
}

} // namespace
} // namespace quellmar::test
