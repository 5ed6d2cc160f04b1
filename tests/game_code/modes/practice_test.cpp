// Practice mode: the HUD made at the trainee's spawn, the damage read-out,
// the icon row of the input display, the move trainer with its lit icons and
// demonstration, the icons' mirrored frames, and the practice pause menu.

#include <array>

#include "menu_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::modes;
using namespace menu_buttons;

// Three regions start at fixture_tables and do not overlap: rows at +0, move tables at +0x1000 and
// move lists at +0x2000. give_move and on_row keep each side 0x400 (rows) or 0x100 (tables, lists)
// apart inside them, so both fighters can hold a move at once.
constexpr uint32_t rows = fixture_tables; // the trained fighters' transition rows
constexpr uint32_t move_tables = fixture_tables + 0x1000;
constexpr uint32_t move_lists = fixture_tables + 0x2000;

// Extends the menu fixture with fakes for element and worker creation, twelve preset icon slots,
// frame tables whose frames can be read back, and helpers that build a move and place a fighter on
// a row.
class PracticeTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        memory.set_u16(practice_player.address, 0);
        // Created elements take the x of their position record.
        callee_fakes().on("create_ui_element", [this](uint8_t* r, morvex_context* c) {
            // Each created element gets its own object, numbered from 40 by how many creations
            // came before, so the HUD's nineteen elements are objects 40 to 58.
            const uint32_t element = object(40 + static_cast<uint32_t>(made.size()));
            set(element, game_object::position[0], static_cast<int32_t>(read_u32(r, a0(c))));
            // made keeps every creation in order; tests find objects by position in it, for
            // example made[13] is the fourteenth creation.
            made.push_back({"element", element, 0});
            return_u32(c, element);
        });
        callee_fakes().on("create_worker", [this](uint8_t*, morvex_context* c) {
            // Every worker creation returns the same object 39 and records its first argument as
            // the callback.
            const uint32_t worker = object(39);
            made.push_back({"worker", worker, a0(c)});
            return_u32(c, worker);
        });
        // Slots 0 to 11 hold objects 20 to 31 until practice_init_hud replaces them. For that
        // reason the HUD test reads the slots back from memory instead of using icons.
        for (uint32_t i = 0; i < 12; i++) {
            icons[i] = object(20 + i);
            set(icons[i], game_object::flags, 0x4u);
            memory.set_u32(practice_icons[i].address, icons[i]);
        }
        // Icon frames: direction d is 100 + 2d, buttons 200 + 2b and 300 + 2b.
        for (uint32_t d = 0; d < 16; d++) memory.set_u32(practice_direction_icons.address + 4 * d, 100 + 2 * d);
        // Every base frame is even, so the lit form the trainer shows at frame + 1 (102 becomes
        // 103) never collides with another icon's base.
        for (uint32_t b = 0; b < 9; b++) memory.set_u32(practice_button_icons.address + 4 * b, 200 + 2 * b);
        for (uint32_t b = 0; b < 16; b++) memory.set_u32(practice_second_icons.address + 4 * b, 300 + 2 * b);
    }
    // A move of `codes` for the fighter of `side` (character 2), as move index 1 of its list.
    void give_move(uint32_t side, const std::vector<uint16_t>& codes) {
        // The move is found through a chain. List entry 1 (offset 4) points to move numbers 3 + i
        // at offset 0x40. The move table maps each number to transition id 10 + i, the transition
        // list maps that id to row 5 + 2i, and the row's code sits at byte 2 of its 28-byte
        // record. With two codes the steps are rows 5 and 7.
        settings(side, 2, 0);
        const uint32_t p = fighter[side].p;
        set(p, player_record::transition_rows, rows + 0x400 * side);
        set(p, player_record::move_table, move_tables + 0x100 * side);
        set(p, player_record::transition_list, move_tables + 0x80 + 0x100 * side);
        // Both sides use character 2, so they share practice_move_lists[2], and the later call
        // decides which list that entry points to.
        memory.set_u32(practice_move_lists[2].address, move_lists + 0x100 * side);
        memory.set_u32(move_lists + 0x100 * side + 4, move_lists + 0x100 * side + 0x40);
        for (uint32_t i = 0; i < codes.size(); i++) {
            const uint16_t number = static_cast<uint16_t>(3 + i);
            memory.set_u16(move_lists + 0x100 * side + 0x40 + 2 * i, number);
            memory.set_u16(move_tables + 0x100 * side + 2 * number, static_cast<uint16_t>(10 + i)); // transition id
            memory.set_u16(move_tables + 0x80 + 0x100 * side + 2 * (10 + i), static_cast<uint16_t>(5 + 2 * i)); // row
            memory.set_u16(rows + 0x400 * side + 28 * (5 + 2 * i) + 2, codes[i]);
        }
        // A zero move number ends the list, which is how the step count comes out equal to
        // codes.size().
        memory.set_u16(move_lists + 0x100 * side + 0x40 + 2 * static_cast<uint32_t>(codes.size()), 0);
    }
    // The fighter of `side` stands on row `row`.
    void on_row(uint32_t side, int16_t row) {
        set(fighter[side].p, player_record::row_index, row);
        set(fighter[side].p, player_record::row, rows + 0x400 * side + 28 * static_cast<uint32_t>(row));
    }
    // Frames of the slots that are not hidden, read in slot order 0 to 11, so the result is the
    // visible row from left to right.
    std::vector<int> row_frames() { // shown icons' frames
        std::vector<int> out;
        for (uint32_t i = 0; i < 12; i++) {
            if (!hidden(icons[i])) out.push_back(frame(icons[i]));
        }
        return out;
    }
    uint32_t icons[12] = {};
};

