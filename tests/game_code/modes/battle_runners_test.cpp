// The battle runners and the battle set-up: call logs, the globals and records
// they set, the seven-frame wait screen and the practice controller bytes.

#include <array>

#include "mode_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::modes;

// Every test starts from this previous mode, game request and settings. Tests that loop over rows
// call SetUp again so each row starts from the same state.
class BattleRunnerTest : public ModeFixture {
protected:
    void SetUp() override {
        ModeFixture::SetUp();
        memory.set_u16(kernel::previous_mode.address, 5);
        memory.set_u16(game_request.address, 20);
        settings(1, 2, 0, 1);
    }
    std::vector<uint8_t> bytes(uint32_t address, size_t count) const {
        std::vector<uint8_t> out(count);
        memory.read_bytes(address, out);
        return out;
    }
    // Tests fill with 0xEE first, so any byte the code under test leaves alone stands out in the
    // comparison.
    void fill(uint32_t address, size_t count, uint8_t value) {
        memory.write_bytes(address, std::vector<uint8_t>(count, value));
    }
};

// The two 18-byte player records come out equal except at bytes 1 and 6. The ladder progress, the
// character stats and the start word are all zeroed, and the game request goes from 40 back to 20.
TEST_F(BattleRunnerTest, BattleGlobalsAreSetByteForByte) {
    fill(player_settings.address, 36, 0xEE);
    fill(fighting::ladder_progress.address, 22, 0xEE);
    fill(character_stats.address, 44, 0xEE);
    memory.set_u32(battle_start_word.address, 0xEEEEEEEE);
    memory.set_u16(practice_player.address, 1);
    memory.set_u16(game_request.address, 40);
    call(initialize_battle_globals);

    // character, is_computer, (pad), ai_level, stage_owner, (pad), round_wins,
    // match_streak (untouched), start_health, +14, +15, +16, (pad)
    EXPECT_EQ(bytes(player_settings.address, 36),
              (std::vector<uint8_t>{0, 4, 0, 0xEE, 0, 7, 1, 0xEE, 0, 0, 0xEE, 0xEE, 0x01, 0x90, 0, 1, 0, 0xEE,
                                    0, 0, 0, 0xEE, 0, 7, 0, 0xEE, 0, 0, 0xEE, 0xEE, 0x01, 0x90, 0, 1, 0, 0xEE}));
    EXPECT_EQ(bytes(fighting::ladder_progress.address, 22), std::vector<uint8_t>(22, 0));
    EXPECT_EQ(bytes(character_stats.address, 44), std::vector<uint8_t>(44, 0));
    EXPECT_EQ(memory.u32(battle_start_word.address), 0u);
    EXPECT_EQ(memory.u16(game_request.address), 20);
    EXPECT_EQ(memory.u16(game_request_previous.address), 20);
    EXPECT_EQ(memory.u8(new_match_flag.address), 1);
    // Practice player 1 is reset to 0 by the set-up.
    EXPECT_EQ(memory.u16(practice_player.address), 0);
}

// The controllers' bytes at match and round start: held buttons cleared, and
// in practice only the trainee's controller left as it was.
TEST_F(BattleRunnerTest, MatchAndRoundStartSetTheControllers) {
    // For each request and trainee, the expected enabled byte of side 0 and side 1.
    struct Row {
        int16_t request;
        uint16_t trainee;
        uint8_t enabled[2];
    };
    // Requests 20 and 10 enable both controllers with 1. Request 40 leaves the trainee's byte at
    // the preset 9 and sets the other side to 0.
    const Row rows[] = {{20, 0, {1, 1}}, {10, 0, {1, 1}}, {40, 0, {9, 0}}, {40, 1, {0, 9}}};
    // Match init and round init must give the same controller bytes for every row.
    for (morvex_func_t* init : {battle_match_init, battle_round_init}) {
        for (const Row& row : rows) {
            // SetUp is rerun so each row starts from the fixture's base state.
            SetUp();
            memory.set_u16(game_request.address, static_cast<uint16_t>(row.request));
            memory.set_u16(practice_player.address, row.trainee);
            for (uint32_t side = 0; side < 2; side++) {
                set(controller(side), controller_record::held, 0x1234);
                set(controller(side), controller_record::enabled, 9);
            }
            call(init);
            for (uint32_t side = 0; side < 2; side++) {
                EXPECT_EQ(field(controller(side), controller_record::held), 0) << row.request;
                EXPECT_EQ(field(controller(side), controller_record::enabled), row.enabled[side])
                    << "request " << row.request << " trainee " << row.trainee << " side " << side;
            }
        }
    }
}

