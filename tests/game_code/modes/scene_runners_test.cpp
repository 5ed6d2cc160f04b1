// The scene runners of modes 29 to 37 and their routines: call logs, the
// fighters' placement, the ending folders by character (character 5 and
// beyond 10 open nothing), the successions they write.

#include "mode_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::modes;
namespace combat_state = fighting::combat_state_record;

class SceneRunnerTest : public ModeFixture {
protected:
    // SetUp is also called again inside the looping tests so each call starts from the same state.
    // It makes mode 30 the running mode and mode 5 the previous one, gives side 0 character 3 and
    // side 1 character 7, and gives every one of the twelve character table entries a name.
    void SetUp() override {
        ModeFixture::SetUp();
        memory.set_u16(kernel::running_mode.address, 30);
        memory.set_u16(kernel::previous_mode.address, 5);
        settings(0, 3, 0, 0);
        settings(1, 7, 1, 1);
        // Each name sits in its own 8-byte slot from 0x80054600, and the entry's word at offset 4
        // points to it. So character 3's name "CH3" is at 0x80054618, the address that mode 31's
        // path building reads. All twelve names exist, so row 11 of the ending-folder test has a
        // name too.
        for (uint32_t i = 0; i < 12; i++) {
            const uint32_t name = 0x80054600 + 8 * i;
            write_string(name, "CH" + std::to_string(i));
            memory.set_u32(fighting::character_table.address + fighting::character_entry::size * i + 4, name);
        }
    }
    // Writes two tables of ten 16-byte names: END1_i from 0x80054218 and END2_i from 0x80054328.
    // The three writes below fill the slot just past each table (0x80054218 + 16 * 10 =
    // 0x800542B8) and the one after the second table's. In the folder calls, slots the test wrote
    // are logged quoted and unwritten ones as bare addresses, such as 800542C8.
    void ending_names() {
        for (uint32_t i = 0; i < 10; i++) {
            write_string(0x80054218 + 16 * i, "END1_" + std::to_string(i));
            write_string(0x80054328 + 16 * i, "END2_" + std::to_string(i));
        }
        write_string(0x800542B8, "END1_3");
        write_string(0x800543C8, "SECOND2");
        write_string(0x800543D8, "SECOND");
    }
    // Both fighters, the camera and the stage of the ending scenes (modes 34, 35).
    std::vector<std::string> ending_stage() const {
        // Modes 34 and 35 both expect exactly this sequence. A change to one ending's stage calls
        // has to keep the other's expectations in step.
        return joined({fighters_and_camera(), stage_calls({0x80054208, -27, 0x8005420C, 8, 0x80054210})});
    }
    // rfind at position 0 is a prefix test. This drops every str_copy and str_concat call so the
    // mode 34 and 35 logs can be compared without their path-building steps.
    std::vector<std::string> without_strings() const {
        std::vector<std::string> out;
        for (const std::string& call : log()) {
            if (call.rfind("str_", 0) != 0) out.push_back(call);
        }
        return out;
    }
};

