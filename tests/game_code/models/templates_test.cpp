// Templates built from model assets: the instance template's hierarchy copy
// and animation asset, the kmd template's per-node display lists word for
// word, and the node limits of both.

#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_test/model_file_builder.h"
#include "model_fixture.h"
#include "texture_commands.h"

namespace quellmar::test {
namespace {

using namespace quellmar::models;

// Passed both to add_asset for each animation asset and, on the guest stack, to the template
// builders.
constexpr uint32_t tag = 0xABAB;

class Templates : public ModelFixture {
protected:
    // Sets the suffixes the builders append to names cut from the model name, and a six-word
    // render record: two combine words, the render mode, and a sixth word of 1 at 0x14, which
    // turbo3d_objects_test sets to mean no primitive colour.
    void SetUp() override {
        ModelFixture::SetUp();
        put_string(template_anim_suffix.address, ".A1");
        put_string(template_anim_suffix_2.address, "_A2");
        put_string(animation_suffix.address, "ANM");
        render = scratch(24);
        put_words(render, {0xFC121824, 0xFF33FFFF, 0x552078, 0, 0, 1});
        name = scratch(32);
    }
    // Keeps the written layout in file so tests can compare the template's pointers with the
    // file's own addresses.
    uint32_t asset_of(const ModelFile& model) {
        file = place_model(model);
        return load_model(file);
    }
    uint32_t instance_template(uint32_t asset, const std::string& model_name) {
        put_string(name, model_name);
        const uint32_t templ = scratch(0x3D0);
        // The render record and tag go at 0x10 of a 0x18-byte guest frame, past the four register
        // arguments.
        morvex::GuestFrame frame(ctx.get(), 0x18);
        put_words(frame.local(0x10), {render, tag});
        call(model_init_from_asset, {templ, asset, name, 0});
        return templ;
    }
    uint32_t kmd_template(uint32_t asset, const std::string& model_name, bool skip_palette = false) {
        put_string(name, model_name);
        const uint32_t templ = scratch(0xA68);
        morvex::GuestFrame frame(ctx.get(), 0x18);
        put_words(frame.local(0x10), {tag});
        // The tag is the only stack word here; skip_palette is passed as the fourth register
        // argument.
        call(func_8000DAB0, {templ, asset, name, skip_palette ? 1u : 0u});
        return templ;
    }
    // Reads 8-byte command pairs up to and including the first whose first word is 0xB8000000, the
    // pair these tests expect at the end of each kmd list.
    Commands list_at(uint32_t at) {
        Commands out;
        for (;; at += 8) {
            out.emplace_back(word(at), word(at + 4));
            if (word(at) == 0xB8000000u) return out;
        }
    }
    // Texture load commands carry addresses without the 0x80000000 base, so expected words are
    // built through this.
    uint32_t phys(uint32_t address) { return address - 0x80000000u; }

