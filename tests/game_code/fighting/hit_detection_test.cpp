// Hit points built from a description, the two geometric tests at their
// edges, and the four checks: which columns and segments they test, in which
// order, and where a hit lands.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "game_models/memory_map.h"
#include "game_test/math_tables.h"
#include "hit_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::fighting;
namespace transform_node = models::transform_node;

using Point = std::array<int16_t, 3>;

constexpr uint32_t p = 0; // victim
constexpr uint32_t q = 1; // attacker

// Victim p and attacker q are set up as in the damage tests. Each call into the hit entry is
// recorded as the point where it lands, so a test can check how many hits there were and where.
class HitDetection : public HitFixture {
protected:
    void SetUp() override {
        HitFixture::SetUp();
        hits.clear();
        install_math_tables(memory);
        // r6 carries the third argument, the landing point, which is read as three signed 16-bit
        // values.
        callee_fakes().on("process_hit", [this](uint8_t* r, morvex_context* c) {
            const uint32_t at = static_cast<uint32_t>(c->r6);
            hits.push_back({read_s16(r, at), read_s16(r, at + 2), read_s16(r, at + 4)});
        });
    }

    // The column's reference points and a candidate or segment, in RDRAM.
    void column(Point l, std::array<int32_t, 3> t) {
        // The column is given by three 16-bit values at l_at and three 32-bit values at t_at. The
        // centre example below shows that its horizontal centre is their midpoint.
        for (uint32_t k = 0; k < 3; k++) {
            memory.set_u16(l_at + 2 * k, static_cast<uint16_t>(l[k]));
            memory.set_u32(t_at + 4 * k, static_cast<uint32_t>(t[k]));
        }
    }
    // Writes a point as three 16-bit values, the form that candidates and segment ends take.
    void point(uint32_t at, Point v) {
        for (uint32_t k = 0; k < 3; k++) memory.set_u16(at + 2 * k, static_cast<uint16_t>(v[k]));
    }
    Point read_point(uint32_t at) {
        return {static_cast<int16_t>(memory.u16(at)), static_cast<int16_t>(memory.u16(at + 2)),
                static_cast<int16_t>(memory.u16(at + 4))};
    }
    // Returns 1 when the point lies in the column and 0 otherwise.
    uint32_t point_test(uint32_t radius2, Point c) {
        point(c_at, c);
        return call(is_point_in_hit_range, {l_at, t_at, radius2, c_at});
    }
    // Returns the address of the point found inside (A, B or the midpoint global), or 0.
    uint32_t segment_test(uint32_t radius2, Point a, Point b) {
        point(a_at, a);
        point(b_at, b);
        return call(find_collision_point, {l_at, t_at, radius2, a_at, b_at});
    }

    static constexpr uint32_t l_at = 0x80380000, t_at = 0x80380010, c_at = 0x80380020, a_at = 0x80380030,
                              b_at = 0x80380040;
    std::vector<Point> hits;
};

// One row holds a candidate point and whether each test should find it inside; the segment test
// gets the point as both ends.
struct Edge {
    Point c;
    uint32_t point_inside, segment_inside;
};

TEST_F(HitDetection, ThePointTestIsInclusiveAtTheColumnsEndsTheSegmentTestStrict) {
    column({0, -300, 0}, {0, 0, 0}); // from y = -500 down to y = 0
    // The column spans y -500 to 0 with radius² 100. The point test accepts both ends, and the
    // segment test accepts neither. (6, 8) is at 36 + 64 = 100, outside for both tests, while (6,
    // 7) at 85 is inside.
    const Edge edges[] = {
        {{0, -500, 0}, 1, 0}, {{0, -501, 0}, 0, 0}, {{0, -499, 0}, 1, 1}, {{0, 0, 0}, 1, 0},
        {{0, 1, 0}, 0, 0},    {{0, -1, 0}, 1, 1},   {{6, -100, 8}, 0, 0}, // squared distance 100: outside
        {{6, -100, 7}, 1, 1},
    };
    for (const Edge& e : edges) {
        EXPECT_EQ(point_test(100, e.c), e.point_inside) << e.c[0] << "," << e.c[1] << "," << e.c[2];
        // A zero-length segment reduces the segment test to a single point; only whether the
        // result is non-zero matters, since it returns an address.
        EXPECT_EQ(segment_test(100, e.c, e.c) != 0, e.segment_inside != 0) << e.c[0] << "," << e.c[1];
    }
}