TEST_F(SceneRunnerTest, Mode29ShowsItsTitleThenTheSceneUntilPlayerOnesAnimationEnds) {
    stand_at({{address_of::wait_screen_update, wait_screen_update}, {address_of::func_80008D0C, func_80008D0C}});
    memory.set_u16(kernel::running_mode.address, 29);
    write_string(0x80054174, "MODEL29");
    load("MODEL29", 0x3000, 0, 0x80270000);
    set(fighter[0].combat_states, combat_state::last_frame, 50);
    std::vector<uint16_t> flags_in_title;
    run_workers_in_main_loop();
    // While frames_run is still empty the title's loop is running, so its mode flags are recorded.
    // After that each frame advances fighter 0's object timer by one, which is what ends the
    // scene's loop.
    before_frame = [&](int) {
        if (frames_run.empty()) {
            flags_in_title.push_back(memory.u16(kernel::mode_flags.address));
        } else {
            set(fighter[0].object, game_object::timer,
                static_cast<int16_t>(field(fighter[0].object, game_object::timer) + 1));
        }
    };
    // The mode runs twice, once with the demo word 0 and once with 1, and all recorded state is
    // cleared between runs. The only expected difference is the next mode: 32 without the demo
    // word, 33 with it.
    for (const uint16_t demo : {0, 1}) {
        memory.set_u16(demo_word.address, demo);
        memory.set_u16(kernel::mode_flags.address, 0);
        set(fighter[0].object, game_object::timer, 0);
        frames_run.clear();
        flags_in_title.clear();
        made.clear();
        callee_fakes().clear_calls();
        call(run_29_mode);

        EXPECT_EQ(frames_run, (std::vector<int>{7, 48})) << demo;
        // The title's first frame must already see 0x0410 in the flags, so they are set before its
        // main loop starts.
        EXPECT_EQ(flags_in_title.front(), 0x0410);
        // Bit 0x0400 stays from the title; the scene turns the start checks off.
        EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0x0404);
        EXPECT_EQ(memory.u16(kernel::current_mode.address), demo == 0 ? 32 : 33);
        EXPECT_EQ(log(), joined({
                             {
                                 "func_8002630C(0)",
                                 "asset_open_folder(80054140,3000)",
                                 "bg_layer_create(8005414C,0,64,0,0,2,3000)",
                                 "create_worker(80006E0C,1000)",
                                 "game_main_loop()",
                                 "osViBlack_morvex(0)",
                                 "asset_open_folder(80054154,3000)",
                                 "func_8002630C(ABAB)",
                             },
                             featuring(0, 0x15A),
                             stage_calls({0x80054164, 0x1A, 0x80054168, -24, 0x8005416C, 0}),
                             {
                                 "asset_find(80054174,3000)",
                                 "create_model_instance(80049458,1000,80008D64,80270000)",
                                 "create_worker(80008D0C,1000)",
                                 "bg_layer_delete(" + hex(layers[0]) + ")",
                                 "game_main_loop()",
                                 "func_8002630C(3000)",
                                 "func_8002630C(0)",
                                 "func_8002630C(1)",
                             },
                         }));
        // The scene model is the object created with func_80008D64 as its routine. It is turned to
        // yaw 0x400 and drawn at alpha 80.
        const Made* model = made_with(address_of::func_80008D64);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(field(model->object, game_object::angles[1]), 0x400);
        EXPECT_EQ(field(model->object, game_object::alpha), 80);
        // The second run's bg_layer_delete expects layers[0] of its own run, so the first run's
        // layers must not remain.
        layers.clear();
    }
    // These are checked after both runs. SetUp gave side 0 character 3, and mode 29 leaves it
    // character 9, owning the stage and human, with side 1 not owning it and a computer.
    EXPECT_EQ(field(settings_of(0), settings_record::character), 9);
    EXPECT_EQ(field(settings_of(0), settings_record::stage_owner), 1);
    EXPECT_EQ(field(settings_of(0), settings_record::is_computer), 0);
    EXPECT_EQ(field(settings_of(1), settings_record::stage_owner), 0);
    EXPECT_EQ(field(settings_of(1), settings_record::is_computer), 1);
}

// A scene model whose asset is not loaded is not made: the game would build
// it from the entry before the asset table.
TEST_F(SceneRunnerTest, MissingSceneModelsAreNotMade) {
    // SetUp leaves mode 30 running, so mode 29 is made the running mode before its runner is
    // called.
    memory.set_u16(kernel::running_mode.address, 29);
    call(run_29_mode);
    call(run_30_mode);
    settings(1, 2, 1, 0); // the ending's character o is side 1's
    call(run_35_mode);
    EXPECT_TRUE(log_of("create_model_instance").empty());
    // The six lookups are one from mode 29, three from mode 30 and two from mode 35. None of them
    // is followed by a model.
    EXPECT_EQ(log_of("asset_find").size(), 6u);
}

