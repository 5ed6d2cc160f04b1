// The player selection: the ladder's next opponent, the human cursor, the
// computer's roulette, the timer, the labels, the handicap, the end of the
// screen and the runner's set-up.

#include <array>

#include "game_audio/memory_map.h"
#include "menu_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::modes;
using namespace menu_buttons;

// Fixture for the selection routines. Each SetUp clears the forced opponent, then builds the
// versus element as object 10, the portraits as objects 0 and 1 and their labels as objects 2 and
// 3. It links each portrait to its label and to the versus element and publishes the portraits
// through selection_portraits, where the code under test finds them. Several tests call SetUp
// again to start a fresh case inside one test.
class SelectionTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        // As an int16 this is -1, the value the forced opponent returns to once it has been used
        // (see the forced-opponent test), so no opponent is forced.
        memory.set_u16(forced_opponent.address, 0xFFFF);
        // The versus element's first field is -1 until a side confirms; confirming writes that
        // side's index into it.
        versus = object(10);
        set(versus, versus_element::first, -1);
        for (uint32_t side = 0; side < 2; side++) {
            portrait_element[side] = object(side);
            label[side] = object(2 + side);
            set(portrait_element[side], portrait::player, static_cast<int16_t>(side));
            set(portrait_element[side], portrait::label, label[side]);
            set(portrait_element[side], portrait::versus, versus);
            set(label[side], player_label::player, static_cast<int32_t>(side));
            // The code under test reaches each side's portrait only through this pointer, so the
            // fixture's objects must be stored here.
            memory.set_u32(selection_portraits[side].address, portrait_element[side]);
        }
    }
    // Marks characters as beaten on side's ladder. The ladder holds one byte per character and 11
    // bytes per side, so side 1 and character 4 set byte 11 + 4 = 15.
    void beaten(uint32_t side, std::initializer_list<int> characters) {
        for (int c : characters)
            memory.set_u8(fighting::ladder_progress.address + 11 * side + static_cast<uint32_t>(c), 1);
    }
    // Returns the character offered next to side, or -1 when its ladder has nothing left.
    int32_t next_opponent(uint32_t side) { return static_cast<int32_t>(call(func_8001E188, {side})); }
    uint32_t versus = 0;
    uint32_t portrait_element[2] = {};
    uint32_t label[2] = {};
};

TEST_F(SelectionTest, TheLadderOffersOrdinaryOpponentsThenTheHumansOwnThenNineThenOne) {
    // Side 0 is the human on character 3; every call below asks for side 1's next opponent, or
    // side 0's at the end.
    settings(0, 3, 0);
    memory.set_u32(kernel::frame_counter.address, 9);
    EXPECT_EQ(next_opponent(1), 4); // of 0, 2, 4, 6, 7, 8, 10: 9 mod 7 = 2
    beaten(1, {0, 2, 4, 6, 7, 8, 10});
    // Once the seven ordinary opponents are beaten, the human's own character 3 comes next.
    EXPECT_EQ(next_opponent(1), 3);
    beaten(1, {3});
    // After the human's own character, the ladder offers 9.
    EXPECT_EQ(next_opponent(1), 9);
    beaten(1, {9});
    EXPECT_EQ(next_opponent(1), -1); // character 1 only above the lowest difficulty
    // Raising the difficulty to 1 lets character 1 into the ladder.
    memory.set_u16(option_difficulty.address, 1);
    EXPECT_EQ(next_opponent(1), 1);
    beaten(1, {1});
    EXPECT_EQ(next_opponent(1), -1);
    // Side 0's bytes were never written and the frame counter is still 9, so it gets the same pick
    // as side 1 did at first.
    EXPECT_EQ(next_opponent(0), 4); // the other side's ladder is its own

    // A fresh fixture with the human on character 1: character 3 is now an ordinary opponent and
    // is marked beaten with the rest.
    SetUp();
    settings(0, 1, 0);
    beaten(1, {0, 2, 3, 4, 6, 7, 8, 10});
    EXPECT_EQ(next_opponent(1), 9); // the human's own 1 is not offered
}