TEST_F(PracticeTest, TheHudIsMadeAtTheTraineesSpawn) {
    set(fighter[1].p, player_record::state_flags, 0x1u);
    set(settings_of(1), settings_record::is_computer, 1);
    set(controller(0), controller_record::remap, 1);
    set(fighter[0].p, player_record::combo_damage, 50);
    // 18 is stored first so the test shows that init overwrites it with 16 rather than leaving a
    // previous choice in place.
    memory.set_u32(practice_user_mode.address, 18);
    call(practice_init_hud);
    EXPECT_EQ(memory.u32(practice_cursor.address), 112u);
    EXPECT_EQ(memory.u32(practice_user_mode.address), 16u);
    EXPECT_EQ(memory.u32(practice_dummy_mode.address), 65u);
    // Init adds 0x200000 to the dummy's state flags and keeps the bit it already had, so 0x1
    // becomes 0x200001.
    EXPECT_EQ(field(fighter[1].p, player_record::state_flags), 0x200001u);
    EXPECT_EQ(field(settings_of(1), settings_record::is_computer), 0);
    EXPECT_EQ(field(controller(0), controller_record::remap), 0);
    EXPECT_EQ(field(fighter[0].p, player_record::combo_damage), 0);
    // 19 creations: 12 icons, 1 prompt, 1 damage label and 5 digits.
    ASSERT_EQ(made.size(), 12u + 1u + 1u + 5u); // icons, prompt, damage label, digits
    for (uint32_t i = 0; i < 12; i++) {
        const uint32_t icon = memory.u32(practice_icons[i].address);
        EXPECT_TRUE(hidden(icon));
        EXPECT_EQ(field(icon, practice_icon::index), static_cast<int32_t>(i));
        EXPECT_EQ(field(icon, game_object::update), modes::address_of::func_80033FB0);
        // Each icon is placed 20 to the right of the one before it; the x comes from a0 through
        // the create_ui_element fake.
        EXPECT_EQ(field(icon, game_object::position[0]) -
                      field(memory.u32(practice_icons[0].address), game_object::position[0]),
                  static_cast<int32_t>(20 * i));
    }
    const uint32_t prompt = memory.u32(practice_prompt.address);
    EXPECT_EQ(frame(prompt), 76);
    EXPECT_EQ(field(task_of(prompt), object_task::callback), modes::address_of::func_80033E94);
    // made[13] is the damage label; its task runs func_800332D0, the routine
    // DamageReadOutSaturates calls.
    EXPECT_EQ(field(task_of(made[13].object), object_task::callback), modes::address_of::func_800332D0);
    EXPECT_EQ(frame(made[13].object), 65);
}

