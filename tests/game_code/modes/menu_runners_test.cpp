// The logo, title sequence, main menu and menu-screen runners: their call
// logs, the white flash that builds the menu, the match reset, the option
// items' first frames and the controls rows' glyphs.

#include "mode_fixture.h"

#include "game_audio/memory_map.h"

namespace quellmar::test {
namespace {

using namespace quellmar::modes;

// Adds two setup helpers to ModeFixture: one sets both pads' connected bytes and one writes a
// template's first frame. The option and controls tests pass those templates to create_ui_element.
class MenuRunnerTest : public ModeFixture {
protected:
    // Writes controller_record::connected for pads 0 and 1. The logo test chooses between the logo
    // alone and the picture followed by the logo with these two bytes.
    void connected(uint8_t c0, uint8_t c1) {
        set(controller(0), controller_record::connected, c0);
        set(controller(1), controller_record::connected, c1);
    }
    // Sets only the template's first_frame field. It returns the same address so a call can be
    // used inline.
    uint32_t element_template(uint32_t address, int16_t first_frame) {
        set(address, kernel::ui_element_template::first_frame, first_frame);
        return address;
    }
};

// Runs the logo mode for three pad states: only pad 0 connected, only pad 1, and neither. Each run
// must also leave frame_options at 0x60 and mode_flags at 4.
TEST_F(MenuRunnerTest, LogoScreenOrTheNoControllerPicture) {
    const std::vector<std::string> logo{"asset_open_folder(800544B8,2000)", "bg_layer_create(800544C4,0,1E,0,B4,1,2000)",
                                        "bg_layer_create(800544C8,0,BE,0,F0,1,2000)", "create_worker(80019DE4,1000)",
                                        "game_main_loop()", "func_8002630C(2000)"};
    for (const auto& [c0, c1] : {std::pair<uint8_t, uint8_t>{1, 0}, {0, 1}, {0, 0}}) {
        // SetUp runs again for each case so the log and memory from the previous pad pair don't
        // leak into the next expectation.
        SetUp();
        connected(c0, c1);
        call(run_logo_mode);
        // Every run opens with this call, whatever the pads report.
        std::vector<std::string> expected{"func_800263A8()"};
        // The picture appears only when both bytes are zero. One connected pad on either side is
        // enough to skip it.
        if (c0 == 0 && c1 == 0) {
            // The picture's loop never ends in the game.
            for (const char* call : {"asset_open_folder(800544A0,2000)", "bg_layer_create(800544B0,0,5A,0,B4,1,2000)",
                                     "game_main_loop()"}) {
                expected.push_back(call);
            }
        }
        // The six logo calls close every run, after the picture when there is one.
        expected.insert(expected.end(), logo.begin(), logo.end());
        // The bytes are streamed as int because a uint8_t would print as a character, not as 0 or
        // 1.
        EXPECT_EQ(log(), expected) << int(c0) << int(c1);
        EXPECT_EQ(memory.u32(kernel::frame_options.address), 0x60u);
        EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0x4);
    }
}

// Runs the title sequence twice, with the mode that game_main_loop leaves behind set to 5 and then
// to 0. Only the log differs between the two runs. Each run must clear partial_clear, set
// frame_options and mode_flags, and keep the first created layer with the fixture's height.
TEST_F(MenuRunnerTest, TitleSequenceBuildsItsTextAndModels) {
    for (uint16_t next : {5, 0}) {
        SetUp();
        memory.set_u8(kernel::partial_clear.address, 1);
        layer_height = 777;
        // The fake stands in for the main loop ending: it writes the next mode the runner reads
        // after the loop. next is captured by value so each iteration sees its own value.
        callee_fakes().on("game_main_loop", [&, next](uint8_t*, morvex_context*) {
            memory.set_u16(kernel::current_mode.address, next);
        });
        call(run_intro_mode);
        // The first object the fakes made is the worker from the first create_worker call, whose
        // update must stay func_80019F40.
        const uint32_t worker = made[0].object;
        std::vector<std::string> expected{"asset_open_folder(80054474,2000)", "asset_open_folder(80054484,EEFF)",
                                          "create_worker(80019F40,1000)", "asset_find(80054900,2000)",
                                          "asset_find(80054908,2000)", "create_worker(80019F08,1000)",
                                          "bg_layer_create(80054498,0,FA,0,10000,2,2000)", "game_main_loop()",
                                          "func_8002630C(2000)"};
        // The extra EEFF cleanup call is expected only when the sequence does not go on to mode 5.
        if (next != 5) expected.push_back("func_8002630C(EEFF)");
        EXPECT_EQ(log(), expected) << next;
        EXPECT_EQ(memory.u8(kernel::partial_clear.address), 0);
        EXPECT_EQ(memory.u32(kernel::frame_options.address), 0x20u);
        EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0x4);
        EXPECT_EQ(memory.u32(scroll_layer.address), layers[0]);
        EXPECT_EQ(memory.u16(scroll_layer_height.address), 777);
        EXPECT_EQ(field(worker, game_object::update), address_of::func_80019F40);
        for (uint32_t side = 0; side < 2; side++) EXPECT_EQ(field(controller(side), controller_record::stick_off), 1);
        EXPECT_EQ(memory.u8(new_match_flag.address), 1); // the match reset ran
    }
}

