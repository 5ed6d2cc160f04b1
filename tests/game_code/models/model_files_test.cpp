// Model files of both formats read into model assets (and refused where they
// point outside themselves), and the vertex windows the builders cut batches
// into.

#include <functional>

#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_models/unlisted_functions.h"
#include "game_test/model_file_builder.h"
#include "model_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::models;

// Nodes are 32-byte records and batches are 16-byte records; loads use memory slot 7 unless
// another slot is given.
class ModelFiles : public ModelFixture {
protected:
    uint32_t load(const WrittenModel& file, int32_t slot = 7) { return load_model(file, slot); }
    uint32_t node(uint32_t asset, uint32_t i) { return field(asset, model_asset::nodes) + 32 * i; }
    uint32_t batch(uint32_t asset, uint32_t i, uint32_t b) {
        return field(node(asset, i), model_node::batches) + 16 * b;
    }
};

// Vertices sit on the x axis at 0, 1, 2 and so on, and every triangle is (0, 1, 2), so a node
// needs three or more vertices to stay inside itself.
FileNode cube_node(uint32_t vertices, uint32_t triangles) {
    FileNode node;
    for (uint32_t v = 0; v < vertices; v++) node.vertices.push_back({{static_cast<int16_t>(v), 0, 0}});
    for (uint32_t t = 0; t < triangles; t++) node.triangles.push_back({0, 1, 2});
    return node;
}

TEST_F(ModelFiles, FormatOneNodesAreOneBatchEachWithTheirFileTexture) {
    ModelFile model;
    model.format = 1;
    model.nodes = {cube_node(5, 2), cube_node(3, 1)};
    model.nodes[0].texture = 0x400;
    const WrittenModel written = place_model(model);
    const uint32_t file = written.file;
    // A texture header at the offset node 0 names; node 1 names none.
    write_texture(memory, file + 0x400, {8, 8, 4, 0});
    const uint32_t asset = load(written);

    EXPECT_EQ(field(asset, model_asset::format), 1u);
    EXPECT_EQ(field(asset, model_asset::file_slot), 7);
    EXPECT_EQ(field(asset, model_asset::file), file);
    // The batches come first, 16 bytes for each of the two nodes starting at 0xCC, so the node
    // records start 32 bytes later.
    EXPECT_EQ(field(asset, model_asset::nodes), asset + 0xCC + 32);
    EXPECT_EQ(field(asset, model_asset::hierarchy), 0u); // extra-data word -1
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t n = node(asset, i);
        EXPECT_EQ(field(n, model_node::vertex_count), i == 0 ? 5u : 3u);
        EXPECT_EQ(field(n, model_node::triangle_count), i == 0 ? 2u : 1u);
        EXPECT_EQ(field(n, model_node::vertices), written.vertices[i]);
        EXPECT_EQ(field(n, model_node::triangles), written.triangles[i]);
        EXPECT_EQ(field(n, model_node::batch_count), 1u);
        EXPECT_EQ(field(n, model_node::batches), asset + 0xCC + 16 * i);
        // One batch of all the node's vertices and triangles from 0.
        const uint32_t b = batch(asset, i, 0);
        EXPECT_EQ(field(b, model_batch::first_vertex), 0);
        EXPECT_EQ(field(b, model_batch::first_triangle), 0);
        EXPECT_EQ(field(b, model_batch::vertex_count), i == 0 ? 5 : 3);
        EXPECT_EQ(field(b, model_batch::triangle_count), i == 0 ? 2 : 1);
    }
    EXPECT_EQ(field(batch(asset, 0, 0), model_batch::texture_address), file + 0x400);
    EXPECT_EQ(field(asset, model_asset::palettes_4bit), 0u); // format 1 names no palette blocks
    // A node without a texture gets texture −1 and address 0.
    EXPECT_EQ(field(batch(asset, 1, 0), model_batch::texture), -1);
    EXPECT_EQ(field(batch(asset, 1, 0), model_batch::texture_address), 0u);
}