    uint32_t render = 0;
    uint32_t name = 0;
    WrittenModel file;
};

FileNode node_of(uint32_t vertices, std::vector<std::array<uint16_t, 3>> triangles) {
    FileNode node;
    for (uint32_t v = 0; v < vertices; v++) node.vertices.push_back({{static_cast<int16_t>(v), 0, 0}});
    node.triangles = std::move(triangles);
    return node;
}

// Node 0 has three vertices and one triangle, node 1 has four vertices and two triangles; with
// hierarchy, a 12-word table is added that the instance template must copy unchanged.
ModelFile two_node_model(bool hierarchy) {
    ModelFile model;
    model.nodes = {node_of(3, {{0, 1, 2}}), node_of(4, {{0, 1, 2}, {1, 2, 3}})};
    if (hierarchy) model.hierarchy = std::vector<uint32_t>{0, 10, 20, 30, 0xFFFFFFFF, 1, 2, 3, 0, 4, 5, 6};
    return model;
}

TEST_F(Templates, AnInstanceTemplateCopiesTheHierarchyAndBindsTheAnimationAsset) {
    const uint32_t asset = asset_of(two_node_model(true));
    const uint32_t block = scratch(64);
    // The fourth argument, 40, is the mem slot, which heap_set_move_callback later prints in hex
    // as 28; 6 is the animation count.
    add_asset(12, "ARENA.A1", tag, 40, block, 6);
    const uint32_t templ = instance_template(asset, "ARENA.TMD");

    EXPECT_EQ(field(templ, model_template::asset), asset);
    EXPECT_EQ(field(templ, model_template::node_count), 2u);
    EXPECT_EQ(field(templ, model_template::node_object_counts[0]), 1u);
    EXPECT_EQ(field(templ, model_template::node_object_counts[1]), 1u);
    const uint32_t copy = field(templ, model_template::hierarchy);
    ASSERT_NE(copy, 0u);
    // A different address holding the same words shows the hierarchy was copied rather than
    // shared, unlike the kmd template further down.
    EXPECT_NE(copy, file.hierarchy);
    EXPECT_EQ(words(copy, 12), words(file.hierarchy, 12));
    EXPECT_EQ(field(templ, model_template::animation_table), block);
    EXPECT_EQ(field(templ, model_template::animation_count), 6u);
    EXPECT_EQ(callee_fakes().texts("heap_set_move_callback"),
              (std::vector<std::string>{"heap_set_move_callback(28,8000C18C,6)"}));
    // ARENA.TMD is cut at its dot and given .A1; once that name is found, no second name is tried.
    EXPECT_EQ(looked_up(), (std::vector<std::string>{"ARENA.A1"}));
}

TEST_F(Templates, AnimationNamesAreCutAtTheDotThenToThreeCharacters) {
    struct Case {
        std::string model;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        // Dot after the second character: first its two characters, then three with the dot.
        {"AB.CDE", {"AB.A1", "AB._A2"}},
        // Nineteen characters: the 16-byte buffer keeps fifteen of them.
        {"ABCDEFGHIJKLMNOPQRS", {"ABCDEFGHIJKLMNO.A1", "ABC_A2"}},
        {"", {".A1", "_A2"}},
    };
    // No animation asset is registered here, so every case tries both names and ends with no
    // table.
    const uint32_t asset = asset_of(two_node_model(false));
    for (const Case& c : cases) {
        const size_t before = looked_up().size();
        const uint32_t templ = instance_template(asset, c.model);
        const std::vector<std::string> asked = looked_up();
        // looked_up accumulates across cases, so only the names this case added are compared.
        EXPECT_EQ(std::vector<std::string>(asked.begin() + static_cast<long>(before), asked.end()), c.asked) << c.model;
        EXPECT_EQ(field(templ, model_template::animation_table), 0u);
        EXPECT_EQ(field(templ, model_template::hierarchy), 0u);
    }
}

TEST_F(Templates, ModelsOfMoreNodesThanTheTemplatesHoldAreRefusedWithALine) {
    ModelFile model;
    for (int i = 0; i < 29; i++) model.nodes.push_back(node_of(3, {{0, 1, 2}}));
    // A hierarchy is present and both animation names are registered, so an animation table of 0
    // can only come from the refusal.
    model.hierarchy = std::vector<uint32_t>(4 * 30, 0);
    const uint32_t asset = asset_of(model);
    add_asset(3, "BIG.A1", tag, 9, scratch(16), 1);
    add_asset(4, "BIGANM", tag, 10, scratch(16), 1);
    testing::internal::CaptureStderr();
    const uint32_t templ = instance_template(asset, "BIG");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("has 29 nodes; a model template holds 28"),
              std::string::npos);
    EXPECT_EQ(field(templ, model_template::node_count), 0u);
    EXPECT_EQ(field(templ, model_template::animation_table), 0u);
    // The refusal comes before any call of gtStateSetOthermode.
    EXPECT_TRUE(callee_fakes().calls_of("gtStateSetOthermode").empty());
    // 29 nodes fit a kmd template (the record holds 30); 31 do not.
    EXPECT_EQ(field(kmd_template(asset, "BIG"), kmd_template::node_count), 29u);
    // Two more nodes make 31, one past the kmd record's 30; the model is placed and loaded again
    // as a new asset.
    for (int i = 0; i < 2; i++) model.nodes.push_back(node_of(3, {{0, 1, 2}}));
    const uint32_t bigger = asset_of(model);
    testing::internal::CaptureStderr();
    const uint32_t kmd = kmd_template(bigger, "BIG");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("has 31 nodes; a model record holds 30"), std::string::npos);
    EXPECT_EQ(field(kmd, kmd_template::node_count), 0u);
    EXPECT_EQ(field(kmd, kmd_template::animation_table), 0u);
}