TEST_F(BattleRunnerTest, MatchStartClearsTheMatchAndHoldsTheFighters) {
    for (uint32_t side = 0; side < 2; side++) {
        set(settings_of(side), settings_record::round_wins, 2);
        set(fighter[side].p, player_record::state_flags, 0x5);
    }
    memory.set_u8(round_end_flag.address, 1);
    memory.set_u8(new_match_flag.address, 1);
    // Four raw halfwords are preset to 7; the match init clears all four.
    for (uint32_t a : {0x8013C2AAu, 0x8013C2A8u, 0x80051F70u, 0x80051F6Cu}) memory.set_u16(a, 7);
    call(battle_match_init);
    for (uint32_t side = 0; side < 2; side++) {
        EXPECT_EQ(field(settings_of(side), settings_record::round_wins), 0);
        // The match init sets 0x100000 on top of the existing 0x5 flags rather than replacing
        // them.
        EXPECT_EQ(field(fighter[side].p, player_record::state_flags), 0x100005u);
    }
    EXPECT_EQ(memory.u8(round_end_flag.address), 0);
    EXPECT_EQ(memory.u8(new_match_flag.address), 0);
    for (uint32_t a : {0x8013C2AAu, 0x8013C2A8u, 0x80051F70u, 0x80051F6Cu})
        EXPECT_EQ(memory.u16(a), 0) << std::hex << a;
    // The match init makes no logged calls.
    EXPECT_TRUE(log().empty());
}

// The spark models of the battle folder; a missing one is stored as 0, never
// as the word before the asset table.
TEST_F(BattleRunnerTest, RoundStartLooksUpTheSparkModels) {
    write_string(0x80053EC0, "HITSPARK");
    write_string(0x80053ECC, "BLKSPARK");
    // Only HITSPARK is registered, so the BLKSPARK lookup finds nothing.
    load("HITSPARK", 0xABAB, 0x1111, 0x80123450);
    // The stale 0xDEAD shows that a failed lookup writes 0 instead of leaving the old word in
    // place.
    memory.set_u32(0x80081278, 0xDEAD);
    memory.set_u16(models::replay_flag.address, 1);
    memory.set_u8(round_end_flag.address, 1);
    call(battle_round_init);
    EXPECT_EQ(log(), (std::vector<std::string>{"asset_find(80053EC0,ABAB)", "asset_find(80053ECC,ABAB)"}));
    // HITSPARK's found address is stored at the first slot, and BLKSPARK's result at the next
    // word.
    EXPECT_EQ(memory.u32(0x80081274), 0x80123450u);
    EXPECT_EQ(memory.u32(0x80081278), 0u);
    EXPECT_EQ(memory.u16(models::replay_flag.address), 0);
    EXPECT_EQ(memory.u8(round_end_flag.address), 0);
    // The round init also sets 0x100000 in fighter 0's state flags.
    EXPECT_EQ(field(fighter[0].p, player_record::state_flags), 0x100000u);
}

// back, front and projection are the asset name addresses handed to stage_calls, with back_y and
// front_y as the layers' offsets. trimmed marks a back layer cut from 400 to 384 rows.
struct RunnerRow {
    const char* name;
    morvex_func_t* runner;
    uint32_t back, front, projection;
    int32_t back_y, front_y;
    bool trimmed;
};

