// Projectile hits and impacts: the hit step against the other fighter, the
// impact kind set up by a blocked or clean hit (and kept in its template),
// character 4's growing radius and character 0's burst rings.

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "projectile_impact_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::fighting;

TEST_F(ProjectileImpact, AHitDamagesTheTargetAndLeavesAnImpactSetUpByTheBlock) {
    // A reaction of 101 counts as a clean hit, while 270 and 271 count as blocked. Each case
    // rewrites the shared impact template.
    for (const int16_t r : {int16_t{101}, int16_t{270}, int16_t{271}}) {
        SetUp();
        reaction = r;
        // The point x 100, y -200 lies inside the target's column. The x 400 used in the next test
        // does not.
        const uint32_t shot = shoot(0, 100, -200, 0);
        const uint32_t state = field(shot, projectile::attack_state);
        set(fighter[0].p, player_record::spawned_projectile, shot);
        // func_80022EC0 is the hit step. It damages the target with the shot's attack state and
        // clears the owner's spawned_projectile.
        call(func_80022EC0, {shot});
        EXPECT_EQ(damage_calls(), (std::vector<std::string>{
                                      text("apply_damage_and_reaction(%X,%X,%X)", fighter[1].p, fighter[0].p, state)}));
        const bool blocked = r != 101;
        const uint32_t t = impact_template(0);
        // Against SetUp's lifetime 99, flags 0x14 and fade 7/9, a clean hit leaves lifetime 0,
        // flags 0x04 and fade length -1, keeping fade start 7. A block sets lifetime 16, flags
        // 0x14 and fade 0 to 16.
        EXPECT_EQ(field(t, projectile_template::lifetime), blocked ? 16 : 0);
        EXPECT_EQ(field(t, projectile_template::flags), blocked ? 0x14 : 0x04);
        EXPECT_EQ(field(t, projectile_template::fade_start), blocked ? 0 : 7);
        EXPECT_EQ(field(t, projectile_template::fade_length), blocked ? 16 : -1);
        ASSERT_EQ(made.size(), 2u);
        const uint32_t impact = made[1].object;
        EXPECT_EQ(field(impact, projectile::kind), 1u);
        EXPECT_EQ(field(impact, game_object::callback_flags), 0x8) << "no contact calls of its own";
        EXPECT_EQ(field(impact, game_object::test_mask), 2);
        EXPECT_EQ(field(impact, game_object::radius), 300);
        EXPECT_EQ(field(impact, projectile::lifetime), blocked ? 16 : 0) << "the template's change is taken at once";
        EXPECT_TRUE(removed(shot));
        EXPECT_EQ(field(fighter[0].p, player_record::spawned_projectile), 0u);
    }
    // The change stays in the template for later spawns of the kind.
    const uint32_t later = spawn(fighter[0].object, 1);
    // The last case (271, blocked) left lifetime 16 in the template, and this spawn picks it up.
    EXPECT_EQ(field(later, projectile::lifetime), 16);
}

