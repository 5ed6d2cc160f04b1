// Upper-body tracking: the two nodes inserted into the model's hierarchy on
// the real transform code, the unlink of a node, and the tracking step as
// sequences of frames and single steps at the limits.

#include <string>
#include <vector>

#include "../models/math_fixture.h"
#include "fighter_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::fighting;
namespace transform_node = models::transform_node;

// Guest address of the test's transform nodes; node(n) steps through them by transform_node::size,
// so node(0) is at this address and node(2) is two node sizes past it.
constexpr uint32_t nodes = 0x80350000;
// Rest offsets take four 32-bit words per node, so node n's words sit at rest_offsets + 16 * n + 4
// * w.
constexpr uint32_t rest_offsets = 0x80358000;

// Fighter 0 is the one under test. Each call to the math_rotate fake is logged into rotations, so
// a test can check which node each rotation targeted and the angles it got.
class FighterTracking : public FighterFixture {
protected:
    // The loops in SingleSteps and WhenTrackingIsOn call SetUp again for each row, so everything a
    // row reads must be set here: p, o, the fake, the tables and the pair values.
    void SetUp() override {
        FighterFixture::SetUp();
        p = fighter[0].p;
        o = fighter[0].object;
        rotations.clear();
        // The first argument is logged as its offset from the player record and the second is read
        // as three int16 angles, giving text such as "2304:0,100,0".
        callee_fakes().on("math_rotate", [this](uint8_t*, morvex_context* c) {
            const uint32_t angles = morvex::a1(c);
            // The angles are cast to int16_t, so negative yaws such as -600 print with their sign.
            rotations.push_back(std::to_string(morvex::a0(c) - p) + ":" +
                                std::to_string(static_cast<int16_t>(memory.u16(angles))) + "," +
                                std::to_string(static_cast<int16_t>(memory.u16(angles + 2))) + "," +
                                std::to_string(static_cast<int16_t>(memory.u16(angles + 4))));
        });
        // The math tables go into guest memory before any step runs. SingleSteps calls SetUp
        // again, which reinstalls them for each row.
        install_math_tables(memory);
        memory.set_u32(models::pair_angle.address, 0x800); // player 1 faces the opponent at heading 0
        // The pitch check reads this distance together with the opponent's root height set below:
        // trunc(-1000.5 + 360) = -640 goes with 900.
        memory.set_u32(models::pair_distance.address, 900);
        set(fighter[1].model, model_record::root_world[13], -1000.5f);
    }
    // The angle difference to the opponent is `target`.
    void aim(int32_t target) { set(o, game_object::angles[1], static_cast<int16_t>(0xC00 + target)); }
    // For example, node(3) = nodes + 3 * transform_node::size.
    uint32_t node(uint32_t n) const { return nodes + transform_node::size * n; }
    // Reads only the element at the array's base address and casts the halfword back to signed.
    int16_t track(GlobalArray<int16_t, 2> array) { return static_cast<int16_t>(memory.u16(array.address)); }
    // Writes the low 16 bits of value, so -590 is stored as 0xFDB2 and reads back as -590 through
    // track.
    void put(GlobalArray<int16_t, 2> array, int32_t value) {
        memory.set_u16(array.address, static_cast<uint16_t>(value));
    }
    // Formats the five tracking values as "upper,root speed s accel a jerk j", the same form as
    // the expected strings in the tests.
    std::string shares() {
        return std::to_string(track(track_upper)) + "," + std::to_string(track(track_root)) + " speed " +
               std::to_string(track(track_speed)) + " accel " + std::to_string(track(track_accel)) + " jerk " +
               std::to_string(track(track_jerk));
    }

    // The player record and the game object of fighter 0, set again each time SetUp runs.
    uint32_t p = 0, o = 0;
    // Cleared in SetUp. Each tracking step adds two entries, the upper node first and the root
    // node second.
    std::vector<std::string> rotations;
};