// Hit damage gets two digits and combo damage gets three. Worked examples: 7 and 42 give 7,0 and
// 2,4,0; 40 and 305 give 0,4 and 5,0,3. 123 and 1234 give all nines, the same as the exact maxima
// 99 and 999.
TEST_F(PracticeTest, DamageReadOutSaturates) {
    std::array<uint32_t, 5> digits{};
    for (uint32_t i = 0; i < 5; i++) {
        digits[i] = object(60 + i);
        memory.set_u32(practice_damage_digits[i].address, digits[i]);
    }
    const struct {
        int16_t hit, combo;
        std::array<int, 5> shown; // hit units, hit tens, combo units, tens, hundreds
    } cases[] = {
        {7, 42, {7, 0, 2, 4, 0}}, {123, 1234, {9, 9, 9, 9, 9}}, {99, 999, {9, 9, 9, 9, 9}}, {40, 305, {0, 4, 5, 0, 3}}};
    for (const auto& c : cases) {
        set(fighter[0].p, player_record::last_hit_damage, c.hit);
        set(fighter[0].p, player_record::combo_damage, c.combo);
        call(func_800332D0, {0});
        std::array<int, 5> shown{};
        for (uint32_t i = 0; i < 5; i++) shown[i] = frame(digits[i]);
        EXPECT_EQ(shown, c.shown) << c.hit << " " << c.combo;
    }
}

TEST_F(PracticeTest, InputDisplayAddsNewPressesAndStartsANewRowAfterAPause) {
    // One call of func_800338D0 per input, with the mapped buttons set just before it, standing
    // for one frame.
    const auto input = [&](uint16_t buttons) {
        set(controller(0), controller_record::mapped, buttons);
        call(func_800338D0);
    };
    input(0x1012); // direction 1, buttons 2 and 1
    input(0x1012); // held: nothing new
    // 0x1016 differs from the held 0x1012 only in 0x4, so one icon (208 = 200 + 2 * 4) is added
    // and the three already shown stay.
    input(0x1016); // only bit 4 is new: first button 4
    EXPECT_EQ(row_frames(), (std::vector<int>{102, 204, 302, 208}));
    // The edge case: 45 idle calls keep the row, so the next press gives 5 icons. 46 idle calls
    // clear it, so 0x0002 starts a fresh row with 204 alone and the count 1.
    for (int i = 0; i < 45; i++) input(0);
    input(0x0001);
    EXPECT_EQ(row_frames().size(), 5u); // 45 idle calls: the row goes on
    for (int i = 0; i < 46; i++) input(0);
    input(0x0002);
    EXPECT_EQ(row_frames(), (std::vector<int>{204})); // 46: a new row
    EXPECT_EQ(memory.u16(practice_icon_count.address), 1);
}