// Checks how many frames the white flash needs before the menu is built at each starting fade
// level. Level 223 builds in one frame, 222 needs two, 191 two and 0 eight, so the cases bracket
// the finishing point. Each run must end with the same four build calls.
TEST_F(MenuRunnerTest, WhiteFlashBuildsTheMenuAtItsHeight) {
    struct Case {
        uint32_t level;
        int frames; // frames until the menu is built
    };
    for (const Case& c : {Case{0, 8}, Case{191, 2}, Case{223, 1}, Case{222, 2}}) {
        SetUp();
        element_template(0x800494EC, 0);
        // The worker is made through the fake so that made[0] is the flash and later objects come
        // from the build.
        const uint32_t worker = call(create_worker, {address_of::func_8000A578, 0x1000});
        memory.set_u32(kernel::fade_level.address, c.level);
        int frames = 0;
        // The loop stops once the worker's update is no longer the flash. The cap of 20 frames
        // keeps a broken flash from spinning forever.
        while (field(worker, game_object::update) == address_of::func_8000A578 && frames < 20) {
            call(func_8000A578, {worker});
            frames++;
        }
        EXPECT_EQ(frames, c.frames) << c.level;
        // The first quad is drawn at the level the test wrote, before any frame changes it.
        EXPECT_EQ(log_of("draw_translucent_quad").front(), "draw_translucent_quad(" + hex(c.level) + ",0)");
        EXPECT_EQ(memory.u16(kernel::quad_grey.address), 200);
        const std::vector<std::string> all = log();
        // The build step is exactly the last four logged calls, whatever the flash logged before
        // them.
        const std::vector<std::string> built(all.end() - 4, all.end());
        EXPECT_EQ(built, (std::vector<std::string>{"sound_stop_one(2000,8)", "bg_layer_create(80054458,0,0,0,0,1,2000)",
                                                   "create_ui_element(80049500,800494EC,2000)",
                                                   "create_worker(80020670,1000)"}));
        // made[1] is the first object made after the flash worker. Its task must wait 60 frames.
        EXPECT_EQ(field(field(made[1].object, game_object::current_task), object_task::delay), 60);
        // The camera's z is read back signed because the expected depth is negative.
        EXPECT_EQ(static_cast<int32_t>(field(camera, game_object::position[2])), -2200);
    }
}