// func_80008D64 adds one to the timer but wraps to 0 once the timer has reached frame_count - 2.
// With 10 frames, 7 goes to 8, while 8 and 9 go to 0, so the loop shows timers 0 to 8. Negative
// timers just count up.
TEST_F(SceneRunnerTest, SceneModelLoops) {
    const uint32_t model = call(create_model_instance, {0, 0, 0, 0});
    model_frames = 0;
    set(field(model, game_object::model), models::model_record::frame_count, 10);
    const std::pair<int16_t, int16_t> rows[] = {{0, 1}, {7, 8}, {8, 0}, {9, 0}, {-3, -2}};
    for (const auto& [before, after] : rows) {
        set(model, game_object::timer, before);
        call(func_80008D64, {model});
        EXPECT_EQ(field(model, game_object::timer), after) << before;
    }
}

// The featured side 1 gets flag 0x10000000 and yaw 0x400. Side 0 gets flag 0x4 and is moved to x
// -5000. The mode then sets the round end flag and frame option 0x4 and hands over to mode 7.
TEST_F(SceneRunnerTest, Mode30FeaturesTheComputersFighterAndLeadsIntoBattle7) {
    write_string(0x80054190, "MODEL30");
    load("MODEL30", 0x3000, 0, 0x80280000);
    call(run_30_mode);
    // Side 1 is the computer's: it is featured here.
    EXPECT_EQ(log(), joined({
                         {
                             "func_8002630C(ABAB)",
                             "asset_open_folder(80054180,3000)",
                         },
                         featuring(1, 0x15A),
                         {
                             "create_worker(8001A674,1000)",
                             "asset_find(80053EC0,ABAB)",
                             "asset_find(80053ECC,ABAB)",
                             "asset_find(80054190,3000)",
                             "create_model_instance(80049468,1000,80008D64,80280000)",
                         },
                         stage_calls({0x8005419C, -32, 0x800541A0, 8, 0x800541A4}),
                         {"game_main_loop()", "func_8002630C(3000)"},
                     }));
    EXPECT_EQ(field(fighter[1].object, game_object::flags), 0x10000000u);
    EXPECT_EQ(field(fighter[1].object, game_object::angles[1]), 0x400);
    EXPECT_EQ(field(fighter[0].object, game_object::flags), 0x4u);
    EXPECT_EQ(field(fighter[0].object, game_object::position[0]), -5000);
    EXPECT_EQ(field(fighter[0].p, player_record::state_flags), 0x500000u);
    EXPECT_EQ(memory.u8(round_end_flag.address), 1);
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 7);
    EXPECT_EQ(memory.u32(kernel::frame_options.address), 0x4u);
    const Made* model = made_with(address_of::func_80008D64);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(field(model->object, game_object::alpha), 80);
}

// Side 0, a human here, has character 3. Its path is built by copying "/END/" into the buffer,
// then appending its name (slot 0x80054618), "/", its name again and ".W", which gives
// "/END/CH3/CH3.W". The text layer's name is the name plus "TXT", giving "CH3TXT".
TEST_F(SceneRunnerTest, Mode31ShowsTheHumansEndingText) {
    write_string(0x800541BC, "/END/");
    write_string(0x800541C0, "/");
    write_string(0x800541C4, ".W");
    write_string(0x800541C8, "TXT");
    call(run_31_mode);
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "func_800263A8()",
                         "asset_open_folder(800541AC,4000)",
                         "str_copy(\"\",800541BC)",
                         "str_concat(\"/END/\",80054618)",
                         "str_concat(\"/END/CH3\",800541C0)",
                         "str_concat(\"/END/CH3/\",80054618)",
                         "str_concat(\"/END/CH3/CH3\",800541C4)",
                         "asset_open_folder(\"/END/CH3/CH3.W\",4000)",
                         "create_worker(8001A334,1000)",
                         "str_copy(\"\",80054618)",
                         "str_concat(\"CH3\",800541C8)",
                         "bg_layer_create(\"CH3TXT\",0,28,0,0,1,4000)",
                         "bg_layer_create(800541D0,0,CD,0,0,1,4000)",
                         "game_main_loop()",
                         "func_8002630C(4000)",
                     }));
    // made[0] is the worker started with 8001A334, whose first kind word is set to 60. The scroll
    // layer is the first layer made, the "CH3TXT" text layer.
    EXPECT_EQ(field(made[0].object, game_object::kind_words[0]), 60u);
    EXPECT_EQ(memory.u32(scroll_layer.address), layers[0]);
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0x4);
    EXPECT_EQ(memory.u32(kernel::frame_options.address), 0x20u);
}