TEST_F(PracticeTest, AFullRowMovesLeft) {
    // Thirteen adds into twelve slots: the row drops frame 1 and shifts, so slot 0 now holds frame
    // 2.
    for (uint32_t i = 1; i <= 13; i++) call(func_8003360C, {i});
    EXPECT_EQ(row_frames(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    // saved_frame follows the shift too, so the lit state and mirroring later use the moved frame
    // and not the one the slot first held.
    EXPECT_EQ(field(icons[0], practice_icon::saved_frame), 2);
    EXPECT_EQ(memory.u16(practice_icon_count.address), 12);
    call(func_8003360C, {0}); // frame 0 adds nothing
    EXPECT_EQ(row_frames().back(), 13);
}

TEST_F(PracticeTest, TheTrainerLightsEachStepAndStartsOverWhenTheMoveIsLeft) {
    give_move(0, {0x1002, 0x0010});
    memory.set_u32(practice_user_mode.address, 18);
    memory.set_u32(practice_user_move.address, 1);
    // The two steps are rows 5 and 7, as give_move builds them. Their codes 0x1002 and 0x0010
    // together show the same three frames as the 0x1012 press, and the lit count starts at zero.
    call(func_80033958);
    EXPECT_EQ(memory.u16(practice_step_count.address), 2);
    EXPECT_EQ(memory.u16(practice_steps[0].address), 5);
    EXPECT_EQ(memory.u16(practice_steps[1].address), 7);
    EXPECT_EQ(row_frames(), (std::vector<int>{102, 204, 302}));
    EXPECT_EQ(memory.u16(practice_icon_count.address), 0);

    // Row 2 matches no step, so nothing lights.
    on_row(0, 2);
    call(func_80033D64);
    EXPECT_EQ(memory.u16(practice_step.address), 0);
    // Row 5 is step 0's row. Its icons move to the next frame (102 to 103, 204 to 205), while 302
    // belongs to step 1 and stays. The step becomes 1 and the demo delay is reset to 15.
    on_row(0, 5);
    call(func_80033D64);
    EXPECT_EQ(row_frames(), (std::vector<int>{103, 205, 302})); // lit: the frame after
    EXPECT_EQ(memory.u16(practice_step.address), 1);
    EXPECT_EQ(memory.u16(practice_demo_delay.address), 15);
    call(func_80033D64); // still on the first step's row
    EXPECT_EQ(memory.u16(practice_step.address), 1);
    // Row 9 matches neither the current step nor the one before it, so every icon goes back to its
    // base frame and both the step and the lit count return to 0.
    on_row(0, 9);
    call(func_80033D64); // left the move
    EXPECT_EQ(row_frames(), (std::vector<int>{102, 204, 302}));
    EXPECT_EQ(memory.u16(practice_step.address), 0);
    EXPECT_EQ(memory.u16(practice_icon_count.address), 0);

    // The dummy's move is followed when the trainee is not training.
    give_move(1, {0x0003});
    // With user mode 16 the trainee is not training, so func_80033AB0 loads the dummy's move from
    // side 1's tables.
    memory.set_u32(practice_user_mode.address, 16);
    memory.set_u32(practice_dummy_move.address, 1);
    call(func_80033AB0);
    EXPECT_EQ(memory.u16(practice_step_count.address), 1);
    memory.set_u32(practice_dummy_move.address, 5); // no list for this index: an empty move
    call(func_80033AB0);
    EXPECT_EQ(memory.u16(practice_step_count.address), 0);
    EXPECT_TRUE(row_frames().empty());
}

// A full row is 12 lit icons. A call when the count is already 12 changes nothing and does not
// reach func_80015724.
TEST_F(PracticeTest, AThirteenthLitIconIsIgnored) {
    memory.set_u32(practice_user_mode.address, 18);
    for (uint32_t i = 0; i < 12; i++) {
        set(icons[i], practice_icon::saved_frame, 100);
        set(icons[i], game_object::timer, 100);
    }
    memory.set_u16(practice_icon_count.address, 12);
    call(func_80033774, {100});
    EXPECT_EQ(memory.u16(practice_icon_count.address), 12);
    EXPECT_TRUE(log_of("func_80015724").empty());
    memory.set_u16(practice_icon_count.address, 11);
    // With 11 lit, slot 11 takes saved frame 100 + 1 and the count check passes, so func_80015724
    // is called once with that icon.
    call(func_80033774, {100});
    EXPECT_EQ(frame(icons[11]), 101);
    EXPECT_EQ(log_of("func_80015724"), std::vector<std::string>{"func_80015724(" + hex(icons[11]) + ")"});
}

TEST_F(PracticeTest, TheDemonstrationFeedsTheMoveIntoTheController) {
    give_move(1, {0x1002, 0x0010});
    memory.set_u32(practice_dummy_mode.address, 66);
    memory.set_u32(practice_dummy_move.address, 1);
    call(func_80033AB0);
    const uint32_t prompt = object(70);
    for (uint32_t p = 0; p < 2; p++) set(controller(p), controller_record::enabled, 1);
    // Only the exact value 2 starts the demonstration, so 2 | 0x10 leaves practice_demo_on at 0.
    press(0, 2 | 0x10); // not exactly the demonstration button
    call(func_80033E94, {prompt});
    EXPECT_EQ(memory.u32(practice_demo_on.address), 0u);
    press(0, 2);
    call(func_80033E94, {prompt});
    EXPECT_EQ(memory.u32(practice_demo_on.address), 1u);
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0x4);
    EXPECT_EQ(field(controller(1), controller_record::enabled), 0); // the dummy's pad, as the dummy performs
    EXPECT_EQ(field(controller(0), controller_record::enabled), 1);
    press(0, 0);

    // fed reads the code and clears it, so each feed is counted once and the loop below can wait
    // for the next one.
    const auto fed = [&]() {
        const uint16_t code = field(controller(1), controller_record::pressed);
        set(controller(1), controller_record::pressed, 0);
        return code;
    };
    on_row(1, 0);
    // Row 0 matches no step, but the delay has already run out, so the first code goes in and
    // changed is set to 1.
    call(func_80033D64); // the delay has run out: the first step's code goes in
    EXPECT_EQ(fed(), 0x1002);
    EXPECT_EQ(field(controller(1), controller_record::changed), 1);
    on_row(1, 5);
    call(func_80033D64); // the step lights and the next code goes in at once
    EXPECT_EQ(memory.u16(practice_step.address), 1);
    EXPECT_EQ(fed(), 0x0010);
    EXPECT_EQ(memory.u16(practice_demo_delay.address), 15);
    int calls = 0;
    // The limit of 50 stops the loop if no feed ever comes; the expected count of 15 equals the
    // delay set when step 0 lit.
    while (field(controller(1), controller_record::pressed) == 0 && calls < 50) {
        call(func_80033D64); // until the fighter performs it, the code is fed again every 15 calls
        calls++;
    }
    EXPECT_EQ(calls, 15);
    EXPECT_EQ(fed(), 0x0010);
    // Row 7 is the last step's row, so the demonstration ends: the flag and mode_flags go back to
    // 0.
    on_row(1, 7);
    call(func_80033D64); // the last step: the demonstration ends
    EXPECT_EQ(memory.u32(practice_demo_on.address), 0u);
    EXPECT_EQ(field(controller(0), controller_record::enabled), 1);
    EXPECT_EQ(field(controller(1), controller_record::enabled), 0); // the other pad is left as it is
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0);
}