TEST_F(ModelFiles, FormatTwoReadsBatchListsTextureOffsetsPalettesAndHierarchy) {
    ModelFile model;
    model.format = 2;
    model.nodes = {cube_node(4, 2), cube_node(6, 3)};
    // Node 0 has one untextured batch; node 1 has two, naming textures 3 and 0.
    model.nodes[0].batches = {{-1, 0, 0, 4, 2}};
    model.nodes[1].batches = {{3, 0, 0, 3, 1}, {0, 3, 1, 3, 2}};
    model.textures = {{16, 16, 4, 0}, {8, 8, 8, 1}, {4, 4, 4, 1}, {32, 8, 8, 0}};
    // Twelve hierarchy words, which the asset must point at inside the file.
    model.hierarchy = std::vector<uint32_t>{0, 1, 2, 3, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0};
    const WrittenModel written = place_model(model);
    const uint32_t file = written.file;
    const uint32_t asset = load(written);

    EXPECT_EQ(field(asset, model_asset::format), 2u);
    EXPECT_EQ(field(asset, model_asset::texture_count), 4u);
    EXPECT_EQ(field(asset, model_asset::palettes_4bit), written.palettes_4bit);
    EXPECT_EQ(field(asset, model_asset::palettes_8bit), written.palettes_8bit);
    EXPECT_EQ(field(asset, model_asset::hierarchy), written.hierarchy);
    EXPECT_EQ(field(node(asset, 1), model_node::batch_count), 2u);
    EXPECT_EQ(field(node(asset, 1), model_node::batches), written.batches[1]);
    // Texture 3 of a two-node file: its offset is the word at file + 0x0C + 8 + 12.
    EXPECT_EQ(field(batch(asset, 1, 0), model_batch::texture_address), file + word(file + 0x0C + 8 + 12));
    EXPECT_EQ(field(batch(asset, 1, 0), model_batch::texture_address), written.textures[3]);
    EXPECT_EQ(field(batch(asset, 1, 1), model_batch::texture_address), written.textures[0]);
    EXPECT_EQ(field(batch(asset, 0, 0), model_batch::texture_address), 0u);
}

TEST_F(ModelFiles, TotalsAddUpEveryNodesVerticesAndTriangles) {
    ModelFile model;
    model.format = 1;
    model.nodes = {cube_node(5, 2), cube_node(3, 1), cube_node(7, 4)};
    const uint32_t asset = load(place_model(model));
    // 5 + 3 + 7 = 15 vertices and 2 + 1 + 4 = 7 triangles.
    EXPECT_EQ(call(model_asset_get_total_vertex_count, {asset}), 15u);
    EXPECT_EQ(call(model_asset_get_total_triangle_count, {asset}), 7u);
    // With the node count cleared, both totals are 0, so they sum only the first node_count nodes.
    memory.set_u32(asset + model_asset::node_count.offset, 0);
    EXPECT_EQ(call(model_asset_get_total_vertex_count, {asset}), 0u);
    EXPECT_EQ(call(model_asset_get_total_triangle_count, {asset}), 0u);
}

TEST_F(ModelFiles, RebuildAfterTheFileMovedFollowsTheSlot) {
    ModelFile model;
    model.format = 2;
    model.nodes = {cube_node(3, 1)};
    model.nodes[0].batches = {{0, 0, 0, 3, 1}};
    model.textures = {{8, 8, 4, 0}};
    const WrittenModel written = place_model(model, 0x800);
    const uint32_t file = written.file;
    const uint32_t asset = load(written, 3);
    // The heap moves the file to another block: the rebuild re-derives every address.
    const uint32_t moved = place_model(model, 0x800).file;
    // Copies the file word by word into the new block, as if the heap had moved it.
    for (uint32_t a = 0; a < written.end - file; a += 4) memory.set_u32(moved + a, memory.u32(file + a));
    // Slot records are 16 bytes with the block address at +4; the rebuild takes the file's address
    // from there.
    memory.set_u32(kernel::mem_slots.address + 16 * 3 + 4, moved);
    call(model_asset_build_from_file, {asset});
    EXPECT_EQ(field(asset, model_asset::file), moved);
    // Every address keeps its offset into the file: data at file + d ends up at moved + d.
    EXPECT_EQ(field(node(asset, 0), model_node::vertices), written.vertices[0] - file + moved);
    EXPECT_EQ(field(batch(asset, 0, 0), model_batch::texture_address), written.textures[0] - file + moved);
}

TEST_F(ModelFiles, AFileOfNoKnownFormatGivesAnAssetWithoutNodes) {
    ModelFile model;
    model.nodes = {cube_node(3, 1)};
    const WrittenModel written = place_model(model);
    const uint32_t file = written.file;
    // 0x41 is no format mark, as the detect test below also shows.
    memory.set_u8(file, 0x41);
    const uint32_t asset = scratch(256);
    memory.set_u32(asset + 0xB0, 2); // what the block held before
    memory.set_u32(kernel::mem_slots.address + 16 * 2 + 4, written.file);
    memory.set_u32(asset, 1);
    testing::internal::CaptureStderr();
    // The complaint goes to standard error, and the asset is still built, with no nodes and no
    // hierarchy.
    call(model_asset_load_from_memory_slot, {asset, 2});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no known format"), std::string::npos);
    EXPECT_EQ(field(asset, model_asset::node_count), 0u);
    EXPECT_EQ(field(asset, model_asset::hierarchy), 0u);
}