// Nodes 0 (root, under the model's root transform), 1 under 0, 2 and 4 under
// 1, 3 under 2; node 2 is the character's tracking node.
TEST_F(FighterTracking, InsertsTheTwoNodes) {
    // node_transforms and node_rest_offsets are pointed at the test areas, so the inserted nodes
    // and the rest-offset changes can be read back there.
    const uint32_t model = fighter[0].model;
    set(model, model_record::node_transforms, nodes);
    set(model, model_record::node_rest_offsets, rest_offsets);
    // The model's own root transform, which is embedded in the model record.
    const uint32_t root = model + model_record::root_transform.offset;
    // Builds the tree from the root down. The root gets no parent and each later call names a
    // parent that already exists.
    call(init_transform, {0, root, 0, 0});
    call(init_transform, {root, node(0), 0, 0});
    call(init_transform, {node(0), node(1), 1, 0});
    call(init_transform, {node(1), node(2), 2, 1});
    call(init_transform, {node(1), node(4), 4, 1});
    call(init_transform, {node(2), node(3), 3, 2});
    // Node n gets the translation (10n + 1, -20n, 0.5n) and the rest words 0x100n + w + 1. Node 2
    // therefore holds (21, -40, 1) and node 0 holds (1, 0, 0), the values checked later on the
    // inserted nodes.
    for (uint32_t n = 0; n < 5; n++) {
        set(node(n), transform_node::local[12], 10.0f * n + 1);
        set(node(n), transform_node::local[13], -20.0f * n);
        set(node(n), transform_node::local[14], 0.5f * n);
        for (uint32_t w = 0; w < 4; w++) memory.set_u32(rest_offsets + 16 * n + 4 * w, 0x100 * n + w + 1);
    }
    // Byte 3 of tracking_nodes names node 2. The call below passes 3 as its third argument, and
    // node 2 is the node that ends up wrapped.
    memory.set_u8(tracking_nodes.address + 3, 2);
    // A value that is not zero, so the check at the end shows this call leaves track_start alone.
    put(track_start, 55);
    // Every other tracking value starts at 9, so reading 0 or 2 afterwards shows the call reset
    // it.
    for (auto array : {track_upper, track_root, track_midpoint, track_speed, track_accel, track_jerk}) put(array, 9);

    call(init_tracking_transforms, {o, 0, 3});

    // Both inserted nodes live inside the player record, not in the node array.
    const uint32_t upper = p + player_record::upper_tracking_node.offset;
    const uint32_t lower = p + player_record::root_tracking_node.offset;
    // node 1's children: node 4, then the inserted node in node 2's place.
    EXPECT_EQ(field(node(1), transform_node::first_child), upper);
    EXPECT_EQ(field(upper, transform_node::next_sibling), node(4));
    EXPECT_EQ(field(node(4), transform_node::next_sibling), 0u);
    EXPECT_EQ(field(upper, transform_node::parent), node(1));
    EXPECT_EQ(field(upper, transform_node::first_child), node(2));
    EXPECT_EQ(field(node(2), transform_node::parent), upper);
    EXPECT_EQ(field(node(2), transform_node::next_sibling), 0u);
    EXPECT_EQ(field(node(2), transform_node::first_child), node(3)) << "its children stay";
    // The upper node takes node 2's translation (21, -40, 1), and node 2's own translation is
    // reset.
    EXPECT_EQ(field(upper, transform_node::local[12]), 21.0f);
    EXPECT_EQ(field(upper, transform_node::local[13]), -40.0f);
    EXPECT_EQ(field(upper, transform_node::local[14]), 1.0f);
    EXPECT_EQ(field(node(2), transform_node::local[12]), 0.0f) << "identity again";
    // The inserted node gets -3 as its index, a value outside the indices 0 to 4 of the real
    // nodes.
    EXPECT_EQ(field(upper, transform_node::node_index), -3);
    // The root: the model's root transform, the inserted node, node 0.
    EXPECT_EQ(field(root, transform_node::first_child), lower);
    EXPECT_EQ(field(lower, transform_node::first_child), node(0));
    EXPECT_EQ(field(node(0), transform_node::parent), lower);
    EXPECT_EQ(field(node(0), transform_node::first_child), node(1));
    EXPECT_EQ(field(lower, transform_node::local[12]), 1.0f);
    // The rest offsets of both nodes move to the inserted nodes.
    for (uint32_t n : {0u, 2u}) {
        EXPECT_EQ(memory.u32(rest_offsets + 16 * n), 0x100 * n + 1) << "word 0 is kept";
        for (uint32_t w = 1; w < 4; w++) EXPECT_EQ(memory.u32(rest_offsets + 16 * n + 4 * w), 0u);
    }
    // Node 1, word 1: 0x100 + 1 + 1 = 0x102, unchanged.
    EXPECT_EQ(memory.u32(rest_offsets + 16 + 4), 0x102u) << "other nodes keep theirs";
    // After the reset the shares, speed and accel are 0 and jerk is 2. That jerk is the starting
    // value the later step sequences use.
    EXPECT_EQ(shares(), "0,0 speed 0 accel 0 jerk 2");
    EXPECT_EQ(track(track_midpoint), 0);
    EXPECT_EQ(track(track_start), 55) << "not set here";
}