TEST_F(PracticeTest, ThePromptBlinksOnlyWhileAMoveIsTrained) {
    const uint32_t prompt = object(70);
    call(func_80033E94, {prompt});
    EXPECT_TRUE(hidden(prompt));
    memory.set_u32(practice_user_mode.address, 18);
    std::vector<int> flips;
    bool was = hidden(prompt);
    // The blink period traced: visibility flips on the first call after the mode becomes 18, then
    // every 13 calls (1, 14, 27).
    for (int f = 1; f <= 30; f++) {
        call(func_80033E94, {prompt});
        if (hidden(prompt) != was) flips.push_back(f);
        was = hidden(prompt);
    }
    EXPECT_EQ(flips, (std::vector<int>{1, 14, 27}));
}

TEST_F(PracticeTest, MirroredTraineeSwapsTheTwoMirroredIcons) {
    memory.set_u32(practice_user_mode.address, 18);
    set(icons[0], game_object::flags, 0u);
    const struct {
        int32_t saved;
        int16_t frame;
        uint8_t mirror;
        int16_t shown;
    } cases[] = {{49, 49, 1, 41}, {49, 50, 1, 42}, {41, 41, 1, 49}, {41, 42, 1, 50},
                 {49, 50, 0, 50}, {49, 49, 0, 49}, {30, 31, 1, 31}};
    for (const auto& c : cases) {
        set(controller(0), controller_record::mirror, c.mirror);
        set(icons[0], practice_icon::saved_frame, c.saved);
        set(icons[0], game_object::timer, c.frame);
        call(func_80033FB0, {icons[0]});
        EXPECT_EQ(frame(icons[0]), c.shown) << c.saved << " " << c.frame << " " << int(c.mirror);
    }
}

// ---- the pause menu ----

class PracticeMenuTest : public PracticeTest {
protected:
    // Both pools report 10 free entries before the pause builds its items. The sides are character
    // 2 with 3 moves and character 6 with 5 moves, which bounds the move wrap-around below.
    void SetUp() override {
        PracticeTest::SetUp();
        memory.set_u32(kernel::task_pool.address + kernel::pool_descriptor::free_count.offset, 10);
        memory.set_u32(kernel::object_pool.address + kernel::pool_descriptor::free_count.offset, 10);
        memory.set_u32(practice_prompt.address, object(70));
        memory.set_u32(practice_cursor.address, 112);
        memory.set_u32(practice_user_mode.address, 16);
        memory.set_u32(practice_dummy_mode.address, 65);
        settings(0, 2, 0);
        settings(1, 6, 0);
        memory.set_u32(practice_move_counts[2].address, 3);
        memory.set_u32(practice_move_counts[6].address, 5);
        call(practice_enter_pause, {1});
        // The worker is the last creation; every menu input is handled by its callback
        // func_800327D8.
        worker = made.back().object;
    }
    // A new input of the pausing player (player 2), taken on a fresh countdown.
    void input(uint16_t buttons) {
        set(controller(1), controller_record::mapped, buttons);
        set(controller(1), controller_record::changed, 1);
        set(worker, practice_menu::repeat, 0);
        call(func_800327D8, {worker});
    }
    int32_t cursor() { return static_cast<int32_t>(memory.u32(practice_cursor.address)); }
    uint32_t worker = 0;
};

