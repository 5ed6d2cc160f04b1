// Animation channels, tracks and frames, animation changes and root motion.

#include <functional>

#include "animation_fixture.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

namespace quellmar::test {
namespace {

using namespace quellmar::models;

// Object flag bit that the root-motion and facing cases combine with the other flag bits.
constexpr uint32_t flag_root_motion = 0x400;

class Animation : public AnimationFixture {
protected:
    void SetUp() override {
        AnimationFixture::SetUp();
        // Three nodes, so node indices 0 to 2 are valid for the channel targets below.
        make_model(3);
    }
    int16_t rotation(uint32_t node, uint32_t axis) {
        // Rotations are four s16 slots per node, so node 1's x is slot 4 and its y slot 5.
        return field(record, model_record::node_rotation[4 * node + axis]);
    }
    // model_process_animation picks the frame from the object's timer, so the timer must be
    // written before the call.
    void frame(int16_t t) {
        set(object, game_object::timer, t);
        call(model_process_animation, {object});
    }
};

TEST_F(Animation, EachChannelSetsLerpsOrAddsItsComponent) {
    enum Step { set_key, lerp_key, add_delta };
    struct Case {
        const char* what;
        Step step;
        uint8_t target;
        uint8_t kind;
        std::function<void()> before;
        int16_t key;
        std::function<int32_t()> value;
        int32_t expected;
    };
    // Readers and writers are closures, so one loop can seed and check a different address for
    // each case.
    auto s16 = [this](uint32_t address) { return [this, address] { return int32_t(int16_t(memory.u16(address))); }; };
    auto s32 = [this](uint32_t address) { return [this, address] { return int32_t(memory.u32(address)); }; };
    auto put16 = [this](uint32_t address, int16_t v) { return [=, this] { memory.set_u16(address, uint16_t(v)); }; };
    auto put32 = [this](uint32_t address, int32_t v) { return [=, this] { memory.set_u32(address, uint32_t(v)); }; };
    const uint32_t r = record;
    // Rotation slots start at record + 0x134 with 8 bytes per node, so node 1's x is at +8 and its
    // y 2 bytes later. Scale and translation use 16 bytes per node from + 0x224 and + 0x404, so
    // node 2's translation x is at + 0x404 + 32.
    const uint32_t rot_x1 = r + 0x134 + 8;
    const uint32_t rot_y1 = rot_x1 + 2;
    const uint32_t trans_x2 = r + 0x404 + 32;
    const uint32_t trans_y2 = trans_x2 + 4;
    const uint32_t scale_y0 = r + 0x224 + 4;
    const uint32_t scale_z0 = r + 0x224 + 8;
    const uint32_t root_trans_x = r + 0x9D4;
    const uint32_t root_trans_z = r + 0x9DC;
    const uint32_t turn = r + 0x132;
    const uint32_t forward = r + 0x00C;
    const uint32_t height = object + 0x24;
    auto nothing = [] {};
    // A lerp averages the current value with the key and shifts right arithmetically: (100 + 300)
    // >> 1 = 200 and (100 - 101) >> 1 = -1. Forward keys are tripled first: set 5 gives 15, a lerp
    // from 15 with 7 gives (15 + 21) >> 1 = 18, and adding 2 to 18 gives 24. Root translation is
    // rest plus key, 50 + 20 = 70.
    const Case cases[] = {
        {"node rotation set", set_key, 1, 0x01, nothing, 300, s16(rot_x1), 300},
        {"node rotation lerp", lerp_key, 1, 0x02, put16(rot_y1, 100), 300, s16(rot_y1), 200},
        {"node rotation lerp shifts arithmetically", lerp_key, 1, 0x02, put16(rot_y1, 100), -101, s16(rot_y1), -1},
        {"node rotation add", add_delta, 1, 0x20, put16(rot_y1, 100), -3, s16(rot_y1), 97},
        {"node translation lerp", lerp_key, 2, 0x05, put32(trans_y2, 7), 10, s32(trans_y2), 8},
        {"node translation add", add_delta, 2, 0x40, put32(trans_x2, 5), -3, s32(trans_x2), 2},
        {"node scale set", set_key, 0, 0x09, nothing, 0x180, s32(scale_z0), 0x180},
        {"node scale add", add_delta, 0, 0x80, put32(scale_y0, 256), 16, s32(scale_y0), 272},
        {"root rotation set", set_key, 0xFF, 0x03, nothing, 1024, s16(r + 0x9D0), 1024},
        {"root translation from rest", set_key, 0xFF, 0x04, put32(r + 0x9E4, 50), 20, s32(root_trans_x), 70},
        {"root translation lerp keeps base + key", lerp_key, 0xFF, 0x04,
         [=, this] {
             // The current value already equals rest + key, so averaging 70 with 50 + 20 leaves it
             // at 70.
             put_words(r + 0x9E4, {50});
             put_words(root_trans_x, {70});
         },
         20, s32(root_trans_x), 70},
        {"root translation add", add_delta, 0xFF, 0x60, put32(root_trans_z, 9), 4, s32(root_trans_z), 13},
        {"object turn set", set_key, 0xFE, 0x02, nothing, 77, s16(turn), 77},
        {"object turn lerp", lerp_key, 0xFE, 0x02, put16(turn, 77), 23, s16(turn), 50},
        {"object height set", set_key, 0xFE, 0x05, nothing, -40, s32(height), -40},
        {"object forward set scales by +0x18", set_key, 0xFE, 0x06, nothing, 5, s16(forward), 15},
        {"object forward lerp", lerp_key, 0xFE, 0x06, put16(forward, 15), 7, s16(forward), 18},
        {"object forward add", add_delta, 0xFE, 0x60, put16(forward, 18), 2, s16(forward), 24},
        {"object channel 1 does nothing", set_key, 0xFE, 0x01, put16(turn, 5), 9, s16(turn), 5},
        {"channel 10 does nothing", set_key, 1, 0x0A, put16(rot_x1, 4), 9, s16(rot_x1), 4},
        {"additive channel 0 does nothing", add_delta, 1, 0x00, put16(rot_x1, 4), 9, s16(rot_x1), 4},
    };
    // One track word and one key buffer are reused by every case.
    const uint32_t track = scratch(8);
    const uint32_t key = scratch(8);
    for (const Case& c : cases) {
        // Zeroes the first 0xA00 bytes of the record so that values and change flags from the
        // previous case cannot carry over.
        for (uint32_t a = r; a < r + 0xA00; a += 4) memory.set_u32(a, 0);
        set(object, game_object::general[6], 3);
        c.before();
        // First and last key are zero; the target sits in bits 8-15 and the kind in bits 0-7.
        put_words(track, {0x00000000u | uint32_t(c.target) << 8 | c.kind});
        memory.set_u16(key, uint16_t(c.key));
        memory.set_u8(key + 2, uint8_t(c.key)); // the delta byte of an additive step
        morvex_func_t* const functions[] = {model_anim_param_set, model_anim_param_lerp, model_anim_param_add};
        // Additive steps get a pointer to the delta byte at key + 2, while set and lerp get the
        // s16 key.
        call(functions[c.step], {track, c.step == add_delta ? key + 2 : key, object});
        EXPECT_EQ(c.value(), c.expected) << c.what;
        // Only the no-op cases expect 4 or 5, so every other case must mark its node as changed. A
        // new acting case must not expect either value.
        const bool acting = c.expected != 4 && c.expected != 5;
        if (c.target < 3) {
            EXPECT_EQ(field(record, model_record::node_changed[c.target]), acting ? 1 : 0) << c.what;
        }
        // Root targets set root_changed, except root translation (low nibble 4) and its additive
        // form (high nibble 6).
        const bool root_flag = c.target == 0xFF && (c.kind & 0xF) != 4 && (c.kind >> 4) != 6;
        EXPECT_EQ(field(record, model_record::root_changed), root_flag ? 1 : 0) << c.what;
    }
}

// animation_data is the header plus 4, which is the first track. This matches what
// model_change_animation stores in the change test below.
TEST_F(Animation, FramesApplyTracksInOrderKeyedOnEvenFramesHalfwayOnOdd) {
    set(record, model_record::animation_data,
        animation(4, {{0, 3, 0, 0x01, {0, 100, 200, 300}},
                      {2, 3, 0, 0x02, {50, 60}},
                      {0, 2, 1, 0x10, {1, 2, 3}},
                      {1, 1, 0, 0x01, {1000}}}) +
            4);
    struct Row {
        int16_t t;
        int16_t node0_x, node0_y, node1_x;
    };
    // Even frame 2k sets key k, and odd frame 2k+1 moves halfway toward key k+1: t = 1 gives (0 +
    // 100) >> 1 = 50, then the later track gives (50 + 1000) >> 1 = 525. The additive track adds
    // key k's delta on frames 2k-1 and 2k, so node 1 runs 1, 3, 5, 8, 11.
    const Row rows[] = {
        {0, 0, 0, 1},     // key 0
        {1, 525, 0, 3},   // halfway to key 1 (100), then the later track halfway to 1000
        {2, 1000, 0, 5},  // key 1 set by both tracks; the later one wins
        {3, 600, 25, 8},  // a track starting at key 2 now moves halfway
        {4, 200, 50, 11}, // deltas add on both frames of their key
        {6, 300, 60, 11}, // key 3
        {7, 300, 60, 11}, // key 4 lies beyond every track: nothing changes
    };
    for (const Row& row : rows) {
        // Frames are run in increasing order on one pose; each row depends on the rows before it.
        frame(row.t);
        EXPECT_EQ(rotation(0, 0), row.node0_x) << row.t;
        EXPECT_EQ(rotation(0, 1), row.node0_y) << row.t;
        EXPECT_EQ(rotation(1, 0), row.node1_x) << row.t;
    }
}

TEST_F(Animation, FrameCountIsTheFirstTracksFramesPerKeyTimesTheKeys) {
    // A keyed first track with a nonzero high nibble takes that nibble as frames per key, so 0xF3
    // gives 15 * 9 = 135. Additive kinds such as 0x30, and a zero high nibble, fall back to 2
    // frames per key.
    const std::pair<uint8_t, int32_t> kinds[] = {
        {0x21, 2 * 9}, {0x31, 3 * 9}, {0x30, 2 * 9}, {0x01, 2 * 9}, {0xF3, 15 * 9}};
    for (const auto& [kind, frames] : kinds) {
        set_animations({animation(1, {}), animation(9, {{0, 0, 0, kind, {1}}})});
        // Index 1 picks the nine-key animation rather than the empty one at index 0; the count is
        // both returned and stored in the record.
        EXPECT_EQ(call(func_80037394, {record, 1}), static_cast<uint32_t>(frames)) << int(kind);
        EXPECT_EQ(field(record, model_record::frame_count), frames);
    }
}

TEST_F(Animation, AChangeResetsThePoseAndReplaysUpToTheObjectsFrame) {
    const uint32_t first = animation(2, {{0, 1, 1, 0x01, {5, 6}}});
    const uint32_t second = animation(4, {{0, 3, 1, 0x10, {1, 10, 100, 1000}}});
    set_animations({first, second});
    // The pose area is filled with a nonzero pattern, so the checks below show which bytes the
    // change resets.
    for (uint32_t a = record + 0x134; a < record + 0x604; a += 4) memory.set_u32(a, 0x01010101);
    // Every word of each node matrix and of the root matrix is set to the 2.0 bit pattern, so the
    // parts the reset skips stay visible.
    for (uint32_t i = 0; i < 3; i++) put_words(node_local(i), std::vector<uint32_t>(16, 0x40000000));
    put_words(record + 0xA8, std::vector<uint32_t>(16, 0x40000000));
    put_words(record + 0x9CC, {0x00050006, 0x00070000});
    put_words(record + 0x9E4, {11, 12, 13});
    put_words(record + 0x000, {0x00030009, 0x00000009, 0, 0x00330000}); // x and z last, forward motion
    set(record, model_record::turn_motion, 4);
    set(record, model_record::turn_motion_last, 4);
    set(record, model_record::animation_request, 1);
    set(object, game_object::flags, 0x8000);
    set(object, game_object::timer, 5);
    // Request 1 selects the second animation; the pose is reset and replayed up to the timer,
    // which must keep its value 5.
    call(model_change_animation, {object});

    EXPECT_EQ(field(record, model_record::animation_data), second + 4);
    // The second animation's first track is additive, so it gets 2 frames per key times 4 keys,
    // which is 8.
    EXPECT_EQ(field(record, model_record::frame_count), 8);
    // Frames 0, 0, 1, 2, 3 and 4 were applied: keys 0, 0, 1, 1, 2, 2.
    EXPECT_EQ(rotation(1, 0), 0 + 1 + 1 + 10 + 10 + 100 + 100);
    EXPECT_EQ(field(object, game_object::timer), 5);
    EXPECT_EQ(field(object, game_object::field_86), -1);
    // Only the first twelve floats are rewritten to identity rows; the last four keep the 2.0
    // written earlier.
    const std::vector<float> identity_rows = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 2, 2, 2};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(matrix(node_local(i)), identity_rows) << i;
        EXPECT_EQ(field(record, model_record::node_translation[4 * i]), 0);
        // Each node's scale goes back to 256 and its rotation and translation to 0.
        EXPECT_EQ(field(record, model_record::node_scale[4 * i + 2]), 256);
        EXPECT_EQ(field(record, model_record::node_rotation[4 * i + 2]), 0);
    }
    EXPECT_EQ(matrix(record + 0xA8), identity_rows);
    EXPECT_EQ(field(record, model_record::node_changed[1]), 1); // set again by the replay
    EXPECT_EQ(field(record, model_record::node_changed[0]), 0);
    // The root translation at + 0x9D4 takes the rest values from + 0x9E4, while the two words at +
    // 0x9CC are cleared.
    EXPECT_EQ(words(record + 0x9D4, 3), (std::vector<uint32_t>{11, 12, 13}));
    EXPECT_EQ(words(record + 0x9CC, 2), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(field(record, model_record::forward_motion), 0);
    EXPECT_EQ(field(record, model_record::root_motion_x_last), 0);
    EXPECT_EQ(field(record, model_record::root_motion_z_last), 0);
    EXPECT_EQ(field(record, model_record::turn_motion), 0);
    EXPECT_EQ(field(record, model_record::turn_motion_last), 0);
    // The 0x8000 flag set before the change is cleared as well.
    EXPECT_EQ(field(object, game_object::flags), 0u);

    // At frame 0 the first frame is applied once.
    set(object, game_object::timer, 0);
    call(model_change_animation, {object});
    // At timer 0 only frame 0 runs, adding key 0's delta of 1 to the reset 0.
    EXPECT_EQ(rotation(1, 0), 1);
}

TEST_F(Animation, AChangeCompletesAPendingFacingFlip) {
    struct Case {
        uint32_t flags;
        int16_t yaw;
        uint32_t flags_after;
        int16_t yaw_after;
    };
    // With root motion, 0x800000 becomes 0x8000000 and 0x800 is taken off the yaw, so 0x100
    // becomes -0x700. Without root motion, 0x400000 becomes 0x800000; with it, 0x8000000 is also
    // set, and the yaw stays. 0x800000 alone is left unchanged.
    const Case cases[] = {
        {flag_root_motion | 0x800000, 0x400, flag_root_motion | 0x8000000, -0x400},
        {flag_root_motion | 0x800000, 0x100, flag_root_motion | 0x8000000, -0x700},
        {0x400000, 0x400, 0x800000, 0x400},
        {flag_root_motion | 0x400000, 0x400, flag_root_motion | 0x8000000 | 0x800000, 0x400},
        {0x800000, 0x400, 0x800000, 0x400},
    };
    // One empty animation is enough, since only the flags and yaw are checked.
    set_animations({animation(1, {})});
    for (const Case& c : cases) {
        set(object, game_object::flags, c.flags);
        set(object, game_object::angles[1], c.yaw);
        call(model_change_animation, {object});
        EXPECT_EQ(field(object, game_object::flags), c.flags_after) << std::hex << c.flags;
        EXPECT_EQ(field(object, game_object::angles[1]), c.yaw_after) << std::hex << c.flags;
    }
}

TEST_F(Animation, ThePoseResetClearsEveryNode) {
    for (uint32_t a = record + 0x134; a < record + 0x604; a += 4) memory.set_u32(a, 0x01010101);
    put_words(node_local(2), std::vector<uint32_t>(16, 0x40000000));
    // Resets every node of the model, including a node whose change flag was never set.
    call(func_800373FC, {object});
    EXPECT_EQ(matrix(node_local(2)), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 2, 2, 2}));
    for (uint32_t i = 0; i < 3; i++) {
        // Three s16 angles per slot are cleared, while the fourth halfword keeps its fill.
        EXPECT_EQ(words(record + 0x134 + 8 * i, 2), (std::vector<uint32_t>{0, 0x00000101})) << i; // slot padding kept
        EXPECT_EQ(words(record + 0x224 + 16 * i, 3), (std::vector<uint32_t>{256, 256, 256}));
        EXPECT_EQ(words(record + 0x404 + 16 * i, 3), (std::vector<uint32_t>{0, 0, 0}));
        EXPECT_EQ(field(record, model_record::node_changed[i]), 0);
    }
}

