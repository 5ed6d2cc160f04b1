// Cheat codes: how inputs are collected and matched against the table, and
// what each action does.

#include "mode_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::modes;

// Each constant is one button mask; 0xFFFF ends a sequence.
constexpr uint16_t up = 0x1000, down = 0x4000, a = 0x0080, b = 0x0040, end = 0xFFFF;
// Entry n's sequence is stored at sequences + 0x40 * n, which leaves room for 32 halfwords.
constexpr uint32_t sequences = fixture_tables;
constexpr uint32_t worker = fixture_objects;

class CheatTest : public ModeFixture {
protected:
    void SetUp() override {
        ModeFixture::SetUp();
        // SetUp resets the entry count and the action record, so each test builds its own table
        // from entry 0.
        entries = 0;
        ran.clear();
    }
    // Appends a table entry whose action records (name, player, x, y).
    void entry(const std::vector<uint16_t>& sequence, const std::string& name, uint16_t x = 0, uint16_t y = 0) {
        const uint32_t at = sequences + 0x40 * entries;
        for (size_t i = 0; i < sequence.size(); i++) memory.set_u16(at + 2 * static_cast<uint32_t>(i), sequence[i]);
        // The action's three arguments are recorded as name(a0,a1,a2); the tests read a0 as the
        // player.
        const uint32_t action = guest_callback([this, name](uint8_t*, morvex_context* c) {
            ran.push_back(name + "(" + std::to_string(a0(c)) + "," + std::to_string(a1(c)) + "," +
                          std::to_string(a2(c)) + ")");
            callee_fakes().record(("action " + name).c_str(), rdram(), c, 0);
        });
        const uint32_t row = cheat_table.address + cheat_entry::size * entries;
        set(row, cheat_entry::sequence, at);
        set(row, cheat_entry::action, action);
        set(row, cheat_entry::first, x);
        set(row, cheat_entry::second, y);
        set(row + cheat_entry::size, cheat_entry::sequence, 0u);
        entries++;
    }
    // A new input of player p's unmapped buttons, as the input code marks it;
    // answers whether the menu still sees it (the changed byte stays set).
    bool input(uint32_t p, uint16_t buttons) {
        set(controller(p), controller_record::mapped, buttons);
        set(controller(p), controller_record::changed, 1);
        call(func_80020670, {worker});
        return field(controller(p), controller_record::changed) != 0;
    }
    // Each player keeps its own state block in the worker, at +0x90 for player 0 and +0xB0 for
    // player 1.
    uint32_t state(uint32_t p) { return worker + (p == 0 ? 0x90 : 0xB0); }
    uint32_t entries = 0;
    std::vector<std::string> ran;
};

TEST_F(CheatTest, CompleteSequenceSoundsThenRunsItsAction) {
    entry({up, down, a, end}, "unlock", 1, 2);
    // All three inputs are consumed, so the menu never sees them.
    EXPECT_FALSE(input(1, up));
    EXPECT_FALSE(input(1, down));
    EXPECT_FALSE(input(1, a));
    // The action receives player 1 and the entry's stored values 1 and 2.
    EXPECT_EQ(ran, std::vector<std::string>{"unlock(1,1,2)"});
    EXPECT_EQ(log(), (std::vector<std::string>{"sound_play(2,9)", "action unlock()"}));
    // After the action runs, the entry and match count are reset, ready for a new sequence.
    EXPECT_EQ(field(state(1), cheat_input_state::entry), 0u);
    EXPECT_EQ(field(state(1), cheat_input_state::matched), 0u);
    EXPECT_EQ(field(state(0), cheat_input_state::entry), 0u); // player 1's state is its own
}

TEST_F(CheatTest, DirectionsCountOnceInARowOtherButtonsEveryTime) {
    entry({up, up, end}, "twice up");
    entry({a, a, end}, "twice a");
    EXPECT_FALSE(input(0, up));
    // Because a repeated direction is ignored, up, up can never complete, and the match count
    // stays at 1.
    EXPECT_FALSE(input(0, up)); // dropped: the same direction again
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(field(state(0), cheat_input_state::matched), 1u);
    EXPECT_TRUE(input(0, a)); // breaks "twice up": handed back, the state cleared
    EXPECT_EQ(field(state(0), cheat_input_state::entry), 0u);
    // The breaking a was handed back and not counted, so two more presses are needed to finish
    // "twice a".
    EXPECT_FALSE(input(0, a));
    EXPECT_FALSE(input(0, a));
    EXPECT_EQ(ran, std::vector<std::string>{"twice a(0,0,0)"});
}

