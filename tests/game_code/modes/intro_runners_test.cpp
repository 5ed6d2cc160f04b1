// The character intros: the runners' call logs, the scene set-up's writes, the
// scene animations, and the text worker's scroll, START and successions.

#include "mode_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::modes;

// SetUp puts side 0 on character 3 as a human and side 1 on character 7 as the computer, with
// request 10. Previous mode 5 with running mode 18 is one of the pairs that the wait-screen test
// shows opening no wait folder, so the runner logs below have no asset_open_folder for it.
class IntroTest : public ModeFixture {
protected:
    void SetUp() override {
        ModeFixture::SetUp();
        memory.set_u16(kernel::previous_mode.address, 5);
        memory.set_u16(kernel::running_mode.address, 18);
        memory.set_u16(game_request.address, 10);
        settings(0, 3, 0, 0);
        settings(1, 7, 1, 1);
        memory.set_u32(one_player_opponent.address, 1);
    }
};

// Each row is one intro runner. folder goes to asset_open_folder, text goes to the text layer's
// bg_layer_create, and the stage values go to stage_calls in the order they are written there.
struct IntroRow {
    const char* name;
    morvex_func_t* runner;
    uint32_t folder, text, back, front, projection;
    int32_t back_y, front_y;
    uint32_t back_parallax, front_parallax;
};

// Only the tovin row uses the parallax pair 0x10000 and 0x8000; every other row has 0x2000 and
// 0x1000.
const IntroRow intro_rows[] = {
    {"brul", run_intro_brul_mode, 0x80053FB4, 0x80053FC4, 0x80053FCC, 0x80053FD0, 0x80053FD4, 74, 15, 0x2000, 0x1000},
    {"tovin", run_intro_tovin_mode, 0x80053FDC, 0x80053FEC, 0x80053FF4, 0x80053FF8, 0x80053FFC, 74, 15, 0x10000,
     0x8000},
    {"kalvoris", run_intro_kalvoris_mode, 0x80054004, 0x80054014, 0x8005401C, 0x80054020, 0x80054024, -8, 8, 0x2000,
     0x1000},
    {"serathel", run_intro_serathel_mode, 0x8005402C, 0x8005403C, 0x80054044, 0x80054048, 0x8005404C, 32, -24, 0x2000,
     0x1000},
    {"ulla", run_intro_ulla_mode, 0x80054054, 0x80054060, 0x80054068, 0x8005406C, 0x80054070, 52, 0, 0x2000, 0x1000},
    {"vantrel", run_intro_vantrel_mode, 0x80054078, 0x80054088, 0x80054090, 0x80054094, 0x80054098, 96, 8, 0x2000,
     0x1000},
    {"pavra", run_intro_pavra_mode, 0x800540A0, 0x800540B0, 0x800540B8, 0x800540BC, 0x800540C0, 94, -8, 0x2000, 0x1000},
    {"merovin", run_intro_merovin_mode, 0x800540C8, 0x800540D8, 0x800540E0, 0x800540E4, 0x800540E8, 0, -64, 0x2000,
     0x1000},
    {"throde", run_intro_throde_mode, 0x800540F0, 0x80054100, 0x80054108, 0x8005410C, 0x80054110, 26, -24, 0x2000,
     0x1000},
    {"bellaqor", run_intro_bellaqor_mode, 0x80054118, 0x80054128, 0x80054130, 0x80054134, 0x80054138, -6, 4, 0x2000,
     0x1000},
};

TEST_F(IntroTest, EveryIntroRunnerBuildsItsScene) {
    for (const int16_t request : {10, 30}) {
        for (const IntroRow& row : intro_rows) {
            // SetUp is rerun for each runner and request, so each log starts empty.
            SetUp();
            memory.set_u16(game_request.address, static_cast<uint16_t>(request));
            call(row.runner);
            // The expected log has the runner's set-up calls first, then game_main_loop, then the
            // func_8002630C calls logged after it. The folder is opened with 3000, the same number
            // that the first func_8002630C after the loop uses.
            std::vector<std::string> expected = joined({
                {"asset_open_folder(" + hex(row.folder) + ",3000)", "func_8002630C(ABAB)",
                 "create_worker(80007B68,1000)"},
                featuring(0, 0x70),
                {"bg_layer_create(" + hex(row.text) + ",0,FA,0,0,2,3000)"},
                stage_calls({row.back, row.back_y, row.front, row.front_y, row.projection, 1, row.back_parallax,
                             row.front_parallax}),
                {"game_main_loop()", "func_8002630C(3000)", "func_8002630C(ABAB)", "func_8002630C(5000)",
                 "func_8002630C(5001)"},
            });
            // The demonstration keeps the stage for its battle.
            if (request != 30) expected.push_back("func_8002630C(1)");
            EXPECT_EQ(log(), expected) << row.name << " " << request;
            // The first layer created by the fakes becomes the scroll layer, and the stored height
            // is 400.
            EXPECT_EQ(memory.u32(scroll_layer.address), layers[0]) << row.name;
            EXPECT_EQ(memory.u16(scroll_layer_height.address), 400) << row.name;
            // No layer is trimmed.
            EXPECT_EQ(field(layers[1], kernel::bg_layer::height), 400u);
        }
    }
}

