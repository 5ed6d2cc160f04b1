// Vertex position groups and the smooth normals built over them.

#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_test/model_file_builder.h"
#include "model_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::models;
using Position = std::array<int16_t, 3>;

// Each test builds a fresh model template through build and reads the vertex groups and normals
// back from the guest memory that model_build_vertex_normals filled in.
class VertexNormals : public ModelFixture {
protected:
    // A one-node template of the given vertices and triangles, with normals built.
    uint32_t build(const std::vector<Position>& positions, std::vector<std::array<uint16_t, 3>> triangles = {}) {
        ModelFile model;
        FileNode node;
        for (size_t v = 0; v < positions.size(); v++) {
            FileVertex vertex;
            vertex.position = positions[v];
            // The colour is derived from the vertex index (v, 2v, 3v, 9), so every vertex carries
            // a distinct colour that can be traced back to it. For example, vertex 1 gets (1, 2,
            // 3, 9) and vertex 3 gets (3, 6, 9, 9).
            vertex.colour = {static_cast<uint8_t>(v), static_cast<uint8_t>(2 * v), static_cast<uint8_t>(3 * v), 9};
            node.vertices.push_back(vertex);
        }
        node.triangles = std::move(triangles);
        model.nodes = {node};
        const WrittenModel file = place_model(model);
        // A new 0x3D0-byte template is taken on every call and templ is overwritten. The helpers
        // below therefore always read the most recent build.
        templ = scratch(0x3D0);
        set(templ, model_template::asset, load_model(file));
        set(templ, model_template::node_count, 1);
        // The template is the only argument, so the asset and the node count must be stored before
        // the call.
        call(model_build_vertex_normals, {templ});
        return templ;
    }
    // Only node 0 exists, so its entry is the whole count.
    int16_t group_count() { return field(templ, model_template::group_counts[0]); }
    // Group records are 100 bytes apart, starting at node 0's vertex_groups pointer.
    uint32_t group(uint32_t g) { return field(templ, model_template::vertex_groups[0]) + 100 * g; }
    std::vector<int16_t> members(uint32_t g) {
        std::vector<int16_t> out;
        // At most 16 slots are read. The first negative entry is kept as the terminator and ends
        // the read. A full group has no terminator, so it comes back with size 16.
        for (uint32_t m = 0; m < 16; m++) {
            out.push_back(field(group(g), vertex_group::members[m]));
            if (out.back() < 0) break;
        }
        return out;
    }
    std::array<int8_t, 3> normal(uint32_t g) {
        return {field(group(g), vertex_group::normal[0]), field(group(g), vertex_group::normal[1]),
                field(group(g), vertex_group::normal[2])};
    }

    uint32_t templ = 0;
};

// Vertices with equal positions share a group. The final vertex forms no group even when its
// position is unique: {7,7,7} (vertex 4) gets a group, but {9,9,9} (vertex 5) does not, so six
// vertices give three groups.
TEST_F(VertexNormals, VerticesAreGroupedByPositionAndTheLastStartsNoGroup) {
    build({{0, 0, 0}, {5, 0, 0}, {0, 0, 0}, {5, 0, 0}, {7, 7, 7}, {9, 9, 9}});
    ASSERT_EQ(group_count(), 3);
    EXPECT_EQ(members(0), (std::vector<int16_t>{0, 2, -1}));
    EXPECT_EQ(members(1), (std::vector<int16_t>{1, 3, -1}));
    EXPECT_EQ(members(2), (std::vector<int16_t>{4, -1}));
    // Each member's colour as loaded.
    EXPECT_EQ(word(group(1) + 4), 0x01020300u);
    EXPECT_EQ(word(group(1) + 8), 0x03060900u);
    // A single vertex makes no group at all.
    build({{1, 2, 3}});
    EXPECT_EQ(group_count(), 0);
}

TEST_F(VertexNormals, AGroupListsSixteenMembersAndNoMore) {
    // There are seventeen vertices at {4,4,4} and two at {8,8,8}. The first group can list only
    // vertices 0 to 15, so vertex 16 is reported and dropped.
    std::vector<Position> positions(17, Position{4, 4, 4});
    positions.push_back({8, 8, 8});
    positions.push_back({8, 8, 8});
    // The capture must start before build, because the warning is printed while the normals are
    // built.
    testing::internal::CaptureStderr();
    build(positions);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("vertex 16 is not listed"), std::string::npos);
    ASSERT_EQ(group_count(), 2);
    EXPECT_EQ(members(0).size(), 16u);
    EXPECT_EQ(field(group(0), vertex_group::members[15]), 15);
    EXPECT_EQ(members(1), (std::vector<int16_t>{17, 18, -1}));
    // With no triangles at all, a group's normal stays zero.
    EXPECT_EQ(normal(1), (std::array<int8_t, 3>{0, 0, 0}));
}