TEST_F(SelectionTest, AForcedOpponentComesFirstUnlessItIsOneNineOrTheHuman) {
    // Side 1 is the human on character 6.
    settings(1, 6, 0);
    // Forcing 1, 9 or the human's own 6 is passed over, and the forced value is left in place.
    for (int16_t forced : {1, 9, 6}) {
        memory.set_u16(forced_opponent.address, static_cast<uint16_t>(forced));
        EXPECT_NE(next_opponent(0), forced);
        EXPECT_EQ(static_cast<int16_t>(memory.u16(forced_opponent.address)), forced);
    }
    // A forced 2 is offered even though it is already beaten, and is then cleared to -1, so it is
    // used once.
    memory.set_u16(forced_opponent.address, 2);
    beaten(0, {2});
    EXPECT_EQ(next_opponent(0), 2);
    EXPECT_EQ(static_cast<int16_t>(memory.u16(forced_opponent.address)), -1);
}

// A portrait's frame is its cursor slot. Slots 0 to 4 are characters 0 to 4 and slots 5 to 9 are
// characters 6 to 10, so slot 1 is character 1 and slot 8 is character 9. While those two are
// locked the cursor steps over them, and it wraps from slot 9 to slot 0 and back.
TEST_F(SelectionTest, TheCursorSkipsLockedCharactersAndWraps) {
    const struct {
        int16_t from;
        uint16_t buttons;
        uint8_t unlock_9, unlock_1;
        int16_t to;
    } cases[] = {{0, right, 0, 0, 2}, {2, left, 0, 0, 0}, {7, right, 0, 0, 9}, {9, left, 0, 0, 7},
                 {9, right, 0, 0, 0}, {0, left, 0, 0, 9}, {7, right, 1, 1, 8}, {0, right, 1, 1, 1}};
    for (const auto& c : cases) {
        SetUp();
        memory.set_u8(unlock_character_9.address, c.unlock_9);
        memory.set_u8(unlock_character_1.address, c.unlock_1);
        set(portrait_element[1], game_object::timer, c.from);
        press(1, c.buttons);
        call(plyrsel_portrait_update, {portrait_element[1]});
        EXPECT_EQ(frame(portrait_element[1]), c.to) << c.from << " " << c.buttons;
        // Each case plays one move sound, whatever slot it lands on.
        EXPECT_EQ(log_of("sound_play"), std::vector<std::string>{"sound_play(2,7)"});
    }
}

TEST_F(SelectionTest, ConfirmRecordsTheCharacterAndGivesTheComputerItsTarget) {
    // Request 10 is the ladder with side 0 as the human.
    memory.set_u16(game_request.address, 10);
    // With the frame counter at 0, the computer is given the first open opponent as its target.
    memory.set_u32(kernel::frame_counter.address, 0);
    set(portrait_element[0], game_object::timer, 6); // character 7
    press(0, start);
    call(plyrsel_portrait_update, {portrait_element[0]});
    EXPECT_EQ(field(settings_of(0), settings_record::character), 7);
    // State 1 means the human has confirmed, which is the signal the computer's roulette waits
    // for.
    EXPECT_EQ(field(versus, versus_element::state), 1);
    EXPECT_EQ(field(versus, versus_element::characters[0]), 7);
    EXPECT_EQ(field(versus, versus_element::first), 0);
    // A flash of 20 starts the label's twenty-frame flash.
    EXPECT_EQ(field(label[0], player_label::flash), 20);
    EXPECT_EQ(field(portrait_element[1], portrait::target), 0); // the first open opponent
    EXPECT_TRUE(finished(portrait_element[0]));
    EXPECT_EQ(log_of("sound_play"), std::vector<std::string>{"sound_play(2,4)"});

    SetUp();
    // A fresh fixture in versus (request 20), with pan disabled, so the confirm sound is played
    // with 0 instead of 4.
    memory.set_u8(quellmar::audio::pan_disabled.address, 1);
    memory.set_u16(game_request.address, 20);
    press(1, start);
    call(plyrsel_portrait_update, {portrait_element[1]});
    EXPECT_EQ(log_of("sound_play"), std::vector<std::string>{"sound_play(2,0)"});
    EXPECT_EQ(field(versus, versus_element::state), 0); // versus: the handicap first
    // In versus, a confirming side moves on to the handicap handler instead of finishing.
    EXPECT_EQ(field(field(portrait_element[1], game_object::current_task), object_task::callback),
              modes::address_of::func_8001E624);
}

