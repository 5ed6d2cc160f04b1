// Damage and reactions: the reaction matrix over the victim's stance,
// special states, guard and facing; the upright correction; damage, blocks,
// practice, reactions that take the damage later, frozen hits; the attacker's
// damage figures; a knock-out; and the hit entry with its spark and hold-offs.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hit_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::fighting;

constexpr uint32_t p = 0; // victim
constexpr uint32_t q = 1; // attacker

// Victim p is hit by attacker q's combat state 0. That state's reaction slots 0 to 9 hold 101 to
// 110, so an expected reaction of 107 reads as slot 6. A hit does 10 damage to a victim at 100
// health.
class HitDamage : public HitFixture {
protected:
    void SetUp() override {
        HitFixture::SetUp();
        // The back-turned test answers from `back` in r2, so each case picks the front or back
        // reactions without posing the fighters.
        callee_fakes().on("player_check_func_2", [this](uint8_t*, morvex_context* c) { c->r2 = back ? 1 : 0; });
        attacking = state_of(q, 0);
        // Slot 10 is left at 0 here; the matrix sets it to 1 where a guard is to be broken.
        for (uint32_t k = 0; k < 10; k++) set(attacking, combat_state_record::reactions[k], static_cast<int16_t>(101 + k));
        set(attacking, combat_state_record::reactions[10], 0);
        set(attacking, combat_state_record::damage, 10);
        set(fighter[p].object, game_object::health, 100);
        set(fighter[p].object, game_object::flags, 0x800000);
        // Standing the victim at y -77 lets a case tell whether the hit floored it (y becomes 0)
        // or left it where it was.
        set_position(p, 0, -77, 0);
        // Hit points 0 and 3 close together: no upright correction.
        set_point(p, 0, 0.0f, -300.0f, 0.0f);
        // These points are 100 apart; the upright cases show that only more than 200 apart can
        // turn a low stance upright.
        set_point(p, 3, 0.0f, -200.0f, 0.0f);
        back = false;
    }
    // Arguments are the victim record, the attacker record and the attacking state; the reaction
    // comes back in the low 16 bits.
    int16_t apply() { return static_cast<int16_t>(call(apply_damage_and_reaction, {fighter[p].p, fighter[q].p, attacking})); }
    int16_t health() { return field(fighter[p].object, game_object::health); }
    std::vector<std::string> forced() const { return callee_fakes().texts("player_force_move"); }
    std::string force_text(int16_t r) const {
        char text[64];
        // The expected recording of the forced move: the victim record and the reaction in hex,
        // then 1.
        std::snprintf(text, sizeof text, "player_force_move(%X,%X,1)", fighter[p].p, static_cast<uint32_t>(r));
        return text;
    }

    bool back = false;
    uint32_t attacking = 0;
};

// One row holds the victim's state flags, what the back-turned test answers, the victim's frame,
// the value in reaction slot 10, and the expected outcome.
struct Matrix {
    uint32_t flags;
    bool back;
    int16_t frame;
    int16_t guard_breaker;
    int16_t reaction;
    bool floored; // the victim is put at y = 0
    bool unflipped; // object flag 0x800000 cleared
};