const RunnerRow battle_rows[] = {
    {"brul", run_battle_brul_mode, 0x80053F04, 0x80053F08, 0x80053F0C, 74, 15, true},
    {"tovin", run_battle_tovin_mode, 0x80053F18, 0x80053F1C, 0x80053F20, 74, 15, true},
    {"kalvoris", run_battle_kalvoris_mode, 0x80053F28, 0x80053F2C, 0x80053F30, -20, 8, true},
    {"serathel", run_battle_serathel_mode, 0x80053F38, 0x80053F3C, 0x80053F40, 40, -24, true},
    {"ulla", run_battle_ulla_mode, 0x80053F48, 0x80053F4C, 0x80053F50, 52, 0, true},
    {"vantrel", run_battle_vantrel_mode, 0x80053F58, 0x80053F5C, 0x80053F60, 96, 8, true},
    {"pavra", run_battle_pavra_mode, 0x80053F68, 0x80053F6C, 0x80053F70, 94, -8, false},
    {"merovin", run_battle_merovin_mode, 0x80053F78, 0x80053F7C, 0x80053F80, -7, -64, true},
    {"throde", run_battle_throde_mode, 0x80053F88, 0x80053F8C, 0x80053F90, 20, -24, true},
    {"bellaqor", run_battle_bellaqor_mode, 0x80053F98, 0x80053F9C, 0x80053FA0, -6, 4, true},
};

// The first battle of a match, from the player selection: no wait screen,
// the match set-up, and the round set-up once (in the runner).
TEST_F(BattleRunnerTest, EveryBattleRunnerBuildsItsStage) {
    for (const RunnerRow& row : battle_rows) {
        SetUp();
        // With the new-match flag set and SetUp's previous mode, the runner skips the wait screen.
        // The round set-up then runs only inside the runner.
        memory.set_u8(new_match_flag.address, 1);
        set(camera + 0x300, object_task::delay, 9);
        set(camera + 0x300, object_task::flags, 0x80);
        set(camera + 0x300, object_task::depth, 3);
        call(row.runner);
        // The stage, its projection, then the HUD and the camera.
        EXPECT_EQ(
            log(),
            joined({{"asset_open_folder(80053EEC,ABAB)", "spawn_player(0)", "spawn_player(1)", "osViBlack_morvex(1)"},
                    stage_calls({row.back, row.back_y, row.front, row.front_y, row.projection}),
                    {"func_80029630()", "asset_find(80053EC0,ABAB)", "asset_find(80053ECC,ABAB)", "game_main_loop()",
                     "func_8002630C(ABAB)", "func_8002630C(5000)", "func_8002630C(5001)"}}))
            << row.name;
        // Every back layer but Pavra's loses 16 rows.
        EXPECT_EQ(field(layers[0], kernel::bg_layer::height), row.trimmed ? 384u : 400u) << row.name;
        EXPECT_EQ(field(layers[1], kernel::bg_layer::height), 400u) << row.name;
        EXPECT_EQ(field(camera + 0x300, object_task::delay), 0) << row.name;
        EXPECT_EQ(field(camera + 0x300, object_task::flags), 1u) << row.name;
        EXPECT_EQ(field(camera + 0x300, object_task::callback), models::address_of::camera_intro_start) << row.name;
        EXPECT_EQ(field(camera + 0x300, object_task::depth), 0) << row.name;
        // The runner clears the new-match flag once the match set-up has used it.
        EXPECT_EQ(memory.u8(new_match_flag.address), 0) << row.name;
    }
}

// A later battle of the match: the round set-up runs twice, once in the
// preload and once in the runner.
TEST_F(BattleRunnerTest, LaterBattlesRunTheRoundSetUpTwice) {
    // The new-match flag is left at 0, so this is a later battle. The spark lookups therefore
    // appear twice.
    call(run_battle_ulla_mode);
    EXPECT_EQ(log_of("asset_find"),
              (std::vector<std::string>{"asset_find(80053EC0,ABAB)", "asset_find(80053ECC,ABAB)",
                                        "asset_find(80053EC0,ABAB)", "asset_find(80053ECC,ABAB)"}));
    // A first battle logs osViBlack_morvex(1) as its fourth call. Here the fourth call is already
    // a spark lookup, from the preload.
    EXPECT_EQ(log()[3], "asset_find(80053EC0,ABAB)");
}

TEST_F(BattleRunnerTest, PracticeLoadsItsOwnFolder) {
    // Request 40 makes the preload open a different folder from the one the battles use.
    memory.set_u16(game_request.address, 40);
    call(battle_preload);
    EXPECT_EQ(log()[0], "asset_open_folder(80053EF8,ABAB)");
}