TEST_F(ProjectileImpact, MissesPassesHarmlessShotsAndDecidedRounds) {
    // Out of the column, or through a fighter in a 0x40000 state: nothing.
    uint32_t shot = shoot(0, 400, -200, 0);
    // Outside the column, so the hit step gives no damage and no impact, and the shot stays.
    call(func_80022EC0, {shot});
    set(state_of(1, 0), combat_state_record::flags, 0x40000);
    // This shot is inside the column, but the target's state 0 carries 0x40000, so it passes
    // through.
    const uint32_t through = shoot(0, 0, -200, 0);
    call(func_80022EC0, {through});
    EXPECT_TRUE(damage_calls().empty());
    EXPECT_FALSE(removed(shot));
    EXPECT_FALSE(removed(through));
    // Only the two spawns were made, with no impact for either shot.
    EXPECT_EQ(made.size(), 2u);

    // Harmless, or its owner holding fire: it ends without damage or impact.
    for (const bool harmless : {true, false}) {
        SetUp();
        // Flags 0x24 add 0x20 to the shot's 0x04. The other case sets 0x2000 in the owner's state
        // flags.
        if (harmless) {
            set(kind_template(0, 0), projectile_template::flags, 0x24);
        } else {
            set(fighter[0].p, player_record::state_flags, 0x2000);
        }
        shot = shoot(0, 0, -200, 0);
        set(fighter[0].p, player_record::spawned_projectile, shot);
        call(func_80022EC0, {shot});
        EXPECT_TRUE(damage_calls().empty());
        EXPECT_TRUE(removed(shot));
        // Only the shot itself was made, so it ends with no impact object.
        EXPECT_EQ(made.size(), 1u);
        EXPECT_EQ(field(fighter[0].p, player_record::spawned_projectile), 0u);
    }

    // A decided round: no damage, an impact set up as unblocked; frozen hits
    // still damage.
    for (const bool frozen : {false, true}) {
        SetUp();
        reaction = 270;
        // Once the round is decided, damage is skipped unless replay_flag is also set. Without
        // damage, the template is set up as unblocked even though the reaction is 270.
        memory.set_u8(modes::round_end_flag.address, 1);
        memory.set_u16(models::replay_flag.address, frozen ? 1 : 0);
        shot = shoot(0, 0, -200, 0);
        call(func_80022EC0, {shot});
        EXPECT_EQ(damage_calls().size(), frozen ? 1u : 0u);
        EXPECT_EQ(field(impact_template(0), projectile_template::lifetime), frozen ? 16 : 0);
        EXPECT_EQ(made.size(), 2u);
    }
}

