// The options, controls, statistics and ranking screens: the repeat rule and
// wraps, the settings written, the remap swap, the pages and the ranking.

#include <array>

#include "game_audio/memory_map.h"
#include "menu_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::modes;
using namespace menu_buttons;

// Screen tests get fixture objects through element(n), each with its own task. sounds() filters
// the log down to sound_play calls.
class MenuScreenTest : public MenuFixture {
protected:
    uint32_t element(uint32_t n) { return object(n); }
    std::vector<std::string> sounds() const { return log_of("sound_play"); }
};

// ---- options ----

class OptionsTest : public MenuScreenTest {
protected:
    // The controller element is object 0. Items use object n + 1 so they never overlap it.
    void SetUp() override {
        MenuScreenTest::SetUp();
        control = element(0);
    }
    // One frame of the controller element with both pads' words.
    void frame_with(uint16_t first, uint16_t second = 0) {
        // The default second word of 0 keeps pad 1 idle, so pad 0 drives the frame.
        press(0, first);
        press(1, second);
        call(options_update, {control});
    }
    int32_t cursor() { return field(control, options_control::cursor); }
    // Links the item to the controller element and sets its current frame, as the runner would.
    // The value updates read cursor and request through this link.
    uint32_t item(uint32_t n, int16_t first_frame) {
        const uint32_t e = element(n + 1);
        set(e, options_item::control, control);
        set(e, game_object::timer, first_frame);
        return e;
    }
    uint32_t control = 0;
};

// Up from item 0 wraps to 9, and down from 9 wraps to 0. Each move plays sound 2,1, so three moves
// give three sounds.
TEST_F(OptionsTest, CursorWrapsOverTheTenItems) {
    frame_with(up);
    EXPECT_EQ(cursor(), 9);
    frame_with(down); // a different word is taken at once
    EXPECT_EQ(cursor(), 0);
    set(control, options_control::cursor, 9);
    // A released frame resets the repeat, so the following down counts as a fresh press even after
    // the cursor was set directly.
    frame_with(0);
    frame_with(down);
    EXPECT_EQ(cursor(), 0);
    EXPECT_EQ(sounds(), (std::vector<std::string>{"sound_play(2,1)", "sound_play(2,1)", "sound_play(2,1)"}));
}

// Holding down moves the cursor on frames 1, 17 and 33, one move every 16 frames after the first.
// After three moves the cursor is 3, and a release and new press takes it to 4.
TEST_F(OptionsTest, HeldDirectionRepeatsAfterTheCountdown) {
    std::vector<int> moved_on;
    for (int f = 1; f <= 40; f++) {
        const int32_t before = cursor();
        frame_with(down);
        if (cursor() != before) moved_on.push_back(f);
    }
    EXPECT_EQ(moved_on, (std::vector<int>{1, 17, 33}));
    frame_with(0); // released: the next press counts again
    frame_with(down);
    EXPECT_EQ(cursor(), 4);
}

// Left writes request -1 and right writes 1, each with a sound. Another bit such as 0x20 leaves
// the last request (1) in place and plays nothing.
TEST_F(OptionsTest, LeftAndRightAreRequestsOtherButtonsNothing) {
    frame_with(left);
    EXPECT_EQ(field(control, options_control::request), -1);
    frame_with(right);
    EXPECT_EQ(field(control, options_control::request), 1);
    frame_with(0x0020);
    EXPECT_EQ(field(control, options_control::request), 1);
    EXPECT_EQ(sounds().size(), 2u);
}

// Pad 1's word is read only when pad 0's word is zero. On the second frame pad 0's right applies
// and pad 1's up is ignored. The two logged calls are the two sounds.
TEST_F(OptionsTest, SecondPadCountsOnlyWhenTheFirstIsIdle) {
    frame_with(0, down);
    EXPECT_EQ(cursor(), 1);
    frame_with(right, up); // player 1's word wins
    EXPECT_EQ(cursor(), 1);
    EXPECT_EQ(field(control, options_control::request), 1);
    EXPECT_EQ(callee_fakes().calls().size(), 2u);
}

// One value item's case. width (1, 2 or 4) selects how many bytes of the setting are read back.
struct ValueCase {
    const char* name;
    morvex_func_t* update;
    int32_t index;
    int16_t frame; // the item's frame before the request
    int32_t request;
    int16_t shown; // the frame after
    uint32_t setting;
    int width;
    int32_t value;
};