// Starting at level 7, each frame lowers the fade by 2 (7, 5, 3, 1). On the frame after 1 the
// level stays 1 and the worker sets its deleted bit. That ends the loop after four frames, with
// quad_grey reset to 0.
TEST_F(MenuRunnerTest, FlashFadesBackTwoLevelsAFrame) {
    const uint32_t worker = call(create_worker, {address_of::func_8000A514, 0x1000});
    memory.set_u32(kernel::fade_level.address, 7);
    memory.set_u16(kernel::quad_grey.address, 200);
    std::vector<uint32_t> levels;
    // 0x10 is the same deleted bit that MenuFixture::deleted tests. The 10-frame cap stops a
    // worker that never deletes itself.
    while ((field(worker, game_object::flags) & 0x10) == 0 && levels.size() < 10) {
        call(func_8000A514, {worker});
        levels.push_back(memory.u32(kernel::fade_level.address));
    }
    EXPECT_EQ(levels, (std::vector<uint32_t>{5, 3, 1, 1}));
    EXPECT_EQ(memory.u16(kernel::quad_grey.address), 0);
}

// The main menu's title depends on the previous mode. After mode 1 it is a model built from the
// found MENUTITLE asset, with object flags 0x1000000. After mode 4 it is a UI element from a
// template. Either way its task waits 30 frames.
TEST_F(MenuRunnerTest, MainMenuTitleByTheWayIn) {
    write_string(0x8005443C, "MENUTITLE");
    load("MENUTITLE", 0x2000, 0, 0x80280000);
    element_template(0x800494C8, 0);
    for (uint16_t previous : {1, 4}) {
        SetUp();
        write_string(0x8005443C, "MENUTITLE");
        load("MENUTITLE", 0x2000, 0, 0x80280000);
        memory.set_u16(kernel::previous_mode.address, previous);
        call(run_main_menu_mode);
        // made[0] is the title object, whichever path built it.
        const Made& title = made[0];
        std::vector<std::string> expected{"func_800263A8()", "asset_open_folder(80054428,2000)",
                                          "bg_layer_create(80054430,0,0,0,0,1,2000)"};
        // Only the previous mode 1 takes the model path. Mode 4 gets the flat element instead.
        if (previous == 1) {
            expected.push_back("asset_find(8005443C,2000)");
            expected.push_back("create_model_instance(8004934C,1000,800199E0,80280000)");
            EXPECT_EQ(field(title.object, game_object::flags), 0x1000000u);
        } else {
            expected.push_back("create_ui_element(800494DC,800494C8,2000)");
        }
        for (const char* call : {"create_worker(80020670,1000)", "game_main_loop()", "func_8002630C(2000)",
                                 "func_8002630C(EEFF)"}) {
            expected.push_back(call);
        }
        EXPECT_EQ(log(), expected) << previous;
        EXPECT_EQ(field(field(title.object, game_object::current_task), object_task::delay), 30);
        EXPECT_EQ(memory.u32(kernel::frame_options.address), 0x20u);
        EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0x4);
    }
}

// Fills both players' settings and the ladder with 0xEE so that any byte the reset writes stands
// out. Each side's 18 bytes keep 0xEE except offsets 4, 5, 10 and 11, which become 0, offsets 12
// and 13, which become 0x01 and 0x90, and offset 15, which becomes 1.
TEST_F(MenuRunnerTest, MatchResetFromTheMenus) {
    memory.write_bytes(player_settings.address, std::vector<uint8_t>(36, 0xEE));
    memory.write_bytes(fighting::ladder_progress.address, std::vector<uint8_t>(22, 0xEE));
    call(func_8000A298);
    std::vector<uint8_t> settings(36);
    memory.read_bytes(player_settings.address, settings);
    // character, is_computer, (pad), ai_level, stage_owner, (pad), round_wins,
    // match_streak, start_health, +14, +15, +16, (pad)
    const std::vector<uint8_t> side{0xEE, 0xEE, 0xEE, 0xEE, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE,
                                    0, 0, 0x01, 0x90, 0xEE, 1, 0xEE, 0xEE};
    // Both sides must be reset identically, so the expected 36 bytes are the 18-byte side twice.
    std::vector<uint8_t> expected(side);
    expected.insert(expected.end(), side.begin(), side.end());
    EXPECT_EQ(settings, expected);
    std::vector<uint8_t> ladder(22);
    memory.read_bytes(fighting::ladder_progress.address, ladder);
    EXPECT_EQ(ladder, std::vector<uint8_t>(22, 0));
    EXPECT_EQ(memory.u8(new_match_flag.address), 1);
    for (uint32_t s = 0; s < 2; s++) EXPECT_EQ(field(controller(s), controller_record::enabled), 1);
}