TEST_F(PracticeMenuTest, PauseMakesTheMenuAndStopsTasks) {
    // Eight creations: seven items in practice_menu_items order, each with its own update, and
    // then the worker.
    ASSERT_EQ(made.size(), 8u);
    const uint32_t expected[] = {modes::address_of::func_80032D2C, modes::address_of::func_80032E00,
                                 modes::address_of::func_80032EDC, modes::address_of::func_8003307C,
                                 modes::address_of::func_80033124, modes::address_of::func_800331D0,
                                 modes::address_of::func_80033250};
    for (uint32_t k = 0; k < 7; k++) {
        EXPECT_EQ(field(made[k].object, game_object::update), expected[k]);
        EXPECT_EQ(memory.u32(practice_menu_items[k].address), made[k].object);
    }
    EXPECT_EQ(made.back().callback, modes::address_of::func_800327D8);
    EXPECT_EQ(field(worker, practice_menu::player), 1);
    EXPECT_EQ(memory.u8(kernel::task_freeze.address), 1);
    EXPECT_TRUE(hidden(memory.u32(practice_prompt.address)));
    // The cursor value at the pause, 112, is kept in practice_saved[2].
    EXPECT_EQ(memory.u32(practice_saved[2].address), 112u);
    EXPECT_EQ(log_of("create_ui_element").at(3), "create_ui_element(80052E90,80052DE8,ABAB)");
}

TEST_F(PracticeMenuTest, TheCursorSkipsTheMovesOfSidesThatTrainNone) {
    std::vector<int32_t> downs;
    for (int i = 0; i < 6; i++) {
        input(down);
        downs.push_back(cursor());
    }
    // With user mode 16 and dummy mode 65, moving down skips 114 and 116, the move items, and
    // wraps from 118 back to 112.
    EXPECT_EQ(downs, (std::vector<int32_t>{113, 115, 117, 118, 112, 113}));
    input(right); // user mode 17
    input(right); // 18: its move item is reachable
    input(down);
    EXPECT_EQ(cursor(), 114);
    input(up);
    input(up);
    EXPECT_EQ(cursor(), 112);
    input(up);
    EXPECT_EQ(cursor(), 118);
    input(up);
    // From 118, the first up goes to 117 and the second skips 116 and lands on 115.
    input(up); // 116 is skipped while the dummy performs nothing
    EXPECT_EQ(cursor(), 115);
}

TEST_F(PracticeMenuTest, RightAndLeftWrapTheModesAndMoves) {
    const struct {
        int32_t cursor;
        uint16_t buttons;
        uint32_t setting;
        int32_t before, after;
    } cases[] = {{113, right, practice_user_mode.address, 18, 16},  {113, left, practice_user_mode.address, 16, 18},
                 {114, right, practice_user_move.address, 2, 0},    {114, left, practice_user_move.address, 0, 2},
                 {115, right, practice_dummy_mode.address, 66, 65}, {115, left, practice_dummy_mode.address, 65, 66},
                 {116, right, practice_dummy_move.address, 4, 0},   {116, left, practice_dummy_move.address, 0, 4}};
    for (const auto& c : cases) {
        memory.set_u32(practice_cursor.address, static_cast<uint32_t>(c.cursor));
        memory.set_u32(c.setting, static_cast<uint32_t>(c.before));
        input(c.buttons);
        EXPECT_EQ(static_cast<int32_t>(memory.u32(c.setting)), c.after) << c.cursor << " " << c.buttons;
    }
}

TEST_F(PracticeMenuTest, InputsAreTakenEveryTenFramesAtMost) {
    set(controller(1), controller_record::mapped, down);
    set(controller(1), controller_record::changed, 1);
    // The first new input is taken and moves the cursor from 112 to 113.
    call(func_800327D8, {worker});
    EXPECT_EQ(cursor(), 113);
    set(controller(1), controller_record::changed, 1);
    // A second input straight after is dropped inside the countdown, yet changed is still cleared.
    call(func_800327D8, {worker});
    EXPECT_EQ(cursor(), 113);
    EXPECT_EQ(field(controller(1), controller_record::changed), 0);
    call(func_800327D8, {worker}); // no new input: the countdown starts again
    set(controller(1), controller_record::changed, 1);
    call(func_800327D8, {worker});
    EXPECT_EQ(cursor(), 115);
    // The worker draws its backdrop quad on each call.
    EXPECT_EQ(log_of("draw_translucent_quad").back(), "draw_translucent_quad(A0,0)");
}