TEST_F(Templates, AKmdNodeOfOneUntexturedBatchIsItsModesVerticesAndTriangle) {
    ModelFile model;
    model.nodes = {node_of(3, {{0, 1, 2}})};
    const uint32_t templ = kmd_template(asset_of(model), "STG");
    const uint32_t list = field(templ, kmd_template::display_lists[0]);
    EXPECT_EQ(list_at(list), (Commands{{0xE7000000, 0},
                                       {0xBB000000, 0},
                                       {0xFCFFFFFF, 0xFFFE793C},
                                       {0x04200030, file.vertices[0]},
                                       {0xBF000000, 0x00000A14},
                                       {0xB8000000, 0}}));
    // Its buffer: vertices rounded down to 8, 168 per batch, 8 per triangle.
    EXPECT_EQ(field(templ, kmd_template::list_size), 176);
    // Worked size: 3 vertices round down to 0, plus 168 for the batch and 8 for its one triangle,
    // gives 176, and the last allocation is the list with exactly that size.
    EXPECT_EQ(allocations().back(), std::make_pair(list, 176u));
}

TEST_F(Templates, KmdTexturedBatchesLoadTheirOwnTexturesAndLargeBatchesLoadWindows) {
    ModelFile model;
    // Format 2 batches read as texture, first vertex, first triangle, vertex count, triangle
    // count.
    model.format = 2;
    model.nodes = {node_of(20, {{0, 1, 2}, {3, 4, 5}, {17, 18, 19}, {19, 18, 17}})};
    // The second batch uses texture 1 from vertex 3 and triangle 1, so its triangles reach vertex
    // 19.
    model.nodes[0].batches = {{0, 0, 0, 3, 1}, {1, 3, 1, 17, 3}};
    // The fourth field picks palette 1 for both textures.
    model.textures = {{16, 16, 4, 1}, {8, 8, 8, 1}};
    const uint32_t templ = kmd_template(asset_of(model), "STG");
    // Palette 1 of the 16-colour palettes starts 16 × 2 = 32 bytes in, and palette 1 of the
    // 256-colour palettes starts 256 × 2 = 512 bytes in; texels follow a 16-byte header.
    const uint32_t p4 = file.palettes_4bit + 32;
    const uint32_t p8 = file.palettes_8bit + 512;
    const uint32_t v = file.vertices[0];
    EXPECT_EQ(list_at(field(templ, kmd_template::display_lists[0])),
              joined({{{0xE7000000, 0}, {0xBB000001, 0x80008000}, {0xFCFFFFFF, 0xFFFCF87C}},
                      palette_load(phys(p4), true),
                      texel_load(phys(file.textures[0] + 16), 0x0703F800, 0xF5400200, 0x0003C03C),
                      {{0x04200030, v}, {0xBF000000, 0x00000A14}},
                      // The second batch keeps the texture mode and loads its own texture.
                      palette_load(phys(p8), false),
                      texel_load(phys(file.textures[1] + 16), 0x0701F800, 0xF5480200, 0x0001C01C),
                      // 17 vertices from 3: a window of 3 to 5, then one from 6 to 19.
                      {{0x04200030, v + 16 * 3},
                       {0xBF000000, 0x000A14},
                       {0x04D000E0, v + 16 * 6},
                       {0xBF000000, 0x6E7882},
                       {0xBF000000, 0x82786E},
                       {0xB8000000, 0}}}));
    // kmd lists leave palette colour 0 as it is.
    EXPECT_EQ(memory.u16(p4), 0x1021);
    // Compare turbo3d_objects_test, where the Turbo3D builder turns colour 0 of the 4-bit palette
    // at the same place from 0x1021 into 0x1020.
    EXPECT_EQ(memory.u16(p8), 0x2201);
}