TEST_F(FighterTracking, UnlinkFromTheParentsList) {
    // Node 0 serves as the parent here, apart from the hierarchy of the previous test.
    const uint32_t parent = node(0);
    // children, first to last: 3, 2, 1
    const std::pair<uint32_t, std::vector<uint32_t>> rows[] = {{3, {2, 1}}, {2, {3, 1}}, {1, {3, 2}}};
    for (const auto& [removed, left] : rows) {
        SCOPED_TRACE(removed);
        // Initialising the parent again clears its child list, so each row starts from the same
        // three children.
        call(init_transform, {0, parent, 0, 0});
        for (uint32_t n = 1; n <= 3; n++) call(init_transform, {parent, node(n), n, 0});
        call(transform_unlink, {node(removed)});
        std::vector<uint32_t> children;
        // Walks the sibling chain until it reaches 0 and turns each address back into a node
        // index.
        for (uint32_t c = field(parent, transform_node::first_child); c != 0; c = field(c, transform_node::next_sibling)) {
            children.push_back((c - nodes) / transform_node::size);
        }
        EXPECT_EQ(children, left);
        EXPECT_EQ(field(node(removed), transform_node::next_sibling), 0u);
        EXPECT_EQ(field(node(removed), transform_node::parent), parent) << "its parent word is left";
    }
}

TEST_F(FighterTracking, TurnTowardTheOpponentFromRest) {
    // Aims 100 to the right, starting from all shares at 0.
    aim(100);
    put(track_jerk, 2);
    std::vector<std::string> frames;
    // Each step adds jerk to accel, accel to speed and speed to the root share. For example, frame
    // 3 gives accel 4 + 2 = 6, speed 6 + 6 = 12 and root 8 + 12 = 20. Once the root passes the
    // midpoint (0 + 100) / 2 = 50, jerk turns to -2. The next step would reach 108 and is held at
    // 100.
    for (int i = 0; i < 8; i++) {
        call(func_8003184C, {o});
        frames.push_back(shares());
    }
    EXPECT_EQ(frames, (std::vector<std::string>{
                          "0,2 speed 2 accel 2 jerk 2",
                          "0,8 speed 6 accel 4 jerk 2",
                          "0,20 speed 12 accel 6 jerk 2",
                          "0,40 speed 20 accel 8 jerk 2",
                          "0,70 speed 30 accel 10 jerk -2", // past the midpoint 50: decelerate
                          "0,100 speed 38 accel 8 jerk -2",
                          "0,100 speed 2 accel 2 jerk -2", // reached: restarts from 0, at the midpoint
                          "0,100 speed 2 accel 2 jerk -2",
                      }));
    // Once the target is reached, it becomes the start of the next turn.
    EXPECT_EQ(track(track_start), 100);
    // The pitch toward the head: the direction of (trunc(-1000.5 + 360), the
    // distance).
    const int32_t pitch = static_cast<int32_t>(call(func_80012518, {static_cast<uint32_t>(-640), 900}));
    EXPECT_NE(pitch, 0);
    // Two rotations per frame over 8 frames. Entries 14 and 15 belong to the last frame.
    ASSERT_EQ(rotations.size(), 16u);
    EXPECT_EQ(rotations[14], "2024:" + std::to_string(pitch) + ",0,0") << "upper node";
    EXPECT_EQ(rotations[15], "2304:0,100,0") << "root node: its share of the yaw";
}