// Checks each option item's first frame against the stored settings. Items 0 to 5 take a frame
// chosen by their setting. Items 6 to 9 keep their template's 900 + i, which shows the runner
// leaves them alone.
TEST_F(MenuRunnerTest, OptionItemsStartOnTheirSettings) {
    struct Case {
        int16_t difficulty, timer, rounds;
        uint8_t audio;
        int32_t music, sfx;
        std::vector<int16_t> frames;
    };
    // Worked pairs from the two cases: difficulty 2 gives 204 and 0 gives 202; timer 1 gives 52
    // and 0 gives 51; rounds 3 gives 14 and 1 gives 12; audio 1 gives 8 and 0 gives 7; music 32760
    // gives 20 and 3639 gives 11; sounds 1 gives 11 and 3640 gives 12.
    for (const Case& c : {Case{2, 1, 3, 1, 32760, 1, {204, 52, 14, 8, 20, 11}},
                          Case{0, 0, 1, 0, 3639, 3640, {202, 51, 12, 7, 11, 12}}}) {
        SetUp();
        for (uint32_t i = 0; i < 10; i++) element_template(0x80049548 + 20 * i, static_cast<int16_t>(900 + i));
        memory.set_u16(option_difficulty.address, static_cast<uint16_t>(c.difficulty));
        memory.set_u16(option_timer.address, static_cast<uint16_t>(c.timer));
        memory.set_u16(option_rounds.address, static_cast<uint16_t>(c.rounds));
        memory.set_u8(audio::pan_disabled.address, c.audio);
        memory.set_u32(audio::music_volume_default.address, static_cast<uint32_t>(c.music));
        memory.set_u32(audio::sound_volume_default.address, static_cast<uint32_t>(c.sfx));
        call(run_options_mode);
        // Eleven objects are made: the controller element first, then the ten items in cursor
        // order.
        ASSERT_EQ(made.size(), 11u);
        const uint32_t control = made[0].object;
        EXPECT_EQ(log_of("create_ui_element").front(), "create_ui_element(80049610,80049534,2000)");
        EXPECT_EQ(log_of("create_ui_element").back(), "create_ui_element(800496B0,800495FC,2000)");
        for (uint32_t i = 0; i < 10; i++) {
            const uint32_t item = made[1 + i].object;
            // Every item's kind_words[3] must point back to the controller element, which is how
            // items see the cursor and requests.
            EXPECT_EQ(field(item, game_object::kind_words[3]), control) << i;
            EXPECT_EQ(field(item, game_object::timer), i < 6 ? c.frames[i] : static_cast<int16_t>(900 + i)) << i;
        }
        EXPECT_EQ(log().back(), "func_8002630C(2000)");
    }
}

