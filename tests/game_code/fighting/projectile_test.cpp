// Projectiles: spawn lists on frames, a spawned projectile's place, velocity,
// words, collision set-up, light and fade step; sprite frame timing, model
// animation, lifetime, fades, the floor, follow-ups and the end.

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "projectile_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::fighting;

// Each test writes projectile kinds, spawn lists and frame lists into a fighter's data, runs the
// guest projectile code through call, spawn and update, and checks the fields it leaves behind.
// The fixture's made list records every object the fakes create, in order, with its creator,
// place, priority, task and asset. Tests that loop over cases call SetUp again so each case starts
// from fresh fixture state. f0 and p0 give player 1's object and player record.
class Projectile : public ProjectileFixture {
protected:
    uint32_t f0() const { return fighter[0].object; }
    uint32_t p0() const { return fighter[0].p; }
};

TEST_F(Projectile, ASpawnListFiresItsKindsOnTheirFramesInListOrder) {
    ProjectileKind k{};
    k.velocity = {1, 0, 0};
    kinds(0, {k, k, k});
    // List 1: kinds 0 and 1 on frame 5, kind 2 on frame 6.
    spawn_lists(0, {9, 9, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                    0, 5, 0, 1, 5, 0, 2, 6, 0, 255});
    set(state_of(0, 0), combat_state_record::projectile_list, 1);
    call(player_action_init_projectiles, {f0()});
    // The cursor lands on byte 24 of the block, where list 1's three-byte entries (kind, frame, 0)
    // begin: (0, 5), (1, 5), (2, 6), then 255.
    EXPECT_EQ(field(p0(), player_record::projectile_cursor), field(p0(), player_record::data_block_11) + 24);
    // Initialising hands the animation task to projectile_spawn_at_frame, so the list is read once
    // per animation frame.
    EXPECT_EQ(field(fighter[0].animation_task(), object_task::callback), address_of::projectile_spawn_at_frame);
    set(p0(), player_record::spawned_projectile, 0x1234);

    set_frame(0, 5);
    // Frame 5 matches the first two entries, so both fire in one call and in list order.
    call(projectile_spawn_at_frame, {f0()});
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(field(made[0].object, projectile::kind), 0u);
    EXPECT_EQ(field(made[1].object, projectile::kind), 1u);
    set_frame(0, 6);
    call(projectile_spawn_at_frame, {f0()});
    set_frame(0, 7);
    call(projectile_spawn_at_frame, {f0()});
    // The count is checked after frame 7 as well, so frame 6's single entry is not fired again by
    // a later frame.
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(field(made[2].object, projectile::kind), 2u);

    // A state without a list finishes the task.
    set(state_of(0, 0), combat_state_record::projectile_list, -1);
    call(player_action_init_projectiles, {f0()});
    // Bit 0x80 of the task flags is the finished mark this test reads.
    EXPECT_EQ(field(fighter[0].animation_task(), object_task::flags) & 0x80, 0x80u);
}