TEST_F(FighterTracking, SingleSteps) {
    // A starting state for one step (target, on or off, shares, speed, accel, jerk, start), the
    // shares expected afterwards and the midpoint.
    struct Row {
        const char* name;
        int32_t target;
        bool on;
        int16_t upper, root, speed, accel, jerk, start;
        std::string after;
        int16_t midpoint;
    };
    // When tracking is on, the upper and root shares move together by the new speed, and the root
    // share stays within ±600. For example, 0 + 590 + 60 = 650 ends as 50 and 600. The midpoint
    // lies halfway between the start and the held target: (1 + 1700) / 2 = 850 and (0 - 1100) / 2
    // = -550.
    const Row rows[] = {
        {"targets above 1700 are held", 1701, true, 0, 590, 50, 10, 2, 1, "50,600 speed 60 accel 12 jerk 0", 850},
        {"targets below -1100 are held", -1101, true, 0, -590, 50, 10, 2, 0, "-50,-600 speed 60 accel 12 jerk -2", -550},
        {"the upper share stops at 1100", 1700, true, 1090, 600, 50, 10, 2, 0, "1100,600 speed 60 accel 12 jerk -2", 850},
        {"the upper share stops at -500", -1100, true, -495, -600, 50, 10, 2, 0, "-500,-600 speed 60 accel 12 jerk -2",
         -550},
        {"back from the right: the upper body first", 0, true, 10, 600, 16, 2, 2, 0, "0,590 speed 20 accel 4 jerk 2", 0},
        {"back from the left: the upper body first", 0, true, -10, -600, 16, 2, 2, 0, "0,-590 speed 20 accel 4 jerk 2",
         0},
        {"a root share at 0 takes the whole step", -1000, true, 500, 0, 16, 2, 2, 0, "500,-20 speed 20 accel 4 jerk 2",
         -500},
        {"off: relax toward 0", 0, false, 200, 600, 0, 0, 2, 800, "198,600 speed 2 accel 2 jerk 2", 400},
        {"speed never falls below 1", 300, true, 0, 100, 3, -4, -2, 0, "0,102 speed 2 accel -6 jerk 2", 150},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Resets memory, the fakes and rotations, so rows cannot affect one another.
        SetUp();
        aim(row.target);
        set(p, player_record::action_index, row.on ? 7 : 3);
        put(track_upper, row.upper);
        put(track_root, row.root);
        put(track_speed, row.speed);
        put(track_accel, row.accel);
        put(track_jerk, row.jerk);
        put(track_start, row.start);
        call(func_8003184C, {o});
        EXPECT_EQ(shares(), row.after);
        EXPECT_EQ(track(track_midpoint), row.midpoint);
        // When tracking is off, the upper rotation carries no pitch, only the upper share as its
        // yaw.
        if (!row.on) {
            EXPECT_EQ(rotations[0], "2024:0," + std::to_string(track(track_upper)) + ",0") << "no pitch";
        }
        // The root rotation always carries the root share as its yaw.
        EXPECT_EQ(rotations[1], "2304:0," + std::to_string(track(track_root)) + ",0");
    }
}

TEST_F(FighterTracking, WhenTrackingIsOn) {
    struct Row {
        int16_t action;
        uint32_t state_flags;
        bool on;
    };
    // Actions 0 and 7 track. Action 3 tracks only with state flag 0x4000. Action 1 does not track
    // with every other bit of the low halfword set, since 0xBFFF lacks 0x4000.
    const Row rows[] = {{0, 0, true}, {7, 0, true}, {3, 0x4000, true}, {3, 0, false}, {1, 0xBFFF, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        SetUp();
        aim(300);
        set(p, player_record::action_index, row.action);
        // These flags belong to fighter 0's combat state 0.
        memory.set_u32(state_of(0, 0) + combat_state_record::flags.offset, row.state_flags);
        call(func_8003184C, {o});
        // With tracking on, one step from rest moves the root share to 2. With it off, the share
        // stays 0.
        EXPECT_EQ(track(track_root), row.on ? 2 : 0);
        // A rotation that starts "2024:0," has a pitch of 0. That is expected only when tracking
        // is off.
        EXPECT_EQ(rotations[0].rfind("2024:0,", 0) == 0, !row.on) << "a pitch only while tracking";
    }
}

} // namespace
} // namespace quellmar::test