// Checks the glyph each controls row starts on. Rows look up their button in the player's map and
// show the glyph of the slot holding it. A button absent from the map leaves the row on its
// template frame (500 here).
TEST_F(MenuRunnerTest, ControlsRowsShowTheGlyphOfTheirSlot) {
    for (uint32_t r = 0; r < 8; r++) {
        element_template(0x800496D4 + 20 * r, 500);
        memory.set_u16(row_buttons.address + 2 * r, static_cast<uint16_t>(0x100 << r));
    }
    // Player 0's map: slot k holds row k's button; player 1's: reversed, and
    // row 0's button nowhere.
    for (uint32_t k = 0; k < 8; k++) {
        memory.set_u16(kernel::button_maps.address + 2 * k, static_cast<uint16_t>(0x100 << k));
        // k == 7 writes 0 where player 1's map would otherwise hold 0x100 << 0. That leaves row
        // 0's button out of player 1's map.
        memory.set_u16(kernel::button_maps.address + 16 + 2 * k, k == 7 ? 0 : static_cast<uint16_t>(0x100 << (7 - k)));
    }
    call(run_menu_control_mode);
    // Eighteen objects: one first, then player 0's eight rows, then player 1's eight rows, then
    // the exit. Each player's row 0 is that player's panel.
    ASSERT_EQ(made.size(), 18u);
    // Indexed by slot. For player 1, row r's button sits in slot 7 - r, so for example row 2 is
    // found in slot 5 and shows 64.
    const int16_t glyphs[] = {67, 65, 68, 66, 61, 64, 63, 62};
    for (uint32_t player = 0; player < 2; player++) {
        const uint32_t panel = made[1 + 8 * player].object;
        for (uint32_t r = 0; r < 8; r++) {
            const uint32_t row = made[1 + 8 * player + r].object;
            EXPECT_EQ(field(row, game_object::kind_words[6]), r);
            EXPECT_EQ(field(row, game_object::kind_words[3]), panel);
            const int16_t expected = player == 0 ? glyphs[r] : (r == 0 ? int16_t{500} : glyphs[7 - r]);
            EXPECT_EQ(field(row, game_object::timer), expected) << player << r;
        }
    }
    // The exit's first two kind words hold the two panels, which it checks for the exit row.
    const uint32_t exit = made[17].object;
    EXPECT_EQ(field(exit, game_object::kind_words[0]), made[1].object);
    EXPECT_EQ(field(exit, game_object::kind_words[1]), made[9].object);
    const std::vector<std::string> elements = log_of("create_ui_element");
    EXPECT_EQ(elements[0], "create_ui_element(80049788,800496C0,2000)");
    // Each player's first row is built from the same template (800496D4): element 1 for player 0
    // and element 9 for player 1.
    EXPECT_EQ(elements[1], "create_ui_element(80049798,800496D4,2000)");
    EXPECT_EQ(elements[9], "create_ui_element(800497A8,800496D4,2000)");
    EXPECT_EQ(elements[16], "create_ui_element(80049888,80049760,2000)");
    EXPECT_EQ(elements[17], "create_ui_element(80049898,80049774,2000)");
}

// The ranking runner must store its UI element in rank_element. The statistics runner makes three
// func_8002630C calls before loading and turns both sticks off.
TEST_F(MenuRunnerTest, RankingAndStatisticsScreens) {
    call(run_menu_rank_mode);
    EXPECT_EQ(log(), (std::vector<std::string>{"asset_open_folder(80054660,2000)", "bg_layer_create(8005466C,0,4,0,0,1,2000)",
                                               "create_ui_element(800498BC,800498A8,2000)", "menu_rank_init()",
                                               "game_main_loop()", "func_8002630C(2000)"}));
    EXPECT_EQ(memory.u32(rank_element.address), made[0].object);

    // SetUp runs between the two runners so the statistics log starts empty.
    SetUp();
    call(run_menu_stats_mode);
    EXPECT_EQ(log(), (std::vector<std::string>{"func_8002630C(0)", "func_8002630C(1)", "func_8002630C(ABAB)",
                                               "asset_open_folder(80054674,2000)", "bg_layer_create(80054684,0,D,0,0,1,2000)",
                                               "create_worker(80018AD0,1000)", "game_main_loop()", "func_8002630C(2000)"}));
    for (uint32_t side = 0; side < 2; side++) EXPECT_EQ(field(controller(side), controller_record::stick_off), 1);
    EXPECT_EQ(memory.u32(kernel::frame_options.address), 0x20u);
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0x4);
}

} // namespace
} // namespace quellmar::test