TEST_F(ProjectileImpact, AnImpactByReachIsHalfTransparentWithAFadeStepOnlyOverFrames) {
    struct Case {
        uint8_t spawn; // the impact flag
        int32_t frames; // of the impact's model
        int16_t reaction;
        int32_t step; // the impact's fade step afterwards (0: left as spawned)
    };
    const Case cases[] = {
        {1, 20, 101, 255 / 20}, {1, 20, 270, 255 / 20}, {1, 0, 101, 0}, {0, 20, 101, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        reaction = c.reaction;
        const uint32_t shot = shoot(0, 0, -200, 0);
        next_frames = c.frames;
        // The fourth argument is 0x100, with the impact flag in bit 0.
        call(projectile_hit_opponent, {shot, fighter[1].p, kind_template(0, 0), 0x100u | c.spawn});
        SCOPED_TRACE(testing::Message() << "spawn " << int{c.spawn} << ", frames " << c.frames << ", reaction " << c.reaction);
        EXPECT_EQ(damage_calls().size(), 1u);
        EXPECT_EQ(field(impact_template(0), projectile_template::lifetime), c.reaction == 270 ? 16 : 0);
        EXPECT_TRUE(removed(shot));
        ASSERT_EQ(made.size(), c.spawn != 0 ? 2u : 1u);
        if (c.spawn != 0) {
            // Alpha is 128 in every spawned case, blocked or clean.
            EXPECT_EQ(field(made[1].object, game_object::alpha), 128);
            EXPECT_EQ(field(made[1].object, projectile::fade_step), c.step);
        }
    }
}

TEST_F(ProjectileImpact, ImpactModelsWithoutFramesTakeTheirWholeFadeInOneStep) {
    // Character 4's fade model where its radius reaches the fighter.
    set(fighter[0].p, player_record::character, 4);
    // Character 4's shot grows its radius by 22 per hit step, so a target at x 22 is reached on
    // the first step.
    const uint32_t g = shoot(0, 0, -100, 0);
    set(fighter[1].object, game_object::position[0], 22);
    // A fade model with 0 frames gets the whole 255 as its step.
    next_frames = 0;
    call(func_80022EC0, {g});
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(field(made[1].object, fade_away::step), 255);

    // Character 0's ring, and the fade model a ring leaves on the fighter.
    SetUp();
    // The ring's model has 0 frames, so its alpha step is its full alpha of 160.
    const uint32_t ring = first_ring(0);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(field(ring, burst_ring::alpha_step), 160);
    set(ring, game_object::radius, 500);
    set(fighter[1].object, game_object::position[0], 100);
    // With radius 500, the ring reaches the fighter at x 100 on this update. It leaves a fade
    // model that takes the ring's step of 160, and the ring is removed.
    update(ring);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(field(made[2].object, fade_away::step), 160);
    EXPECT_TRUE(removed(ring));
}

TEST_F(ProjectileImpact, Character4sRadiusGrowsInItsTemplateUntilItReachesTheFighter) {
    set(fighter[0].p, player_record::character, 4);
    // The shake fake returns this address. Spawning character 4's shot fills the words of the
    // returned object with 50 and 30.
    const uint32_t worker = shake;
    const uint32_t g = shoot(0, 0, -100, 0);
    // Its collision handler is projectile_impact_fade_model, not the projectile_on_impact that an
    // ordinary projectile gets.
    EXPECT_EQ(field(g, game_object::collision), address_of::projectile_impact_fade_model);
    EXPECT_EQ(field(worker, game_object::kind_words[1]), 50u);
    EXPECT_EQ(field(worker, game_object::kind_words[0]), 30u);
    set(fighter[1].object, game_object::position[0], 110); // reached by a radius of exactly 110
    std::vector<int32_t> radii;
    // Each hit step adds 22 to the radius. Damage waits until the radius reaches the target's
    // distance of 110, on the fifth step.
    for (int u = 0; u < 5; u++) {
        call(func_80022EC0, {g});
        radii.push_back(field(g, game_object::radius));
        if (u < 4) {
            EXPECT_TRUE(damage_calls().empty()) << "no column test for this kind";
        }
    }
    EXPECT_EQ(radii, (std::vector<int32_t>{22, 44, 66, 88, 110}));
    EXPECT_EQ(damage_calls().size(), 1u);
    EXPECT_TRUE(removed(g));
    ASSERT_EQ(made.size(), 2u) << "no impact projectile, but a fade model";
    EXPECT_EQ(made[1].creator, "model");
    // The fade model sits at the target's x 110 on the plane y 0, not at the shot's y -100.
    EXPECT_EQ(made[1].position, (std::array<int32_t, 3>{110, 0, 0}));
    EXPECT_EQ(made[1].task, address_of::projectile_fade_away);
    EXPECT_EQ(made[1].asset, 0xA0000000u + 3 + 1) << "model file of the impact kind";
    EXPECT_EQ(field(made[1].object, game_object::alpha), 255);
    // 255 / 20 = 12, using the default next_frames of 20.
    EXPECT_EQ(field(made[1].object, fade_away::step), 255 / 20);
    EXPECT_EQ(field(made[1].object, game_object::flags), 0x2000u);

    // Two at once share the counter; a new spawn resets it.
    SetUp();
    set(fighter[0].p, player_record::character, 4);
    // Both shots are 5000 away in z, so neither reaches the target. The growth counter lives in
    // kind 0's template and is shared. Steps on first, second, then first give 22, 44 and 66 in
    // turn.
    const uint32_t first = shoot(0, 0, -100, 5000);
    const uint32_t second = shoot(0, 0, -100, 5000);
    call(func_80022EC0, {first});
    call(func_80022EC0, {second});
    call(func_80022EC0, {first});
    EXPECT_EQ(field(first, game_object::radius), 66);
    EXPECT_EQ(field(second, game_object::radius), 44);
    // A third spawn resets the shared counter to 0.
    shoot(0, 0, -100, 5000);
    EXPECT_EQ(field(kind_template(0, 0), projectile_template::growing_radius), 0);

    // A fighter in a low stance is not hit, however near.
    SetUp();
    set(fighter[0].p, player_record::character, 4);
    set(state_of(1, 0), combat_state_record::flags, 0x8);
    // The target's state 0 has flag 0x8. Even at distance 0, the shot neither damages nor is
    // removed.
    const uint32_t low = shoot(0, 0, -100, 0);
    call(func_80022EC0, {low});
    EXPECT_TRUE(damage_calls().empty());
    EXPECT_FALSE(removed(low));

    // Another kind, or another character, is an ordinary projectile.
    SetUp();
    set(fighter[0].p, player_record::character, 3);
    // Character 3 gets the ordinary collision handler and makes no shake call.
    EXPECT_EQ(field(shoot(0, 0, 0, 0), game_object::collision), address_of::projectile_on_impact);
    EXPECT_TRUE(callee_fakes().texts("func_80030908").empty());
}

TEST_F(ProjectileImpact, Character4sProjectileMetByAnotherLeavesAFadeModelAtItsFrontEdge) {
    set(fighter[0].p, player_record::character, 4);
    // The shot is at x 300, z 700 with radius 120. The fade model lands at its front edge, z 700 -
    // 120 = 580, on the plane y 0.
    const uint32_t g = shoot(0, 300, -100, 700);
    set(g, game_object::radius, 120);
    // Called as the collision handler, with the other object as the second argument.
    call(projectile_impact_fade_model, {g, 0x80400400});
    EXPECT_TRUE(removed(g));
    EXPECT_EQ(field(g, game_object::radius), 0);
    EXPECT_EQ(field(g, game_object::class_mask), 0);
    EXPECT_EQ(field(g, game_object::test_mask), 0);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1].position, (std::array<int32_t, 3>{300, 0, 580}));
    const uint32_t fade = made[1].object;
    EXPECT_EQ(field(fade, game_object::alpha), 255);
    // This path sets the step to 5, not a division over the model's frames.
    EXPECT_EQ(field(fade, fade_away::step), 5);
    EXPECT_EQ(field(fade, game_object::flags), 0x2000u);
    EXPECT_EQ(field(fade, game_object::test_mask), 2);
    EXPECT_EQ(field(fade, game_object::radius), 300);
    EXPECT_EQ(callee_fakes().texts("create_light").back(), text("create_light(%X,8004A4C0)", fade));

    // Being removed, it does nothing.
    SetUp();
    set(fighter[0].p, player_record::character, 4);
    const uint32_t h = shoot(0, 0, -100, 0);
    set(h, game_object::notice_flags, 8);
    call(projectile_impact_fade_model, {h, 0});
    EXPECT_FALSE(removed(h));
}

