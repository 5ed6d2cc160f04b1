/*
 * Drives the battle HUD code against a hand-built sprite asset, template table, position table and
 * two fighter records. func_80029630 builds the HUD from these: round markers, two health bars
 * cropped from their sprite parts, portraits and option elements, and it stores the bar parts and
 * a bar worker object. The worker func_80028AE4 is then run one frame at a time through
 * worker_frame: it crops each bar to the length func_80028928 gives for the current health and
 * queues drain quads while a loss is still showing. Every test that runs the worker calls the
 * builder first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_fighting/memory_map.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "game_modes/memory_map.h"
#include "object_fixture.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;
using test::callee_fakes;

// Guest addresses that the fixture fills: the sprite file, its frame table, the two bar parts and
// the two fighter records.
constexpr uint32_t sprite = 0x80500000u;
constexpr uint32_t frame_table = 0x80500100u;
constexpr uint32_t bar_1_part = 0x80500800u;
constexpr uint32_t bar_2_part = 0x80500900u;
constexpr uint32_t fighter_1 = 0x80510000u;
constexpr uint32_t fighter_2 = 0x80510400u;

class BattleHud : public test::ObjectFixture {
protected:
    void SetUp() override {
        ObjectFixture::SetUp();
        // Every asset lookup answers 0.
        callee_fakes().on("asset_find", [](uint8_t*, morvex_context* c) { return_s32(c, 0); });
        memory.set_u32(models::asset_table.address, sprite);
        memory.set_u32(sprite + models::sprite_file::frames.offset, frame_table);
        // Frame table entries are 16 bytes long with the part pointer at +4, so frame 15 holds bar
        // 1's part and frame 14 holds bar 2's.
        memory.set_u32(frame_table + 16 * 15 + 4, bar_1_part);
        memory.set_u32(frame_table + 16 * 14 + 4, bar_2_part);
        // Bar 1 spans columns 0 to 100 with x offset 7, and bar 2 spans 20 to 120 with offset 9.
        part(bar_1_part, 0, 100, 7);
        part(bar_2_part, 20, 120, 9);
        // Templates T1..T4, TD and TL: priorities 0x100 upward, a task each.
        for (uint32_t i = 0; i < 6; i++) {
            // Four templates sit at a stride of 20, then come the digit and label templates; the
            // priority 0x100 + i written at +0xC lets with_priority tell which template an object
            // came from (0x100 for T1 up to 0x105 for TL).
            const uint32_t t = i < 4 ? hud_templates.address + 20 * i
                                     : (i == 4 ? hud_digit_template.address : hud_label_template.address);
            memory.set_u32(t + 4, 0x80009000u + i);
            memory.set_u16(t + 0xC, static_cast<uint16_t>(0x100 + i));
            memory.set_u32(t + 0x10, 0x80520000u + 0x10 * i);
        }
        // Positions: x = 1000 * (n + 1), y = n.
        for (uint32_t n = 0; n < 9; n++) {
            // Position n has x = 1000 * (n + 1), so an object's x names its position: 6000 is
            // position 5.
            memory.set_u32(hud_positions.address + 16 * n, 1000 * (n + 1));
            memory.set_u32(hud_positions.address + 16 * n + 4, n);
        }
        for (uint32_t slot = 0; slot < 6; slot++) {
            // Digit slot s points at a word holding 500 + s, and that value comes back as the x of
            // the digit placed in the slot.
            memory.set_u32(hud_digit_slots.address + 4 * slot, 0x80530000u + 16 * slot);
            memory.set_u32(0x80530000u + 16 * slot, 500 + slot);
        }
        memory.set_u32(fighting::player_records.address, fighter_1);
        // The second player record slot is 24400 bytes after the first.
        memory.set_u32(fighting::player_records.address + 24400, fighter_2);
        health(0, 400);
        health(1, 400);
        memory.set_u16(modes::option_rounds.address, 3);
    }
    // Sprite part words: left edge at +4, right edge at +8, x offset at +0x10.
    void part(uint32_t at, int32_t left, int32_t right, int32_t x_offset) {
        memory.set_u32(at + 4, static_cast<uint32_t>(left));
        memory.set_u32(at + 8, static_cast<uint32_t>(right));
        memory.set_u32(at + 0x10, static_cast<uint32_t>(x_offset));
    }
    void health(uint32_t player, uint16_t value) {
        // Health is a halfword at +0x70 of the fighter record; 400 gives the full bar length of
        // 80.
        memory.set_u16((player == 0 ? fighter_1 : fighter_2) + 0x70, value);
    }
    void settings(uint32_t player, int16_t character, int16_t won, int16_t number) {
        // Per-player settings are 18 bytes long: character at +0, rounds won at +8, the number to
        // show at +0xA.
        const uint32_t record = modes::player_settings.address + 18 * player;
        memory.set_u16(record, static_cast<uint16_t>(character));
        memory.set_u16(record + 8, static_cast<uint16_t>(won));
        memory.set_u16(record + 0xA, static_cast<uint16_t>(number));
    }
    // The tests read an object's timer field as the sprite frame it shows.
    int16_t frame_of(uint32_t object) { return field(object, game_object::timer); }
    int32_t x_of(uint32_t object) { return field(object, game_object::position[0]); }
    std::vector<uint32_t> with_priority(int16_t priority) {
        std::vector<uint32_t> out;
        for (uint32_t o : objects()) {
            if (field(o, game_object::priority) == priority) out.push_back(o);
        }
        return out;
    }
    int32_t s32(uint32_t address) { return static_cast<int32_t>(word(address)); }
    // Each quad has one 64-byte copy per framebuffer, with vertices 16 bytes apart and x in each
    // vertex's first halfword.
    int16_t quad_x(uint32_t quad, uint32_t framebuffer, uint32_t v) {
        return static_cast<int16_t>(memory.u16(quad + 64 * framebuffer + 16 * v));
    }
    // One frame of the bar worker; the number of drain quads it drew.
    size_t worker_frame(uint16_t framebuffer = 0) {
        // The count covers the entries added to the deferred list past deferred_cursor during this
        // worker call.
        open_frame(framebuffer);
        call(func_80028AE4, {0});
        return objects_in(gfx_buffer::deferred_list.offset, deferred_cursor).size();
    }
};

// With game request 40 the builder creates no HUD objects at all.
TEST_F(BattleHud, PracticeBuildsNothing) {
    memory.set_u16(modes::game_request.address, 40);
    call(func_80029630);
    EXPECT_TRUE(objects().empty());
}

TEST_F(BattleHud, MarkersBarsAndPortraits) {
    settings(0, 4, 1, 0);
    settings(1, 5, 0, 0);
    call(func_80029630);
    // T1 elements (priority 0x100): Z and W, six markers, two bars, two portraits.
    EXPECT_EQ(with_priority(0x100).size(), 12u);
    EXPECT_EQ(with_priority(0x101).size(), 1u) << "the first element (T2)";
    EXPECT_TRUE(with_priority(0x102).empty()) << "option elements only for options 1 and 2";

    std::vector<int> frames_1, xs_1, frames_2, xs_2;
    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t m1 = word(hud_markers_1.address + 4 * i);
        const uint32_t m2 = word(hud_markers_2.address + 4 * i);
        frames_1.push_back(frame_of(m1));
        xs_1.push_back(x_of(m1));
        frames_2.push_back(frame_of(m2));
        xs_2.push_back(x_of(m2));
        EXPECT_EQ(field(m1, game_object::first_task), 0u) << "markers run no tasks";
    }
    // A won round shows frame 13 and an open one shows 12; player 1's markers step left by 8 from
    // position 5, and player 2's step right by 8 from position 6.
    EXPECT_EQ(frames_1, (std::vector<int>{13, 12, 12})) << "one round won";
    EXPECT_EQ(xs_1, (std::vector<int>{6000, 5992, 5984}));
    EXPECT_EQ(frames_2, (std::vector<int>{12, 12, 12}));
    EXPECT_EQ(xs_2, (std::vector<int>{7000, 7008, 7016}));
    EXPECT_EQ(word(hud_positions.address + 16 * 5), 6000u) << "the game's positions are not changed";

    EXPECT_EQ(word(hud_bar_parts.address), bar_1_part);
    // Bar 1 is cropped to its rightmost 80 columns: the left edge moves from 0 to 12 and the x
    // offset follows it from 7 to 19; bar 2 keeps its left edge of 20 and its right edge becomes
    // 20 + 80.
    EXPECT_EQ(s32(bar_1_part + 4), 12) << "88 columns up to the right edge";
    EXPECT_EQ(s32(bar_1_part + 0x10), 7 + 12);
    EXPECT_EQ(s32(bar_2_part + 8), 100) << "80 columns from the left edge";
    EXPECT_EQ(memory.u16(hud_bar_lengths.address), 80u);
    const uint32_t worker = word(hud_bar_worker.address);
    EXPECT_EQ(field(worker, game_object::update), address_of::func_80028AE4);

    int portraits = 0;
    for (uint32_t o : with_priority(0x100)) {
        // Portraits are told apart as the T1 objects at x 0 that have no task and show frame 20.
        if (x_of(o) == 0 && field(o, game_object::first_task) == 0 && frame_of(o) == 20) portraits++;
    }
    EXPECT_EQ(portraits, 2) << "characters 4 and 5 both show frame 20";
    EXPECT_EQ(word(hud_number_label.address), 0u) << "no number to show";
}

TEST_F(BattleHud, OptionElementsAreLinked) {
    // Option value 2 builds a linked pair: element Y from T4 on frame 9, which points through its
    // first kind word at X from T3 at position 2 (x 3000).
    memory.set_u16(modes::option_timer.address, 2);
    call(func_80029630);
    const uint32_t y = word(hud_option_element.address);
    ASSERT_NE(y, 0u);
    EXPECT_EQ(field(y, game_object::priority), 0x103);
    EXPECT_EQ(frame_of(y), 9);
    const uint32_t x = field(y, game_object::kind_words[0]);
    EXPECT_EQ(field(x, game_object::priority), 0x102);
    EXPECT_EQ(x_of(x), 3000);
}

TEST_F(BattleHud, NumberDisplaysShowUpToThreeDigits) {
    struct Case {
        int16_t number;
        std::vector<int> frames;
        int16_t stored;
    };
    // Digits show as frame 28 + digit, most significant first, so 105 gives 29, 28, 33; 1234 is
    // stored back as 1 and shown as a single digit.
    const Case cases[] = {{7, {35}, 7}, {42, {32, 30}, 42}, {105, {29, 28, 33}, 105}, {1234, {29}, 1}};
    for (const Case& c : cases) {
        // SetUp does not run between cases, so each case resets the pools and both counters
        // itself.
        call(func_8002AC10);
        call(func_8002A8C0, {task_pool.address, 50, object_task::size});
        memory.set_u32(hud_label_counter.address, 10);
        memory.set_u32(hud_digit_counter.address, 10);
        settings(0, 0, 0, 0);
        settings(1, 0, 0, c.number);
        call(func_80029130);
        const uint32_t label = word(hud_number_label.address);
        ASSERT_NE(label, 0u);
        EXPECT_EQ(field(label, game_object::priority), 0x105);
        EXPECT_EQ(x_of(label), 0) << "player 2's label position";
        std::vector<int> frames;
        for (uint32_t s = 0; field(label, game_object::kind_words[s]) != 0; s++) {
            const uint32_t digit = field(label, game_object::kind_words[s]);
            frames.push_back(frame_of(digit));
            EXPECT_EQ(x_of(digit), static_cast<int32_t>(503 + s)) << "player 2's slots";
        }
        EXPECT_EQ(frames, c.frames) << c.number;
        EXPECT_EQ(static_cast<int16_t>(memory.u16(modes::player_settings.address + 18 + 0xA)), c.stored);
        // The digit counter drops by one for the label and one per digit: 10 - 1 - 3 = 6 for 105.
        EXPECT_EQ(s32(hud_digit_counter.address), 10 - 1 - static_cast<int32_t>(c.frames.size()));
        EXPECT_EQ(s32(hud_label_counter.address), 10) << "only player 1's label counts here";
    }
}

TEST_F(BattleHud, BarLengthFollowsHealth) {
    for (const auto& [value, length] :
         {std::pair{400, 80u}, std::pair{399, 79u}, std::pair{0, 0u}, std::pair{200, 40u}}) {
        health(1, static_cast<uint16_t>(value));
        // Length is health / 5 with truncation: 399 gives 79.8, which becomes 79.
        EXPECT_EQ(call(func_80028928, {1}), length) << value;
    }
}

TEST_F(BattleHud, ALossCropsTheBarAndItsDrainStaysThenShrinks) {
    call(func_80029630);
    health(0, 300); // 80 -> 60: a loss of 20
    // The first frame after the loss crops bar 1 by 20 more columns (left edge 12 to 32, offset 19
    // to 39) and draws a single drain quad 20 columns wide, ending at x = (32 + 35) * 4 in both
    // framebuffer copies.
    EXPECT_EQ(worker_frame(), 1u);
    EXPECT_EQ(objects_in(gfx_buffer::deferred_list.offset, deferred_cursor),
              (std::vector<std::vector<uint32_t>>{{0, 0x8005BF00u, 0x80051F78u, 0x80049330u}}))
        << "player 1's quad for framebuffer 0, drawn over everything";
    EXPECT_EQ(word(quad_state.address + 8), 0x04000202u);
    EXPECT_EQ(word(quad_state.address + 0x10), 0xEF08AC00u);
    EXPECT_EQ(word(quad_state.address + 0x14) & ~7u, 0x00504240u) << "translucent";
    EXPECT_EQ(s32(bar_1_part + 4), 12 + 20);
    EXPECT_EQ(s32(bar_1_part + 0x10), 19 + 20);
    const int x = (32 + 35) * 4;
    for (uint32_t f = 0; f < 2; f++) {
        EXPECT_EQ(quad_x(hud_drain_quad_1.address, f, 1), x);
        EXPECT_EQ(quad_x(hud_drain_quad_1.address, f, 3), x);
        EXPECT_EQ(quad_x(hud_drain_quad_1.address, f, 0), x - 80) << "20 pixels wide";
    }
    // The drain holds its width for 30 frames, then shrinks by one column per frame: 19 after the
    // first frame, 0 after the twentieth, and after that no quad is drawn.
    EXPECT_EQ(static_cast<int16_t>(memory.u16(hud_drain_timers.address)), 30);
    int held = 0;
    while (static_cast<int16_t>(memory.u16(hud_drain_timers.address)) != 0) {
        ASSERT_EQ(worker_frame(), 1u);
        held++;
    }
    EXPECT_EQ(held, 30);
    std::vector<int> widths;
    for (int f = 0; f < 20; f++) {
        ASSERT_EQ(worker_frame(1), 1u);
        widths.push_back((quad_x(hud_drain_quad_1.address, 1, 1) - quad_x(hud_drain_quad_1.address, 1, 0)) / 4);
    }
    EXPECT_EQ(widths.front(), 19);
    EXPECT_EQ(widths.back(), 0);
    EXPECT_EQ(worker_frame(), 0u) << "the drain is gone";
}

TEST_F(BattleHud, PlayerTwosBarLosesOnItsRight) {
    call(func_80029630);
    // Player 2 already has a drain running with timer 10 and width 5; the new loss of 16 is added
    // to it for a width of 21, and bar 2 loses 16 columns on its right (100 to 84).
    memory.set_u16(hud_drain_timers.address + 2, 10);
    memory.set_u16(hud_drain_width_2.address, 5);
    health(1, 320); // a loss of 16
    EXPECT_EQ(worker_frame(), 2u) << "the running drain, then the new one";
    EXPECT_EQ(static_cast<int16_t>(memory.u16(hud_drain_timers.address + 2)), 30 - 9 - 5);
    EXPECT_EQ(static_cast<int16_t>(memory.u16(hud_drain_width_2.address)), 21);
    EXPECT_EQ(s32(bar_2_part + 8), 100 - 16);
    // Player 2's quad starts at the bar's new right edge and grows rightward at 4 units per
    // column.
    const int x = (84 + 217) * 4;
    EXPECT_EQ(quad_x(hud_drain_quad_2.address, 0, 0), x);
    EXPECT_EQ(quad_x(hud_drain_quad_2.address, 1, 3), x + 4 * 21);

    health(1, 0); // the bar never shows fewer than one column
    worker_frame();
    // At health 0, bar 2's left edge is moved onto its right edge.
    EXPECT_EQ(s32(bar_2_part + 4), s32(bar_2_part + 8));
}

TEST_F(BattleHud, DrainQuadsCanBeSwitchedOffAndReset) {
    call(func_80029630);
    // Frame option 1 stops the drain quads while the bar is still cropped; the round-end flag then
    // clears player 1's drain timer and width.
    memory.set_u32(frame_options.address, 1);
    health(0, 200);
    EXPECT_EQ(worker_frame(), 0u);
    EXPECT_EQ(s32(bar_1_part + 4), 12 + 40) << "the bar is still cropped";
    memory.set_u8(modes::round_end_flag.address, 1);
    worker_frame();
    EXPECT_EQ(memory.u16(hud_drain_timers.address), 0u);
    EXPECT_EQ(memory.u16(hud_drain_width_1.address), 0u);
}

} // namespace
} // namespace quellmar