TEST_F(Templates, AKmdListThatWouldOverrunItsBufferIsCutAndStillEnds) {
    // A batch that claims 17 vertices while its triangles climb 16 at a time:
    // every triangle needs a window (and a vertex load) of its own.
    std::vector<std::array<uint16_t, 3>> triangles;
    // Triangle t uses vertices 16t to 16t + 2, so no two triangles share a 16-vertex window.
    for (uint16_t t = 0; t < 30; t++) {
        triangles.push_back(
            {static_cast<uint16_t>(16 * t), static_cast<uint16_t>(16 * t + 1), static_cast<uint16_t>(16 * t + 2)});
    }
    ModelFile model;
    model.format = 2;
    model.nodes = {node_of(17, triangles)};
    model.nodes[0].batches = {{-1, 0, 0, 17, 30}};
    testing::internal::CaptureStderr();
    const uint32_t templ = kmd_template(asset_of(model), "STG");
    const std::string err = testing::internal::GetCapturedStderr();
    const uint32_t size = field(templ, kmd_template::list_size);
    // The buffer is sized from the batch's 17 vertices: 16 after rounding down, plus 168 for the
    // batch and 8 × 30 for triangles, 424 bytes, which thirty window loads overrun.
    EXPECT_EQ(size, 16u + 168 + 8 * 30);
    const Commands commands = list_at(field(templ, kmd_template::display_lists[0]));
    // The cut list fills the buffer exactly: 424 / 8 = 53 commands, the last of them the closing
    // pair.
    EXPECT_EQ(8 * commands.size(), size);
    EXPECT_EQ(commands.back(), std::make_pair(0xB8000000u, 0u));
    EXPECT_NE(err.find("is full"), std::string::npos) << err;
}

TEST_F(Templates, AKmdTemplateTakesItsAnimationsOnlyWithAHierarchy) {
    add_asset(5, "STGANM", tag, 11, scratch(32), 4);
    // Without a hierarchy the kmd builder looks up no animation name at all.
    const uint32_t without = kmd_template(asset_of(two_node_model(false)), "STG_1");
    EXPECT_EQ(field(without, kmd_template::hierarchy), 0u);
    EXPECT_EQ(field(without, kmd_template::animation_table), 0u);
    EXPECT_TRUE(looked_up().empty());
    const uint32_t asset = asset_of(two_node_model(true));
    // STG_1 is cut to three characters and given ANM, and the table comes from the second word of
    // mem slot 11's 16-byte record.
    const uint32_t with = kmd_template(asset, "STG_1");
    EXPECT_EQ(field(with, kmd_template::hierarchy), file.hierarchy); // not copied
    EXPECT_EQ(field(with, kmd_template::animation_table), word(kernel::mem_slots.address + 16 * 11 + 4));
    EXPECT_EQ(field(with, kmd_template::animation_count), 4u);
    EXPECT_EQ(looked_up(), (std::vector<std::string>{"STGANM"}));
    EXPECT_EQ(callee_fakes().texts("heap_set_move_callback"),
              (std::vector<std::string>{"heap_set_move_callback(B,8000C18C,4)"}));
}

} // namespace
} // namespace quellmar::test