// Worked rows: with difficulty on frame 202, a right request shows 203 and stores 1, and a left
// request wraps to 204 and stores 2. Rounds cycle between frames 22 and 26 (stored 1 and 5). Music
// at its lowest frame, 21, wraps left to 30 and stores 32760.
const ValueCase value_cases[] = {
    {"difficulty up", options_difficulty_update, 0, 202, 1, 203, option_difficulty.address, 2, 1},
    {"difficulty wraps left", options_difficulty_update, 0, 202, -1, 204, option_difficulty.address, 2, 2},
    {"clock right from normal frame", options_timer_update, 1, 53, 1, 54, option_timer.address, 2, 0},
    {"rounds 1 left to 5", options_rounds_update, 2, 22, -1, 26, option_rounds.address, 2, 5},
    {"rounds 5 right to 1", options_rounds_update, 2, 26, 1, 22, option_rounds.address, 2, 1},
    {"audio toggles", options_audio_update, 3, 9, 1, 10, quellmar::audio::pan_disabled.address, 1, 1},
    {"music lowest left wraps to highest", options_music_update, 4, 21, -1, 30,
     quellmar::audio::music_volume_default.address, 4, 32760},
    {"music lowest stored as 1", options_music_update, 4, 22, -1, 21, quellmar::audio::music_volume_default.address, 4,
     1},
    {"sounds step", options_sfx_update, 5, 23, 1, 24, quellmar::audio::sound_volume_default.address, 4, 3 * 3640},
};

// Each case puts the cursor on the item with a pending request and runs one update. The item must
// consume the request (back to 0), change its frame and write its setting.
TEST_F(OptionsTest, ValueItemsApplyRequestsAndWriteTheirSettings) {
    for (const ValueCase& c : value_cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const uint32_t e = item(static_cast<uint32_t>(c.index), c.frame);
        set(control, options_control::cursor, c.index);
        set(control, options_control::request, c.request);
        call(c.update, {e});
        EXPECT_EQ(frame(e), c.shown);
        EXPECT_EQ(field(control, options_control::request), 0);
        // Two-byte settings are read signed so that a negative value would show as negative.
        const int32_t stored = c.width == 1   ? memory.u8(c.setting)
                               : c.width == 2 ? static_cast<int16_t>(memory.u16(c.setting))
                                              : static_cast<int32_t>(memory.u32(c.setting));
        EXPECT_EQ(stored, c.value);
    }
}

// Only the sounds item's two changes reach the audio: 0x1C70 is 7280 after the step up and 0xE38
// is 3640 after the step back. No music_set_volume is logged, and music_volume reads 7280.
TEST_F(OptionsTest, VolumesReachTheAudioOnlyWhenTheyChange) {
    memory.set_u32(quellmar::audio::music_volume_default.address, 7280);
    memory.set_u32(quellmar::audio::sound_volume_default.address, 3640);
    const uint32_t music = item(4, 22);
    const uint32_t sounds_item = item(5, 22);
    set(control, options_control::cursor, 4);
    set(control, options_control::request, 1);
    call(options_music_update, {music});
    set(control, options_control::cursor, 5);
    set(control, options_control::request, 1);
    call(options_sfx_update, {sounds_item});
    set(control, options_control::request, -1);
    call(options_sfx_update, {sounds_item});
    EXPECT_EQ(log(), (std::vector<std::string>{"sound_set_volume(2,1C70)", "sound_set_volume(2,E38)"}));
    EXPECT_EQ(memory.u32(quellmar::audio::music_volume.address), 7280u);
    EXPECT_EQ(memory.u32(quellmar::audio::sound_volume.address), 3640u);
    call(options_music_update, {music});
    EXPECT_EQ(frame(music), 13); // the cursor left: back to the normal frames
}