// The featured fighter is player 1 whenever player 2 is the computer.
TEST_F(IntroTest, TheSceneFeaturesOneFighterAndHidesTheOther) {
    struct Row {
        uint8_t second_is_computer;
        int16_t featured_character;
        uint32_t featured_flags;
    };
    // In the first row side 1 is the computer and character 3 is featured on side 0. In the second
    // both sides are human, so side 1 is featured with character 3. In the third side 1 is the
    // computer and character 6 is on side 0. Only the character-3 rows expect 0x10000000 added to
    // the featured flags.
    const Row rows[] = {{1, 3, 0x10000001}, {0, 3, 0x10000001}, {1, 6, 0x1}};
    for (const Row& row : rows) {
        SetUp();
        // f is the featured side and s is the hidden one: f is side 0 when side 1 is the computer,
        // and side 1 otherwise.
        const uint32_t f = 1u - row.second_is_computer;
        const uint32_t s = row.second_is_computer;
        settings(1, 7, row.second_is_computer, 1);
        settings(f, row.featured_character, f == 1 ? row.second_is_computer : 0, f == 1 ? 1 : 0);
        // Every field checked below is first set to a value the call must overwrite, so each
        // expectation shows a write rather than a leftover.
        for (uint32_t side = 0; side < 2; side++) {
            set(fighter[side].object, game_object::flags, 1);
            set(fighter[side].object, game_object::position[0], 77);
            set(fighter[side].object, game_object::position[2], 77);
            set(fighter[side].p, player_record::state_flags, 0x2);
            set(controller(side), controller_record::held, 0xFF);
            set(controller(side), controller_record::enabled, 0);
            set(settings_of(side), settings_record::alternative_model, 7);
        }
        memory.set_u8(round_end_flag.address, 1);
        // The 0x71 in this argument also appears in the expected featuring(f, 0x71) log below,
        // just as the runners log featuring with 0x70.
        call(func_80007F4C, {0x100, 0xFFFF0071, 0x3000});

        EXPECT_EQ(field(settings_of(s), settings_record::alternative_model), 1);
        EXPECT_EQ(field(settings_of(f), settings_record::alternative_model), 0);
        for (uint32_t side = 0; side < 2; side++) {
            EXPECT_EQ(field(settings_of(side), settings_record::apply_ai_level), 1);
            // 0x500002 keeps the preset 0x2 and adds 0x500000, on both sides.
            EXPECT_EQ(field(fighter[side].p, player_record::state_flags), 0x500002u);
            EXPECT_EQ(field(controller(side), controller_record::held), 0);
            EXPECT_EQ(field(controller(side), controller_record::enabled), 1);
            EXPECT_EQ(field(fighter[side].tracking_task, object_task::flags), 0x80u);
        }
        // The featured fighter moves to the origin and faces 0x400. The other fighter is moved to
        // -5000 on both axes and gets flags 0x5, which is the preset 1 with 0x4 added.
        EXPECT_EQ(field(fighter[f].object, game_object::position[0]), 0);
        EXPECT_EQ(field(fighter[f].object, game_object::position[2]), 0);
        EXPECT_EQ(field(fighter[f].object, game_object::angles[1]), 0x400);
        EXPECT_EQ(field(fighter[f].object, game_object::flags), row.featured_flags);
        EXPECT_EQ(field(fighter[s].object, game_object::position[0]), -5000);
        EXPECT_EQ(field(fighter[s].object, game_object::position[2]), -5000);
        EXPECT_EQ(field(fighter[s].object, game_object::flags), 0x5u);
        EXPECT_EQ(memory.u8(round_end_flag.address), 0);
        EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0x4);
        EXPECT_EQ(memory.u32(kernel::frame_options.address), 0x4u);
        // The low byte of the first word decides the text worker.
        EXPECT_EQ(log(), joined({{"func_8002630C(ABAB)"}, featuring(f, 0x71)}));
    }
}