TEST_F(SelectionTest, InPracticeTheOtherPortraitWaitsThenFollowsTheTrainee) {
    // Request 40 is practice, with side 0 as the trainee.
    memory.set_u16(game_request.address, 40);
    memory.set_u16(practice_player.address, 0);
    press(0, right);
    press(1, right);
    // The other portrait ignores its own pad until the trainee has confirmed, and waits with a
    // repeat delay of 60.
    call(plyrsel_portrait_update, {portrait_element[1]});
    EXPECT_EQ(frame(portrait_element[1]), 0);
    EXPECT_EQ(field(portrait_element[1], menu_input::repeat), 60);
    set(versus, versus_element::state, 1);
    press(1, 0);
    set(portrait_element[1], menu_input::repeat, 0);
    call(plyrsel_portrait_update, {portrait_element[1]});
    EXPECT_EQ(frame(portrait_element[1]), 2); // moved by the trainee's pad, past the locked 1
}

// A mode flag of 0x1000 marks the entry fade as over. Each case gives a start slot and a target
// character. Locked slots are passed without costing a step. For example, slot 0 to character 7
// goes left through 10, 8 and 7: three steps of 16 frames each, plus one, is 49. A target on the
// locked character 9 is reached on the first call.
TEST_F(SelectionTest, TheRouletteRunsTheShortWayToItsTargetEverySixteenFrames) {
    memory.set_u16(kernel::mode_flags.address, 0x1000);
    settings(0, 3, 1); // the other side is the computer too
    const struct {
        int16_t slot;
        int32_t target;
        std::vector<int> visited; // characters
        int frames;
    } cases[] = {{0, 7, {10, 8, 7}, 49}, {3, 0, {2, 0}, 33}, {9, 6, {8, 7, 6}, 49}, {2, 9, {9}, 1}, {4, 6, {6}, 17}};
    for (const auto& c : cases) {
        SetUp();
        memory.set_u16(kernel::mode_flags.address, 0x1000);
        settings(0, 3, 1);
        const uint32_t e = portrait_element[1];
        set(e, game_object::timer, c.slot);
        set(e, portrait::target, c.target);
        std::vector<int> visited;
        int frames = 0;
        // The 200-frame cap ends the loop if the roulette never finishes.
        while (!finished(e) && frames < 200) {
            const int16_t before = frame(e);
            call(plyrsel_portrait_update_2, {e});
            frames++;
            // Converts a slot to its character: slots from 5 upward are one character higher.
            if (frame(e) != before) visited.push_back(frame(e) < 5 ? frame(e) : frame(e) + 1);
        }
        EXPECT_EQ(visited, c.visited) << c.slot << "->" << c.target;
        EXPECT_EQ(frames, c.frames) << c.slot << "->" << c.target; // a step every 16 frames
        // The character the roulette lands on is recorded in side 1's settings.
        EXPECT_EQ(field(settings_of(1), settings_record::character), c.target);
    }
    SetUp();
    // The first call comes before the fade flag is set, the second before the human has confirmed,
    // and neither call starts the countdown.
    call(plyrsel_portrait_update_2, {portrait_element[1]}); // entry fade not over
    memory.set_u16(kernel::mode_flags.address, 0x1000);
    call(plyrsel_portrait_update_2, {portrait_element[1]}); // the human has not confirmed
    EXPECT_EQ(field(portrait_element[1], menu_input::repeat), 0);
}