// Items 6 to 9 are hidden unless the cursor is on them. Start alone sets the mode, sets mode_flags
// to 1, finishes the item's task and plays sound 2,0. Start together with another bit (0x10 here)
// changes nothing.
TEST_F(OptionsTest, ScreenItemsTakeTheStartButtonAlone) {
    struct Case {
        morvex_func_t* update;
        int32_t index;
        uint16_t mode;
    };
    // Each item's target mode: controls 2, rankings 3, statistics 4, exit 0.
    const Case cases[] = {{options_controls_update, 6, 2},
                          {options_rankings_update, 7, 3},
                          {options_stats_update, 8, 4},
                          {options_exit_update, 9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        SetUp();
        memory.set_u16(kernel::current_mode.address, 77);
        const uint32_t e = item(static_cast<uint32_t>(c.index), 5);
        call(c.update, {e});
        EXPECT_TRUE(hidden(e));
        set(control, options_control::cursor, c.index);
        press(1, start | 0x10);
        call(c.update, {e});
        EXPECT_FALSE(hidden(e));
        EXPECT_EQ(memory.u16(kernel::current_mode.address), 77);
        press(1, start);
        call(c.update, {e});
        EXPECT_EQ(memory.u16(kernel::current_mode.address), c.mode);
        EXPECT_EQ(memory.u16(kernel::mode_flags.address), 1);
        EXPECT_TRUE(finished(e));
        EXPECT_EQ(sounds(), std::vector<std::string>{"sound_play(2,0)"});
    }
}

// ---- controls ----

class ControlsTest : public MenuScreenTest {
protected:
    // Two panels sit at objects 0 and 10. Each row 0 is its panel, and rows 1 to 7 are the
    // following objects. Row r starts on frame 61 + r, glyph g uses slot 7 - g and row g's button
    // is 0x100 << g. The exit, object 30, holds both panels.
    void SetUp() override {
        MenuScreenTest::SetUp();
        for (uint32_t p = 0; p < 2; p++) {
            panel[p] = element(10 * p);
            set(panel[p], controls_panel::player, static_cast<int16_t>(p));
            for (uint32_t r = 0; r < 8; r++) {
                row[p][r] = r == 0 ? panel[p] : element(10 * p + r);
                set(row[p][r], controls_row::panel, panel[p]);
                set(row[p][r], controls_row::row, static_cast<int32_t>(r));
                set(row[p][r], game_object::timer, static_cast<int16_t>(61 + r));
            }
        }
        for (uint32_t g = 0; g < 8; g++) {
            memory.set_u16(glyph_slots[g].address, static_cast<uint16_t>(7 - g)); // glyph 61 is slot 7
            memory.set_u16(row_buttons[g].address, static_cast<uint16_t>(0x100 << g));
        }
        exit = element(30);
        set(exit, controls_exit::panels[0], panel[0]);
        set(exit, controls_exit::panels[1], panel[1]);
    }
    // Writes the pad's mapped button word, which the controls screen reads instead of the pressed
    // word that press() sets.
    void raw(uint32_t p, uint16_t buttons) { set(controller(p), kernel::controller_record::mapped, buttons); }
    // One frame of player p's panel and its other rows.
    void frame_of_panel(uint32_t p) {
        // The panel updates before rows 1 to 7. That is why row 0 reacts a frame later than the
        // other rows in the swap test.
        call(controls_controller_update, {panel[p]});
        for (uint32_t r = 1; r < 8; r++) call(controls_button_update, {row[p][r]});
    }
    // Each player's map has eight 16-bit slots: player 1 starts at slot 8.
    uint16_t map(uint32_t p, uint32_t slot) { return memory.u16(kernel::button_maps[8 * p + slot].address); }
    uint32_t panel[2] = {};
    uint32_t row[2][8] = {};
    uint32_t exit = 0;
};

TEST_F(ControlsTest, AssigningAShownButtonSwapsTheRowsAndBothMapEntries) {
    raw(1, 0x4000); // down to row 1
    frame_of_panel(1);
    raw(1, 0);
    frame_of_panel(1);
    // In this setup a highlighted row shows its glyph's frame plus 9: 62 shows as 71 and later 61
    // as 70.
    EXPECT_EQ(frame(row[1][1]), 71); // highlighted
    EXPECT_EQ(frame(row[1][0]), 61);
    raw(1, 0x80 | 0x04); // glyph 62 (0x04 comes last in the glyph order), which row 1 shows
    frame_of_panel(1);
    raw(1, 0);
    frame_of_panel(1);
    // The same glyph is written back: nothing changes in effect.
    EXPECT_EQ(frame(row[1][1]), 71);
    // Glyph 62 is g = 1, so its slot is 6. That slot still holds 0x200, row 1's button (0x100 <<
    // 1).
    EXPECT_EQ(map(1, 6), 0x200);

    raw(1, 0x10); // glyph 61, shown on row 0
    frame_of_panel(1);
    raw(1, 0);
    frame_of_panel(1); // row 0 (the panel's own row, updated first) swaps on the frame after
    frame_of_panel(1);
    EXPECT_EQ(frame(row[1][1]), 70); // row 1 shows 61, highlighted
    EXPECT_EQ(frame(row[1][0]), 62); // row 0 took row 1's old glyph
    EXPECT_EQ(map(1, 7), 0x200);     // glyph 61's slot now gives row 1's button
    EXPECT_EQ(map(1, 6), 0x100);     // glyph 62's slot gives row 0's button
    EXPECT_EQ(map(0, 7), 0);         // player 1's map untouched
    EXPECT_EQ(sounds().size(), 3u);
}

// With several bits pressed, the pending glyph comes from the bit that is first in the glyph
// order. For example 0x10 beats 0x01, 0x80 beats 0x40 and 0x01 beats 0x04.
TEST_F(ControlsTest, FirstBitInGlyphOrderWinsAndACursorMoveDropsThePendingGlyph) {
    const struct {
        uint16_t buttons;
        int32_t glyph;
    } cases[] = {{0x10 | 0x01, 61}, {0x80 | 0x40, 62}, {0x02 | 0x08, 65}, {0x04, 68}, {0x01 | 0x04, 67}};
    for (const auto& c : cases) {
        SetUp();
        call(controls_handle_button_remap, {panel[0], c.buttons});
        EXPECT_EQ(field(panel[0], controls_panel::pending_glyph), c.glyph) << c.buttons;
    }
    // The panel still holds glyph 67 from the last case. Moving the cursor must drop it to 0.
    call(controls_handle_button_remap, {panel[0], 0x1000});
    EXPECT_EQ(field(panel[0], controls_panel::cursor), 8); // up from row 0 is the exit
    EXPECT_EQ(field(panel[0], controls_panel::pending_glyph), 0);
    // Down from the exit row (8) wraps back to row 0.
    call(controls_handle_button_remap, {panel[0], 0x4000});
    EXPECT_EQ(field(panel[0], controls_panel::cursor), 0);
}

// The exit is hidden until a panel's cursor is on row 8. It leaves only when both panels are on
// row 8 and start is pressed alone. It then sets mode 1 and mode_flags 1, finishes its task and
// plays a single sound.
TEST_F(ControlsTest, ExitAnswersEitherPanelsStartAlone) {
    call(controls_exit_update, {exit});
    EXPECT_TRUE(hidden(exit));
    set(panel[1], controls_panel::cursor, 8);
    press(0, start); // player 1's panel is not on the exit row
    call(controls_exit_update, {exit});
    EXPECT_FALSE(hidden(exit));
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0);
    // Start with up also pressed is refused, even from pad 1.
    press(1, start | up);
    call(controls_exit_update, {exit});
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0);
    set(panel[0], controls_panel::cursor, 8);
    press(1, start);
    call(controls_exit_update, {exit});
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 1);
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 1);
    EXPECT_TRUE(finished(exit));
    EXPECT_EQ(sounds(), std::vector<std::string>{"sound_play(2,0)"}); // once for both
}