TEST_F(HitDetection, ThePointTestTruncatesTheCentreTheSegmentTestFloorsIt) {
    column({-3, -300, 5}, {0, 0, 0}); // centre x -1.5: -1 truncated, -2 floored; z 2.5: 2 either way
    // The point test's centre of -1 puts (-1, 2) at distance 0, inside radius² 1. The segment
    // test's centre of -2 puts it at 1, which is not below 1, so it is outside.
    EXPECT_EQ(point_test(1, {-1, -100, 2}), 1u);
    EXPECT_EQ(segment_test(1, {-1, -100, 2}, {-1, -100, 2}), 0u);
    EXPECT_EQ(point_test(1, {-2, -100, 2}), 0u);
    // At x -2 the results swap, and the segment test returns A's address.
    EXPECT_EQ(segment_test(1, {-2, -100, 2}, {-2, -100, 2}), a_at);
}

TEST_F(HitDetection, TheSegmentTestSamplesBothEndsThenThreeMidpoints) {
    // With radius² 100 around x 0, a sample must be nearer than 10 to count.
    column({0, -300, 0}, {0, 0, 0});
    struct Case {
        Point a, b;
        uint32_t result;  // 1: A, 2: B, 3: the midpoint global, 0: none
        Point midpoint;   // the global afterwards, when written
    };
    // From -40 to 20, M at -10 lies exactly 10 out, and the B–M midpoint at 5 lands. From -26 to
    // 60, M at 17 and B–M at 38.5 miss, and A–M gives -4.5, stored as -5. Below the floor every
    // sample misses and the global keeps -5, so A–M is sampled after B–M.
    const Case cases[] = {
        {{5, -100, 0}, {500, -100, 0}, 1, {}},
        {{500, -100, 0}, {5, -100, 0}, 2, {}},
        {{-100, -100, 0}, {100, -100, 0}, 3, {0, -100, 0}},      // M
        {{-40, -100, 0}, {20, -100, 0}, 3, {5, -100, 0}},        // M = -10 out; between B and M
        {{-26, -100, 0}, {60, -100, 0}, 3, {-5, -100, 0}},       // only between A and M (from M = 17)
        {{-26, 10, 0}, {60, 10, 0}, 0, {-5, 10, 0}},             // none (below the floor): the last sample stays
        {{-101, -100, 0}, {-101, -100, 0}, 0, {-101, -100, 0}},
    };
    for (const Case& c : cases) {
        const uint32_t result = segment_test(100, c.a, c.b);
        // Maps the case code to the address the segment test should return.
        const uint32_t expected = c.result == 1 ? a_at : c.result == 2 ? b_at : c.result == 3 ? collision_midpoint.address : 0;
        EXPECT_EQ(result, expected) << c.a[0] << " to " << c.b[0];
        // Only these results leave a midpoint in the global worth checking; after an end hits, the
        // global is not compared.
        if (c.result == 0 || c.result == 3) {
            EXPECT_EQ(read_point(collision_midpoint.address), c.midpoint) << c.a[0] << " to " << c.b[0];
        }
    }
}