class RootMotion : public AnimationFixture {
protected:
    void SetUp() override {
        AnimationFixture::SetUp();
        make_model(2);
        // Rest offset (100, 200, 300) and root translation (130, 250, 360) give root offsets of
        // 30, 50 and 60 before the x offset of 5.
        put_words(record + 0x9E4, {100, 200, 300});
        put_words(record + 0x9D4, {130, 250, 360});
        set(record, model_record::root_motion_x_offset, 5);
        set(record, model_record::root_motion_x_last, 10);
        set(record, model_record::root_motion_z_last, 20);
        set(object, game_object::position[0], 1000);
        set(object, game_object::position[2], 2000);
        // Writes 1.0 into the root matrix's translation words at + 0xD8 to + 0xE0, so each case
        // shows which of them the update rewrites.
        put_words(record + 0xA8 + 0x30, {0x3F800000, 0x3F800000, 0x3F800000});
    }
    std::pair<int32_t, int32_t> position() {
        return {field(object, game_object::position[0]), field(object, game_object::position[2])};
    }
    std::vector<float> root_translation() { return {f32(record + 0xD8), f32(record + 0xDC), f32(record + 0xE0)}; }
};

TEST_F(RootMotion, ChangedNodesGetRotationScaleAndRestOffsetTranslation) {
    set(record, model_record::node_changed[1], 1);
    put_words(record + 0x134 + 8, {0x00000400, 0});
    put_words(record + 0x224 + 16, {512, 256, 256});
    put_words(record + 0x404 + 16, {10, 20, 30});
    // Node 0 is not flagged, so its 2.0-filled matrix must come through unchanged.
    put_words(node_local(0), std::vector<uint32_t>(16, 0x40000000));
    call(model_update_animated_params, {object});
    // A quarter turn about y, x scaled twice, translated by (10, 20, 30) + (1, 2, 3).
    EXPECT_EQ(matrix(node_local(1)), (std::vector<float>{0, 0, -1, 0, 0, 1, 0, 0, 2, 0, 0, 0, 11, 22, 33, 0}));
    EXPECT_EQ(matrix(node_local(0)), std::vector<float>(16, 2.0f)); // not changed
    // The change flag is consumed by the update.
    EXPECT_EQ(field(record, model_record::node_changed[1]), 0);
}