TEST_F(CheatTest, APrefixSwitchesOnlyToLaterEntries) {
    entry({a, b, a, end}, "first");
    entry({a, b, b, end}, "second");
    entry({a, a, end}, "third");
    input(0, a);
    input(0, b);
    EXPECT_FALSE(input(0, b)); // "second" shares a, b and continues with b
    EXPECT_EQ(ran, std::vector<std::string>{"second(0,0,0)"});

    ran.clear();
    input(0, b); // no sequence starts with b: nothing
    EXPECT_EQ(field(state(0), cheat_input_state::entry), 0u);
    input(0, a);               // "first"
    EXPECT_FALSE(input(0, a)); // "third" shares only a, then a
    EXPECT_EQ(ran, std::vector<std::string>{"third(0,0,0)"});

    ran.clear();
    entries = 0;
    entry({a, a, end}, "early");
    entry({a, b, b, end}, "late");
    input(1, a);
    input(1, b);              // "late"
    EXPECT_TRUE(input(1, a)); // "early" would fit a, a but is earlier: the input is handed back
    EXPECT_TRUE(ran.empty());
}

TEST_F(CheatTest, CommonLength) {
    const struct {
        std::vector<uint16_t> first, second;
        uint32_t length;
    } cases[] = {{{a, b, end}, {a, b, end}, 2},
                 {{a, b, a, end}, {a, b, b, end}, 2},
                 {{b, end}, {a, end}, 0},
                 {{a, end}, {end}, 0},
                 {{a, b, end}, {a, end}, 1}};
    for (const auto& c : cases) {
        for (size_t i = 0; i < c.first.size(); i++)
            memory.set_u16(sequences + 2 * static_cast<uint32_t>(i), c.first[i]);
        for (size_t i = 0; i < c.second.size(); i++)
            memory.set_u16(sequences + 0x40 + 2 * static_cast<uint32_t>(i), c.second[i]);
        EXPECT_EQ(call(cheat_common_length, {sequences, sequences + 0x40}), c.length);
    }
}

TEST_F(CheatTest, NoInputWithoutTheChangedByte) {
    entry({up, end}, "up");
    set(controller(0), controller_record::mapped, up);
    // With no changed byte, the mapped buttons are ignored and no match starts.
    call(func_80020670, {worker});
    EXPECT_EQ(field(state(0), cheat_input_state::entry), 0u);
    set(controller(0), controller_record::mapped, 0);
    set(controller(0), controller_record::changed, 1);
    call(func_80020670, {worker});
    EXPECT_EQ(field(controller(0), controller_record::changed), 1); // nothing pressed: left for the menu
}

class CheatActionTest : public ModeFixture {
protected:
    std::array<int, 4> side(uint32_t p) {
        // Returns character, is_computer, stage_owner and ai_level, in that order.
        return {field(settings_of(p), settings_record::character), field(settings_of(p), settings_record::is_computer),
                field(settings_of(p), settings_record::stage_owner), field(settings_of(p), settings_record::ai_level)};
    }
};

TEST_F(CheatActionTest, EachActionSetsUpWhatItNames) {
    call(unlock_throde_kalvoris, {0, 1, 0});
    EXPECT_EQ(memory.u8(unlock_character_9.address), 1);
    EXPECT_EQ(memory.u8(unlock_character_1.address), 0);

    memory.set_u16(game_request.address, 20);
    // Player 1 gets character 6, as a human. Player 0 is set to character 1, computer and stage
    // owner. The request becomes 11, and the previous request keeps the old 20.
    call(cheat_character_ending, {1, 6, 0});
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 34);
    EXPECT_EQ(side(1), (std::array<int, 4>{6, 0, 0, 0}));
    EXPECT_EQ(side(0), (std::array<int, 4>{1, 1, 1, 0}));
    EXPECT_EQ(memory.u16(game_request.address), 11);
    EXPECT_EQ(memory.u16(game_request_previous.address), 20);
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 1);

    call(func_80020298, {0});
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 30);
    EXPECT_EQ(side(0), (std::array<int, 4>{1, 0, 0, 0}));

    // Both players' AI levels take the second argument.
    call(func_800202D0, {1, 3});
    EXPECT_EQ(side(0)[3], 3);
    EXPECT_EQ(side(1)[3], 3);

    memory.set_u16(kernel::current_mode.address, 12);
    memory.set_u16(kernel::mode_flags.address, 0);
    // The ladder bytes are all preset to 1, so clearing the last one can be seen.
    memory.write_bytes(fighting::ladder_progress.address, std::vector<uint8_t>(22, 1));
    // The current mode stays 12, but the mode flags, the request and the new-match flag are set.
    // Player 0 becomes computer and stage owner.
    call(func_800202F0, {1});
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 12);
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 1);
    EXPECT_EQ(memory.u16(game_request.address), 11);
    EXPECT_EQ(memory.u8(new_match_flag.address), 1);
    EXPECT_EQ(memory.u8(fighting::ladder_progress.address + 21), 0);
    EXPECT_EQ(side(0)[1], 1);
    EXPECT_EQ(side(0)[2], 1);
    EXPECT_EQ(side(1)[1], 0);

    // Player 0 takes character 8 as computer, and the third argument becomes the current mode.
    call(func_800203A8, {1, 8, 23});
    EXPECT_EQ(side(0)[0], 8);
    EXPECT_EQ(side(0)[1], 1);
    EXPECT_EQ(memory.u16(kernel::current_mode.address), 23);
}

} // namespace
} // namespace quellmar::test