TEST_F(HitDetection, HitPointsAreTheWorldPositionsOfTheDescribedNodesAndOffsetNodes) {
    // Transform nodes lie 280 bytes apart. A node's world position sits at + 0x108, and that is
    // where the hit points point.
    const uint32_t nodes = 0x80390000;
    set(fighter[p].model, models::model_record::node_transforms, nodes);
    const uint32_t d = 0x8038F000;
    const int32_t point_nodes[7] = {3, 5, 1, 2, 4, 4, 6};
    // Point 4 is then moved to node 2, which gives the used list 3, 5, 1, 2, 2, 4, 6.
    for (uint32_t i = 0; i < 7; i++) set(d, hitbox_description::point_nodes[i], point_nodes[i]);
    set(d, hitbox_description::node_a, 2);
    set(d, hitbox_description::node_b, 2);
    set(d, hitbox_description::point_nodes[3], 2);
    set(d, hitbox_description::point_nodes[4], 2);
    set(d, hitbox_description::radius2_inner, 12345);
    set(d, hitbox_description::radius2, 67890);
    const int32_t offsets[5][3] = {{0, 0, 5}, {7, 0, 0}, {0, 0, 0}, {1, 2, 3}, {0, -9, 0}}; // a, b, c, d, e
    const FieldArray<int32_t, 3> offset_fields[5] = {hitbox_description::offset_a, hitbox_description::offset_b,
                                                     hitbox_description::offset_c, hitbox_description::offset_d,
                                                     hitbox_description::offset_e};
    for (uint32_t k = 0; k < 5; k++) {
        for (uint32_t axis = 0; axis < 3; axis++) set(d, offset_fields[k][axis], offsets[k][axis]);
    }
    // extra_node -1 and 0 give no point 7, while 1 and 2 give one at that node. Case 2 also gives
    // offset E a non-zero y, which makes E present.
    for (const int32_t extra : {0, -1, 1, 2}) {
        SCOPED_TRACE(extra);
        set(d, hitbox_description::extra_node, extra);
        set(d, hitbox_description::offset_e[1], extra == 2 ? -9 : 0); // E hangs under the extra node
        // 0xDEAD in point 7 shows that the word is left alone when there is no extra node.
        memory.set_u32(hitbox(p) + hitbox_record::hit_point_7.offset, 0xDEAD);
        // Clearing first_child on every node undoes the previous pass's links, so each pass builds
        // its offset nodes into empty lists.
        for (uint32_t n = 0; n < 8; n++) set(nodes + 280 * n, transform_node::first_child, 0);
        // Arguments are the victim's player record and the description.
        call(init_player_hitboxes, {fighter[p].p, d});

        const int32_t used[7] = {3, 5, 1, 2, 2, 4, 6};
        for (uint32_t i = 0; i < 7; i++) {
            EXPECT_EQ(field(hitbox(p), hitbox_record::hit_points[i]), nodes + 280 * static_cast<uint32_t>(used[i]) + 0x108);
        }
        // The root point is node 0's world position.
        EXPECT_EQ(field(hitbox(p), hitbox_record::root_point), nodes + 0x108);
        EXPECT_EQ(field(hitbox(p), hitbox_record::has_point_7), extra >= 1 ? 1 : 0);
        EXPECT_EQ(field(hitbox(p), hitbox_record::hit_point_7),
                  extra >= 1 ? nodes + 280 * static_cast<uint32_t>(extra) + 0x108 : 0xDEADu);
        EXPECT_EQ(field(hitbox(p), hitbox_record::walk_radius2_inner), 12345);
        EXPECT_EQ(field(hitbox(p), hitbox_record::walk_radius2), 67890);

        // Presence: c has no offset; one non-zero part is enough.
        EXPECT_EQ(field(hitbox(p), hitbox_record::has_offset_a), 1);
        EXPECT_EQ(field(hitbox(p), hitbox_record::has_offset_b), 1);
        EXPECT_EQ(field(hitbox(p), hitbox_record::has_offset_c), 0);
        EXPECT_EQ(field(hitbox(p), hitbox_record::has_offset_d), 1);
        EXPECT_EQ(field(hitbox(p), hitbox_record::has_offset_e), extra == 2 ? 1 : 0);
        // The offset nodes live inside the hitbox record itself.
        const uint32_t node_a = hitbox(p) + hitbox_record::offset_node_a.offset;
        const uint32_t node_b = hitbox(p) + hitbox_record::offset_node_b.offset;
        const uint32_t node_d = hitbox(p) + hitbox_record::offset_node_d.offset;
        const uint32_t node_e = hitbox(p) + hitbox_record::offset_node_e.offset;
        // In this setup, every built offset node ends up in node 2's child list.
        const uint32_t parent = nodes + 280 * 2;
        // Built B, A, E, D, C: each becomes its parent's first child.
        if (extra == 2) {
            EXPECT_EQ(field(parent, transform_node::first_child), node_d);
            EXPECT_EQ(field(node_d, transform_node::next_sibling), node_e);
            EXPECT_EQ(field(node_e, transform_node::next_sibling), node_a);
        } else {
            EXPECT_EQ(field(parent, transform_node::first_child), node_d);
            EXPECT_EQ(field(node_d, transform_node::next_sibling), node_a);
        }
        EXPECT_EQ(field(node_a, transform_node::next_sibling), node_b);
        EXPECT_EQ(field(node_b, transform_node::parent), parent);
        // Offset node A carries node index -3, and each offset becomes a float translation in
        // local[12..14]: A's z 5, B's x 7, D's y 2, E's y -9.
        EXPECT_EQ(field(node_a, transform_node::node_index), -3);
        EXPECT_EQ(field(node_a, transform_node::local[14]), 5.0f);
        EXPECT_EQ(field(node_b, transform_node::local[12]), 7.0f);
        EXPECT_EQ(field(node_d, transform_node::local[13]), 2.0f);
        if (extra == 2) EXPECT_EQ(field(node_e, transform_node::local[13]), -9.0f);
    }
}