// Coming from the player selection or from mode 29 no wait screen is shown.
TEST_F(IntroTest, TheWaitScreenComesFromAnyOtherMode) {
    // Only 5 then 18, and 7 then 29, skip the folder; previous mode 7 or 0 with running mode 18
    // opens it.
    const std::tuple<uint16_t, uint16_t, bool> rows[] = {{5, 18, false}, {7, 29, false}, {7, 18, true}, {0, 18, true}};
    for (const auto& [previous, running, shown] : rows) {
        SetUp();
        memory.set_u16(kernel::previous_mode.address, previous);
        memory.set_u16(kernel::running_mode.address, running);
        call(func_80007F4C, {1, 112, 0x3000});
        EXPECT_EQ(log_of("asset_open_folder").size(), shown ? 1u : 0u) << previous << " " << running;
        // The wait folder is the second call logged, and it is opened with 6000 rather than the
        // 3000 used for the intro's own folder.
        if (shown) EXPECT_EQ(log()[1], "asset_open_folder(80053ED8,6000)");
    }
}

// Scene animations replace the listed combat states' animations where the
// folder holds them; a missing one leaves the state as it was.
TEST_F(IntroTest, SceneAnimationsReplaceTheListedStates) {
    // The list ends at the 0, so three states are tried, in order.
    const uint16_t states[] = {4, 17, 30, 0};
    for (uint32_t i = 0; i < 4; i++) memory.set_u16(scene_state_list.address + 2 * i, states[i]);
    // Only SCN00 and SCN02 are loaded. The list position fills the xx, so state 17, at position 1,
    // looks for SCN01 and finds nothing.
    write_string(scene_animation_name.address, "SCNxx.ANM");
    load("SCN00.ANM", 0x3000, 0x80250000);
    load("SCN02.ANM", 0x3000, 0x80260000);
    namespace combat_state = fighting::combat_state_record;
    const SceneFighter& f = fighter[1];
    const uint32_t table = field(f.model, models::model_record::animation_table);
    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t state = f.combat_states + combat_state::size * states[i];
        set(state, combat_state::animation, static_cast<int16_t>(10 + i));
        set(state, combat_state::last_frame, 5);
    }
    // The fake reports 0x10077 frames, and the states end up with 0x77 as their last frame.
    animation_frames = 0x10077;
    call(func_80007DB0, {f.p, f.object, 0x3000});

    // All three lookups pass the same address, and each found animation is installed through
    // func_80037394 under the state's animation number (10 and 12, set above). The missing one
    // logs only its lookup.
    EXPECT_EQ(log(), (std::vector<std::string>{"asset_find(80053FA8,3000)", "func_80037394(" + hex(f.model) + ",A)",
                                               "asset_find(80053FA8,3000)", "asset_find(80053FA8,3000)",
                                               "func_80037394(" + hex(f.model) + ",C)"}));
    EXPECT_EQ(string_at(scene_animation_name.address), "SCN02.ANM");
    EXPECT_EQ(memory.u32(table + 4 * 10), 0x80250000u);
    // Animation slot 11 stays empty, and state 17 keeps its last frame of 5.
    EXPECT_EQ(memory.u32(table + 4 * 11), 0u);
    EXPECT_EQ(memory.u32(table + 4 * 12), 0x80260000u);
    EXPECT_EQ(field(f.combat_states + combat_state::size * 4, combat_state::last_frame), 0x77);
    EXPECT_EQ(field(f.combat_states + combat_state::size * 17, combat_state::last_frame), 5);
    EXPECT_EQ(field(f.combat_states + combat_state::size * 30, combat_state::last_frame), 0x77);
}

class IntroTextTest : public IntroTest {
protected:
    // stand_at lets the created worker run the real func_80007B68. The text layer starts at y 250
    // with height 10, and mode flags 0x1100 are the ones under which it scrolls. clear_calls drops
    // the set-up calls, so the logs hold only the test's own calls.
    void SetUp() override {
        IntroTest::SetUp();
        stand_at({{address_of::func_80007B68, func_80007B68}});
        worker = call(create_worker, {address_of::func_80007B68, 0x1000});
        layer = call(bg_layer_create, {0, 0, 250});
        set(layer, kernel::bg_layer::height, 10u);
        memory.set_u32(scroll_layer.address, layer);
        memory.set_u16(scroll_layer_height.address, 10);
        memory.set_u16(kernel::mode_flags.address, 0x1100);
        callee_fakes().clear_calls();
    }
    uint32_t worker = 0;
    uint32_t layer = 0;
};

