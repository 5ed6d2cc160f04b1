// The title, the main menu and its requests, the attract demo cycle and the
// logo's stages.

#include "menu_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::modes;
using namespace menu_buttons;

// Both controllers are marked connected, so turning can reach every item; menu is the object the
// callbacks act on.
class MainMenuTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        menu = object(0);
        for (uint32_t p = 0; p < 2; p++) set(controller(p), kernel::controller_record::connected, 1);
    }
    uint32_t menu = 0;
};

TEST_F(MainMenuTest, RequestKeepsThePreviousOne) {
    memory.set_u16(game_request.address, 30);
    // func_800194E0 stores the new request and moves the old one, 30, into the previous slot.
    call(func_800194E0, {11});
    EXPECT_EQ(memory.u16(game_request.address), 11);
    EXPECT_EQ(memory.u16(game_request_previous.address), 30);
}

TEST_F(MainMenuTest, StartOnEachItemSetsUpItsGame) {
    struct Case {
        int32_t item;
        uint32_t player;
        uint16_t mode;
        uint8_t computer[2];
        int16_t request;
        uint8_t new_match;
    };
    // Item 0 makes the side that did not press the computer and asks for request 10 or 11
    // depending on who pressed. Item 1 asks for 20 with both sides human. Item 2 goes to mode 1
    // and leaves the settings, the request and the new-match flag untouched. Item 3 asks for 40
    // and records the presser as the practice player.
    const Case cases[] = {{0, 0, 5, {0, 1}, 10, 1},
                          {0, 1, 5, {1, 0}, 11, 1},
                          {1, 0, 5, {0, 0}, 20, 1},
                          {2, 1, 1, {7, 7}, 99, 0},
                          {3, 1, 5, {0, 0}, 40, 1}};
    for (const Case& c : cases) {
        // The trace number is the item times ten plus the player, so 31 means item 3 pressed by
        // side 1.
        SCOPED_TRACE(c.item * 10 + static_cast<int32_t>(c.player));
        SetUp();
        memory.set_u16(game_request.address, 99);
        // Ladder bytes and round wins are preset to nonzero values so that the reset, done only
        // for item 0, can be seen.
        memory.write_bytes(fighting::ladder_progress.address, std::vector<uint8_t>(22, 3));
        for (uint32_t p = 0; p < 2; p++) {
            set(settings_of(p), settings_record::is_computer, 7);
            set(settings_of(p), settings_record::round_wins, 2);
        }
        set(menu, main_menu_model::item, c.item);
        set(menu, main_menu_model::idle, 50);
        call(func_8001954C, {menu, start, c.player});
        EXPECT_EQ(memory.u16(kernel::current_mode.address), c.mode);
        EXPECT_EQ(memory.u16(kernel::mode_flags.address), 1);
        EXPECT_TRUE(finished(menu));
        EXPECT_EQ(field(menu, main_menu_model::idle), 0);
        for (uint32_t p = 0; p < 2; p++) EXPECT_EQ(field(settings_of(p), settings_record::is_computer), c.computer[p]);
        EXPECT_EQ(memory.u16(game_request.address), c.request);
        EXPECT_EQ(memory.u8(new_match_flag.address), c.new_match);
        EXPECT_EQ(log_of("sound_play"), std::vector<std::string>{"sound_play(2,0)"});
        const bool one_player = c.item == 0;
        EXPECT_EQ(memory.u8(fighting::ladder_progress.address + 21), one_player ? 0 : 3);
        EXPECT_EQ(field(settings_of(0), settings_record::round_wins), one_player ? 0 : 2);
        if (one_player) {
            EXPECT_EQ(memory.u32(one_player_opponent.address), 1 - c.player);
        }
        if (c.item == 3) {
            EXPECT_EQ(memory.u16(practice_player.address), c.player);
        }
    }
}

TEST_F(MainMenuTest, TurningSkipsVersusWithOneController) {
    const struct {
        int32_t from;
        uint16_t buttons;
        bool second_pad;
        int32_t to;
    } cases[] = {{2, left, true, 1},  {2, left, false, 0}, {0, right, false, 2},
                 {0, right, true, 1}, {0, left, false, 3}, {3, right, false, 0}};
    // Left from 0 wraps to 3, and right from 3 wraps to 0. With one controller item 1 is passed
    // over, so from 2 left goes to 0 and from 0 right goes to 2.
    for (const auto& c : cases) {
        SetUp();
        set(controller(1), kernel::controller_record::connected, c.second_pad ? 1 : 0);
        set(menu, main_menu_model::item, c.from);
        set(menu, game_object::timer, static_cast<int16_t>(20 * c.from));
        call(func_8001954C, {menu, c.buttons, 0});
        EXPECT_EQ(field(menu, main_menu_model::item), c.to) << c.from << " " << c.buttons;
        // The turn ends 20 frames after the old item's frame. For example, item 2 starts at frame
        // 40 and its turn ends at 60.
        EXPECT_EQ(field(menu, main_menu_model::turn_end), 20 * c.from + 20);
        EXPECT_EQ(field(task_of(menu), object_task::callback), modes::address_of::func_80019500);
        // The turn plays the 20 frames after the old item's frame, then shows the new item.
        int frames = 0;
        // The 100-frame cap stops the loop even if the callback is never replaced.
        while (field(task_of(menu), object_task::callback) == modes::address_of::func_80019500 && frames < 100) {
            call(func_80019500, {menu});
            frames++;
        }
        EXPECT_EQ(frames, 20);
        EXPECT_EQ(frame(menu), 20 * c.to);
    }
}