// Request 11 is the ladder with side 1 as the human. The timer shows its seconds in its own frame
// (units) and in the tens element.
TEST_F(SelectionTest, TheTimerForcesTheChoiceAfterSixtySeconds) {
    const uint32_t timer = object(12);
    const uint32_t tens = object(13);
    set(timer, selection_timer::seconds, 60);
    set(timer, selection_timer::tens_digit, tens);
    memory.set_u16(game_request.address, 11);
    set(portrait_element[1], game_object::timer, 2);
    int calls = 0;
    while (!finished(timer) && calls < 100) {
        call(func_8001E378, {timer});
        calls++;
        if (calls == 1) {
            EXPECT_EQ(frame(timer), 0);
            EXPECT_EQ(frame(tens), 6);
            // Each shown second holds the task for 60 frames.
            EXPECT_EQ(field(field(timer, game_object::current_task), object_task::delay), 60);
        }
        if (calls == 2) {
            // The second call shows 59, whose units digit is 9.
            EXPECT_EQ(frame(timer), 9);
        }
    }
    // The loop ends when the timer finishes; by then the human's portrait has been confirmed on
    // the slot it stood on, 2.
    EXPECT_EQ(calls, 62);
    EXPECT_TRUE(finished(portrait_element[1])); // the human of request 11
    EXPECT_FALSE(finished(portrait_element[0]));
    EXPECT_EQ(field(settings_of(1), settings_record::character), 2);
    EXPECT_EQ(field(label[1], player_label::flash), 20);
    // The computer's portrait is given a roulette target when the choice is forced.
    EXPECT_NE(field(portrait_element[0], portrait::target), 0x7FFF);

    SetUp();
    // Rebuilds the timer object after SetUp; seconds of -1 make the first call force the choice.
    object(12);
    set(timer, selection_timer::seconds, -1);
    memory.set_u16(game_request.address, 20);
    call(func_8001E378, {timer});
    EXPECT_TRUE(finished(portrait_element[0]));
    EXPECT_TRUE(finished(portrait_element[1]));
    // In versus both portraits are confirmed at once and the versus element goes to state 2, the
    // state the end of the screen starts from.
    EXPECT_EQ(field(versus, versus_element::state), 2);
}

// The label's timer holds its lit frame b (86 or 88); the flash shows a for two frames and then b
// for five. After 20 frames the label is finished and stays on b.
TEST_F(SelectionTest, ALabelFlashesForTwentyFrames) {
    for (uint32_t side : {0u, 1u}) {
        SetUp();
        const uint32_t l = label[side];
        set(l, game_object::timer, static_cast<int16_t>(86 + 2 * side));
        set(l, player_label::flash, 20);
        std::vector<int16_t> frames;
        for (int f = 0; f < 20; f++) {
            call(plyrsel_player_label_update, {l});
            frames.push_back(frame(l));
        }
        const int16_t a = static_cast<int16_t>(85 + 2 * side), b = static_cast<int16_t>(86 + 2 * side);
        EXPECT_EQ(frames, (std::vector<int16_t>{a, a, b, b, b, b, b, a, a, b, b, b, b, b, a, a, b, b, b, b}));
        EXPECT_TRUE(finished(l));
        call(plyrsel_player_label_update, {l});
        EXPECT_EQ(frame(l), b);
    }
}

// A practice label for side 0, with 20 in the timer and 41 in frame_sum.
TEST_F(SelectionTest, PracticeLabelPassesToTheComputersSide) {
    const uint32_t l = object(14);
    set(l, game_object::timer, 20);
    set(l, player_label::frame_sum, 41);
    set(l, player_label::player, 0);
    call(plyrsel_practice_user_update, {l});
    call(plyrsel_practice_user_update, {l});
    // Two calls without input leave the label on frame 21.
    EXPECT_EQ(frame(l), 21);
    press(0, start);
    call(plyrsel_practice_user_update, {l});
    // Start moves the label over to the computer's side: its frame, frame_sum, x and player
    // change, and its task switches to plyrsel_practice_cpu_update.
    EXPECT_EQ(frame(l), 26);
    EXPECT_EQ(field(l, player_label::frame_sum), 53);
    EXPECT_EQ(field(l, game_object::position[0]), 245);
    EXPECT_EQ(field(l, player_label::player), 1);
    EXPECT_EQ(field(field(l, game_object::current_task), object_task::callback),
              modes::address_of::plyrsel_practice_cpu_update);
    call(plyrsel_practice_cpu_update, {l});
    // The label takes flag 0x10 only while the computer label (label[1]) is flashing.
    EXPECT_EQ(field(l, game_object::flags), 0u);
    set(label[1], player_label::flash, 20);
    call(plyrsel_practice_cpu_update, {l});
    EXPECT_EQ(field(l, game_object::flags), 0x10u);
}

