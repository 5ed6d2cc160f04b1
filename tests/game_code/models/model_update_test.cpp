// The per-frame updates of model instances, kmd objects and 3D sprites.

#include <bit>

#include "drawing_fixture.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

namespace quellmar::test {
namespace {

using namespace quellmar::models;

// Strips the 0x80000000 base, so 0x80400010 becomes 0x00400010; the matrix addresses in
// display-list commands are compared in this form.
uint32_t phys(uint32_t address) { return address - 0x80000000u; }

class ModelUpdate : public DrawingFixture {
protected:
    std::vector<float> translated(float x, float y, float z) {
        std::vector<float> m(16, 0.0f);
        // Indices 0, 5, 10 and 15 form the diagonal, which gives an identity matrix before the
        // translation goes into m[12..14].
        for (uint32_t i = 0; i < 4; i++) m[5 * i] = 1.0f;
        m[12] = x;
        m[13] = y;
        m[14] = z;
        return m;
    }
    // Fixed-point words of row 3 (x, y, z, w) of a matrix.
    std::vector<uint32_t> row_3(uint32_t matrix) { return words(matrix + 0x18, 2); }
    void animate(std::vector<Track> tracks, uint8_t keys = 4) {
        // Two animations: index 0 has no tracks and index 1 has the given ones, which is the index
        // the tests request.
        set_animations({animation(keys, {}), animation(keys, tracks)});
    }
    std::vector<std::string> calls() { return callee_fakes().texts(); }
    // Groups are 88 bytes apart, starting from the pointer stored at record + 0x604.
    uint32_t group_address(uint32_t i) { return word(record + 0x604) + 88 * i; }
};

TEST_F(ModelUpdate, AnUnanimatedInstanceDrawsNodeZeroWithTheStatePointedAtLastPass) {
    make_instance(2, 2);
    put_words(object + 0x20, {1, 2, 3});
    open_frame(1);
    // Read before the update, because the update repoints the template at the state it has just
    // written.
    const uint32_t first_state = word(template_object(0, 0) + 4);
    call(model_update, {object});
    EXPECT_EQ(callee_fakes().calls_of("task_execute").size(), 1u);
    EXPECT_EQ(callee_fakes().calls()[0].args, (std::vector<uint32_t>{object}));
    // The integer halves pack as pairs: translation 1, 2 gives 0x00010002, and z 3 with w 1 gives
    // 0x00030001.
    EXPECT_EQ(row_3(state(1, 0) + 0x18), (std::vector<uint32_t>{0x00010002, 0x00030001}));
    ASSERT_EQ(turbo3d_list().size(), 2u);
    EXPECT_EQ(turbo3d_list()[0], (std::vector<uint32_t>{0, first_state, 0x80700000, 0x80710000}));
    // After drawing, the template points at this frame's state.
    EXPECT_EQ(word(template_object(0, 0) + 4), state(1, 0));
    open_frame(0);
    call(model_update, {object});
    // On frame 0 the list draws the state that frame 1 left behind, so draws alternate between the
    // two copies.
    EXPECT_EQ(turbo3d_list()[0][1], state(1, 0));
    EXPECT_EQ(word(template_object(0, 0) + 4), state(0, 0));
    EXPECT_TRUE(sorted().empty());
}

TEST_F(ModelUpdate, AnAnimatedInstanceWithoutGroupsAnimatesButDrawsNothing) {
    make_instance(2, 2);
    animate({{0, 1, 1, 0x10, {1, 10}}});
    set(record, model_record::animation_request, 1);
    set(record, model_record::animation_current, 0);
    set(object, game_object::timer, 2);
    set(object, game_object::field_86, 2);
    call(model_update, {object});
    // The animation starts first (frames 0, 0 and 1 replayed), then frame 2 applies.
    EXPECT_EQ(field(record, model_record::node_rotation[4]), 1 + 1 + 10 + 10);
    // animation_current takes the requested value once the animation has started.
    EXPECT_EQ(field(record, model_record::animation_current), 1);
    EXPECT_EQ(field(object, game_object::field_86), 2);
    EXPECT_TRUE(turbo3d_list().empty());
    EXPECT_TRUE(sorted().empty());
    // The same frame again applies nothing.
    call(model_update, {object});
    EXPECT_EQ(field(record, model_record::node_rotation[4]), 22);
}

TEST_F(ModelUpdate, AnAnimatedInstanceHandsItsGroupsSortedToTheFrame) {
    make_instance(3, 1);
    animate({});
    set(record, model_record::animation_current, 1);
    set(record, model_record::animation_request, 1);
    // Nodes are 280 bytes apart, with their float matrix at 0xD8 and z translations of 10, 20 and
    // 30.
    for (uint32_t i = 0; i < 3; i++) put_float_matrix(nodes + 280 * i + 0xD8, translated(0, 0, 10.0f * float(i + 1)));
    const uint32_t table = scratch(64);
    put_words(table, {0, 1, 0xFFFFFFFF, 0, 0xFFFFFFFF, 2, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF});
    call(func_800359E4, {record, table});
    set(object, game_object::flags, 0x2000000);
    open_frame(1);
    call(model_update, {object});
    const std::vector<uint32_t> list = sorted();
    ASSERT_EQ(list.size(), 2u);
    const uint32_t entry0 = record + 0x608;
    // Entries lie 32 bytes apart from record + 0x608, and the one with key 30 is sorted ahead of
    // the one with key 10.
    EXPECT_EQ(list, (std::vector<uint32_t>{entry0, entry0 + 32}));
    EXPECT_EQ(words(entry0, 3), (std::vector<uint32_t>{30, group_address(1), state(1, 2)}));
    EXPECT_EQ(words(entry0 + 32, 4), (std::vector<uint32_t>{10, group_address(0), state(1, 0), state(1, 1)}));
    // Both entries deferred; node 2's centroid (y 200) lies off screen.
    EXPECT_EQ(word(entry0 + 0x1C), 3u);
    EXPECT_EQ(word(entry0 + 32 + 0x1C), 2u);
    // Node 2's translation z = 30 with w = 1 packs as 0x001E0001, with x and y both 0.
    EXPECT_EQ(row_3(state(1, 2) + 0x18), (std::vector<uint32_t>{0, 0x001E0001}));
    // Flag 0x800 lowers every key by 10000.
    open_frame(0);
    set(object, game_object::flags, 0x800);
    call(model_update, {object});
    // Read as signed, 30 - 10000 = -9970.
    EXPECT_EQ(int32_t(word(entry0)), 30 - 10000);
}

TEST_F(ModelUpdate, FlagsStopTheUpdateFreezeDepthFlagsAndFaceTheCamera) {
    make_instance(2, 1);
    set(object, game_object::flags, 0x4);
    call(model_update, {object});
    // With flag 0x4 only the object's tasks run, and nothing is drawn.
    EXPECT_EQ(calls().size(), 1u); // the tasks only
    EXPECT_TRUE(turbo3d_list().empty());

    memory.set_u32(kernel::frame_options.address, 0x10);
    set(object, game_object::flags, 0x4000);
    memory.set_u8(record + 0x1F6E, 1);
    call(model_update, {object});
    EXPECT_EQ(memory.u8(record + 0x1F6E), 1); // frozen: not forced off
    EXPECT_EQ(field(object, game_object::flags), 0x4000u);
    set(object, game_object::flags, 0x4000 | 0x10000000);
    call(model_update, {object});
    EXPECT_EQ(memory.u8(record + 0x1F50 + 1), 1); // every node set, then saved by the forcing
    EXPECT_EQ(memory.u8(record + 0x1F6E + 1), 0);

    memory.set_u32(billboard_angles.address, 0x01230456);
    set(object, game_object::flags, 0x80000000);
    call(model_update, {object});
    // The billboard word is split into halfwords: 0x01230456 gives angles 0x123 and 0x456.
    EXPECT_EQ(field(object, game_object::angles[0]), 0x123);
    EXPECT_EQ(field(object, game_object::angles[1]), 0x456);
}

TEST_F(ModelUpdate, AnUnanimatedKmdObjectLoadsItsMatrixAndCallsEveryNode) {
    make_kmd(2, false);
    put_words(object + 0x20, {4, 5, 6});
    open_frame(1);
    call(model_update_kmd, {object});
    // The object's own matrix sits at object + 0x110.
    const uint32_t matrix = object + 0xD0 + 0x40;
    // One matrix load using the physical address, then one 0x06000000 command per node, their
    // second words 0x100 apart.
    EXPECT_EQ(main_list(), (Commands{{0x01020040, phys(matrix)}, {0x06000000, 0x00720000}, {0x06000000, 0x00720100}}));
    // Translation 4, 5, 6 with w 1 packs as 0x00040005 and 0x00060001.
    EXPECT_EQ(row_3(matrix), (std::vector<uint32_t>{0x00040005, 0x00060001}));
    EXPECT_EQ(word(kmd_dl_table.address), templ + 0x154);
}

TEST_F(ModelUpdate, AnAnimatedKmdObjectLoadsEachNodesMatrixOrHandsItsGroupsOver) {
    make_kmd(2);
    animate({});
    set(record, model_record::animation_current, 1);
    set(record, model_record::animation_request, 1);
    for (uint32_t i = 0; i < 2; i++) put_float_matrix(nodes + 280 * i + 0xD8, translated(float(i), 0, 2));
    call(model_update_kmd, {object});
    // When animated, each node's matrix (280 bytes apart) is loaded just before that node's own
    // command.
    EXPECT_EQ(main_list(), (Commands{{0x01020040, phys(nodes)},
                                     {0x06000000, 0x00720000},
                                     {0x01020040, phys(nodes + 280)},
                                     {0x06000000, 0x00720100}}));
    // Node 1's x of 1 packs as 0x00010000, and z 2 with w 1 as 0x00020001.
    EXPECT_EQ(row_3(nodes + 280), (std::vector<uint32_t>{0x00010000, 0x00020001}));

    // A kmd asset for two nodes: 0xCC bytes of header plus 48 per node, with its second word
    // pointing 32 bytes into the node area.
    const uint32_t kmd_asset = scratch(0xCC + 48 * 2);
    put_words(kmd_asset, {2, kmd_asset + 0xCC + 32});
    set(templ, kmd_template::asset, kmd_asset);
    const uint32_t table = scratch(64);
    put_words(table, {1, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF});
    call(func_800352FC, {record, table});
    open_frame(1);
    call(model_update_kmd, {object});
    // Once groups exist, nothing goes to the main list and one entry is handed to the sort
    // instead.
    EXPECT_TRUE(main_list().empty());
    EXPECT_EQ(sorted(), (std::vector<uint32_t>{record + 0x608}));
    // Row 3 of node 0's integer matrix holds x 0 and z 2 with w 1.
    EXPECT_EQ(row_3(nodes + 0x40), (std::vector<uint32_t>{0, 0x00020001}));
}

TEST_F(ModelUpdate, ASpriteDrawsTheNodeOfItsFrameAtTheHeadOfTheList) {
    make_instance(3, 2);
    const uint32_t older = scratch(32);
    memory.set_u32(kernel::draw_list.address, older);
    memory.set_u32(billboard_angles.address, 0x00100020);
    set(object, game_object::flags, 0x6002);
    set(object, game_object::alpha, 0x80);
    set(object, game_object::timer, 2);
    put_words(object + 0x20, {7, 8, 9});
    open_frame(1);
    // The list head is set again after opening the frame, and the sprite's entry must land in
    // front of it.
    memory.set_u32(kernel::draw_list.address, older);
    call(sprite3d_update, {object});
    const uint32_t entry = record + 0xA30;
    // The sprite's entry at record + 0xA30 becomes the head, with the older entry linked after it.
    EXPECT_EQ(sorted(), (std::vector<uint32_t>{entry, older}));
    // Timer 2 selects node 2's state for frame 1.
    EXPECT_EQ(word(entry + 8), state(1, 2));
    EXPECT_EQ(word(record + 0xA50 + 0x28), word(templ + 0x154 + 8));
    EXPECT_EQ(word(record + 0xA50 + 0x38), 2u);
    // The angles come from the billboard word 0x00100020, split into 0x10 and 0x20.
    EXPECT_EQ(field(object, game_object::angles[0]), 0x10);
    EXPECT_EQ(field(object, game_object::angles[1]), 0x20);
    EXPECT_EQ(callee_fakes().texts("set_post_render_hook").size(), 1u); // flag 0x2000: the colour check
    // Its own rotation kept with 0x80000; with 0x4 only its tasks run.
    set(object, game_object::angles[0], 5);
    set(object, game_object::flags, 0x80000);
    call(sprite3d_update, {object});
    // With flag 0x80000 the sprite keeps its own angle of 5 instead of taking the billboard
    // angles.
    EXPECT_EQ(field(object, game_object::angles[0]), 5);
    open_frame(0);
    set(object, game_object::flags, 0x4);
    call(sprite3d_update, {object});
    EXPECT_TRUE(sorted().empty());
    // A frame outside the model draws nothing.
    set(object, game_object::flags, 0);
    set(object, game_object::timer, 3);
    // Timer 3 is past the last of the three nodes (0 to 2), so no entry is added.
    call(sprite3d_update, {object});
    EXPECT_TRUE(sorted().empty());
}

} // namespace
} // namespace quellmar::test