TEST_F(ProjectileImpact, Character0sBurstMakesThreeRingsThatDamageTheFighter) {
    set(fighter[0].p, player_record::character, 0);
    // After the cleanup of kind 1 as character 0, the first update moves the task from
    // func_8002A870 on to func_8002A4E0.
    const uint32_t shot = shoot(0, 0, -100, 0, 1);
    call(projectile_cleanup, {shot, kind_template(0, 1)});
    update(shot); // func_8002A870
    EXPECT_EQ(field(task_of(shot), object_task::callback), address_of::func_8002A4E0);
    const uint32_t nodes = field(field(shot, game_object::model), models::model_record::node_transforms);
    for (uint32_t n = 0; n < 3; n++) {
        // Node n's world position is stored as floats at the node array + 280 * n + 0x108. The
        // rings must land at these values truncated to integers, for example 100.5 * 2 = 201 and
        // -7.9 to -7.
        const float at[3] = {100.5f * static_cast<float>(n), -50.0f, -7.9f};
        for (uint32_t axis = 0; axis < 3; axis++) {
            memory.set_u32(nodes + 280 * n + 0x108 + 4 * axis, std::bit_cast<uint32_t>(at[axis]));
        }
    }
    std::vector<int> ring_frames;
    // Updates 0, 8 and 16 each make a ring, one per node. Update 24 ends the burst.
    for (int c = 0; c <= 24; c++) {
        const size_t before = made.size();
        update(shot);
        if (made.size() > before) ring_frames.push_back(c);
        EXPECT_EQ(removed(shot) || (field(shot, game_object::flags) & 0x10) != 0, c == 24) << c;
    }
    EXPECT_EQ(ring_frames, (std::vector<int>{0, 8, 16}));
    ASSERT_EQ(made.size(), 4u);
    for (uint32_t n = 0; n < 3; n++) {
        const Made& ring = made[1 + n];
        EXPECT_EQ(ring.position, (std::array<int32_t, 3>{static_cast<int32_t>(100.5f * n), -50, -7}));
        EXPECT_EQ(ring.task, address_of::func_8002A288);
        EXPECT_EQ(ring.asset, 0xA0000007u) << "model file 4";
        EXPECT_EQ(field(ring.object, game_object::alpha), 160);
        // 160 / 20 = 8, the ring's alpha spread over the default 20 model frames.
        EXPECT_EQ(field(ring.object, burst_ring::alpha_step), 160 / 20);
        EXPECT_EQ(field(ring.object, burst_ring::owner), fighter[0].p);
        EXPECT_EQ(field(ring.object, burst_ring::attack_state), field(shot, projectile::attack_state));
    }
    EXPECT_EQ(callee_fakes().texts("sound_play"),
              (std::vector<std::string>{"sound_play(0,A)", "sound_play(0,A)", "sound_play(0,A)"}));
    EXPECT_EQ(callee_fakes().calls_of("func_80030908").size(), 1u) << "the first ring shakes the screen";
    EXPECT_EQ(field(shake, game_object::kind_words[1]), 40u);
    EXPECT_EQ(field(shake, game_object::kind_words[0]), 40u);
    EXPECT_EQ(callee_fakes().texts("create_light")[0], text("create_light(%X,80052320)", made[1].object));
}