TEST_F(RootMotion, ForwardMotionMovesTheObjectAlongItsFacing) {
    set(record, model_record::forward_motion, 40);
    set(record, model_record::root_motion_z_last, 10);
    set(object, game_object::angles[1], 1024);
    // The object moves by forward_motion minus the last value, 40 - 10 = 30, along its facing,
    // which is +x at yaw 1024; z_last then holds 40.
    call(model_update_animated_params, {object});
    EXPECT_EQ(position(), std::make_pair(1030, 2000));
    EXPECT_EQ(field(record, model_record::root_motion_z_last), 40);
    // Outside root-motion mode, the root matrix takes the root translation unchanged.
    EXPECT_EQ(root_translation(), (std::vector<float>{130, 250, 360}));
}

TEST_F(RootMotion, AFacingCorrectionFlipsAndTakesTheRootOffsetBack) {
    put_words(record + 0x9D4, {5, 0, 7});
    set(object, game_object::angles[1], 1024);
    set(object, game_object::flags, 0x8000000 | 0x800000);
    call(model_update_animated_params, {object});
    EXPECT_EQ(field(object, game_object::angles[1]), -1024);
    // Both facing flags are cleared once the flip is done.
    EXPECT_EQ(field(object, game_object::flags), 0u);
    // (5, 0, 7) turned by -1024 is (-7, 0, 5).
    EXPECT_EQ(position(), std::make_pair(1007, 1995));
}