TEST_F(HitDetection, AGroundCheckNeedsTheAttackerOnTheFloor) {
    // The attacker's point 8 sits at the floor and the victim's points 0 and 4 are in reach, so
    // both checks hit whenever they run.
    set_point(q, 8, 0.0f, 0.0f, 0.0f);
    set_point(p, 0, 0.0f, -250.0f, 200.0f);
    set_point(p, 4, 0.0f, -50.0f, 200.0f);
    struct Case {
        int32_t attacker_y;
        float root_y;
        int32_t base;
        bool tested;
    };
    // An attacker y of -20 passes and -21 does not. A root y of -1 against a rest y of 0 fails,
    // while -11 against -11 passes.
    for (const Case c : {Case{-20, 0.0f, 0, true}, Case{-21, 0.0f, 0, false}, Case{0, -1.0f, 0, false},
                         Case{0, -11.0f, -11, true}}) {
        hits.clear();
        set_position(q, 0, c.attacker_y, 0);
        set(fighter[q].model, models::model_record::root_local[13], c.root_y);
        set(fighter[q].model, models::model_record::root_rest_translation[1], c.base);
        call(check_punch_ground, {fighter[p].p, fighter[q].p});
        call(check_kick_ground, {fighter[p].p, fighter[q].p});
        // Each of the two checks reports one hit when it runs.
        EXPECT_EQ(hits.size(), c.tested ? 2u : 0u) << c.attacker_y << " " << c.root_y;
    }
}

