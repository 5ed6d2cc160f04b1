// Hit and block sparks: their models, lights and fade steps (with a model of
// exactly as many frames as stay solid, which the game would divide by 0),
// the block spark's particles in the attacker's colour, and the playback.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fighter_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::fighting;

// Fixed addresses for the one spark object, its model, its task and the 16-bit point it spawns at.
constexpr uint32_t spark = 0x80350000;
constexpr uint32_t spark_model = 0x80351000;
constexpr uint32_t spark_task = 0x80352000;
constexpr uint32_t point = 0x80353000;

class HitSpark : public FighterFixture {
protected:
    void SetUp() override {
        FighterFixture::SetUp();
        // Unless refuse is set, the fake hands out the spark with its model and task linked and
        // the task flags set to 1. When refused, it returns 0.
        callee_fakes().on("create_model_instance", [this](uint8_t*, morvex_context* c) {
            uint32_t made = 0;
            if (!refuse) {
                made = spark;
                set(spark, game_object::model, spark_model);
                set(spark, game_object::current_task, spark_task);
                set(spark_task, object_task::flags, 1);
            }
            // The 32-bit result goes into r2 sign-extended, since the context registers are 64
            // bits wide.
            c->r2 = morvex::sign_extend_32(made);
        });
        // Distinct model words let args[3] show which of the two models the spark was made with.
        memory.set_u32(hit_spark_model.address, 0xAAAA0000);
        memory.set_u32(block_spark_model.address, 0xBBBB0000);
        // The point is three signed 16-bit coordinates. The spark's position words are expected to
        // hold these values sign-extended to 32 bits.
        memory.set_u16(point, static_cast<uint16_t>(-12));
        memory.set_u16(point + 2, static_cast<uint16_t>(-345));
        memory.set_u16(point + 4, 678);
        set(fighter[1].p, player_record::character, 7);
    }
    // The frame count of the spark's model, which decides the fade step.
    void frames(int32_t n) { set(spark_model, models::model_record::frame_count, n); }
    void spawn(bool blocked, uint32_t colour = 0) {
        // The second argument is 0x100, with bit 0 set for a block.
        call(spawn_hit_effect, {point, blocked ? 0x100u | 1u : 0x100u, fighter[0].object, colour});
    }
    // Formats up to four words like the fakes' recorded text lines. The output is cut off past 95
    // characters.
    std::string text(const char* format, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
        char out[96];
        std::snprintf(out, sizeof out, format, a, b, c, d);
        return out;
    }
    // When set, the create fake returns 0 and builds no spark.
    bool refuse = false;
};

TEST_F(HitSpark, AHitSparkOrABlockSparkWithParticles) {
    struct Case {
        bool blocked;
        int32_t frames;
        int32_t step;
    };
    // The expected step is 255 divided by the frames left after the solid ones, which are 12 for a
    // hit spark and 2 for a block spark. For example, 20 frames gives 255 / 8 = 31 and 11 frames
    // gives 255 / -1 = -255. With no frames left (12 or 2), the step is 255.
    for (const Case c : {Case{false, 15, 85}, Case{false, 20, 31}, Case{false, 12, 255}, Case{false, 11, -255},
                         Case{true, 5, 85}, Case{true, 2, 255}}) {
        // Rerunning SetUp for each case makes the single create call checked below belong to this
        // case's spawn.
        SetUp();
        frames(c.frames);
        spawn(c.blocked);
        const auto made = callee_fakes().calls_of("create_model_instance");
        ASSERT_EQ(made.size(), 1u);
        const uint32_t position = made[0].args[0];
        EXPECT_EQ(static_cast<int32_t>(word(position)), -12);
        EXPECT_EQ(static_cast<int32_t>(word(position + 4)), -345);
        EXPECT_EQ(static_cast<int32_t>(word(position + 8)), 678);
        EXPECT_EQ(made[0].args[1], 4096u);
        EXPECT_EQ(made[0].args[2], c.blocked ? address_of::block_spark_update : address_of::hit_spark_update);
        EXPECT_EQ(made[0].args[3], c.blocked ? 0xBBBB0000u : 0xAAAA0000u);
        EXPECT_EQ(static_cast<int32_t>(word(spark + 0x90)), c.step) << c.frames;
        EXPECT_EQ(field(spark, game_object::flags), 0x2000u);
        EXPECT_EQ(field(spark, game_object::alpha), 255);
        EXPECT_EQ(callee_fakes().texts("create_light"),
                  std::vector<std::string>{text("create_light(%X,%X)", spark, c.blocked ? 0x800499A4u : 0x800499A0u)});
        // The block's particles in the attacker's (player 2, character 7) trail colour.
        const uint32_t colour = character_table.address + 16 * 7 + 8 + 4;
        // Only a block calls func_80023BE4. It passes the point, the defender's object and the
        // colour word's address, found at 16 bytes per character plus 12.
        EXPECT_EQ(callee_fakes().texts("func_80023BE4"),
                  c.blocked ? std::vector<std::string>{text("func_80023BE4(%X,%X,%X)", point, fighter[0].object, colour)}
                            : std::vector<std::string>{});
    }
}