TEST_F(ModelFiles, FilesWhosePartsLieOutsideTheirBlockAreBuiltWithoutNodes) {
    ModelFile model;
    model.format = 2;
    model.nodes = {cube_node(4, 2), cube_node(6, 3)};
    model.nodes[0].batches = {{-1, 0, 0, 4, 2}};
    model.nodes[1].batches = {{1, 0, 0, 3, 1}, {0, 3, 1, 3, 2}};
    model.textures = {{16, 16, 4, 0}, {8, 8, 8, 1}};
    // Twelve zero hierarchy words, so hierarchy data exists and cutting the block short reaches
    // it.
    model.hierarchy = std::vector<uint32_t>(12, 0);
    struct Case {
        const char* what;
        std::function<void(const WrittenModel&)> damage;
        const char* line;
    };
    // Writes a 32-bit word into the placed file.
    auto put = [this](uint32_t address, uint32_t value) { memory.set_u32(address, value); };
    // Each case damages a freshly placed copy and names the line the loader must print; the first
    // case, undamaged, must load its two nodes silently. The damages point node 1's entry at the
    // file's end, set a vertex count to 0x10000000, name vertex 60000, give a batch texture number
    // 2 of two textures, set a field of node 1's second batch to 900, end the block 4 bytes early,
    // and set a header word to 0x01000000.
    const Case cases[] = {
        {"intact, in a block of exactly its size", [](const WrittenModel&) {}, nullptr},
        {"a node entry past the end", [&](const WrittenModel& w) { put(w.file + 12, w.end - w.file); },
         "the entry of node 1 lies outside it"},
        {"a vertex count past the end", [&](const WrittenModel& w) { put(w.node_entries[1], 0x10000000); },
         "the vertices of node 1 lies outside it"},
        {"a triangle naming a vertex far away",
         [this](const WrittenModel& w) { memory.set_u16(w.triangles[0] + 2, 60000); },
         "a vertex a triangle names of node 0 lies outside it"},
        {"a texture number beyond the file's textures", [&](const WrittenModel& w) { put(w.batches[1], 2); },
         "a batch's texture number of node 1 names no texture of the file"},
        {"a batch's vertices past the node's",
         [this](const WrittenModel& w) { memory.set_u16(w.batches[1] + 16 + 8, 900); },
         "a batch's vertices of node 1 lies outside it"},
        {"hierarchy data cut short", [this](const WrittenModel& w) { set_block_end(w.file, w.end - 4); },
         "the hierarchy data of node 0 lies outside it"},
        {"a texture count that runs the header past the end",
         [&](const WrittenModel& w) { put(w.file + 4 * (2 + 2), 0x01000000); }, "the header of node 0 lies outside it"},
    };
    for (const Case& c : cases) {
        const WrittenModel written = place_model(model);
        // The block ends exactly where the file does, so any part claimed past that point lies
        // outside.
        set_block_end(written.file, written.end);
        c.damage(written);
        testing::internal::CaptureStderr();
        const uint32_t asset = load(written);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.line == nullptr) {
            EXPECT_EQ(err, "") << c.what;
            EXPECT_EQ(field(asset, model_asset::node_count), 2u) << c.what;
        } else {
            EXPECT_NE(err.find(c.line), std::string::npos) << c.what << ": " << err;
            // A refused file keeps no nodes and no hierarchy.
            EXPECT_EQ(field(asset, model_asset::node_count), 0u) << c.what;
            EXPECT_EQ(field(asset, model_asset::hierarchy), 0u) << c.what;
        }
    }
    // A format-1 node's texture past the end.
    ModelFile legacy;
    legacy.nodes = {cube_node(3, 1)};
    legacy.nodes[0].texture = 0x3000;
    // The format-1 texture offset 0x3000 lies past the end of the file.
    const WrittenModel written = place_model(legacy, 0x1000);
    testing::internal::CaptureStderr();
    EXPECT_EQ(field(load(written), model_asset::node_count), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("the texture of node 0 lies outside it"), std::string::npos);
}