// The ending folders skip character 5: character 6 takes the sixth name and
// character 10 the tenth; character 5 and numbers beyond 10 open no folder of
// the table (the game would open an empty path: the whole root folder).
TEST_F(SceneRunnerTest, EndingFoldersByCharacter) {
    // One row per character. It holds the folders the first part opens under 0x4000 and the first
    // folders the second part opens.
    struct Row {
        int16_t character;
        std::vector<std::string> first_part;  // folders opened by mode 34 under 0x4000
        std::vector<std::string> second_part; // by mode 35, before the text's folders
    };
    // Characters 2 and 9 get their own follow-up folders, 800542D8 and 800542E8, instead of the
    // shared 800542C8, and character 2 alone gets SECOND2 in mode 35. Character 3 opens only its
    // name folder. Character 9 reads the ninth name (END1_8).
    const Row rows[] = {
        {0, {"\"END1_0\"", "800542C8"}, {"\"END2_0\"", "\"SECOND\""}},
        {3, {"\"END1_3\""}, {"\"END2_3\"", "\"SECOND\""}},
        {4, {"\"END1_4\"", "800542C8"}, {"\"END2_4\"", "\"SECOND\""}},
        {5, {"800542C8"}, {"\"SECOND\""}},
        {6, {"\"END1_5\"", "800542C8"}, {"\"END2_5\"", "\"SECOND\""}},
        {2, {"\"END1_2\"", "800542D8"}, {"\"END2_2\"", "\"SECOND2\""}},
        {9, {"\"END1_8\"", "800542E8"}, {"\"END2_8\"", "\"SECOND\""}},
        {10, {"\"END1_9\"", "800542C8"}, {"\"END2_9\"", "\"SECOND\""}},
        {11, {"800542C8"}, {"\"SECOND\""}},
    };
    for (const Row& row : rows) {
        // The row's character is applied after SetUp, because SetUp resets side 0 to character 3.
        SetUp();
        ending_names();
        // The stage owner u is side 1, so o (whose ending this is) is side 0.
        settings(0, row.character, 0, 0);
        call(run_34_mode);
        std::vector<std::string> first;
        for (const std::string& c : log_of("asset_open_folder")) {
            // Only calls ending in ",4000)" are kept, which leaves out mode 34's 800542F8 folder
            // opened under ABAB. The 18 characters of "asset_open_folder(" and the 6 of ",4000)"
            // are cut off, 24 in all, leaving only the folder argument.
            if (c.size() > 6 && c.substr(c.size() - 6) == ",4000)") first.push_back(c.substr(18, c.size() - 24));
        }
        EXPECT_EQ(first, row.first_part) << row.character;
        // Characters 2 and 9 start an extra worker, 8001A98C, before 8001A7DC. Every character
        // leads to mode 35.
        const bool own = row.character == 2 || row.character == 9;
        EXPECT_EQ(log_of("create_worker"),
                  own ? (std::vector<std::string>{"create_worker(8001A98C,1000)", "create_worker(8001A7DC,1000)"})
                      : (std::vector<std::string>{"create_worker(8001A7DC,1000)"}))
            << row.character;
        EXPECT_EQ(memory.u16(kernel::current_mode.address), 35);

        SetUp();
        ending_names();
        settings(0, row.character, 0, 0);
        call(run_35_mode);
        std::vector<std::string> second;
        // Here every folder call is kept with the same 24-character trim. The resize then keeps
        // only as many entries as the row lists, dropping the text folders that come next. If
        // fewer calls were made, it pads with empty strings, which then fail the comparison.
        for (const std::string& c : log_of("asset_open_folder")) second.push_back(c.substr(18, c.size() - 24));
        second.resize(row.second_part.size());
        EXPECT_EQ(second, row.second_part) << row.character;
    }
}