TEST_F(HitDamage, TheReactionMatrix) {
    // The rows show the order of the tests: 0x4000 wins over 0x10000, 0x10000 wins over 0x20000,
    // and low (0x2) wins over the other stance bits. With 0x400 and a non-zero slot 10, the guard
    // breaks into reactions outside slots 0 to 9. A back-turned victim takes a front reaction only
    // with the state's 0x80 and frame 12 or more; frame 11 is not enough.
    const Matrix cases[] = {
        {0x4004, false, 0, 0, 103, false, false},  // juggled upright
        {0x4000, true, 0, 0, 104, false, false},   // juggled
        {0x14004, false, 0, 0, 103, false, false}, // 0x4000 before 0x10000
        {0x10000, false, 0, 0, 110, false, false},
        {0x20000, false, 0, 0, 106, false, false},
        {0x30000, false, 0, 0, 110, false, false}, // 0x10000 before 0x20000
        {0x404, false, 0, 1, 97, false, false},    // guard broken
        {0x604, false, 0, 1, 206, false, false},
        {0x404, false, 0, 0, 101, true, false},    // a guard the state does not break
        {0x4, false, 0, 0, 101, true, false},      // front, standing
        {0x4, true, 0, 0, 107, true, true},        // back, standing
        {0x1, false, 0, 0, 102, true, false},
        {0x1, true, 0, 0, 108, true, true},
        {0x2, false, 0, 0, 105, false, false},     // low
        {0x8, true, 0, 0, 109, false, true},
        {0x3, false, 0, 0, 105, false, false},     // low wins over the other stances
        {0x5, true, 0, 0, 107, true, true},
        {0x0, false, 0, 0, 0, true, false},        // no stance: no hit, but put on the floor
        {0x84, true, 12, 0, 101, true, false},     // late: the front reactions
        {0x84, true, 11, 0, 107, true, true},
        {0x4, true, 12, 0, 107, true, true},       // late needs the state's 0x80
    };
    // SetUp runs again for each row, so health, position, object flags and the recorded forced
    // moves start fresh; the single-entry check on forced() depends on this.
    for (const Matrix& c : cases) {
        SetUp();
        set_my_flags(p, c.flags);
        back = c.back;
        set_frame(p, c.frame);
        set(attacking, combat_state_record::reactions[10], c.guard_breaker);
        EXPECT_EQ(apply(), c.reaction) << std::hex << c.flags << " back " << c.back << " frame " << c.frame;
        // Only rows marked floored have y reset to 0. Back reactions clear object flag 0x800000,
        // while the late front reactions keep it.
        EXPECT_EQ(field(fighter[p].object, game_object::position[1]), c.floored ? 0 : -77) << std::hex << c.flags;
        EXPECT_EQ(field(fighter[p].object, game_object::flags), c.unflipped ? 0u : 0x800000u) << std::hex << c.flags;
        // Reaction 0 means no hit: nothing is forced and health stays at 100, though the no-stance
        // row is still floored.
        EXPECT_EQ(forced(), c.reaction == 0 ? std::vector<std::string>{} : std::vector<std::string>{force_text(c.reaction)});
        EXPECT_EQ(health(), c.reaction == 0 ? 100 : 90);
    }
}

// One row holds the victim's y, the model root's local y, the y of hit points 0 and 3, and the
// expected reaction.
struct Upright {
    int32_t y;
    float root_y;
    float point_0_y, point_3_y;
    int16_t reaction;
};

TEST_F(HitDamage, ALowStanceStretchedUprightReactsAsUpright) {
    // Low stance 0x2 gives slot 4 (105) unless points 0 and 3 are more than 200 apart and y plus
    // root y stays above -400. For example, -300 + -100 = -400 stays low, while -299 + -100 = -399
    // turns upright and gives slot 0 (101).
    const Upright cases[] = {
        {0, -100.0f, -500.0f, -250.0f, 101},  // 250 apart, raised by 100: upright
        {0, -100.0f, -500.0f, -300.0f, 105},  // exactly 200 apart: low
        {-300, -100.0f, -500.0f, -250.0f, 105}, // exactly -400 high: low
        {-299, -100.0f, -500.0f, -250.0f, 101},
    };
    for (const Upright& c : cases) {
        SetUp();
        set_my_flags(p, 0x2);
        set_position(p, 0, c.y, 0);
        set(fighter[p].model, models::model_record::root_local[13], c.root_y);
        set_point(p, 0, 0.0f, c.point_0_y, 0.0f);
        set_point(p, 3, 0.0f, c.point_3_y, 0.0f);
        EXPECT_EQ(apply(), c.reaction) << c.y << " " << c.point_3_y;
        // The correction only picks the reaction; the victim's state flags keep 0x2.
        EXPECT_EQ(field(state_of(p, 0), combat_state_record::flags), 0x2u) << "the state is not changed";
    }
    // The knock-out reaction follows the corrected stance too.
    SetUp();
    set_my_flags(p, 0x2);
    set_position(p, 0, 0, 0);
    set_point(p, 0, 0.0f, -500.0f, 0.0f);
    set_point(p, 3, 0.0f, -250.0f, 0.0f);
    set(fighter[p].object, game_object::health, 10);
    // Health 10 minus damage 10 knocks the victim out. The corrected stance then picks 70, the
    // front standing knock-out reaction.
    EXPECT_EQ(apply(), 70);
}

