// Dust and sprite effects: the jump and landing puff tables, a puff waiting
// for its fighter and placed at its feet with the push along the line from
// the origin, the puff animations, the trail emitter and texture scrolling.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "fighter_fixture.h"
#include "game_test/math_tables.h"

namespace quellmar::test {
namespace {

using namespace quellmar::fighting;

constexpr uint32_t made_objects = 0x80350000;
constexpr uint32_t made_tasks = 0x80360000;

// Both creation fakes share one maker, so sprites and workers are numbered in a single sequence
// `made`. That number k sets where the object and its task are placed.
class DustEffects : public FighterFixture {
protected:
    void SetUp() override {
        FighterFixture::SetUp();
        install_math_tables(memory);
        // Each object that gets made has one task with flags 1, used as both its first and current
        // task. The object's address goes back in r2, and 0 is returned when creation is refused.
        auto maker = [this](uint8_t*, morvex_context* c) {
            uint32_t object = 0;
            // Creation is refused once `made` reaches refused_from. For example, refused_from = 4
            // makes objects 0 to 3, and the fifth call gets 0.
            if (refused_from < 0 || made < refused_from) {
                object = made_objects + 0x400 * made;
                const uint32_t task = made_tasks + 0x100 * made;
                set(object, game_object::current_task, task);
                set(object, game_object::first_task, task);
                set(task, object_task::flags, 1);
                set(object, game_object::alpha, 128); // as sprites are made
                made++;
            } else {
                // A refusal does not advance `made`. The next success therefore takes the address
                // the refused object would have had.
                refused_from = -1; // the next one can be made again
            }
            c->r2 = morvex::sign_extend_32(object);
        };
        callee_fakes().on("create_3dsprite_with_properties", maker);
        callee_fakes().on("create_worker", maker);
    }

    uint32_t object(uint32_t k) const { return made_objects + 0x400 * k; }
    uint32_t task_of(uint32_t k) const { return made_tasks + 0x100 * k; }
    // The delay is read from the task that the maker gave to object k.
    int16_t delay_of(uint32_t k) { return field(task_of(k), object_task::delay); }

    // Puts fighter `player` at (x, y, z) with its model root at the same place.
    void stand(uint32_t player, int32_t x, int32_t y, int32_t z) {
        set(fighter[player].object, game_object::position[1], y);
        // The root is offset by +0.75 in x and -0.75 in z so truncation toward zero can be seen.
        // For example, 321.75 becomes 321 and -654.75 becomes -654.
        const float root[3] = {static_cast<float>(x) + 0.75f, static_cast<float>(y), static_cast<float>(z) - 0.75f};
        for (uint32_t a = 0; a < 3; a++) {
            set(fighter[player].model, models::model_record::root_world[12 + a], root[a]);
        }
    }