TEST_F(MainMenuTest, IdleMenuStartsTheDemoAndAnyPressResetsTheCount) {
    memory.set_u16(demo_index.address, 1);
    set(menu, main_menu_model::blink, 100000);
    // 2000 idle frames stay below the limit, so the press that follows decides where the count
    // restarts.
    for (int f = 0; f < 2000; f++) call(func_800199E0, {menu});
    press(0, 0x20); // taken
    call(func_800199E0, {menu});
    call(func_800199E0, {menu}); // held: dropped by the repeat rule, still resets
    press(0, 0);
    for (int f = 1; f < 2400; f++) call(func_800199E0, {menu});
    // One call before the 2401st there is still no demo request, which fixes the limit relative to
    // the last press.
    EXPECT_NE(memory.u16(game_request.address), 30);
    call(func_800199E0, {menu}); // the 2401st idle frame
    EXPECT_EQ(memory.u16(game_request.address), 30);
}

TEST_F(MainMenuTest, SelectedItemBlinksEveryFiveFrames) {
    set(menu, main_menu_model::item, 2);
    set(menu, game_object::timer, 40);
    std::vector<int16_t> frames;
    for (int f = 0; f < 11; f++) {
        call(func_800199E0, {menu});
        frames.push_back(frame(menu));
    }
    // Item 2's frame is 40. The blink shows 42 for five calls, then 40 for five, then 42 again.
    EXPECT_EQ(frames, (std::vector<int16_t>{42, 42, 42, 42, 42, 40, 40, 40, 40, 40, 42}));
}

TEST_F(MainMenuTest, DemosCycleThroughTheEightPairs) {
    // Each halfword of the pairs holds its own index, so the expected modes and character can be
    // read straight off them.
    for (uint32_t i = 0; i < 16; i++) memory.set_u16(demo_pairs[i].address, static_cast<uint16_t>(i));
    memory.set_u16(demo_index.address, 7);
    std::vector<uint16_t> modes_run;
    for (int demo = 0; demo < 3; demo++) {
        call(func_80019940);
        modes_run.push_back(memory.u16(kernel::current_mode.address));
        EXPECT_EQ(memory.u16(game_request.address), 30);
        EXPECT_EQ(field(settings_of(0), settings_record::stage_owner), 1);
        EXPECT_EQ(field(settings_of(1), settings_record::is_computer), 1);
        EXPECT_EQ(field(settings_of(0), settings_record::is_computer), 0);
        EXPECT_EQ(memory.u32(one_player_opponent.address), 1u);
    }
    // Index 7 uses pair 7 (words 14 and 15), then the index wraps to pair 0 and then pair 1. Each
    // mode is 18 plus the pair's first word, and side 1's character ends as 3, the second word of
    // pair 1.
    EXPECT_EQ(modes_run, (std::vector<uint16_t>{18 + 14, 18 + 0, 18 + 2}));
    EXPECT_EQ(field(settings_of(1), settings_record::character), 3);
    EXPECT_EQ(memory.u16(demo_word.address), 1);
    EXPECT_EQ(memory.u16(demo_index.address), 2);
}

TEST_F(MainMenuTest, TitleBlinksBringsInTheMenuAndIdlesIntoTheDemo) {
    const uint32_t title = object(1);
    set(title, game_object::timer, 80);
    write_string(menu_model_name.address, "MENU");
    load("MENU", 0x2000, 0, 0x80250000);
    std::vector<int> toggles;
    for (int f = 1; f <= 40; f++) {
        call(func_80019A9C, {title});
        // A toggle is recorded when the frame leaves the value expected next, which alternates
        // between 80 and 87. The frame changes every 17 calls, starting from the second call.
        if (frame(title) != (toggles.size() % 2 == 0 ? 80 : 87)) toggles.push_back(f);
    }
    EXPECT_EQ(toggles, (std::vector<int>{2, 19, 36}));
    // START from the second controller is taken, even with 0x10 pressed alongside it.
    press(1, start | 0x10);
    call(func_80019A9C, {title});
    ASSERT_EQ(made.size(), 1u);
    // The menu model gets func_800199E0 as its update and the address where the MENU load placed
    // its data, and its task waits 30 frames.
    EXPECT_EQ(log_of("create_model_instance"),
              (std::vector<std::string>{"create_model_instance(8004934C,1000," + hex(modes::address_of::func_800199E0) +
                                        ",80250000)"}));
    const uint32_t model = made[0].object;
    EXPECT_EQ(field(field(model, game_object::current_task), object_task::delay), 30);
    EXPECT_EQ(field(model, game_object::flags) & 0x1000000u, 0x1000000u);
    EXPECT_EQ(field(title, game_object::flags) & 0x10u, 0x10u);
    press(1, 0);
    // The idle count goes on after the menu appears. Calls 42 through 900 bring no demo, and the
    // 901st asks for request 30.
    for (int f = 42; f <= 900; f++) call(func_80019A9C, {title});
    EXPECT_NE(memory.u16(game_request.address), 30);
    call(func_80019A9C, {title});
    EXPECT_EQ(memory.u16(game_request.address), 30);
}