// ---- statistics ----

class StatisticsTest : public MenuScreenTest {
protected:
    // Each of the 11 page entries is 16 bytes, and its first word points to a pointer to the page
    // name PAGEn. A nonzero background_layers gives the page change a layer to free.
    void SetUp() override {
        MenuScreenTest::SetUp();
        screen = element(0);
        for (uint32_t page = 0; page < 11; page++) {
            const uint32_t pointer = fixture_tables + 16 * page;
            const uint32_t name = fixture_tables + 0x400 + 16 * page;
            memory.set_u32(stats_pages.address + 16 * page, pointer);
            memory.set_u32(pointer, name);
            write_string(name, "PAGE" + std::to_string(page));
        }
        write_string(stats_suffix_left.address, "L");
        write_string(stats_suffix_right.address, "R");
        memory.set_u32(kernel::background_layers.address, 0x80250000);
    }
    // Setting the page and clearing the repeat before each call makes every call a fresh press
    // from a known page.
    int32_t page_after(int32_t from, uint16_t buttons) {
        set(screen, stats_screen::page, from);
        set(screen, menu_input::repeat, 0);
        press(0, buttons);
        call(stats_update, {screen});
        return field(screen, stats_screen::page);
    }
    uint32_t screen = 0;
};

// Page 9 needs unlock_character_9 and page 1 needs unlock_character_1; otherwise the move skips
// them, for example 10 left to 8. Page 5 is skipped in every case here, with the flags set or
// clear. Moves wrap both ways: 0 left to 10, 10 right to 0.
TEST_F(StatisticsTest, PagesSkipTheHiddenCharacters) {
    const struct {
        int32_t from;
        uint16_t buttons;
        uint8_t unlock_9, unlock_1;
        int32_t to;
    } cases[] = {{0, left, 1, 1, 10},  {10, left, 0, 1, 8}, {10, left, 1, 1, 9}, {4, right, 0, 0, 6},
                 {6, left, 1, 1, 4},   {0, right, 1, 0, 2}, {2, left, 1, 0, 0},  {10, right, 1, 1, 0},
                 {8, right, 0, 1, 10}, {0, right, 1, 1, 1}};
    // No SetUp runs between cases, since page_after resets the page and the repeat itself.
    for (const auto& c : cases) {
        memory.set_u8(unlock_character_9.address, c.unlock_9);
        memory.set_u8(unlock_character_1.address, c.unlock_1);
        EXPECT_EQ(page_after(c.from, c.buttons), c.to) << c.from << " " << c.buttons;
    }
}