// Side 0 has character 4, so its folders are END1_4 and the shared 800542C8. Both sides'
// alternative_model is set first so the test can show that mode 34 clears it back to 0.
TEST_F(SceneRunnerTest, Mode34LogAndWrites) {
    ending_names();
    settings(0, 4, 0, 0);
    for (uint32_t side = 0; side < 2; side++) set(settings_of(side), settings_record::alternative_model, 1);
    call(run_34_mode);
    EXPECT_EQ(without_strings(), joined({
                                     {"asset_open_folder(\"END1_4\",4000)", "asset_open_folder(800542C8,4000)"},
                                     ending_stage(),
                                     {
                                         "asset_open_folder(800542F8,ABAB)",
                                         "player_apply_move(" + hex(fighter[1].p) + ",16D,1)",
                                         "player_apply_move(" + hex(fighter[0].p) + ",16E,1)",
                                         "create_worker(8001A7DC,1000)",
                                         "game_main_loop()",
                                         "func_8002630C(4000)",
                                         "func_8002630C(ABAB)",
                                     },
                                 }));
    EXPECT_EQ(memory.u8(round_end_flag.address), 1);
    EXPECT_EQ(memory.u16(round_result_ready.address), 1);
    for (uint32_t side = 0; side < 2; side++) {
        EXPECT_EQ(field(settings_of(side), settings_record::alternative_model), 0);
    }
}

// The two fighters of the ending's stage: the stage owner u at the first
// position, the other v at the second, facing each other; in the first part
// characters 9 and 2 stand apart and both face the same way.
TEST_F(SceneRunnerTest, EndingStagePlacesBothFighters) {
    // layout is func_800096D0's argument. v_character is side 1's character. The last three fields
    // are the expected x of v, the yaw of u and the flags of v.
    struct Row {
        uint32_t layout;
        int16_t v_character;
        int32_t v_x;
        int16_t u_yaw;
        uint32_t v_flags;
    };
    // With layout 0, characters 9 and 2 move v from x 1000 to 600 and 2200, and u's yaw changes
    // from 0xC00 to 0x400. Layout 1 gives character 9 the usual placement, layout 0x100 gives the
    // same result as 0 for character 2, and character 6 leaves v's flags at 0.
    const Row rows[] = {{0, 3, 1000, 0xC00, 0x10000000}, {0, 9, 600, 0x400, 0x10000000},
                        {0, 2, 2200, 0x400, 0x10000000}, {1, 9, 1000, 0xC00, 0x10000000},
                        {0, 6, 1000, 0xC00, 0},          {0x100, 2, 2200, 0x400, 0x10000000}};
    for (const Row& row : rows) {
        SetUp();
        settings(1, 1, 1, 0); // u = 0, v = 1
        // The second call only changes side 1's character; the first sets the sides up as its
        // comment gives.
        settings(1, row.v_character, 1, 0);
        // u takes words 0 and 2 of this table (x -900, z 300). v takes words 4 to 6 (x 1000 unless
        // its character moves it, y -5, z 301).
        const int32_t positions[8] = {-900, 0, 300, 0, 1000, -5, 301, 0};
        for (uint32_t i = 0; i < 8; i++)
            memory.set_u32(ending_positions.address + 4 * i, static_cast<uint32_t>(positions[i]));
        call(func_800096D0, {row.layout});
        const uint32_t u = fighter[0].object, v = fighter[1].object;
        EXPECT_EQ(field(u, game_object::position[0]), -900);
        EXPECT_EQ(field(u, game_object::position[2]), 300);
        EXPECT_EQ(field(v, game_object::position[0]), row.v_x) << row.layout << " " << row.v_character;
        EXPECT_EQ(field(v, game_object::position[1]), -5);
        EXPECT_EQ(field(v, game_object::position[2]), 301);
        EXPECT_EQ(field(v, game_object::angles[1]), 0x400);
        EXPECT_EQ(field(u, game_object::angles[1]), row.u_yaw) << row.layout << " " << row.v_character;
        EXPECT_EQ(field(v, game_object::flags), row.v_flags);
        EXPECT_EQ(field(u, game_object::flags), 0x10000000u);
        EXPECT_EQ(field(fighter[0].p, player_record::state_flags), 0x500000u);
        EXPECT_EQ(memory.u8(round_end_flag.address), 1);
        // The routine makes exactly one call to func_8001B5B0, with 80054210, the last stage
        // argument in ending_stage.
        EXPECT_EQ(log_of("func_8001B5B0"), (std::vector<std::string>{"func_8001B5B0(80054210,0)"}));
    }
}