TEST_F(HitDetection, GroundChecksTestTheBodyThenTheLimbsOrTheirOffsetPoints) {
    using V = std::array<float, 3>;
    const V far{5000, 0, 5000};
    struct Case {
        const char* name;
        float victim_z;
        V first, second; // the limbs of tests 2 and 3 (or, with offsets, their offset points)
        bool offsets;
        bool hits_b; // else A
    };
    // The victim's segment runs from A (300, -250) to B (0, -60); the body
    // column (root at y -50) reaches B only at z 100. A limb 10 units from A
    // or B reaches it alone.
    const Case cases[] = {
        {"the body before the limbs", 100, far, {290, 0, 90}, false, true},
        {"the first limb before the second", 1000, {10, -900, 1010}, {290, 0, 990}, false, true},
        {"the second limb", 1000, far, {290, 0, 990}, false, false},
        {"offset points instead of the limbs", 1000, far, {290, -50, 990}, true, false},
    };
    for (const bool punch : {true, false}) {
        for (const Case& c : cases) {
            SetUp();
            set_point(q, 8, 0.0f, -50.0f, 0.0f);
            // The victim's segment runs from A (point 0) to B (point 4) at the case's z.
            set_point(p, 0, 300.0f, -250.0f, c.victim_z);
            set_point(p, 4, 0.0f, -60.0f, c.victim_z);
            // Punch checks use limb points 2 then 1 with offsets B then A; kick checks use points
            // 3 then 4 with offsets C then D.
            const uint32_t first = punch ? 2 : 3, second = punch ? 1 : 4;
            // When offsets are set, the limbs are placed to hit B; the expected A then shows that
            // the offset points are tested in their place.
            if (c.offsets) {
                // The limbs themselves would hit B first.
                set_point(q, first, 10.0f, -900.0f, 1010.0f);
                set_point(q, second, 10.0f, -900.0f, 1010.0f);
                set_offset(q, punch ? Offset::b : Offset::c, c.first[0], c.first[1], c.first[2]);
                set_offset(q, punch ? Offset::a : Offset::d, c.second[0], c.second[1], c.second[2]);
            } else {
                set_point(q, first, c.first[0], c.first[1], c.first[2]);
                set_point(q, second, c.second[0], c.second[1], c.second[2]);
            }
            call(punch ? check_punch_ground : check_kick_ground, {fighter[p].p, fighter[q].p});
            // There is exactly one hit per check: the check stops at the first thing that reaches
            // the victim, even when a later limb would reach it too.
            ASSERT_EQ(hits.size(), 1u) << c.name << (punch ? " (punch)" : " (kick)");
            const int16_t z = static_cast<int16_t>(c.victim_z);
            // The hit lands on the end of the victim's segment that was reached, not on the
            // attacking limb.
            const Point expected = c.hits_b ? Point{0, -60, z} : Point{300, -250, z};
            EXPECT_EQ(hits[0], expected) << c.name << (punch ? " (punch)" : " (kick)");
        }
    }
}

TEST_F(HitDetection, LimbColumnsAreWiderForKicks) {
    // The attacker's point 8 at y 5000 keeps the body column out of reach, so only the limbs can
    // hit.
    set_point(q, 8, 0.0f, 5000.0f, 0.0f);
    set_point(p, 0, 0.0f, -250.0f, 1000.0f);
    set_point(p, 4, 0.0f, -240.0f, 1000.0f);
    for (const uint32_t limb : {1u, 2u, 3u, 4u}) set_point(q, limb, 150.0f, 0.0f, 1000.0f); // 150² = 22500
    call(check_punch_ground, {fighter[p].p, fighter[q].p});
    EXPECT_TRUE(hits.empty()) << "15000 for a punch";
    call(check_kick_ground, {fighter[p].p, fighter[q].p});
    EXPECT_EQ(hits.size(), 1u) << "50000 for a kick";
}

struct AirPunch {
    const char* name;
    std::array<float, 3> fist_2, fist_1;
    bool offset_b;
    std::array<float, 3> b;
    bool point_7, offset_e;
    int16_t yaw;
    bool hit;
    Point placed;
};