// Moving from page 0 right to page 1 frees the old background and zeroes background_layers. It
// then builds the layer from the page name with the R suffix and plays one sound. Start alone on
// pad 1 then sets mode 1 and finishes the screen's task.
TEST_F(StatisticsTest, APageReplacesTheBackgroundAndStartLeaves) {
    memory.set_u8(unlock_character_1.address, 1);
    page_after(0, right);
    EXPECT_EQ(log_of("mem_free"), std::vector<std::string>{"mem_free(80250000)"});
    EXPECT_EQ(log_of("bg_layer_create"), std::vector<std::string>{"bg_layer_create(\"PAGE1R\",0,D,0,0,1,2000)"});
    EXPECT_EQ(sounds(), std::vector<std::string>{"sound_play(2,1)"});
    EXPECT_EQ(memory.u32(kernel::background_layers.address), 0u);
    press(0, 0);
    press(1, start);
    call(stats_update, {screen});
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 1);
    EXPECT_TRUE(finished(screen));
}

// ---- ranking ----

class RankingTest : public MenuScreenTest {
protected:
    // Each character's record is a 4-byte entry indexed by character number, holding won and lost
    // counts.
    void record(int32_t character, uint16_t won, uint16_t lost) {
        const uint32_t entry = character_stats.address + 4 * static_cast<uint32_t>(character);
        set(entry, character_stats_entry::won, won);
        set(entry, character_stats_entry::lost, lost);
    }
    std::vector<int16_t> order() {
        std::vector<int16_t> out;
        for (uint32_t i = 0; i < 11; i++) out.push_back(static_cast<int16_t>(memory.u16(rank_order[i].address)));
        return out;
    }
    int16_t percent(uint32_t c) { return static_cast<int16_t>(memory.u16(rank_percent[c].address)); }
    uint32_t pool(uint32_t i) { return memory.u32(rank_digit_pool[i].address); }
    // The shown pool elements as (x, y, frame).
    std::vector<std::array<int32_t, 3>> shown() {
        std::vector<std::array<int32_t, 3>> out;
        for (uint32_t i = 0; i < 10; i++) {
            if (hidden(pool(i))) continue;
            out.push_back(
                {field(pool(i), game_object::position[0]), field(pool(i), game_object::position[1]), frame(pool(i))});
        }
        return out;
    }
};

// Percentages are won / (won + lost) rounded half up: 1 of 3 gives 33, 2 of 3 gives 67, and 5 of 0
// losses gives 100. Equal percentages keep character order (3 before 4). Characters without
// records follow in index order. After init, all ten digit pool elements are hidden.
TEST_F(RankingTest, PercentagesRoundHalfUpAndSortWithTiesInOrder) {
    record(0, 1, 2); // 33
    record(2, 2, 1); // 67
    record(3, 1, 1); // 50
    record(4, 1, 1); // 50
    record(7, 5, 0); // 100
    call(menu_rank_init);
    EXPECT_EQ(percent(0), 33);
    EXPECT_EQ(percent(2), 67);
    EXPECT_EQ(percent(3), 50);
    EXPECT_EQ(percent(7), 100);
    EXPECT_EQ(order(), (std::vector<int16_t>{7, 2, 3, 4, 0, 1, 5, 6, 8, 9, 10}));
    EXPECT_EQ(memory.u32(rank_row_position[0].address), 75u);
    EXPECT_EQ(memory.u32(rank_row_position[1].address), 71u);
    ASSERT_EQ(made.size(), 10u);
    for (uint32_t i = 0; i < 10; i++) EXPECT_TRUE(hidden(pool(i)));
}