TEST_F(RootMotion, RootMotionModeMovesTheObjectByTheRootsSteps) {
    struct Case {
        const char* what;
        uint32_t flags;
        int32_t root_z;
        std::pair<int32_t, int32_t> position;
        std::vector<float> translation;
        int16_t x_last, z_last;
        uint32_t flags_after;
    };
    // x_last becomes root x minus rest x minus the x offset, 130 - 100 - 5 = 25, so the object
    // moves 25 - 10 = 15. z_last becomes 360 - 300 = 60, for a step of 60 - 20 = 40. The root
    // matrix keeps the rest x and z and takes the root y, 250. Without 0x20000 no step is taken
    // and only y is written.
    const Case cases[] = {
        {"x and z steps",
         flag_root_motion | 0x20000,
         360,
         {1015, 2040},
         {100, 250, 300},
         25,
         60,
         flag_root_motion | 0x20000},
        {"a reference step moves only by x",
         flag_root_motion | 0x20000 | 0x100000,
         360,
         {1015, 2000},
         {100, 250, 300},
         25,
         60,
         flag_root_motion | 0x20000},
        {"held root motion moves nothing",
         flag_root_motion | 0x20000 | 0x8000,
         360,
         {1000, 2000},
         {100, 250, 300},
         25,
         60,
         flag_root_motion | 0x20000 | 0x8000},
        {"no step at all: only y is set", flag_root_motion, 300, {1000, 2000}, {1, 250, 1}, 10, 20, flag_root_motion},
    };
    for (const Case& c : cases) {
        // SetUp is run again so each case starts from the same record, offsets and position.
        SetUp();
        // The last case writes 300, equal to the rest z, so z has no offset.
        put_words(record + 0x9DC, {static_cast<uint32_t>(c.root_z)});
        set(object, game_object::flags, c.flags);
        call(model_update_animated_params, {object});
        EXPECT_EQ(position(), c.position) << c.what;
        EXPECT_EQ(root_translation(), c.translation) << c.what;
        EXPECT_EQ(field(record, model_record::root_motion_x_last), c.x_last) << c.what;
        EXPECT_EQ(field(record, model_record::root_motion_z_last), c.z_last) << c.what;
        // 0x100000 is cleared by the update, while 0x20000 and 0x8000 stay.
        EXPECT_EQ(field(object, game_object::flags), c.flags_after) << c.what;
    }
}

} // namespace
} // namespace quellmar::test