TEST_F(SceneRunnerTest, ModeRowColoursBecomeTheFogAndClearColours) {
    // Mode rows are 32 bytes long, so row 7 starts 224 bytes into the table.
    const uint32_t row = kernel::mode_table.address + 32 * 7;
    // Bytes 12 to 14 become the clear colour and bytes 16 to 18 the fog colour, each widened to 16
    // bits. Bytes 20 and 21 are read big-endian as fog_min (0x03E8 = 1000), and bytes 22 and 23 as
    // fog_max (0xFFFE).
    const uint8_t bytes[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11, 12, 13, 0, 21, 22, 23, 0, 0x03, 0xE8, 0xFF, 0xFE};
    memory.write_bytes(row, bytes);
    call(func_8000965C, {7});
    EXPECT_EQ(memory.u16(kernel::fog_min.address), 1000);
    EXPECT_EQ(memory.u16(kernel::fog_max.address), 0xFFFE);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(memory.u16(kernel::fog_colour[i].address), 21 + i);
        EXPECT_EQ(memory.u16(kernel::clear_colour[i].address), 11 + i);
    }
}

TEST_F(SceneRunnerTest, Mode35ShowsTheTextOverTheShakingCamera) {
    ending_names();
    write_string(0x80054318, "/T/");
    write_string(0x8005431C, "/");
    write_string(0x80054320, ".W");
    write_string(0x80054324, "_TXT");
    write_string(0x800543F4, "ENDMODEL");
    write_string(0x8005440C, "EXTRA0");
    load("ENDMODEL", 0x4000, 0, 0x80290000);
    load("EXTRA0", 0x4000, 0, 0x802A0000);
    // Side 0 has character 9, so the folder is the ninth name, END2_8. The path becomes
    // "/T/CH9/CH9.W" and the text layer "CH9_TXT".
    settings(0, 9, 0, 0);
    settings(1, 7, 1, 1);
    call(run_35_mode);
    EXPECT_EQ(without_strings(), joined({
                                     {"asset_open_folder(\"END2_8\",4000)", "asset_open_folder(\"SECOND\",4000)"},
                                     ending_stage(),
                                     {
                                         "player_apply_move(" + hex(fighter[1].p) + ",FC,1)",
                                         "player_apply_move(" + hex(fighter[0].p) + ",16F,1)",
                                         "asset_open_folder(80054308,4000)",
                                         "asset_open_folder(\"/T/CH9/CH9.W\",4000)",
                                         "bg_layer_create(\"CH9_TXT\",0,FA,0,0,2,4000)",
                                         "create_worker(8001A4FC,1000)",
                                         "camera_cutscene_shake_start(" + hex(camera) + ",0)",
                                         "asset_open_folder(800543E8,4000)",
                                         "asset_find(800543F4,4000)",
                                         "create_model_instance(800494B8,1000,80008D64,80290000)",
                                         "asset_find(8005440C,4000)",
                                         "create_model_instance(800494B8,1000,0,802A0000)",
                                         "game_main_loop()",
                                         "func_800263A8()",
                                     },
                                 }));
    // Only bit 0x4 of side 1's flags is checked; its other bits are not asserted here.
    EXPECT_EQ(field(fighter[1].object, game_object::flags) & 0x4, 0x4u);
    // This text worker's third kind word is 5, while mode 36's text worker gets 4. The scroll
    // layer is the third layer made in the run, and its height is set to 400.
    const uint32_t text_worker = made_with(address_of::func_8001A4FC)->object;
    EXPECT_EQ(field(text_worker, game_object::kind_words[2]), 5u);
    EXPECT_EQ(memory.u32(scroll_layer.address), layers[2]);
    EXPECT_EQ(memory.u16(scroll_layer_height.address), 400);
    EXPECT_EQ(field(made_with(address_of::func_80008D64)->object, game_object::alpha), 80);
    // The extra model is created with no routine. It is turned to yaw -1179 and drawn fully opaque
    // (alpha 255), unlike the looping model's 80.
    const uint32_t extra = made.back().object;
    EXPECT_EQ(field(extra, game_object::flags), 0x10000000u);
    EXPECT_EQ(field(extra, game_object::angles[1]), -1179);
    EXPECT_EQ(field(extra, game_object::alpha), 255);
}