TEST_F(RankingTest, EmptyRecordsKeepTheOrder) {
    call(menu_rank_init);
    EXPECT_EQ(order(), (std::vector<int16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// Digits go in three columns 7 apart (50, 57, 64) on the given row, and digit d shows frame 21 +
// d. Leading zeros are hidden without shifting the rest, so 5 appears only in the last column.
// 1234, above three digits, shows frame 30 in all three.
TEST_F(RankingTest, NumbersDropLeadingZerosButKeepTheirPlace) {
    const struct {
        uint32_t value;
        std::vector<std::array<int32_t, 3>> digits;
    } cases[] = {{100, {{50, 9, 22}, {57, 9, 21}, {64, 9, 21}}},
                 {5, {{64, 9, 26}}},
                 {40, {{57, 9, 25}, {64, 9, 21}}},
                 {1234, {{50, 9, 30}, {57, 9, 30}, {64, 9, 30}}}};
    for (const auto& c : cases) {
        SetUp();
        call(menu_rank_init);
        // Resetting the next-digit index makes each number take the pool from its first element.
        memory.set_u16(rank_digit_next.address, 0);
        call(menu_rank_draw_number, {c.value, 50, 9});
        EXPECT_EQ(shown(), c.digits) << c.value;
    }
}

// After the entry fade, each update shows one ranking row. A shown row draws the character glyph
// (188 + character) and three numbers, plays a sound and waits 10 frames. A locked row draws
// nothing and waits 0. Rows step 16 down, from y 71 to 87. After the last row, input moves to
// menu_rank_handle_input.
TEST_F(RankingTest, RowsComeEveryTenFramesAndSkipHiddenCharacters) {
    record(9, 3, 0); // first in the order, but locked
    call(menu_rank_init);
    const uint32_t screen = element(20);
    const uint32_t rank_screen_element = element(21);
    memory.set_u32(rank_element.address, rank_screen_element);
    memory.set_u32(kernel::background_layers.address, 0x80250000);

    call(rank_table_update, {screen}); // the entry fade is not over
    EXPECT_EQ(field(screen, rank_screen::row), 0);
    // Rows start only once mode_flags reads 0x1000.
    memory.set_u16(kernel::mode_flags.address, 0x1000);

    call(rank_table_update, {screen}); // row 0: character 9, locked
    // The first row deletes the background layer, whether or not the row is shown.
    EXPECT_EQ(log_of("bg_layer_delete"), std::vector<std::string>{"bg_layer_delete(80250000)"});
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(field(field(screen, game_object::current_task), object_task::delay), 0);

    call(rank_table_update, {screen}); // row 1: character 0
    EXPECT_EQ(shown(),
              (std::vector<std::array<int32_t, 3>>{{75, 71, 188}, {157, 71, 21}, {212, 71, 21}, {254, 71, 21}}));
    EXPECT_EQ(field(field(screen, game_object::current_task), object_task::delay), 10);
    call(rank_table_update, {screen}); // row 2: character 1, locked
    EXPECT_TRUE(shown().empty());
    call(rank_table_update, {screen}); // row 3: character 2, one row lower
    EXPECT_EQ(shown().at(0), (std::array<int32_t, 3>{75, 87, 190}));
    // Eight of the eleven rows are shown, and the last row is character 10.
    for (int row = 4; row <= 10; row++) call(rank_table_update, {screen});
    EXPECT_EQ(shown().at(0)[2], 188 + 10 - 1);  // character 10's glyph
    EXPECT_EQ(log_of("sound_play").size(), 8u); // one per shown row
    call(rank_table_update, {screen});
    EXPECT_TRUE(hidden(rank_screen_element));
    EXPECT_EQ(field(field(screen, game_object::current_task), object_task::callback),
              modes::address_of::menu_rank_handle_input);
    // The ranking's exit takes start together with up. The options items refuse a start that has
    // other bits set.
    press(1, start | up);
    call(menu_rank_handle_input, {screen});
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 1);
    EXPECT_TRUE(finished(screen));
}

} // namespace
} // namespace quellmar::test