TEST_F(ProjectileImpact, ARingGrowsUntilItReachesTheFighterOrItsAnimationEnds) {
    for (const int16_t r : {int16_t{101}, int16_t{270}}) {
        SetUp();
        reaction = r;
        // The ring's model has 30 frames. Each update adds 16 to the radius and takes 4 from the
        // alpha.
        const uint32_t ring = first_ring(30);
        set(fighter[1].object, game_object::position[0], 208); // not reached by a radius of exactly 208
        int reached = 0;
        // The loop stops at the first update that removes the ring.
        for (int u = 1; u <= 20 && reached == 0; u++) {
            update(ring);
            if (removed(ring)) reached = u;
        }
        EXPECT_EQ(reached, 15) << "radius 224 after 14 updates";
        EXPECT_EQ(field(ring, game_object::radius), 16 * 15);
        EXPECT_EQ(field(ring, game_object::alpha), 160 - 4 * 15);
        const Made& fade = made.back();
        EXPECT_EQ(fade.position, (std::array<int32_t, 3>{208, 0, 0}));
        EXPECT_EQ(fade.task, address_of::projectile_fade_away);
        EXPECT_EQ(fade.asset, 0xA0000009u) << "model file 6";
        EXPECT_EQ(field(fade.object, game_object::alpha), 160);
        // A blocked reaction (270) sets the fade step to 32. Otherwise it is the ring's 160 spread
        // over the 30 frames, 160 / 30 = 5.
        EXPECT_EQ(field(fade.object, fade_away::step), r == 270 ? 32 : 160 / 30);
        EXPECT_EQ(damage_calls(), (std::vector<std::string>{text("apply_damage_and_reaction(%X,%X,%X)", fighter[1].p,
                                                                 fighter[0].p, field(ring, burst_ring::attack_state))}));
        EXPECT_EQ(callee_fakes().texts("create_light").back(), text("create_light(%X,80052318)", fade.object));
    }

    // Never reaching the fighter, it ends with its animation.
    SetUp();
    // A target at x 9000 is never reached, so after four updates of the 5-frame model the ring
    // remains.
    const uint32_t ring = first_ring(5);
    set(fighter[1].object, game_object::position[0], 9000);
    for (int u = 1; u <= 4; u++) update(ring);
    EXPECT_FALSE(removed(ring));
    // With frame options 0x11, the update removes the ring and clears 0x10, leaving 0x01.
    memory.set_u32(kernel::frame_options.address, 0x11);
    update(ring);
    EXPECT_TRUE(removed(ring));
    EXPECT_EQ(memory.u32(kernel::frame_options.address), 0x01u);
}

TEST_F(ProjectileImpact, AFadeModelFadesByItsStepUntilItsAnimationOrItsAlphaEnds) {
    next_frames = 3;
    // The model gets next_frames = 3 frames. Alpha and step are then set by hand.
    const uint32_t fade = call(create_model_instance, {0x80380000, 4096, address_of::projectile_fade_away, 0});
    set(fade, game_object::alpha, 255);
    set(fade, fade_away::step, 100);
    // Alpha falls by the step on each update, from 255 to 155 to 55. The third update brings it to
    // 0 and removes the model.
    update(fade);
    EXPECT_EQ(field(fade, game_object::alpha), 155);
    update(fade);
    EXPECT_EQ(field(fade, game_object::alpha), 55);
    EXPECT_FALSE(removed(fade));
    update(fade);
    EXPECT_TRUE(removed(fade));
    EXPECT_EQ(field(fade, game_object::alpha), 0);
}

} // namespace
} // namespace quellmar::test