    // Counts the objects handed out so far and is also the index of the next one.
    int32_t made = 0;
    // A value of -1 means no creation is refused.
    int32_t refused_from = -1;
};

// The expected start wait, push and alpha of each jump puff, in the order the puffs are created.
struct PuffRow {
    int32_t start_wait;
    int32_t push;
    uint8_t alpha;
};

// All five puffs share scale 409600 on every axis, player 1, flag 0x4 and a task delay of 10. Only
// start wait, push and alpha follow the table row.
TEST_F(DustEffects, AJumpMakesFivePuffsFromItsTable) {
    call(func_8002856C, {fighter[1].object});
    const PuffRow rows[] = {{0, 150, 60}, {3, 50, 60}, {5, -200, 40}, {7, 100, 40}, {9, -250, 30}};
    ASSERT_EQ(made, 5);
    for (uint32_t k = 0; k < 5; k++) {
        const uint32_t puff = object(k);
        for (uint32_t a = 0; a < 3; a++) {
            EXPECT_EQ(field(puff, game_object::scale[a]), 409600);
        }
        EXPECT_EQ(field(puff, game_object::field_8c), 1);
        EXPECT_EQ(field(puff, dust_puff::player), 1);
        EXPECT_EQ(field(puff, game_object::flags) & 0x4, 0x4u);
        EXPECT_EQ(delay_of(k), 10);
        EXPECT_EQ(field(puff, dust_puff::start_wait), rows[k].start_wait) << k;
        EXPECT_EQ(field(puff, dust_puff::push), rows[k].push) << k;
        EXPECT_EQ(field(puff, game_object::alpha), rows[k].alpha) << k;
    }
    EXPECT_EQ(callee_fakes().texts("create_3dsprite_with_properties")[0],
              "create_3dsprite_with_properties(8004934C,80051F50,ABAB)");
}

// The landing puff k waits 3k and is pushed -250 + 50k. For example, k = 12 gives wait 36 and push
// 350.
TEST_F(DustEffects, ALandingMakesThirteenPuffsAndBothStopAtTheFirstRefusal) {
    call(func_800287AC, {fighter[0].object});
    ASSERT_EQ(made, 13);
    for (uint32_t k = 0; k < 13; k++) {
        const uint32_t puff = object(k);
        EXPECT_EQ(field(puff, dust_puff::start_wait), static_cast<int32_t>(3 * k));
        EXPECT_EQ(field(puff, dust_puff::push), -250 + 50 * static_cast<int32_t>(k));
        EXPECT_EQ(field(puff, game_object::alpha), 40);
        EXPECT_EQ(field(puff, dust_puff::player), 0);
        EXPECT_EQ(field(puff, game_object::scale[1]), 409600);
        EXPECT_EQ(delay_of(k), 0) << "no delay for the landing dust";
    }

    callee_fakes().clear_calls();
    made = 0;
    // With refused_from 4, four creations succeed and the fifth is refused, giving five calls
    // before the landing loop stops. The jump loop with refused_from 2 likewise stops after three
    // calls.
    refused_from = 4;
    call(func_800287AC, {fighter[0].object});
    EXPECT_EQ(callee_fakes().calls_of("create_3dsprite_with_properties").size(), 5u);
    made = 0;
    refused_from = 2;
    callee_fakes().clear_calls();
    call(func_8002856C, {fighter[0].object});
    EXPECT_EQ(callee_fakes().calls_of("create_3dsprite_with_properties").size(), 3u);
}

TEST_F(DustEffects, APuffWaitsForItsFighterOnTheFloorThenGoesToItsFeet) {
    call(func_8002856C, {fighter[1].object});
    const uint32_t puff = object(0);
    // func_80028558 only installs func_80028464 as the task's callback. It places nothing.
    call(func_80028558, {puff});
    EXPECT_EQ(field(task_of(0), object_task::callback), address_of::func_80028464);

    set(puff, dust_puff::push, 0);
    // A height of -1 counts as in the air. The puff is placed only once the fighter's y is 0.
    stand(1, 321, -1, -654);
    call(func_80028464, {puff});
    EXPECT_EQ(field(puff, game_object::position[0]), 0) << "the fighter is still in the air";
    EXPECT_EQ(field(task_of(0), object_task::callback), address_of::func_80028464);

    stand(1, 321, 0, -654);
    call(func_80028464, {puff});
    EXPECT_EQ(field(puff, game_object::position[0]), 321);
    EXPECT_EQ(field(puff, game_object::position[1]), 0);
    EXPECT_EQ(field(puff, game_object::position[2]), -654) << "the root's z, truncated toward 0";
    EXPECT_EQ(field(task_of(0), object_task::callback), address_of::func_80028090);
}

struct Push {
    int32_t x, z;     // the fighter's feet
    int32_t distance; // the push
    int32_t out_x, out_z;
};

// The output is the input pushed `distance` further along its direction from the origin, with y
// copied unchanged. For example, (300, 400) has length 500, and a push of 100 gives 600 × (0.6,
// 0.8) = (360, 480). A push of -1000 on length 1000 lands on the origin.
TEST_F(DustEffects, APushMovesThePuffAlongTheLineFromTheOrigin) {
    const Push pushes[] = {
        {100, 0, -250, -150, 0}, // a fighter 100 from the origin: 150 on the other side
        {0, 1000, 150, 0, 1150},
        {-600, -800, 0, -600, -800},
        {-600, -800, -1000, 0, 0},
        {300, 400, 100, 360, 480},
    };
    for (const Push& p : pushes) {
        const uint32_t point = 0x80370000, out = 0x80370010;
        memory.set_u32(point, static_cast<uint32_t>(p.x));
        memory.set_u32(point + 4, static_cast<uint32_t>(-77));
        memory.set_u32(point + 8, static_cast<uint32_t>(p.z));
        call(func_800281F8, {static_cast<uint32_t>(p.distance), point, out});
        // Within the resolution of the angle tables (a few 12-bit steps of
        // the direction at the new distance), exact along the axes.
        const double reach = std::hypot(double(p.out_x), double(p.out_z));
        // For example, a reach of 600 allows an error of 4, while on an axis the result must be
        // exact.
        const double tolerance = p.x == 0 || p.z == 0 ? 0.0 : 1.0 + reach / 200.0;
        EXPECT_NEAR(static_cast<int32_t>(word(out)), p.out_x, tolerance) << p.x << "," << p.z << " by " << p.distance;
        EXPECT_NEAR(static_cast<int32_t>(word(out + 8)), p.out_z, tolerance) << p.x << "," << p.z << " by " << p.distance;
        EXPECT_EQ(static_cast<int32_t>(word(out + 4)), -77);
    }
}

TEST_F(DustEffects, AGroundPuffWaitsItsStartThenStepsEveryThirdFrameAndFades) {
    call(func_800287AC, {fighter[0].object});
    // Landing puff 2 waits 3 × 2 = 6. Its wait runs out before the sixth call, so five calls leave
    // the timer at 0.
    const uint32_t puff = object(2); // start wait 6
    set(puff, game_object::alpha, 104);
    for (int run = 1; run <= 5; run++) {
        call(func_80028090, {puff});
        EXPECT_EQ(field(puff, game_object::timer), 0) << run;
        EXPECT_EQ(field(puff, game_object::flags) & 0x4, 0x4u);
    }
    // The first step drops alpha by 8, from 104 to 96, and each later step drops it by 2.
    const uint8_t alphas[] = {96, 94, 92, 90, 88, 86, 84, 82, 80};
    for (int16_t f = 1; f <= 9; f++) {
        call(func_80028090, {puff});
        EXPECT_EQ(field(puff, game_object::timer), f);
        EXPECT_EQ(field(puff, game_object::alpha), alphas[f - 1]);
        EXPECT_EQ(field(task_of(2), object_task::delay), 2);
        EXPECT_EQ(field(puff, game_object::flags) & 0x4, 0u);
    }
    // After nine steps the next call raises object flags 0x14 and task flag 0x80, and leaves the
    // timer at 9.
    call(func_80028090, {puff});
    EXPECT_EQ(field(puff, game_object::timer), 9);
    EXPECT_EQ(field(puff, game_object::flags) & 0x14, 0x14u);
    EXPECT_EQ(field(task_of(2), object_task::flags) & 0x80, 0x80u);

    // The slow fade stops below 5.
    const uint32_t faint = object(0);
    set(faint, game_object::alpha, 5);
    // Object 0 has start wait 0, so it fades on its first call.
    call(func_80028090, {faint});
    EXPECT_EQ(field(faint, game_object::alpha), 3);
    call(func_80028090, {faint});
    EXPECT_EQ(field(faint, game_object::alpha), 3);
}

TEST_F(DustEffects, ATrailDropsFivePuffsThreeFramesApartThatFadeToFrame13) {
    // One worker is made with callback func_80028360. It holds 4 puffs left, an interval of 3,
    // alpha 100 and the fighter it follows.
    call(func_80028400, {fighter[0].object});
    ASSERT_EQ(made, 1);
    const uint32_t emitter = object(0);
    EXPECT_EQ(callee_fakes().texts("create_worker")[0], "create_worker(80028360,1000)");
    EXPECT_EQ(field(emitter, dust_emitter::source_word), fighter[0].p);
    EXPECT_EQ(field(emitter, dust_emitter::puffs_left), 4);
    EXPECT_EQ(field(emitter, dust_emitter::interval), 3);
    EXPECT_EQ(field(emitter, game_object::alpha), 100);
    EXPECT_EQ(field(emitter, dust_emitter::followed), fighter[0].object);

    std::vector<int> puff_frames;
    for (int f = 1; f <= 16; f++) {
        set(fighter[0].object, game_object::position[0], f);
        // Frame 7's puff is refused. It is not retried on the next frame: the next puff comes one
        // interval later, on frame 10, and all five are still made.
        refused_from = f == 7 ? made : -1; // the puff due on frame 7 cannot be made
        const int before = made;
        call(func_80028360, {emitter});
        if (made > before) {
            puff_frames.push_back(f);
            const uint32_t puff = object(static_cast<uint32_t>(made - 1));
            EXPECT_EQ(field(task_of(static_cast<uint32_t>(made - 1)), object_task::callback), address_of::func_80028010);
            EXPECT_EQ(field(puff, game_object::scale[2]), 409600);
        }
        // Flag 0x10 on the emitter marks that it has finished dropping puffs.
        if (field(emitter, game_object::flags) & 0x10) {
            break;
        }
    }
    EXPECT_EQ(puff_frames, (std::vector<int>{1, 4, 10, 13, 16}));
    // Each trail sprite is created at the followed object's address plus 0x20.
    const std::string at = "create_3dsprite_with_properties(" + [&] {
        char text[16];
        std::snprintf(text, sizeof text, "%X", fighter[0].object + 0x20);
        return std::string(text);
    }() + ",80051F50,ABAB)";
    EXPECT_EQ(callee_fakes().texts("create_3dsprite_with_properties")[0], at);
    EXPECT_EQ(field(emitter, game_object::flags) & 0x10, 0x10u);

    const uint32_t puff = object(1);
    // A trail puff starts at 120 and drops by 8 until it reaches 96, then drops by 3 per frame.
    // The call after frame 13 raises flags 0x14.
    const uint8_t alphas[] = {120, 112, 104, 96, 93, 90, 87, 84, 81, 78, 75, 72, 69};
    for (int16_t f = 1; f <= 13; f++) {
        call(func_80028010, {puff});
        EXPECT_EQ(field(puff, game_object::timer), f);
        EXPECT_EQ(field(puff, game_object::alpha), alphas[f - 1]) << f;
    }
    call(func_80028010, {puff});
    EXPECT_EQ(field(puff, game_object::flags) & 0x14, 0x14u);
}

TEST_F(DustEffects, OneCharactersModelScrollsItsTexturesWhole) {
    // The player record is passed in, and exactly one scrolling call is made, for that player's
    // object with argument 1.
    call(func_8002A890, {fighter[1].p});
    char text[64];
    std::snprintf(text, sizeof text, "enable_texture_scrolling_for_object(%X,1)", fighter[1].object);
    EXPECT_EQ(callee_fakes().texts("enable_texture_scrolling_for_object"), std::vector<std::string>{text});
}

} // namespace
} // namespace quellmar::test