TEST_F(VertexNormals, GroupNormalsAverageEachDistinctFaceNormalOnce) {
    struct Case {
        const char* what;
        std::vector<Position> positions;
        std::vector<std::array<uint16_t, 3>> triangles;
        std::array<int8_t, 3> normal; // of vertex 0's group
    };
    // In the second case, triangles (0,1,2) and (0,3,4) both lie in the z = 0 plane and give +z,
    // while (0,5,6) gives +x. Because +z counts only once, x and z come out equal rather than 2:1.
    const Case cases[] = {
        {"one face along +z: 1.0 is 127", {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {1, 1, 1}}, {{0, 1, 2}}, {0, 0, 127}},
        {"+z twice and +x: +z counted once",
         {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {200, 0, 0}, {0, 200, 0}, {0, 50, 0}, {0, 0, 50}, {1, 1, 1}},
         {{0, 1, 2}, {0, 3, 4}, {0, 5, 6}},
         {91, 0, 91}},
        {"a degenerate face is (0, -1, 0): -1.0 is -128",
         {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {1, 1, 1}},
         {{0, 1, 2}},
         {0, -128, 0}},
        {"opposite faces cancel", {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {1, 1, 1}}, {{0, 1, 2}, {0, 2, 1}}, {0, 0, 0}},
        {"0.004 rounds up to 1", {{0, 0, 0}, {0, 100, 0}, {-1, 0, 250}, {1, 1, 1}}, {{0, 1, 2}}, {127, 0, 1}},
        {"-0.004 rounds down to -1", {{0, 0, 0}, {0, 100, 0}, {1, 0, 250}, {1, 1, 1}}, {{0, 1, 2}}, {127, 0, -1}},
    };
    for (const Case& c : cases) {
        // Clearing the recorded calls means only this case's mem_free calls are compared.
        callee_fakes().clear_calls();
        build(c.positions, c.triangles);
        EXPECT_EQ(normal(0), c.normal) << c.what;
        // The three scratch blocks go back to the heap.
        const auto& blocks = allocations();
        std::vector<std::string> freed;
        // The three allocations before the most recent one must be freed, in the order they were
        // made. The last allocation is not among them.
        for (size_t i = blocks.size() - 4; i < blocks.size() - 1; i++) {
            char text[40];
            std::snprintf(text, sizeof(text), "mem_free(%X)", blocks[i].first);
            freed.push_back(text);
        }
        EXPECT_EQ(callee_fakes().texts("mem_free"), freed) << c.what;
    }
}

TEST_F(VertexNormals, TheDuplicateTestLooksOnlyAtLaterTriangles) {
    const uint32_t triangles = scratch(32);
    const uint32_t normals = scratch(64);
    const uint32_t groups = scratch(16);
    // Triangle indices 0..5 form two triangles, (0,1,2) and (3,4,5), and all six group entries are
    // 1.
    for (uint32_t i = 0; i < 6; i++) memory.set_u16(triangles + 2 * i, static_cast<uint16_t>(i));
    for (uint32_t i = 0; i < 6; i++) memory.set_u16(groups + 2 * i, 1);
    // Both triangles get the face normal (1.0, 0, 0); 0x3F800000 is 1.0f in IEEE single precision.
    put_words(normals, {0x3F800000, 0, 0, 0x3F800000, 0, 0});
    morvex::GuestFrame frame(ctx.get(), 0x18);
    // The word 2 and the groups block go at offset 0x10 of the 0x18-byte guest frame, where the
    // call reads them.
    put_words(frame.local(0x10), {2, groups});
    // With t = 0, triangle 1 is a later triangle with an equal normal, so the result is 1. With t
    // = 1, no later triangle remains.
    EXPECT_EQ(call(func_8000DFF0, {1, 0, triangles, normals}), 1u);
    EXPECT_EQ(call(func_8000DFF0, {1, 1, triangles, normals}), 0u); // t = count - 1
    EXPECT_EQ(call(func_8000DFF0, {2, 0, triangles, normals}), 0u);
}

} // namespace
} // namespace quellmar::test