TEST_F(HitSpark, AGivenColourIsUsedAndParticlesComeEvenWithoutASpark) {
    // With the model refused, no light is made, yet the block particles still come. The given
    // colour word is passed through unchanged.
    refuse = true;
    spawn(true, 0x8004BA18);
    EXPECT_EQ(callee_fakes().texts("func_80023BE4"),
              std::vector<std::string>{text("func_80023BE4(%X,%X,8004BA18)", point, fighter[0].object)});
    EXPECT_TRUE(callee_fakes().texts("create_light").empty());
    callee_fakes().clear_calls();
    spawn(false);
    // An unblocked spawn with a refused model makes only the create call, with no light and no
    // particles.
    EXPECT_EQ(callee_fakes().calls().size(), 1u) << "only the refused model";
}

TEST_F(HitSpark, SparksPlayTheirFramesAndFadeAfterTheSolidOnes) {
    struct Case {
        morvex_func_t* update;
        int32_t frames;
        int32_t step;
        std::vector<int> alphas; // after each frame
    };
    const Case cases[] = {
        {hit_spark_update, 15, 85, {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 170, 85, 0}},
        {block_spark_update, 5, 85, {255, 255, 170, 85, 0}},
        {block_spark_update, 4, 100, {255, 255, 155, 55}},
        {block_spark_update, 4, 155, {255, 255, 100, 0}}, // a step not below the alpha takes it to 0
    };
    for (const Case& c : cases) {
        SetUp();
        frames(c.frames);
        set(spark, game_object::model, spark_model);
        set(spark, game_object::current_task, spark_task);
        set(spark_task, object_task::flags, 1);
        set(spark, game_object::alpha, 255);
        // The step is written straight to +0x90, where spawning stored it in the first test, so
        // the update runs without a spawn.
        memory.set_u32(spark + 0x90, static_cast<uint32_t>(c.step));
        for (size_t f = 0; f < c.alphas.size(); f++) {
            // Cleared before each call, so the 0x10 that the update leaves can be checked.
            memory.set_u32(kernel::frame_options.address, 0);
            call(c.update, {spark});
            // The timer counts updates, and each alpha is the one after that frame's step. For
            // example, the block's 4-frame case with step 155 goes 255 to 100, then 0, because 100
            // - 155 is negative.
            EXPECT_EQ(field(spark, game_object::timer), static_cast<int16_t>(f + 1));
            EXPECT_EQ(field(spark, game_object::alpha), c.alphas[f]) << "frame " << f + 1;
            EXPECT_EQ(memory.u32(kernel::frame_options.address), 0x10u);
            EXPECT_EQ(field(spark, game_object::flags) & 0x10, 0u);
        }
        // With 0x31 in the frame options, the update holds the timer at the frame count, takes
        // 0x10 out (leaving 0x21) and removes the spark.
        memory.set_u32(kernel::frame_options.address, 0x31);
        call(c.update, {spark});
        EXPECT_EQ(field(spark, game_object::timer), static_cast<int16_t>(c.frames));
        EXPECT_EQ(field(spark, game_object::flags) & 0x10, 0x10u);
        EXPECT_EQ(memory.u32(kernel::frame_options.address), 0x21u);
        // Removal shows on both the object (0x10) and its task (0x80 added to 1).
        EXPECT_EQ(field(spark_task, object_task::flags), 0x81u);
    }
}

} // namespace
} // namespace quellmar::test