// Each case gives a request, the computer's side, side 0's match streak, the first side to confirm
// and both characters. The expected mode and stage owners follow from these. On the ladder's first
// match the mode is 18 plus the human's character (21), and the human's side owns the stage. Later
// matches use 6 plus the computer's character (13). A match against character 1 goes to mode 30.
// In versus the first side to confirm supplies 6 plus its own character (14).
TEST_F(SelectionTest, TheEndWritesTheChoicesAndPicksTheNextMode) {
    struct Case {
        const char* name;
        int16_t request;
        uint32_t computer;
        int16_t streak;
        int32_t first;
        int32_t characters[2];
        uint16_t mode;
        uint8_t owners[2];
    };
    const Case cases[] = {
        {"ladder's first match: the human's stage", 10, 1, 0, 0, {3, 7}, 18 + 3, {1, 0}},
        {"ladder goes on: the computer's stage", 10, 1, 2, 0, {3, 7}, 6 + 7, {0, 1}},
        {"ladder against character 1", 11, 0, 2, 0, {1, 4}, 30, {1, 0}},
        {"versus: the first to confirm", 20, 0, 0, 1, {2, 8}, 6 + 8, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        memory.set_u16(game_request.address, static_cast<uint16_t>(c.request));
        memory.set_u32(one_player_opponent.address, c.computer);
        set(settings_of(0), settings_record::match_streak, c.streak);
        for (uint32_t side = 0; side < 2; side++) {
            set(versus, versus_element::characters[side], c.characters[side]);
            set(settings_of(side), settings_record::start_health, static_cast<int16_t>(399 - side));
            set(settings_of(side), settings_record::round_wins, 2);
            set(settings_of(side), settings_record::stage_owner, 5);
        }
        set(versus, versus_element::first, c.first);
        set(versus, versus_element::state, 2);
        set(versus, game_object::flags, 0x4u);
        // The first call moves to state 3, sets flag 0x4000000 on the portrait and waits 10
        // frames.
        call(plyrsel_image_vs_update, {versus});
        EXPECT_EQ(field(versus, versus_element::state), 3);
        EXPECT_EQ(field(portrait_element[0], game_object::flags), 0x4000000u);
        EXPECT_EQ(field(field(versus, game_object::current_task), object_task::delay), 10);
        // The second call clears the versus flags and waits 20 more frames.
        call(plyrsel_image_vs_update, {versus});
        EXPECT_EQ(field(versus, game_object::flags), 0u);
        EXPECT_EQ(field(field(versus, game_object::current_task), object_task::delay), 20);
        // The third call writes the choices, sets the next mode with mode flags 1 and finishes.
        call(plyrsel_image_vs_update, {versus});
        EXPECT_EQ(memory.u16(kernel::current_mode.address), c.mode);
        EXPECT_EQ(memory.u16(kernel::mode_flags.address), 1);
        EXPECT_TRUE(finished(versus));
        for (uint32_t side = 0; side < 2; side++) {
            EXPECT_EQ(field(settings_of(side), settings_record::character), c.characters[side]);
            EXPECT_EQ(field(settings_of(side), settings_record::stage_owner), c.owners[side]);
            EXPECT_EQ(field(settings_of(side), settings_record::start_health), 396);
            EXPECT_EQ(field(settings_of(side), settings_record::round_wins), 0);
        }
    }
}

// ---- handicap ----

class HandicapTest : public SelectionTest {
protected:
    // Places each side's HUD bar record 0x100 bytes apart in fixture_tables, spanning 20 to 108,
    // and starts both sides at 400 health. The fake create_ui_element hands out objects and tasks
    // from slot 20 upward.
    void SetUp() override {
        SelectionTest::SetUp();
        for (uint32_t side = 0; side < 2; side++) {
            bar_record[side] = fixture_tables + 0x100 * side;
            memory.set_u32(kernel::hud_bar_parts[side].address, bar_record[side]);
            set(bar_record[side], kernel::sprite_part::left, 20);
            set(bar_record[side], kernel::sprite_part::right, 108);
            set(settings_of(side), settings_record::start_health, 400);
        }
        // Elements made here take the x of the position they are made at.
        callee_fakes().on("create_ui_element", [this](uint8_t* r, morvex_context* c) {
            // Each new element takes the next object slot after those already made, so elements
            // never overlap.
            const uint32_t element = fixture_objects + game_object::size * (20 + static_cast<uint32_t>(made.size()));
            set(element, game_object::current_task,
                fixture_tasks + object_task::size * (20 + static_cast<uint32_t>(made.size())));
            set(element, game_object::position[0], static_cast<int32_t>(read_u32(r, a0(c))));
            made.push_back({"element", element, 0});
            return_u32(c, element);
        });
    }
    // Opens the widgets of `side`; answers the marker.
    uint32_t open(uint32_t side) {
        // The handicap widgets are opened in versus (request 20).
        memory.set_u16(game_request.address, 20);
        call(func_8001EB58, {portrait_element[side]});
        for (const Made& m : made) {
            // The marker is the only made element whose decoration field is set; 0 is returned if
            // none has it.
            if (field(m.object, handicap_marker::decoration) != 0) return m.object;
        }
        return 0;
    }
    std::array<int, 3> digits(uint32_t marker) { // hundreds, tens, units; -1 hidden
        std::array<int, 3> out{};
        for (uint32_t i = 0; i < 3; i++) {
            // The marker stores its digits units first, so digits[2 - i] reverses them; a digit
            // with flag bit 4 set counts as hidden.
            const uint32_t d = field(marker, handicap_marker::digits[2 - i]);
            out[i] = (field(d, game_object::flags) & 4) ? -1 : frame(d);
        }
        return out;
    }
    uint32_t bar_record[2] = {};
};

TEST_F(HandicapTest, WidgetsOpenBesideTheBarAndTheValueShowsAsAQuarter) {
    const uint32_t marker = open(1);
    ASSERT_NE(marker, 0u);
    // Opening makes six elements.
    EXPECT_EQ(made.size(), 6u);
    EXPECT_EQ(field(marker, handicap_marker::x_base), 209);
    EXPECT_EQ(frame(field(marker, handicap_marker::bar)), 14);
    const uint32_t units = field(marker, handicap_marker::digits[0]);
    // The units digit is also linked from the portrait, where the handicap handler sets its limit
    // flash.
    EXPECT_EQ(field(portrait_element[1], portrait::units_digit), units);
    EXPECT_EQ(field(units, game_object::position[0]) -
                  field(field(marker, handicap_marker::digits[2]), game_object::position[0]),
              20);
    EXPECT_EQ(field(field(portrait_element[1], game_object::current_task), object_task::delay), 20);
    // At 400 health the bar's right edge sits 80 pixels past its left, 20.
    EXPECT_EQ(field(bar_record[1], kernel::sprite_part::right), 20 + 80);

    const struct {
        int16_t health;
        uint32_t frame;
        std::array<int, 3> shown;
    } cases[] = {{400, 0, {29, 28, 28}}, {40, 0, {-1, 29, 28}}, {16, 0, {-1, -1, 32}}, {400, 15, {-1, -1, -1}}};
    for (const auto& c : cases) {
        set(settings_of(1), settings_record::start_health, c.health);
        memory.set_u32(kernel::frame_counter.address, c.frame);
        call(func_8001EA24, {marker});
        EXPECT_EQ(digits(marker), c.shown) << c.health << " " << c.frame;
    }
    set(settings_of(1), settings_record::start_health, 200);
    call(func_8001EA24, {marker});
    // The marker moves from x_base by health / 5: 200 gives 40, as 400 gave the bar's 80.
    EXPECT_EQ(field(marker, game_object::position[0]), 209 + 40);
}

TEST_F(HandicapTest, HealthChangesFasterWhileHeldAndClampsWithTheLimitGlyph) {
    const uint32_t marker = open(0);
    const uint32_t e = portrait_element[0];
    set(settings_of(0), settings_record::start_health, 100);
    std::vector<int16_t> healths;
    // A call with nothing held resets the step to 1.
    call(func_8001E624, {e}); // nothing held: the step starts at 1
    press(0, right);          // player 1 lowers with right
    for (int f = 0; f < 5; f++) {
        call(func_8001E624, {e});
        healths.push_back(field(settings_of(0), settings_record::start_health));
    }
    // The step grows from 1 to 2 to 3, so the health goes 100 → 99 → 97 → 95 → 92 → 89.
    EXPECT_EQ(healths, (std::vector<int16_t>{99, 97, 95, 92, 89})); // one faster every second frame
    press(0, 0);
    call(func_8001E624, {e});
    EXPECT_EQ(field(e, portrait::handicap_step), 1);
    set(settings_of(0), settings_record::start_health, 41);
    press(0, right);
    // 41 falls to 40 and then stays there: 40 is the floor, and reaching it sets a 15-frame limit
    // flash on the units digit.
    call(func_8001E624, {e});
    call(func_8001E624, {e});
    EXPECT_EQ(field(settings_of(0), settings_record::start_health), 40);
    const uint32_t units = field(marker, handicap_marker::digits[0]);
    EXPECT_EQ(field(units, handicap_digit::limit_flash), 15);
    call(func_8001EA24, {marker});
    // During the limit flash the units digit shows glyph 41 and the other digits are hidden.
    EXPECT_EQ(digits(marker), (std::array<int, 3>{-1, -1, 41}));
    // Player 1's bar keeps its right edge: left = right - width - 8, the texture moving along.
    EXPECT_EQ(field(bar_record[0], kernel::sprite_part::left), 108 - 8 - 8);
    // The bar is 40 / 5 = 8 wide, so left = 108 - 8 - 8 = 92 and the texture offset is 92 - 20.
    EXPECT_EQ(field(bar_record[0], kernel::sprite_part::x_offset), 108 - 8 - 8 - 20);
    press(0, left | start);
    // Start confirms even with a direction held; the portrait finishes and the versus element goes
    // to state 1.
    call(func_8001E624, {e});
    EXPECT_TRUE(finished(e));
    EXPECT_EQ(field(versus, versus_element::state), 1);
    call(func_8001EA24, {marker});
    // After the confirm, the marker update sets flag 0x10 on all six widgets.
    for (const Made& m : made) EXPECT_EQ(field(m.object, game_object::flags) & 0x10u, 0x10u);
}

// ---- runner ----

TEST_F(SelectionTest, RunnerSetsUpALadderThatContinues) {
    // A ladder that continues: side 0 has one round win.
    memory.set_u16(game_request.address, 10);
    // Character 9 is locked, so the cursor starts on slot 0, yet versus still records 9 below.
    settings(0, 9, 0); // locked: the cursor starts on character 0
    settings(1, 7, 1);
    set(settings_of(0), settings_record::round_wins, 1);
    call(run_player_selection_mode);
    EXPECT_EQ(log_of("asset_open_folder"),
              (std::vector<std::string>{"asset_open_folder(80054A70,EEFF)", "asset_open_folder(80054A84,EEFF)",
                                        "asset_open_folder(80054A94,EEFF)"}));
    // The runner makes eight elements, in the order given in the comment on this line.
    ASSERT_EQ(made.size(), 8u); // heading, two portraits, two labels, VS, tens, timer
    const uint32_t first = memory.u32(selection_portraits[0].address);
    const uint32_t second = memory.u32(selection_portraits[1].address);
    EXPECT_EQ(frame(first), 0);
    // The computer's character 7 shows as slot 6.
    EXPECT_EQ(frame(second), 6);
    // With round wins, the human's portrait starts already confirmed, its label flashing and the
    // versus element in state 1.
    EXPECT_TRUE(finished(first));
    const uint32_t vs = field(first, portrait::versus);
    EXPECT_EQ(field(vs, versus_element::state), 1);
    EXPECT_EQ(field(vs, versus_element::characters[0]), 9);
    EXPECT_EQ(field(vs, versus_element::first), -1);
    EXPECT_EQ(field(vs, game_object::flags), 0x4000004u);
    EXPECT_EQ(field(field(first, portrait::label), player_label::flash), 20);
    EXPECT_EQ(field(field(second, game_object::current_task), object_task::callback),
              modes::address_of::plyrsel_portrait_update_2);
    // The computer's portrait is already running the roulette toward target 0.
    EXPECT_EQ(field(second, portrait::target), 0);
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0x0804);
    EXPECT_EQ(log().back(), "func_8002630C(EEFF)");
}

TEST_F(SelectionTest, RunnerCopesWithElementsWithoutTasks) {
    // Templates that name no task give elements without one: nothing is
    // written through a missing task.
    callee_fakes().on("create_ui_element", [this](uint8_t*, morvex_context* c) {
        // Unlike the handicap fixture's fake, this one gives each element no task.
        const uint32_t element = fixture_objects + game_object::size * (30 + static_cast<uint32_t>(made.size()));
        made.push_back({"element", element, 0});
        return_u32(c, element);
    });
    memory.set_u16(game_request.address, 11);
    // Side 0 is on character 6, which shows as slot 5.
    settings(0, 6, 1);
    set(settings_of(1), settings_record::round_wins, 1);
    call(run_player_selection_mode);
    EXPECT_EQ(made.size(), 8u);
    EXPECT_EQ(frame(memory.u32(selection_portraits[0].address)), 5);
    EXPECT_EQ(log().back(), "func_8002630C(EEFF)");
}

} // namespace
} // namespace quellmar::test