TEST_F(BattleRunnerTest, PreloadChoosesTheIntroCameraAndClearsTheSceneBytes) {
    // The rows fit a signed remainder by 5, kept in 16 bits. Frame 9 gives 4, 0x7FFFFFFF gives 2,
    // and 0xFFFFFFFE read as -2 gives -2, which is stored as 0xFFFE.
    const std::pair<uint32_t, uint16_t> rows[] = {{0, 0}, {7, 2}, {9, 4}, {0x7FFFFFFF, 2}, {0xFFFFFFFE, 0xFFFE}};
    for (const auto& [frame, choice] : rows) {
        SetUp();
        memory.set_u32(kernel::frame_counter.address, frame);
        // The spare halfword, the preload byte and both alternative_model fields start non-zero,
        // so clearing them can be seen.
        memory.set_u16(intro_camera_spare.address, 5);
        memory.set_u8(preload_byte.address, 5);
        set(settings_of(0), settings_record::alternative_model, 1);
        set(settings_of(1), settings_record::alternative_model, 1);
        call(battle_preload);
        EXPECT_EQ(memory.u16(models::intro_camera_choice.address), choice) << frame;
        EXPECT_EQ(memory.u16(intro_camera_spare.address), 0);
        EXPECT_EQ(memory.u8(preload_byte.address), 0);
        EXPECT_EQ(field(settings_of(0), settings_record::alternative_model), 0);
        EXPECT_EQ(field(settings_of(1), settings_record::alternative_model), 0);
    }
}

// From any mode but the player selection the loading image shows for seven
// frames on black, with neither fade, and everything is put back after.
TEST_F(BattleRunnerTest, TheWaitScreenLastsSevenFrames) {
    // The runner's worker is pointed at the real wait_screen_update, so the countdown itself runs
    // inside the main loop.
    stand_at({{address_of::wait_screen_update, wait_screen_update}});
    // Previous mode 7 is not SetUp's mode, so the runner shows the wait screen first.
    memory.set_u16(kernel::previous_mode.address, 7);
    // The clear colour is preset to 10, 11 and 12, to check that it is put back after the wait
    // screen.
    for (uint32_t i = 0; i < 3; i++) memory.set_u16(kernel::clear_colour[i].address, static_cast<uint16_t>(10 + i));
    memory.set_u32(models::background_scroll_y.address, 33);
    memory.set_u16(kernel::mode_flags.address, 0x1000);
    memory.set_u32(kernel::frame_options.address, 0x1);
    run_workers_in_main_loop();
    std::vector<std::string> seen;
    // frames_run is empty only during the wait screen's loop. Once it has an entry, the battle's
    // loop has started.
    before_frame = [&](int frame) {
        if (!frames_run.empty()) {
            // The battle's own loop: leave at once.
            memory.set_u16(kernel::mode_flags.address, memory.u16(kernel::mode_flags.address) | 1);
            return;
        }
        // On the first frame, the mode flags, the frame options and the clear colour are captured.
        // The mode flags read 0x1410, the frame options 0x21 and the colour 0,0,0, all of which
        // the runner set for the wait screen.
        if (frame == 1) {
            seen.push_back(
                hex(memory.u16(kernel::mode_flags.address)) + " " + hex(memory.u32(kernel::frame_options.address)) +
                " " + hex(memory.u16(kernel::clear_colour[0].address)) +
                hex(memory.u16(kernel::clear_colour[1].address)) + hex(memory.u16(kernel::clear_colour[2].address)));
        }
        // The osViBlack count stays 0 before every frame of the wait loop. The single unblank call
        // comes from the worker during the last frame.
        seen.push_back(std::to_string(log_of("osViBlack_morvex").size()));
    };
    call(run_battle_brul_mode);

    // The first loop, the wait screen, ran exactly seven frames.
    EXPECT_EQ(frames_run.front(), 7);
    // The picture comes back on the seventh frame.
    EXPECT_EQ(seen, (std::vector<std::string>{"1410 21 000", "0", "0", "0", "0", "0", "0", "0"}));
    const std::vector<std::string> calls = log();
    // The first seven logged calls belong to the wait screen: folder, layer, worker, loop,
    // unblank, release and layer deletion.
    const std::vector<std::string> wait_screen_calls(calls.begin(), calls.begin() + 7);
    EXPECT_EQ(wait_screen_calls,
              (std::vector<std::string>{"asset_open_folder(80053ED8,6000)", "bg_layer_create(80053EE4,0,0,0,0,1,6000)",
                                        "create_worker(80006E0C,1000)", "game_main_loop()", "osViBlack_morvex(0)",
                                        "func_8002630C(6000)", "bg_layer_delete(" + hex(layers[0]) + ")"}));
    // After the wait screen, the runner goes on to open the battle folder.
    EXPECT_EQ(calls[7], "asset_open_folder(80053EEC,ABAB)");
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(memory.u16(kernel::clear_colour[i].address), 10 + i);
    // The background scroll is zeroed rather than restored, unlike the clear colour, the mode
    // flags and the frame options.
    EXPECT_EQ(memory.u32(models::background_scroll_y.address), 0u);
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0x1000);
    EXPECT_EQ(memory.u32(kernel::frame_options.address), 0x1u);
    // The worker deleted itself and finished its task.
    EXPECT_EQ(field(made[0].object, game_object::flags), 0x18u);
    EXPECT_EQ(field(field(made[0].object, game_object::current_task), object_task::flags), 0x81u);
}