TEST_F(PracticeMenuTest, LeavingByTheFirstItemRestoresTheSettings) {
    memory.set_u32(practice_dummy_move.address, 0);
    memory.set_u32(practice_cursor.address, 116);
    memory.set_u32(practice_dummy_mode.address, 66);
    // At 116 with dummy mode 66, the dummy's move goes from 0 to 2; leaving by item 112 restores
    // the values held at the pause.
    input(right);
    input(right);
    memory.set_u32(practice_cursor.address, 112);
    input(start);
    EXPECT_EQ(memory.u32(practice_dummy_move.address), 0u);
    EXPECT_EQ(memory.u32(practice_dummy_mode.address), 65u);
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0x40);
    EXPECT_TRUE(deleted(worker));

    const struct {
        int32_t cursor;
        uint16_t flags;
        uint16_t mode;
    } leaves[] = {{113, 0x40, 77}, {117, 0x41, 5}, {118, 0xC1, 0}};
    for (const auto& c : leaves) {
        memory.set_u16(kernel::mode_flags.address, 0);
        memory.set_u16(kernel::current_mode.address, 77);
        memory.set_u32(practice_cursor.address, static_cast<uint32_t>(c.cursor));
        input(start);
        EXPECT_EQ(memory.u16(kernel::mode_flags.address), c.flags) << c.cursor;
        EXPECT_EQ(memory.u16(kernel::current_mode.address), c.mode) << c.cursor;
    }
}

TEST_F(PracticeMenuTest, ItemsShowTheSettingsAndKeepTheModesApart) {
    const auto item = [&](uint32_t k) { return memory.u32(practice_menu_items[k].address); };
    give_move(0, {0x0001});
    settings(1, 6, 0);
    memory.set_u32(practice_user_move.address, 1);
    memory.set_u32(practice_cursor.address, 113);
    memory.set_u32(practice_user_mode.address, 18);
    memory.set_u32(practice_dummy_mode.address, 66);
    call(func_80032D2C, {item(0)});
    EXPECT_EQ(frame(item(0)), 77);
    call(func_80032E00, {item(1)});
    // Drawing the user-mode item while it shows 18 sets the dummy back to 65 and loads the user's
    // one-step move.
    EXPECT_EQ(frame(item(1)), 36);                           // 18 highlighted
    EXPECT_EQ(memory.u32(practice_dummy_mode.address), 65u); // training the user sends the dummy back
    EXPECT_EQ(memory.u16(practice_step_count.address), 1);
    call(func_8003307C, {item(3)});
    EXPECT_EQ(frame(item(3)), 66 + 2);
    call(func_80033124, {item(4)});
    EXPECT_TRUE(hidden(item(4)));

    memory.set_u32(practice_cursor.address, 115);
    memory.set_u32(practice_dummy_mode.address, 66);
    call(func_80032D2C, {item(0)});
    call(func_80032E00, {item(1)});
    // With the cursor on 115 the dummy's mode item is being edited, so the user item leaves 66
    // alone.
    EXPECT_EQ(memory.u32(practice_dummy_mode.address), 66u); // the dummy's mode is under the cursor
    call(func_80032EDC, {item(2)});
    EXPECT_EQ(frame(item(2)), 36);
    EXPECT_EQ(memory.u32(practice_user_mode.address), 16u);
    // The dummy-mode item sets the same 0x200000 state bit on the dummy that init sets.
    EXPECT_EQ(field(fighter[1].p, player_record::state_flags) & 0x200000u, 0x200000u);
    memory.set_u32(practice_dummy_move.address, 2);
    memory.set_u32(practice_cursor.address, 116);
    call(func_80032D2C, {item(0)});
    call(func_80033250, {item(6)});
    EXPECT_EQ(frame(item(6)), 11 + 2);
    call(func_80033124, {item(4)});
    EXPECT_EQ(frame(item(4)), 66 + 5);

    memory.set_u16(kernel::mode_flags.address, 0x40);
    // With mode_flags 0x40, func_80032CEC deletes item 5 and passes it to func_80015724.
    call(func_80032CEC, {item(5)});
    EXPECT_TRUE(deleted(item(5)));
    EXPECT_EQ(log_of("func_80015724").back(), "func_80015724(" + hex(item(5)) + ")");
}

} // namespace
} // namespace quellmar::test