TEST_F(MainMenuTest, TitleWithoutTheMenuModelMakesNothing) {
    const uint32_t title = object(1);
    press(0, start);
    // With no MENU loaded, the title makes no model but still sets its own 0x10 flag.
    call(func_80019A9C, {title});
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(field(title, game_object::flags) & 0x10u, 0x10u);
}

TEST_F(MainMenuTest, FixedDemoIsCharacterNineInModeTwentyNine) {
    memory.set_u16(demo_word.address, 4);
    // demo_word goes up by one, from 4 to 5, and both sides are set to character 9.
    call(func_800198D0_unused);
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 29);
    EXPECT_EQ(field(settings_of(0), settings_record::character), 9);
    EXPECT_EQ(field(settings_of(1), settings_record::character), 9);
    EXPECT_EQ(memory.u16(demo_word.address), 5);
    EXPECT_EQ(memory.u16(game_request.address), 30);
}

class LogoTest : public MainMenuTest {
protected:
    void SetUp() override {
        MainMenuTest::SetUp();
        // stand_at routes the four stage addresses to their real functions, so run_until can call
        // whatever address the update word holds.
        stand_at({{modes::address_of::func_80019DE4, func_80019DE4},
                  {modes::address_of::func_80019D2C, func_80019D2C},
                  {modes::address_of::func_80019CC0, func_80019CC0},
                  {modes::address_of::func_80019C48, func_80019C48}});
        worker = object(1);
        set(worker, game_object::update, modes::address_of::func_80019DE4);
        // This address is the one expected in mem_free once the first picture's stage ends.
        memory.set_u32(kernel::background_layers.address, 0x80250000);
    }
    // Frames run until the update callback becomes `stage` (or the logo ends).
    int run_until(uint32_t stage) {
        int frames = 0;
        // The loop also stops when bit 0x1 of the mode flags is set, which is how the logo ends.
        while (field(worker, game_object::update) != stage && (memory.u16(kernel::mode_flags.address) & 1) == 0) {
            call(get_function(static_cast<int32_t>(field(worker, game_object::update))), {worker});
            frames++;
        }
        return frames;
    }
    uint32_t worker = 0;
};

TEST_F(LogoTest, StagesWaitFadeToTheSecondPictureAndEndInTheTitle) {
    memory.set_u16(kernel::fade_floor.address, 16);
    EXPECT_EQ(run_until(modes::address_of::func_80019D2C), 181);
    EXPECT_EQ(run_until(modes::address_of::func_80019CC0), 32); // 31 steps of 8 reach 248
    EXPECT_EQ(log_of("mem_free"), std::vector<std::string>{"mem_free(80250000)"});
    // The second picture's layer is created once, and the quad drawn on the thirty-first fade call
    // has level 0xF8, which is 248.
    EXPECT_EQ(log_of("bg_layer_create"), std::vector<std::string>{"bg_layer_create(800548EC,0,3C,0,B4,1,2000)"});
    EXPECT_EQ(log_of("draw_translucent_quad").at(30), "draw_translucent_quad(F8,80049BA8)");
    // From 248 down to the floor of 16 is 232, or 29 steps of 8, taken in 30 calls. The 62 quads
    // are the 32 drawn on the way up plus the 30 on the way down.
    EXPECT_EQ(run_until(modes::address_of::func_80019C48), 30); // down to 16, the floor
    EXPECT_EQ(memory.u32(kernel::fade_level.address), 16u);
    EXPECT_EQ(log_of("draw_translucent_quad").size(), 62u);
    // The last stage waits 181 calls again, then moves to mode 32 with the fade level back at 0.
    EXPECT_EQ(run_until(0), 181);
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 32);
    EXPECT_EQ(memory.u32(kernel::fade_level.address), 0u);
    EXPECT_EQ(field(worker, game_object::flags) & 0x10u, 0x10u);
    EXPECT_EQ(field(task_of(worker), object_task::flags) & 0x80u, 0x80u);
}

TEST_F(LogoTest, StartSkipsOnlyInTheAttractLoop) {
    press(0, start);
    // In mode 9 with a request other than 30, START is ignored. After request 30 is set, the same
    // START ends the logo.
    memory.set_u16(kernel::current_mode.address, 9);
    call(func_80019DE4, {worker});
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0);
    memory.set_u16(game_request.address, 30);
    call(func_80019DE4, {worker});
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 1);
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 0);
    EXPECT_EQ(field(worker, game_object::flags) & 0x10u, 0x10u);
}

} // namespace
} // namespace quellmar::test
