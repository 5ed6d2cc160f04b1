// The frame's sorted draw list, node output to the frame's lists, node
// centroids, draw groups and their depth keys.

#include <bit>

#include "drawing_fixture.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_models/unlisted_functions.h"

namespace quellmar::test {
namespace {

using namespace quellmar::models;

// Builds draw-list inputs and reads results for the draw-list, centroid and draw-group functions,
// on top of the drawing fixture.
class DrawLists : public DrawingFixture {
protected:
    // Draw entries with these keys, 32 bytes apart.
    uint32_t entries(const std::vector<int32_t>& keys) {
        // Entries are packed 32 bytes apart in fresh scratch memory, with the key in each entry's
        // first word.
        const uint32_t at = scratch(32 * static_cast<uint32_t>(keys.size()));
        for (size_t i = 0; i < keys.size(); i++) {
            put_words(at + 32 * static_cast<uint32_t>(i), {static_cast<uint32_t>(keys[i])});
            memory.set_u32(at + 32 * static_cast<uint32_t>(i) + 0x18, 0xDEADBEEF);
        }
        return at;
    }
    // Reads each sorted entry's first word back as a signed key.
    std::vector<int32_t> sorted_keys() {
        std::vector<int32_t> keys;
        for (uint32_t e : sorted()) keys.push_back(static_cast<int32_t>(word(e)));
        return keys;
    }
    // Runs model_node_centroid for a node of the fixture's record and reads back its three signed
    // words.
    std::array<int32_t, 3> centroid(uint32_t node) {
        const uint32_t out = scratch(16);
        call(model_node_centroid, {record, node, out});
        return {int32_t(word(out)), int32_t(word(out + 4)), int32_t(word(out + 8))};
    }
    // Rows of five words take 20 bytes each; the first word of one extra row holds the 0xFFFFFFFF
    // terminator.
    uint32_t table(const std::vector<std::array<int32_t, 5>>& rows) {
        const uint32_t at = scratch(20 * static_cast<uint32_t>(rows.size() + 1));
        for (size_t r = 0; r < rows.size(); r++)
            for (uint32_t k = 0; k < 5; k++) memory.set_u32(at + 20 * uint32_t(r) + 4 * k, uint32_t(rows[r][k]));
        memory.set_u32(at + 20 * uint32_t(rows.size()), 0xFFFFFFFF);
        return at;
    }
    // Groups built for the record lie 88 bytes apart, starting at the pointer stored at 0x604.
    uint32_t group(uint32_t i) { return word(record + 0x604) + 88 * i; }
    std::vector<uint32_t> group_words(uint32_t i, uint32_t from, uint32_t count) {
        return words(group(i) + from, count);
    }
};

TEST_F(DrawLists, EntriesMergeAfterOlderEntriesOfTheSameKey) {
    // func_80037788 takes an entries address and a count and merges the entries into the frame's
    // list by descending key.
    call(func_80037788, {entries({9, 5}), 2});
    EXPECT_EQ(sorted_keys(), (std::vector<int32_t>{9, 5})); // an empty list takes them in order
    const uint32_t older = word(kernel::draw_list.address);
    call(func_80037788, {entries({9, 7}), 2});
    // The new 9 goes after the older 9, so among equal keys older entries come first and the list
    // head stays the older entry.
    EXPECT_EQ(sorted_keys(), (std::vector<int32_t>{9, 9, 7, 5}));
    EXPECT_EQ(sorted()[0], older);
    call(func_80037788, {entries({20, -3, -4}), 3});
    EXPECT_EQ(sorted_keys(), (std::vector<int32_t>{20, 9, 9, 7, 5, -3, -4}));
    // A count of 0 leaves the list as it was.
    call(func_80037788, {entries({}), 0});
    EXPECT_EQ(sorted_keys().size(), 7u);
    // open_frame starts a new frame, and an empty batch then leaves the list empty.
    open_frame();
    call(func_80037788, {entries({}), 0});
    EXPECT_TRUE(sorted().empty());
}

TEST_F(DrawLists, ANodesTurbo3dObjectsGoToTheTurbo3dList) {
    make_instance(2, 3);
    // func_80035DF8 emits the template's three objects of node 1 to the turbo3d list as one
    // four-word record each. Each record's second word is copied from the object's word at 4.
    call(func_80035DF8, {templ, 1});
    ASSERT_EQ(turbo3d_list().size(), 3u);
    for (uint32_t k = 0; k < 3; k++) {
        EXPECT_EQ(turbo3d_list()[k],
                  (std::vector<uint32_t>{0, word(template_object(1, k) + 4), 0x80700100 + k, 0x80710100 + k}));
    }
}

TEST_F(DrawLists, AHierarchyIsMatrixPushesAroundItsNodesDisplayLists) {
    open_frame(1);
    // Nodes are 280 bytes, and each gets an identity matrix at 0xD8.
    const uint32_t root = scratch(280);
    const uint32_t first = scratch(280);
    const uint32_t second = scratch(280);
    std::vector<float> identity(16, 0.0f);
    for (uint32_t i = 0; i < 4; i++) identity[5 * i] = 1.0f;
    for (uint32_t node : {root, first, second}) put_float_matrix(node + 0xD8, identity);
    // Words from 0x80 link the nodes: first child, next sibling, parent, and a list index into the
    // table at kmd_dl_table, where 0xFFFFFFFF means none.
    put_words(root + 0x80, {first, 0, 0, 0});
    put_words(first + 0x80, {0, second, root, 1});
    put_words(second + 0x80, {0, 0, root, 0xFFFFFFFF});
    const uint32_t lists = scratch(8);
    put_words(lists, {0x80720000, 0x80720100});
    memory.set_u32(kmd_dl_table.address, lists);
    call(func_80036228, {0, root});
    // Each node pushes its 0x40 block as a physical address, then emits its children, then its own
    // list, then a 0xBD word. So root's list 0 comes after both children, and second, which has no
    // list, gets only a push and a 0xBD.
    EXPECT_EQ(main_list(), (Commands{{0x01020040, root + 0x40 - 0x80000000},
                                     {0x01060040, first + 0x40 - 0x80000000},
                                     {0x06000000, 0x00720100},
                                     {0xBD000000, 0},
                                     {0x01060040, second + 0x40 - 0x80000000},
                                     {0xBD000000, 0},
                                     {0x06000000, 0x00720000},
                                     {0xBD000000, 0}}));
    for (uint32_t node : {root, first, second}) {
        // The word at 0x94 points 0x18 into the node's 0x40 block.
        EXPECT_EQ(word(node + 0x94), node + 0x40 + 0x18);
        // The block is the identity in fixed point with integer halves first, so rows 0 and 1 pack
        // to 0x00010000, 0, 1 and 0.
        EXPECT_EQ(words(node + 0x40, 4), (std::vector<uint32_t>{0x00010000, 0, 1, 0}));
    }
}

TEST_F(DrawLists, CentroidsAreTruncatedMeansAndZeroWithoutVertices) {
    make_instance(3);
    EXPECT_EQ(centroid(1), (std::array<int32_t, 3>{24, 100, 0}));
    // Node n's record sits 48n bytes past asset + 0xCC, with its vertex count in the first word
    // and its vertex pointer at 8. Vertices are 16 bytes apart, with x in the first halfword.
    const uint32_t vertices = word(asset + 0xCC + 48 + 8);
    for (uint32_t k = 0; k < 4; k++) memory.set_u16(vertices + 16 * k, uint16_t(int16_t(-1 - 2 * int(k))));
    EXPECT_EQ(centroid(0)[0], -4); // (-1 - 3 - 5 - 7) / 4
    for (uint32_t k = 0; k < 3; k++) memory.set_u16(vertices + 16 * k, uint16_t(int16_t(-1 - int(k))));
    put_words(asset + 0xCC + 48, {3});
    EXPECT_EQ(centroid(0)[0], -2); // -6 / 3, and -7 / 4 = -1 below
    memory.set_u16(vertices + 16 * 2, uint16_t(int16_t(-4)));
    put_words(asset + 0xCC + 48, {4});
    memory.set_u16(vertices + 16 * 3, 0);
    // -1 - 2 - 4 + 0 = -7, and -7 / 4 truncates toward zero to -1, where flooring would give -2.
    EXPECT_EQ(centroid(0)[0], -1);
    // A vertex count of 0 for node 2 gives (0, 0, 0) instead of a division.
    put_words(asset + 0xCC + 48 + 64, {0});
    EXPECT_EQ(centroid(2), (std::array<int32_t, 3>{0, 0, 0}));
    // A kmd object's record names its kmd template.
    const uint32_t kmd = scratch(0xA68);
    set(kmd, kmd_template::asset, asset);
    set(record, model_record::model_template_ptr, 0);
    set(record, model_record::kmd_template_ptr, kmd);
    EXPECT_EQ(centroid(1), (std::array<int32_t, 3>{24, 100, 0}));
}

TEST_F(DrawLists, TemplateGroupsDrawOneNodeEach) {
    make_instance(2, 3);
    // func_80035CCC gives each of the template's two nodes one group. Each group holds flag byte
    // 1, a one-node list, the node's centroid, the node as centre, a count of 1 and the node's
    // list pointer from templ + 0x154.
    call(func_80035CCC, {templ});
    const uint32_t groups = field(templ, model_template::draw_groups);
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t g = groups + 88 * i;
        EXPECT_EQ(memory.u8(g), 1);
        EXPECT_EQ(words(g + 4, 2), (std::vector<uint32_t>{i, 0xFFFFFFFF}));
        EXPECT_EQ(words(g + 0x14, 5), (std::vector<uint32_t>{24, 100 * i, 0, i, 1}));
        EXPECT_EQ(word(g + 0x28), word(templ + 0x154 + 4 * i));
        // The word at 0x38 is 3 for both groups, equal to make_instance's second argument.
        EXPECT_EQ(word(g + 0x38), 3u);
    }
}

TEST_F(DrawLists, NodeListTablesBuildGroupsCentredOnANodeOrTheirMean) {
    make_instance(6);
    memory.set_u32(0x80260000, 0x12345678);
    // Row 0 lists nodes 0 to 3 with centre -1, so it centres on the mean of their centroids, (24,
    // 150, 0), with count 4. Row 1 stops at its -1, dropping node 7, and averages nodes 2 and 5 to
    // y 350. Row 2's fifth word 1 centres it on node 1's centroid.
    call(func_800359E4, {record, table({{{0, 1, 2, 3, -1}}, {{2, 5, -1, 7, -1}}, {{4, -1, 9, 9, 1}}})});
    EXPECT_EQ(field(record, model_record::draw_entry_count), 3u);
    EXPECT_EQ(memory.u8(group(0)), 1);
    EXPECT_EQ(group_words(0, 4, 9), (std::vector<uint32_t>{0, 1, 2, 3, 24, 150, 0, 0xFFFFFFFF, 4}));
    EXPECT_EQ(group_words(1, 4, 3), (std::vector<uint32_t>{2, 5, 0xFFFFFFFF}));
    EXPECT_EQ(group_words(1, 0x14, 5), (std::vector<uint32_t>{24, 350, 0, 0xFFFFFFFF, 2}));
    EXPECT_EQ(group_words(2, 4, 2), (std::vector<uint32_t>{4, 0xFFFFFFFF}));
    EXPECT_EQ(group_words(2, 0x14, 5), (std::vector<uint32_t>{24, 100, 0, 1, 1}));
    // Group 1 keeps the list pointers of nodes 2 and 5, taken from templ + 0x154.
    EXPECT_EQ(group_words(1, 0x28, 2), (std::vector<uint32_t>{word(templ + 0x154 + 8), word(templ + 0x154 + 20)}));
    EXPECT_EQ(group_words(1, 0x38, 2), (std::vector<uint32_t>{2, 2}));
    // Draw entry i, at 32-byte steps from 0x608, points at group i.
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(word(record + 0x608 + 32 * i + 4), group(i));
    // A table that starts with its terminator makes no groups.
    call(func_800359E4, {record, table({})});
    EXPECT_EQ(field(record, model_record::draw_entry_count), 0u);
}

TEST_F(DrawLists, KmdGroupsNameTheNodesMatricesOfBothSetsAndTheirLists) {
    make_kmd(4);
    const uint32_t kmd_asset = scratch(0xCC + 48 * 4);
    put_words(kmd_asset, {4, kmd_asset + 0xCC + 64});
    set(templ, kmd_template::asset, kmd_asset);
    // func_800352FC builds a kmd group with flag byte 0. After a count of 2 it names nodes 1 and 3
    // by address (280 bytes apart) and then by their 0x40 blocks, and it stores their two lists at
    // 0x48.
    call(func_800352FC, {record, table({{{1, 3, -1, 0, 3}}})});
    EXPECT_EQ(memory.u8(group(0)), 0);
    EXPECT_EQ(group_words(0, 0x24, 5),
              (std::vector<uint32_t>{2, nodes + 280, nodes + 280 * 3, nodes + 280 + 0x40, nodes + 280 * 3 + 0x40}));
    EXPECT_EQ(group_words(0, 0x48, 2), (std::vector<uint32_t>{0x80720100, 0x80720300}));
}

class DepthKeys : public DrawLists {
protected:
    // Three nodes get identity matrices and room is made for four groups, so the keys depend on
    // the centres and the view-projection.
    void SetUp() override {
        DrawLists::SetUp();
        make_instance(3);
        std::vector<float> identity(16, 0.0f);
        for (uint32_t i = 0; i < 4; i++) identity[5 * i] = 1.0f;
        for (uint32_t i = 0; i < 3; i++) put_float_matrix(nodes + 280 * i + 0xD8, identity);
        groups = scratch(88 * 4);
        set(record, model_record::draw_groups, groups);
    }
    void group_at(uint32_t i, int32_t node, std::array<int32_t, 3> centre, uint32_t entry_flags = 0) {
        // Each group names one node and its own centre, with no centre node and a count of 1.
        put_words(groups + 88 * i + 4, {uint32_t(node), 0xFFFFFFFF});
        put_words(groups + 88 * i + 0x14,
                  {uint32_t(centre[0]), uint32_t(centre[1]), uint32_t(centre[2]), 0xFFFFFFFF, 1});
        // The entry's key starts as filler, its state word is 0xA0 + i and its flags sit at 0x1C;
        // the entry count grows with each group.
        put_words(record + 0x608 + 32 * i, {0x5A5A5A5A, groups + 88 * i, 0xA0 + i});
        memory.set_u32(record + 0x608 + 32 * i + 0x1C, entry_flags);
        set(record, model_record::draw_entry_count, i + 1);
    }
    // (key, group index, flags, state word) of every entry in order.
    std::vector<std::array<uint32_t, 4>> keyed() {
        std::vector<std::array<uint32_t, 4>> out;
        for (uint32_t i = 0; i < field(record, model_record::draw_entry_count); i++) {
            const uint32_t e = record + 0x608 + 32 * i;
            out.push_back({word(e), (word(e + 4) - groups) / 88, word(e + 0x1C), word(e + 8)});
        }
        return out;
    }
    uint32_t groups = 0;
};

TEST_F(DepthKeys, KeysAreTheProjectedDepthSortedFarToNearStably) {
    group_at(0, 0, {10, 20, 30});
    // Flag bit 0 ends up set for the two centres well off the axis, 500 in x and -200 in y.
    group_at(1, 1, {500, 0, 30});
    group_at(2, 2, {0, -200, 70});
    group_at(3, 1, {0, 0, 45});
    // func_8003561C writes each entry's key and sorts far to near. Ties keep their order, so the
    // two keys of 30 stay group 0 then group 1.
    call(func_8003561C, {object, 0});
    // The state words stay with their slots.
    EXPECT_EQ(keyed(), (std::vector<std::array<uint32_t, 4>>{
                           {70, 2, 1, 0xA0}, {45, 3, 0, 0xA1}, {30, 0, 0, 0xA2}, {30, 1, 1, 0xA3}}));
    // The second argument is added to every key: 70 - 10000 = -9930.
    call(func_8003561C, {object, uint32_t(-10000)});
    EXPECT_EQ(int32_t(keyed()[0][0]), -9930);
}

TEST_F(DepthKeys, ACentroidOnTheCameraPlaneIsTakenAtTwo) {
    group_at(0, 0, {1, 2, 3});
    // Only the first three diagonal elements are 1, so w is 0 for every point.
    std::vector<float> flat(16, 0.0f);
    for (uint32_t i = 0; i < 3; i++) flat[5 * i] = 1.0f;
    put_float_matrix(view_proj_mtx.address, flat);
    // A w of 0 is taken as a depth of 2, so the key is 2 + 5 = 7.
    call(func_8003561C, {object, 5});
    EXPECT_EQ(keyed()[0][0], 7u);
    EXPECT_EQ(keyed()[0][2], 0u);
    // With screen_bound_upper at 1.5, the same point gets the off-screen bit.
    memory.set_u64(screen_bound_upper.address, std::bit_cast<uint64_t>(1.5));
    call(func_8003561C, {object, 5});
    EXPECT_EQ(keyed()[0][2], 1u);
}

TEST_F(DepthKeys, AlwaysOnScreenObjectsOnlyLoseTheOffScreenBit) {
    // The entry starts with flags 0x3, and x 900 lies off screen.
    group_at(0, 0, {900, 0, 3}, 0x3);
    set(object, game_object::flags, 0x200000);
    // With object flag 0x200000, only bit 0 is cleared and bit 1 stays.
    call(func_8003561C, {object, 0});
    EXPECT_EQ(keyed()[0][2], 0x2u);
    // The second view-projection, here a shift of z by 50.
    std::vector<float> shifted(16, 0.0f);
    for (uint32_t i = 0; i < 4; i++) shifted[5 * i] = 1.0f;
    shifted[14] = 50.0f;
    put_float_matrix(default_view_proj_mtx.address, shifted);
    set(object, game_object::flags, 0x1000000);
    // Object flag 0x1000000 makes the key use default_view_proj_mtx, giving z 3 + 50 = 53, and the
    // flags come back as 1.
    call(func_8003561C, {object, 0});
    EXPECT_EQ(keyed()[0][0], 53u);
    EXPECT_EQ(keyed()[0][2], 1u);
}

} // namespace
} // namespace quellmar::test