TEST_F(ModelFiles, DetectFormatLeavesTheWordForOtherMarks) {
    const uint32_t asset = scratch(256);
    // 0x32 gives format 2 and 0x40 gives format 1; any other mark leaves the 9 written before.
    const std::pair<uint8_t, uint32_t> cases[] = {{0x32, 2}, {0x40, 1}, {0x00, 9}, {0x41, 9}};
    for (const auto& [mark, format] : cases) {
        memory.set_u32(asset + 0xB0, 9);
        call(model_asset_detect_format, {asset, mark});
        EXPECT_EQ(field(asset, model_asset::format), format) << int(mark);
    }
}

TEST_F(ModelFiles, MovingAnAnimationBlockMovesItsPointerTable) {
    // The heap has copied the block 0x100 lower; its pointers still name the old place.
    const uint32_t block = scratch(64);
    const uint32_t old = block + 0x100;
    put_words(block, {old + 0x20, old + 0x30, old + 0x38, 0x1234});
    // Rebases the first 3 words by block − old, so old + 0x20 becomes block + 0x20; the fourth
    // word, 0x1234, is outside the count and stays.
    call(func_8000C18C, {block, old, 3});
    EXPECT_EQ(words(block, 4), (std::vector<uint32_t>{block + 0x20, block + 0x30, block + 0x38, 0x1234}));
}

class VertexWindows : public ModelFixture {
protected:
    uint32_t triangles(const std::vector<std::array<uint16_t, 3>>& list) {
        // Triangles are three 16-bit vertex numbers, 6 bytes each.
        const uint32_t at = scratch(6 * static_cast<uint32_t>(list.size()) + 8);
        for (size_t t = 0; t < list.size(); t++)
            for (uint32_t c = 0; c < 3; c++) memory.set_u16(at + 6 * static_cast<uint32_t>(t) + 2 * c, list[t][c]);
        return at;
    }
    std::pair<uint32_t, uint32_t> window(uint32_t list, uint32_t base, uint32_t count) {
        // A 0x20-byte guest frame. The fourth argument points at local 0x18, and the fifth, in its
        // stack slot at 0x10, points at local 0x1C. The two results come back there: the triangles
        // taken and the vertex span.
        morvex::GuestFrame frame(ctx.get(), 0x20);
        memory.set_u32(frame.local(0x10), frame.local(0x1C));
        call(calculate_subbatch_vertex_window, {list, base, count, frame.local(0x18)});
        return {word(frame.local(0x18)), word(frame.local(0x1C))};
    }
};

TEST_F(VertexWindows, RunsTakeTrianglesWhileEveryVertexFitsSixteenFromTheBase) {
    struct Case {
        std::vector<std::array<uint16_t, 3>> list;
        uint32_t base;
        uint32_t taken;
        uint32_t span;
    };
    // A run takes triangles while every vertex is below base + 16. With base 10, (25, 20, 11) fits
    // but 26 does not, so 2 triangles are taken and the span is 25 − 10 + 1 = 16; likewise 14 − 10
    // + 1 = 5 in the second case.
    const Case cases[] = {
        {{{10, 11, 12}, {25, 20, 11}, {26, 12, 13}, {10, 11, 12}}, 10, 2, 16}, // 26 ends the run
        {{{10, 11, 12}, {14, 13, 12}}, 10, 2, 5},                              // largest taken minus 9
        {{{30, 31, 32}}, 10, 0, 1},                                            // none taken: span 1
        {{}, 4, 0, 1},
    };
    for (const Case& c : cases) {
        const uint32_t list = triangles(c.list);
        EXPECT_EQ(window(list, c.base, static_cast<uint32_t>(c.list.size())), std::make_pair(c.taken, c.span))
            << c.base << " " << c.list.size();
    }
}

TEST_F(VertexWindows, SmallestVertexIsTheBoundOrBelow) {
    const uint32_t list = triangles({{12, 9, 14}, {20, 8, 30}});
    // The smallest vertex, but never above the bound: min(8, 50) = 8, bound 5 gives 5, one
    // triangle gives 9, and no triangles give the bound itself.
    EXPECT_EQ(call(find_min_triangle_vertex_index, {list, 50, 2}), 8u);
    EXPECT_EQ(call(find_min_triangle_vertex_index, {list, 5, 2}), 5u);
    EXPECT_EQ(call(find_min_triangle_vertex_index, {list, 50, 1}), 9u);
    EXPECT_EQ(call(find_min_triangle_vertex_index, {list, 77, 0}), 77u);
}

} // namespace
} // namespace quellmar::test