TEST_F(Projectile, ASpriteSpawnsTurnedByTheSpawnerWithItsWords) {
    ProjectileKind k{};
    k.offset = {100, -50, 30};
    k.velocity = {5, 0, 7};
    k.frame_list = 4;
    k.hold = 3;
    k.sprite_asset = 1;
    k.lifetime = 40;
    k.follow_up_first = 6;
    kinds(1, {k, k});
    frame_lists(1, {0, 0, 0, 0, 9, 8});
    const uint32_t f1 = fighter[1].object;
    set(f1, game_object::position[0], 1000);
    set(f1, game_object::position[1], -10);
    set(f1, game_object::position[2], 2000);
    set(f1, game_object::angles[1], 2048); // a half turn
    set(kind_template(1, 1), projectile_template::growing_radius, 99);
    // The spawn turns the offset and the velocity by the yaw, where 2048 is a half turn: offset
    // (100, -50, 30) becomes (-100, -50, -30), and the fighter at (1000, -10, 2000) places it at
    // (900, -60, 1970).
    const uint32_t x = spawn(f1, 1);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].creator, "sprite");
    EXPECT_EQ(made[0].position, (std::array<int32_t, 3>{900, -60, 1970}));
    EXPECT_EQ(made[0].priority, 0x1100u);
    EXPECT_EQ(made[0].task, address_of::projectile_update_sprite);
    EXPECT_EQ(made[0].asset, 0xA0000101u) << "sprite file 1 of player 2";
    EXPECT_EQ(x, made[0].object);
    // The frame comes from byte 4 of frame list block 9, which holds 9.
    EXPECT_EQ(frame_of(x), 9);
    EXPECT_EQ(field(x, projectile::hold), 3u);
    // frames_left starts at the hold, so the first frame is shown for the hold plus the update
    // that spends it.
    EXPECT_EQ(field(x, projectile::frames_left), 3);
    EXPECT_EQ(field(x, projectile::owner), fighter[1].p);
    EXPECT_EQ(field(x, projectile::list_position), 0u);
    EXPECT_EQ(field(x, projectile::frame_list), field(fighter[1].p, player_record::data_block_9) + 4);
    EXPECT_EQ(field(x, projectile::lifetime), 40);
    EXPECT_EQ(field(x, projectile::kind_template), kind_template(1, 1));
    EXPECT_EQ(field(x, projectile::attack_state), field(fighter[1].p, player_record::combat_state_rec));
    EXPECT_EQ(field(x, projectile::kind), 1u);
    // Velocity (5, 0, 7) turned a half turn gives (-5, 0, -7).
    EXPECT_EQ(field(x, projectile::velocity[0]), -5);
    EXPECT_EQ(field(x, projectile::velocity[1]), 0);
    EXPECT_EQ(field(x, projectile::velocity[2]), -7);
    for (uint32_t axis = 0; axis < 3; axis++) EXPECT_EQ(field(x, projectile::spawn_words[axis]), 0x00F00000);
    EXPECT_EQ(field(x, projectile::follow_up_timer), 6);
    EXPECT_EQ(field(x, game_object::angles[1]), 2048) << "the fighter's yaw";
    // Spawning zeroes the template's growing radius even when it held 99.
    EXPECT_EQ(field(kind_template(1, 1), projectile_template::growing_radius), 0);
    EXPECT_EQ(field(x, game_object::radius), 0) << "no collisions asked for";
    // A sprite spawn leaves spawned_projectile at 0; the model test shows that only models record
    // themselves there.
    EXPECT_EQ(field(fighter[1].p, player_record::spawned_projectile), 0u);
}

TEST_F(Projectile, AModelSpawnsAtANodePointWaitsItsHoldAndIsRecorded) {
    ProjectileKind k{};
    k.spawn_node = 2;
    k.offset = {10, 20, 30};
    k.sprite_asset = -1;
    k.model_asset = 2;
    k.hold = 7;
    kinds(0, {k});
    // Node 2 of the fighter's model: identity turned a half turn about y,
    // at (1000, -200, 50).
    const uint32_t nodes = 0x8047F000;
    set(fighter[0].model, models::model_record::node_transforms, nodes);
    // Each node's transform is 280 bytes, and its world matrix sits 0xD8 bytes in, so node 2's is
    // at nodes + 560 + 0xD8.
    const uint32_t world = nodes + 280 * 2 + 0xD8;
    // The translation is in elements 12 to 14; the offset (10, 20, 30) turned a half turn about y
    // is (-10, 20, -30), which added to (1000, -200, 50) gives the (990, -180, 20) checked below.
    const float m[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 1000, -200, 50, 1};
    for (uint32_t i = 0; i < 16; i++) memory.set_u32(world + 4 * i, std::bit_cast<uint32_t>(m[i]));
    const uint32_t x = spawn(f0(), 0);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].creator, "model");
    EXPECT_EQ(made[0].position, (std::array<int32_t, 3>{990, -180, 20}));
    EXPECT_EQ(made[0].priority, 0x1000u);
    EXPECT_EQ(made[0].task, address_of::projectile_update_model);
    EXPECT_EQ(made[0].asset, 0xA0000005u) << "model file 2";
    EXPECT_EQ(field(x, game_object::flags) & 0x4, 0x4u);
    // A model's hold becomes its task's delay instead of a frame countdown.
    EXPECT_EQ(field(task_of(x), object_task::delay), 7);
    EXPECT_EQ(field(p0(), player_record::spawned_projectile), x);
}