// One line every fourth frame until the text's bottom edge is 40 rows above
// the screen, then the battle of the computer's character.
TEST_F(IntroTextTest, TheTextScrollsAwayThenTheOpponentsBattleFollows) {
    run_workers_in_main_loop();
    call(game_main_loop);
    // Traced: the layer goes from 250 to -50, which is 300 rows at one row per fourth frame, or
    // 1200 frames. It stops where its bottom edge, -50 plus the height 10, sits at -40. The whole
    // run takes 1204 frames.
    EXPECT_EQ(frames_run[0], 1204);
    EXPECT_EQ(static_cast<int32_t>(field(layer, kernel::bg_layer::y_base)), -50);
    // The next mode is 6 plus 7, where 7 is side 1's character from SetUp, and side 1 becomes the
    // stage owner.
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 6 + 7);
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0x1180);
    EXPECT_EQ(field(settings_of(1), settings_record::stage_owner), 1);
    EXPECT_EQ(field(settings_of(0), settings_record::stage_owner), 0);
    EXPECT_EQ(field(worker, game_object::flags), 0x18u);
    EXPECT_EQ(memory.u16(kernel::fade_floor.address), 100);
    // The layer stays in the list on this way out.
    EXPECT_TRUE(log_of("bg_layer_delete").empty());
}

TEST_F(IntroTextTest, NothingMovesBeforeTheEntryFadeIsOver) {
    // Without the 0x100 bit that SetUp sets, eight calls leave the layer at 250 and player 1's
    // changed flag clear.
    memory.set_u16(kernel::mode_flags.address, 0x1000);
    for (int frame = 0; frame < 8; frame++) call(func_80007B68, {worker});
    EXPECT_EQ(static_cast<int32_t>(field(layer, kernel::bg_layer::y_base)), 250);
    EXPECT_EQ(memory.u16(kernel::fade_floor.address), 100);
    EXPECT_EQ(field(controller(0), controller_record::changed), 0);
}

// START cuts the scroll short (and only then deletes the text layer); in the
// demonstration either player's START returns to the main menu, and a full
// scroll makes player 1 computer-controlled.
TEST_F(IntroTextTest, EndingsByGameAndWayOut) {
    struct Row {
        int16_t request;
        uint32_t presser; // 2: nobody (the scroll ends)
        uint16_t next;
        uint8_t first_is_computer;
        uint8_t owners[2];
    };
    // With request 10, side 0's START and the scroll's end both lead to mode 13, and side 1's
    // START is ignored. With request 30, either side's START leads to mode 0, and only the full
    // scroll leads to mode 9 and turns side 0 into the computer.
    const Row rows[] = {
        {10, 0, 13, 0, {0, 1}}, {10, 1, 0xFFFF, 0, {0, 0}}, {10, 2, 13, 0, {0, 1}},
        {30, 0, 0, 0, {0, 0}},  {30, 1, 0, 0, {0, 0}},      {30, 2, 9, 1, {0, 0}},
    };
    for (const Row& row : rows) {
        SetUp();
        memory.set_u16(game_request.address, static_cast<uint16_t>(row.request));
        // 0xFFFF marks the mode as untouched, as in the row where nothing ends.
        memory.set_u16(kernel::current_mode.address, 0xFFFF);
        settings(0, 3, 0, 0);
        settings(1, 7, 1, 0);
        // These two values make this single call the one that ends the scroll.
        if (row.presser == 2) {
            set(layer, kernel::bg_layer::y_base, -50);
            set(worker, game_object::kind_words[1], 3);
        } else {
            press(row.presser, 0x0800);
        }
        call(func_80007B68, {worker});
        EXPECT_EQ(memory.u16(kernel::current_mode.address), row.next) << row.request << " " << row.presser;
        EXPECT_EQ(field(settings_of(0), settings_record::is_computer), row.first_is_computer);
        EXPECT_EQ(field(settings_of(0), settings_record::stage_owner), row.owners[0]);
        EXPECT_EQ(field(settings_of(1), settings_record::stage_owner), row.owners[1]);
        const bool ended = row.next != 0xFFFF;
        // Ending adds 0x81 to mode flags 0x1100. The layer is deleted only when START caused the
        // end, and player 1's changed flag is set in every row.
        EXPECT_EQ(memory.u16(kernel::mode_flags.address), ended ? 0x1181 : 0x1100);
        EXPECT_EQ(log_of("bg_layer_delete").size(), ended && row.presser != 2 ? 1u : 0u);
        EXPECT_EQ(field(controller(0), controller_record::changed), 1);
    }
}

TEST_F(IntroTextTest, StartInTheFrameTheScrollEndsIsAStart) {
    memory.set_u16(game_request.address, 30);
    set(layer, kernel::bg_layer::y_base, -50);
    set(worker, game_object::kind_words[1], 3);
    press(0, 0x0800);
    // When the scroll ends and START is pressed in the same call, START's path is taken: mode 0,
    // side 0 stays human, and the layer is deleted.
    call(func_80007B68, {worker});
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 0);
    EXPECT_EQ(field(settings_of(0), settings_record::is_computer), 0);
    EXPECT_EQ(log(), (std::vector<std::string>{"bg_layer_delete(" + hex(layer) + ")"}));
}

} // namespace
} // namespace quellmar::test