TEST_F(HitDetection, APunchInTheAirIsPlaced100UnitsAlongTheVictimsFacing) {
    // The victim stands at the origin. Yaw 3072 places the hit 100 along +x and yaw 2048 places it
    // 100 along +z, whatever x and z the attacking point had. Fist 2 at 150 gives 22500, over the
    // first radius² 10000, so it misses, yet offset B at the same distance lands.
    const AirPunch cases[] = {
        {"fist 2", {50, -200, 0}, {900, 0, 0}, false, {}, false, false, 3072, true, {100, -200, 0}},
        {"fist 1", {900, 0, 0}, {0, -400, 90}, false, {}, false, false, 3072, true, {100, -300, 0}},
        {"turned", {50, -200, 0}, {900, 0, 0}, false, {}, false, false, 2048, true, {0, -200, 100}},
        {"out of reach", {150, -200, 0}, {900, 0, 0}, false, {}, false, false, 3072, false, {}},
        {"through offset B", {150, -200, 0}, {900, 0, 0}, true, {150, -100, 0}, false, false, 3072, true, {100, -200, 0}},
        {"point 7", {900, 0, 0}, {900, 0, 0}, false, {}, true, false, 3072, true, {100, -210, 0}},
        {"offset E", {900, 0, 0}, {900, 0, 0}, false, {}, true, true, 3072, true, {100, -220, 0}},
    };
    for (const AirPunch& c : cases) {
        SetUp();
        set_position(p, 0, 0, 0);
        set_yaw(p, c.yaw);
        set_point(p, 0, 0.0f, -300.0f, 0.0f); // the column from -500 to 0
        // The first radius² is 10000 and the second is 40000.
        set_radii(p, 10000, 40000);
        set_point(q, 2, c.fist_2[0], c.fist_2[1], c.fist_2[2]);
        set_point(q, 1, c.fist_1[0], c.fist_1[1], c.fist_1[2]);
        if (c.offset_b) set_offset(q, Offset::b, c.b[0], c.b[1], c.b[2]);
        if (c.point_7) set_point(q, 7, 190.0f, -210.0f, 0.0f); // 190² < 40000, the second radius
        if (c.offset_e) set_offset(q, Offset::e, 0.0f, -220.0f, 0.0f);
        call(check_punch_air, {fighter[p].p, fighter[q].p});
        ASSERT_EQ(hits.size(), c.hit ? 1u : 0u) << c.name;
        if (c.hit) EXPECT_EQ(hits[0], c.placed) << c.name;
    }

    // Without hit point 7, offset E is never tested.
    SetUp();
    set_point(p, 0, 0.0f, -300.0f, 0.0f);
    set_radii(p, 10000, 40000);
    set_point(q, 2, 900.0f, 0.0f, 0.0f);
    set_point(q, 1, 900.0f, 0.0f, 0.0f);
    set_offset(q, Offset::e, 0.0f, -220.0f, 0.0f);
    call(check_punch_air, {fighter[p].p, fighter[q].p});
    EXPECT_TRUE(hits.empty());
}

// One row holds the attacker's state flags, both feet's y, the y of the victim's points 5 and 6,
// and whether a hit is expected.
struct AirKick {
    const char* name;
    uint32_t state_flags;
    float foot_y;   // of both feet
    float victim_6; // y of the victim's hit point 6 (and 5)
    bool hit;
};

TEST_F(HitDetection, AKickInTheAirIsTestedByTheStatesKickOrAHighFoot) {
    // Feet (points 3 and 4) are placed at the case's y and knees (5 and 6) at -250, all 150 off
    // the axis, which is inside only the second radius. A foot at -200 without a kick flag is not
    // tested, while either flag or a foot at -201 is. When the foot is above the victim's point 6
    // (-201 against -100), the first radius applies and 22500 misses even with both flags.
    const AirKick cases[] = {
        {"foot at -200, no flag", 0, -200.0f, -100.0f, false},
        {"high kick flag", 0x1000, -200.0f, -300.0f, true},
        {"low kick flag", 0x800, -200.0f, -300.0f, true},
        {"foot at -201", 0, -201.0f, -300.0f, true},
        {"foot above the victim's point: first radius", 0x1800, -201.0f, -100.0f, false},
    };
    for (const AirKick& c : cases) {
        SetUp();
        set_position(p, 0, 0, 0);
        set_point(p, 0, 0.0f, -300.0f, 0.0f);
        set_point(p, 6, 0.0f, c.victim_6, 0.0f);
        set_point(p, 5, 0.0f, c.victim_6, 0.0f);
        set_radii(p, 10000, 40000);
        set_my_flags(q, c.state_flags);
        // Shins 150 from the column's axis: inside the second radius only.
        for (const uint32_t i : {3u, 4u, 5u, 6u}) set_point(q, i, 150.0f, i < 5 ? c.foot_y : -250.0f, 0.0f);
        call(check_kick_air, {fighter[p].p, fighter[q].p});
        EXPECT_EQ(hits.size(), c.hit ? 1u : 0u) << c.name;
        if (c.hit) EXPECT_EQ(hits[0], (Point{150, -250, 0})) << "the knee first, not moved";
    }
}

} // namespace
} // namespace quellmar::test