TEST_F(Projectile, CollidingProjectilesJoinTheirSideAndLitOnesGetTheirPlayersColour) {
    ProjectileKind k{};
    k.flags = 0x04 | 0x40;
    kinds(0, {k});
    kinds(1, {k});
    const uint32_t a = spawn(f0(), 0);
    const uint32_t b = spawn(fighter[1].object, 0);
    // The two sides use opposite masks: player 1's projectiles set test_mask 2 and player 2's set
    // class_mask 2, so one side's projectiles test against the other's.
    EXPECT_EQ(field(a, game_object::test_mask), 2) << "player 1's projectiles test";
    EXPECT_EQ(field(a, game_object::class_mask), 0);
    EXPECT_EQ(field(b, game_object::class_mask), 2) << "player 2's are tested";
    EXPECT_EQ(field(b, game_object::test_mask), 0);
    for (const uint32_t x : {a, b}) {
        EXPECT_EQ(field(x, game_object::callback_flags), 0xA);
        EXPECT_EQ(field(x, game_object::radius), 300);
        EXPECT_EQ(field(x, game_object::collision), address_of::projectile_on_impact);
    }
    // Spawning a colliding projectile sets 0x2000000 on its owner; projectile_cleanup clears it
    // again.
    EXPECT_EQ(field(p0(), player_record::state_flags) & 0x2000000, 0x2000000u);
    char lights[2][64];
    // Each player's light colour is read from a different offset of the kind template: 0x44 for
    // player 1 and 0x48 for player 2.
    std::snprintf(lights[0], 64, "create_light(%X,%X)", a, kind_template(0, 0) + 0x44);
    std::snprintf(lights[1], 64, "create_light(%X,%X)", b, kind_template(1, 0) + 0x48);
    EXPECT_EQ(callee_fakes().texts("create_light"), (std::vector<std::string>{lights[0], lights[1]}));
}

// Each row gives a kind's flags and fade length, whether it is a model, the faked frame and node
// counts, the owner's character and model asset, then the expected starting alpha and fade step.
struct FadeStep {
    uint16_t flags;
    int16_t fade_length;
    bool model;
    int32_t frames;
    int16_t nodes;
    int16_t character;
    int16_t model_asset;
    uint8_t alpha;
    int32_t step;
};

// The step is the starting alpha divided down: 255 / 16 = 15, 255 / 30 = 8, 255 / 5 = 51, 255 / 3
// = 85 and 128 / 32 = 4; with no divisor it is the whole alpha, and an opaque kind gets 0.
TEST_F(Projectile, TranslucentProjectilesGetTheirFadeStep) {
    const FadeStep cases[] = {
        {0x01, 16, false, 0, 0, 3, 1, 255, 15},     // over the fade length
        {0x08, 16, true, 30, 4, 3, 1, 255, 15},
        {0x01, 0, true, 30, 4, 3, 1, 255, 8},       // over the model's frames
        {0x01, -1, false, 30, 5, 3, 1, 255, 51},    // a sprite: over its model's nodes
        {0x01, 0, true, 0, 3, 3, 1, 255, 85},       // a model without frames: nodes
        {0x01, 0, true, 0, 0, 3, 1, 255, 255},      // neither: all at once
        {0x01, 0, true, 32, 4, 1, 0, 128, 4},       // character 1's model 0: half transparent
        {0x01, 0, false, 0, 4, 1, 0, 128, 128},
        {0x00, 16, true, 30, 4, 3, 1, 0, 0},        // opaque: no fade
    };
    for (const FadeStep& c : cases) {
        // Each case needs fresh fixture state, since it sets the character and the faked counts.
        SetUp();
        ProjectileKind k{};
        k.flags = c.flags;
        k.fade_length = c.fade_length;
        k.sprite_asset = c.model ? -1 : 0;
        k.model_asset = c.model_asset;
        kinds(0, {k});
        set(p0(), player_record::character, c.character);
        next_frames = c.frames;
        next_nodes = c.nodes;
        const uint32_t x = spawn(f0(), 0);
        EXPECT_EQ(field(x, game_object::alpha), c.model ? c.alpha : (c.flags != 0 ? c.alpha : 128));
        EXPECT_EQ(field(x, projectile::fade_step), c.step) << c.fade_length << "/" << c.frames << "/" << c.nodes;
        // The 0x2000 object flag is set exactly when the kind has any flags, which also marks
        // translucency here.
        EXPECT_EQ((field(x, game_object::flags) & 0x2000) != 0, c.flags != 0);
    }
}

TEST_F(Projectile, NothingIsSpawnedWhenThePoolsAreFull) {
    kinds(0, {ProjectileKind{}});
    set(p0(), player_record::character, 4); // its kind 0 would start a shake
    // With refuse_from at 0 the fixture refuses the very first allocation.
    refuse_from = 0;
    EXPECT_EQ(spawn(f0(), 0), 0u);
    // Nothing that follows the refused allocation runs, so the shake that the character's kind
    // would start is never called.
    EXPECT_TRUE(callee_fakes().texts("func_80030908").empty());
}