TEST_F(BattleRunnerTest, WaitScreenWorkerCountsDownFromSix) {
    const uint32_t worker = 0x80300000;
    set(worker, game_object::kind_words[0], 6);
    set(worker, game_object::current_task, fixture_tasks);
    for (int frame = 1; frame <= 6; frame++) {
        call(wait_screen_update, {worker});
        EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0) << frame;
    }
    // The seventh call takes the counter to -1. That call sets bit 0 of the mode flags and
    // unblanks the picture once.
    call(wait_screen_update, {worker});
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 1);
    EXPECT_EQ(static_cast<int32_t>(field(worker, game_object::kind_words[0])), -1);
    EXPECT_EQ(log(), (std::vector<std::string>{"osViBlack_morvex(0)"}));
}

TEST_F(BattleRunnerTest, Mode17IsABattleWithoutSetUp) {
    // Mode 17 opens its own folder and skips the blanking, the spark lookups and the func_8002630C
    // calls. Its stage uses the same y offsets as Brul's, 0x4A (74) and 0xF (15).
    call(run_17_mode);
    EXPECT_EQ(log(), joined({{"asset_open_folder(8005469C,ABAB)", "spawn_player(0)", "spawn_player(1)"},
                             stage_calls({0x800546A4, 0x4A, 0x800546A8, 0xF, 0x800546AC}),
                             {"func_80029630()", "game_main_loop()"}}));
    // The back layer keeps its full 400 rows.
    EXPECT_EQ(field(layers[0], kernel::bg_layer::height), 400u);
    EXPECT_EQ(field(camera + 0x300, object_task::callback), models::address_of::camera_intro_start);
}

TEST_F(BattleRunnerTest, PlayerTwosShouldersTurnTheModel) {
    // Player two's held 0x80 turns the yaw from 100 to 90, and 0x20 turns it to 110. When both
    // 0x80 and 0x20 are held (0xA0), the result is 90. Button 0x01 leaves the yaw at 100.
    const std::pair<uint16_t, int16_t> rows[] = {{0x80, 90}, {0x20, 110}, {0xA0, 90}, {0x01, 100}};
    const uint32_t model = 0x80300000;
    for (const auto& [held, yaw] : rows) {
        SetUp();
        set(controller(1), controller_record::held, held);
        set(controller(0), controller_record::held, 0x20);
        set(model, game_object::angles[1], 100);
        call(func_800071F0, {model});
        EXPECT_EQ(field(model, game_object::angles[1]), yaw) << held;
        // Every row makes exactly one func_80037E28 call with the model.
        EXPECT_EQ(log(), (std::vector<std::string>{"func_80037E28(80300000)"}));
    }
}

} // namespace
} // namespace quellmar::test