TEST_F(HitDamage, DamageBlocksPracticeAndReactionsThatTakeTheDamageLater) {
    // Each row holds the reaction in slot 0, the game request written before the hit, health after
    // the hit, and the word at object + 0x98 that keeps damage for later.
    struct Case {
        int16_t reaction;
        int16_t request;
        int16_t health_after;
        int32_t deferred;
    };
    // The rows sit at the edges of each range. 101, 235 and 246 take the 10 damage at once; 270
    // and 271 (blocks) and request 40 (practice) take none. 236 and 245 take none now and store
    // the 10 for later.
    const Case cases[] = {
        {101, 0, 90, 0}, {270, 0, 100, 0}, {271, 0, 100, 0}, {101, 40, 100, 0},
        {235, 0, 90, 0}, {236, 0, 100, 10}, {245, 0, 100, 10}, {246, 0, 90, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        set_my_flags(p, 0x4);
        set(attacking, combat_state_record::reactions[0], c.reaction);
        memory.set_u16(modes::game_request.address, static_cast<uint16_t>(c.request));
        EXPECT_EQ(apply(), c.reaction);
        EXPECT_EQ(health(), c.health_after) << c.reaction << "/" << c.request;
        EXPECT_EQ(static_cast<int32_t>(word(fighter[p].object + 0x98)), c.deferred) << c.reaction;
        EXPECT_EQ(field(fighter[q].p, player_record::last_hit_damage), 10) << "blocked hits count too";
    }
}

TEST_F(HitDamage, TheAttackersFiguresSumARunOfHits) {
    set_my_flags(p, 0x4);
    // The attacker's object word at + 0x9C marks a run of hits; each hit leaves it at -1.
    const uint32_t marker = fighter[q].object + 0x9C;
    // Three hits while the marker stays set add up: 10 + 7 + 5 = 22 combo damage, with 5 as the
    // last hit.
    for (const int16_t damage : {int16_t{10}, int16_t{7}, int16_t{5}}) {
        set(attacking, combat_state_record::damage, damage);
        apply();
    }
    EXPECT_EQ(field(fighter[q].p, player_record::combo_damage), 22);
    EXPECT_EQ(field(fighter[q].p, player_record::last_hit_damage), 5);
    EXPECT_EQ(static_cast<int32_t>(word(marker)), -1);
    memory.set_u32(marker, 0); // the run is over
    set(attacking, combat_state_record::damage, 9);
    // With the marker cleared, this hit starts a new sum, so 9 replaces 22.
    apply();
    EXPECT_EQ(field(fighter[q].p, player_record::combo_damage), 9);
}

TEST_F(HitDamage, FrozenHitsReturnTheirReactionWithoutEffect) {
    set_my_flags(p, 0x4);
    // With the replay flag set, reaction 101 is still returned, but no damage, forced move or
    // attacker figure is recorded.
    memory.set_u16(models::replay_flag.address, 1);
    EXPECT_EQ(apply(), 101);
    EXPECT_EQ(health(), 100);
    EXPECT_TRUE(forced().empty());
    EXPECT_EQ(field(fighter[q].p, player_record::last_hit_damage), 0);
}

// One row holds the victim's stance flags and facing, its health before a hit of 10, the reaction
// in slot 0, and the expected reaction.
struct KnockOut {
    uint32_t flags;
    bool back_turned; // the victim's state flags 0x8
    int16_t health;
    int16_t reaction_in; // the front stand reaction (or the low one)
    int16_t reaction;
};

TEST_F(HitDamage, AKnockOutTakesTheReactionOfTheVictimsFacingAndStance) {
    // At health 10 or less the hit knocks the victim out, and the reaction comes from stance and
    // facing: standing front 70, 0x1 front 73, standing back-turned 118, 0x1 back-turned 81. A low
    // victim keeps 105, and at health 11 there is no knock-out, so 101 stands.
    const KnockOut cases[] = {
        {0x4, false, 10, 101, 70}, {0x1, false, 3, 101, 73},  {0x4, true, 10, 101, 118},
        {0x1, true, 10, 101, 81},  {0x2, false, 10, 105, 105}, {0x4, false, 11, 101, 101},
        {0x4, false, 0, 270, 70}, // blocked, but already at 0
    };
    for (const KnockOut& c : cases) {
        SetUp();
        set_my_flags(p, c.flags);
        set(fighter[p].p, player_record::state_flags, c.back_turned ? 0x8u : 0u);
        set(attacking, combat_state_record::reactions[0], c.reaction_in);
        set(fighter[p].object, game_object::health, c.health);
        EXPECT_EQ(apply(), c.reaction) << std::hex << c.flags << " health " << std::dec << c.health;
        // Health stops at 0 (3 - 10 gives 0), and a knock-out sets bit 0x200 of the mode flags.
        const bool ko = c.health <= 10;
        EXPECT_EQ(health(), ko ? 0 : c.health - 10);
        EXPECT_EQ(memory.u16(kernel::mode_flags.address) & 0x200, ko ? 0x200 : 0);
        EXPECT_EQ(forced(), std::vector<std::string>{force_text(c.reaction)});
    }
    // In practice health does not drop, but a fighter at 0 is still knocked out.
    SetUp();
    set_my_flags(p, 0x4);
    memory.set_u16(modes::game_request.address, 40);
    set(fighter[p].object, game_object::health, 0);
    // Request 40 leaves health at 0, yet the hit still knocks out with 70.
    EXPECT_EQ(apply(), 70);
}

TEST_F(HitDamage, TheHitEntryShowsTheSparkAndSetsTheHoldOffs) {
    // The point where the hit lands, which is passed on to the spark.
    const uint32_t point = 0x80381000;
    set_my_flags(p, 0x4);
    // The attacker's playing state is the attacking one.
    const uint32_t other = 0x80382000;
    set(other, combat_state_record::reactions[0], 270);
    set(other, combat_state_record::damage, 10);
    set(fighter[q].p, player_record::combat_state_rec, other);
    // Arguments are the victim record, the attacker record and the hit point. process_hit takes
    // the attacker's current combat state from its record, so `other` is used here and not
    // `attacking`.
    auto hit = [&] { call(process_hit, {fighter[p].p, fighter[q].p, point}); };
    auto spark = [&](uint32_t blocked) {
        char text[64];
        // The expected spark: the point, 1 if blocked or 0 otherwise, and the victim's object.
        std::snprintf(text, sizeof text, "spawn_hit_effect(%X,%X,%X,0)", point, blocked, fighter[p].object);
        return std::vector<std::string>{text};
    };

    hit();
    // Reaction 270 is a block, so the spark gets 1; the victim is held off for 13 and the attacker
    // for 2.
    EXPECT_EQ(callee_fakes().texts("spawn_hit_effect"), spark(1));
    EXPECT_EQ(field(fighter[p].p, player_record::hit_holdoff), 13);
    EXPECT_EQ(field(fighter[q].p, player_record::hit_holdoff), 2);

    callee_fakes().clear_calls();
    set(other, combat_state_record::reactions[0], 101);
    // Reaction 101 is an ordinary hit, so the spark gets 0.
    hit();
    EXPECT_EQ(callee_fakes().texts("spawn_hit_effect"), spark(0));

    // No reaction: nothing.
    SetUp();
    // With no stance bits there is no reaction, so there is no spark and the hold-off stays 0.
    set_my_flags(p, 0x0);
    hit();
    EXPECT_TRUE(callee_fakes().texts("spawn_hit_effect").empty());
    EXPECT_EQ(field(fighter[p].p, player_record::hit_holdoff), 0);

    // After the round: nothing, unless hits are frozen (a spark, no effect).
    SetUp();
    set_my_flags(p, 0x4);
    // With the round-end flag set, process_hit makes no outside call at all, not even the
    // back-turned test.
    memory.set_u8(modes::round_end_flag.address, 1);
    hit();
    EXPECT_TRUE(callee_fakes().calls().empty());
    // The replay flag lets the spark through with 0 and sets the victim's hold-off, while health
    // and forced moves stay untouched.
    memory.set_u16(models::replay_flag.address, 1);
    hit();
    EXPECT_EQ(callee_fakes().texts("spawn_hit_effect"), spark(0));
    EXPECT_EQ(health(), 100);
    EXPECT_TRUE(forced().empty());
    EXPECT_EQ(field(fighter[p].p, player_record::hit_holdoff), 13);
}

} // namespace
} // namespace quellmar::test