// A frame is held for hold updates, and the first for one more: with hold 2 the list {3, 4, 255}
// shows 3 for three updates, then alternates two of 4 and two of 3. 255 loops back to the start,
// and 254 ends the projectile at the update that would read it.
TEST_F(Projectile, SpriteFramesAreHeldTheFirstOneLonger) {
    struct Case {
        std::vector<uint8_t> list;
        int16_t hold;
        std::vector<int16_t> frames; // after each update; -1: ended
    };
    const Case cases[] = {
        {{3, 4, 255}, 2, {3, 3, 3, 4, 4, 3, 3, 4, 4, 3}},
        {{3, 254}, 2, {3, 3, 3, -1}},
        {{5, 6, 255}, 0, {5, 6, 5, 6, 5}},
    };
    for (const Case& c : cases) {
        SetUp();
        ProjectileKind k{};
        k.hold = c.hold;
        kinds(0, {k});
        frame_lists(0, c.list);
        const uint32_t x = spawn(f0(), 0);
        EXPECT_EQ(frame_of(x), c.list[0]);
        for (size_t u = 0; u < c.frames.size(); u++) {
            update(x);
            if (c.frames[u] < 0) {
                EXPECT_TRUE(removed(x)) << "update " << u + 1;
            } else {
                EXPECT_EQ(frame_of(x), c.frames[u]) << "update " << u + 1;
                EXPECT_FALSE(removed(x));
            }
        }
    }
}

TEST_F(Projectile, ASpriteFadesWhenItsFrameChangesAndFliesOnItsVelocity) {
    ProjectileKind k{};
    k.flags = 0x01;
    // 255 / 2 = 127, so alpha runs 255, 128, 1, then 0.
    k.fade_length = 2; // step 127
    k.fade_start = 4;
    k.hold = 1;
    k.velocity = {10, -1, 0};
    kinds(0, {k});
    frame_lists(0, {3, 4, 4, 4});
    const uint32_t x = spawn(f0(), 0);
    set(x, game_object::flags, 0x2000 | 0x4);
    update(x); // frame 3 again
    EXPECT_EQ(field(x, game_object::alpha), 255);
    EXPECT_EQ(field(x, game_object::flags) & 0x4, 0u);
    EXPECT_EQ(field(x, game_object::position[0]), 10);
    EXPECT_EQ(field(x, game_object::position[1]), -1);
    update(x); // frame 4: the fade starts
    EXPECT_EQ(field(x, game_object::alpha), 128);
    update(x);
    EXPECT_EQ(field(x, game_object::alpha), 1);
    EXPECT_FALSE(removed(x));
    update(x);
    EXPECT_EQ(field(x, game_object::alpha), 0);
    // The projectile is removed on the update whose alpha reaches 0, not before.
    EXPECT_TRUE(removed(x));
}

TEST_F(Projectile, LifetimeTheFloorAndFollowUps) {
    // A lifetime of 0 ends at the first update.
    ProjectileKind short_lived{};
    // A lifetime of 0 ends the projectile at its first update even with a hold of 5.
    short_lived.flags = 0x10;
    short_lived.hold = 5;
    kinds(0, {short_lived});
    uint32_t x = spawn(f0(), 0);
    update(x);
    EXPECT_TRUE(removed(x));

    // Below the floor a sprite ends whatever its flags.
    SetUp();
    ProjectileKind falling{};
    falling.hold = 5;
    falling.velocity = {0, 1, 0};
    kinds(0, {falling});
    x = spawn(f0(), 0);
    update(x);
    // Positive y counts as below the floor: the first update starts at y = 0 and leaves it at 1,
    // and the next update ends it.
    EXPECT_FALSE(removed(x)) << "at y = 0, then moved to y = 1";
    update(x);
    EXPECT_TRUE(removed(x));

    // Follow-ups: on the first update, then every third.
    SetUp();
    ProjectileKind dropping{};
    dropping.hold = 50;
    dropping.follow_up = 1;
    dropping.follow_up_first = 0;
    // The timer starts at follow_up_first and restarts at follow_up_every, so 0 and 2 give a spawn
    // every third update: 1, 4, 7.
    dropping.follow_up_every = 2;
    ProjectileKind dropped{};
    dropped.hold = 50;
    kinds(0, {dropping, dropped});
    x = spawn(f0(), 0);
    std::vector<int> spawned_on;
    for (int u = 1; u <= 8; u++) {
        const size_t before = made.size();
        update(x);
        if (made.size() > before) {
            spawned_on.push_back(u);
            EXPECT_EQ(field(made.back().object, projectile::kind), 1u);
            EXPECT_EQ(field(made.back().object, projectile::owner), p0()) << "the owner carries over";
        }
    }
    EXPECT_EQ(spawned_on, (std::vector<int>{1, 4, 7}));
}