TEST_F(SceneRunnerTest, ClosingScreens) {
    call(run_37_mode);
    EXPECT_EQ(log(),
              (std::vector<std::string>{"func_800263A8()", "asset_open_folder(800541F0,4000)",
                                        "bg_layer_create(80054200,0,0,0,0,1,4000)", "create_worker(80009554,1000)",
                                        "game_main_loop()", "func_8002630C(4000)"}));
    // Mode 37 sets partial_clear and hands over to mode 36.
    EXPECT_EQ(memory.u8(kernel::partial_clear.address), 1);
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 36);

    SetUp();
    // partial_clear is set before mode 36 runs so the test can see mode 36 clear it back to 0.
    memory.set_u8(kernel::partial_clear.address, 1);
    write_string(0x80054900, "O1");
    write_string(0x80054908, "O2");
    call(run_36_mode);
    const uint32_t worker = made[0].object;
    // Neither scene model is loaded here: none is made.
    EXPECT_EQ(log(),
              (std::vector<std::string>{"func_800263A8()", "asset_open_folder(800541D8,4000)",
                                        "bg_layer_create(800541E8,0,FA,0,0,2,4000)", "create_worker(8001A4FC,1000)",
                                        "asset_find(80054900,4000)", "asset_find(80054908,4000)",
                                        "create_worker(80019F08,1000)", "game_main_loop()", "func_8002630C(4000)"}));
    // The text worker started with 8001A4FC gets 4 in its third kind word, and its first two stay
    // 0.
    EXPECT_EQ(field(worker, game_object::kind_words[2]), 4u);
    EXPECT_EQ(field(worker, game_object::kind_words[0]), 0u);
    EXPECT_EQ(field(worker, game_object::kind_words[1]), 0u);
    EXPECT_EQ(memory.u8(kernel::partial_clear.address), 0);
    EXPECT_EQ(memory.u32(scroll_layer.address), layers[0]);
    EXPECT_EQ(log().back(), "func_8002630C(4000)");
}

TEST_F(SceneRunnerTest, OnlyTheRoundWinnersStartEndsTheClosingPicture) {
    // A single closing-picture worker is reused for every row.
    const uint32_t worker = call(create_worker, {address_of::func_80009554, 0x1000});
    // Each row gives the round winner, the side that presses, the buttons it holds and whether the
    // picture ends. It ends only when the winner's own pad holds bit 0x0800: 0x0810 counts, 0x1000
    // alone does not, and the other side's 0x0800 does not.
    const std::tuple<uint16_t, uint32_t, uint16_t, bool> rows[] = {{0, 0, 0x0800, true},
                                                                   {0, 1, 0x0800, false},
                                                                   {1, 1, 0x0810, true},
                                                                   {1, 0, 0x0800, false},
                                                                   {1, 1, 0x1000, false}};
    for (const auto& [winner, presser, buttons, ends] : rows) {
        memory.set_u16(kernel::mode_flags.address, 0);
        set(worker, game_object::flags, 8);
        // Both pads are cleared first so that only the row's presser holds any buttons.
        press(0, 0);
        press(1, 0);
        memory.set_u16(round_winner.address, winner);
        press(presser, buttons);
        call(func_80009554, {worker});
        EXPECT_EQ(memory.u16(kernel::mode_flags.address), ends ? 1 : 0) << winner << presser;
        EXPECT_EQ(field(worker, game_object::flags), ends ? 0x18u : 0x8u);
    }
}

} // namespace
} // namespace quellmar::test