TEST_F(Projectile, AModelPlaysItsAnimationLoopsWithALifetimeAndFadesEveryFrame) {
    ProjectileKind k{};
    k.sprite_asset = -1;
    kinds(0, {k});
    next_frames = 3;
    uint32_t x = spawn(f0(), 0);
    // An update of a playing model sets 0x10 in the frame options; the removal below clears it
    // again.
    memory.set_u32(kernel::frame_options.address, 0);
    update(x);
    EXPECT_EQ(memory.u32(kernel::frame_options.address), 0x10u);
    EXPECT_EQ(frame_of(x), 1);
    update(x);
    EXPECT_FALSE(removed(x));
    update(x);
    EXPECT_TRUE(removed(x)) << "frame 3 of 3";
    EXPECT_EQ(memory.u32(kernel::frame_options.address), 0u);

    // With a lifetime the animation loops back to its loop frame; below the
    // floor it ends.
    SetUp();
    k.flags = 0x10;
    k.lifetime = 5;
    // Flag 0x10 with a lifetime makes the three-frame animation wrap back to loop_frame 1 instead
    // of ending, so frames run 1, 2, 1, 2, 1.
    k.loop_frame = 1;
    k.velocity = {0, 1, 0};
    kinds(0, {k});
    next_frames = 3;
    x = spawn(f0(), 0);
    std::vector<int16_t> frames;
    for (int u = 0; u < 5; u++) {
        update(x);
        frames.push_back(frame_of(x));
    }
    EXPECT_EQ(frames, (std::vector<int16_t>{1, 2, 1, 2, 1}));
    // Velocity (0, 1, 0) would reach the floor, but without the collision flag the model is not
    // moved.
    EXPECT_EQ(field(x, game_object::position[1]), 0) << "no flight without collisions";
    update(x);
    EXPECT_TRUE(removed(x)) << "the lifetime ran out";

    // The fade runs every frame from its start and ends the projectile.
    SetUp();
    ProjectileKind fading{};
    fading.sprite_asset = -1;
    fading.flags = 0x01;
    fading.fade_length = 2;
    // A model fades on every update from fade_start instead of waiting for a frame change.
    fading.fade_start = 2;
    kinds(0, {fading});
    next_frames = 50;
    x = spawn(f0(), 0);
    std::vector<int> alphas;
    for (int u = 0; u < 4 && !removed(x); u++) {
        update(x);
        alphas.push_back(field(x, game_object::alpha));
    }
    EXPECT_EQ(alphas, (std::vector<int>{255, 128, 1, 0}));
    EXPECT_TRUE(removed(x));
}

// Ending a projectile clears the owner's 0x2000000 flag and the 0x10 frame option bit. For
// character 0 it also zeroes the frame list, and character 0's kind 1 is kept alive with its task
// moved to func_8002A870.
TEST_F(Projectile, TheEndClearsTheOwnersFlagAndKeepsCharacter0sKind1ForItsBurst) {
    ProjectileKind k{};
    k.flags = 0x04;
    k.hold = 9;
    kinds(0, {k, k});
    for (const int16_t character : {int16_t{3}, int16_t{0}}) {
        for (const uint32_t kind : {0u, 1u}) {
            SetUp();
            kinds(0, {k, k});
            set(p0(), player_record::character, character);
            const uint32_t x = spawn(f0(), kind);
            // 0x30 holds the 0x10 bit among others, so the 0x20 left behind shows that only 0x10
            // is cleared.
            memory.set_u32(kernel::frame_options.address, 0x30);
            call(projectile_cleanup, {x, kind_template(0, kind)});
            EXPECT_EQ(field(p0(), player_record::state_flags) & 0x2000000, 0u);
            const bool burst = character == 0 && kind == 1;
            EXPECT_EQ(removed(x), !burst);
            EXPECT_EQ(field(x, projectile::frame_list) == 0, character == 0);
            EXPECT_EQ(memory.u32(kernel::frame_options.address), burst ? 0x30u : 0x20u);
            if (burst) {
                EXPECT_EQ(field(task_of(x), object_task::callback), address_of::func_8002A870);
            }
        }
    }
}

} // namespace
} // namespace quellmar::test
