// Turbo3D objects of model nodes: vertex windows, window-relative triangles,
// the objects' states and the batches' RDP command lists word for word.

#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_test/model_file_builder.h"
#include "model_fixture.h"
#include "texture_commands.h"

namespace quellmar::test {
namespace {

using namespace quellmar::models;
namespace turbo3d_state = kernel::turbo3d_state;

constexpr uint32_t othermode_w0 = 0xEF08AC00u; // one-cycle, bilinear, filtered, perspective, RGBA16 palette
constexpr uint32_t render_mode = 0x00552078u;
// Render state taken from the render record; the states of textured batches carry it with 2 added
// by OR.
constexpr uint32_t template_state = 0x00000100u;
// Combine words of the render record, expected in lists where a batch switches to textured.
constexpr uint32_t template_combine_0 = 0xFC121824u;
constexpr uint32_t template_combine_1 = 0xFF33FFFFu;

class Turbo3dObjects : public ModelFixture {
protected:
    // Render record: the two combine words, render mode, state, primitive colour 0x11223344 and a
    // sixth word of 0, which keeps the primitive colour command in the first list.
    void SetUp() override {
        ModelFixture::SetUp();
        render = scratch(24);
        put_words(render, {template_combine_0, template_combine_1, render_mode, template_state, 0x11223344, 0});
    }
    // A template of the model in `file`, as model_init_from_asset starts it.
    uint32_t build(const ModelFile& model, uint32_t node = 0, bool skip_palette = false, bool first_build = false) {
        // Each call replaces file, asset and templ, so the helpers below read only the latest
        // build.
        file = place_model(model);
        asset = load_model(file);
        templ = scratch(0x3D0);
        set(templ, model_template::asset, asset);
        set(templ, model_template::first_build, first_build ? 1 : 0);
        call(model_build_node_batches, {templ, node, skip_palette ? 1u : 0u, render});
        return templ;
    }
    uint32_t objects(uint32_t node = 0) { return field(templ, model_template::node_objects[node]); }
    uint32_t object_count(uint32_t node = 0) { return field(templ, model_template::node_object_counts[node]); }
    // States lie 88 bytes apart, in the same order as the node's 16-byte objects.
    uint32_t state(uint32_t k, uint32_t node = 0) { return field(templ, model_template::node_states[node]) + 88 * k; }
    std::vector<uint32_t> triangle_words(uint32_t k) {
        const uint32_t object = objects() + 16 * k;
        // Word 3 of an object points at its packed triangles, and the state's triangle_count gives
        // how many there are.
        return words(word(object + 12), field(state(k), turbo3d_state::triangle_count));
    }
    // The commands from a state's list up to and including the (0, 0) that ends it.
    Commands list_of(uint32_t k) {
        Commands out;
        for (uint32_t a = field(state(k), turbo3d_state::rdp_commands);; a += 8) {
            out.emplace_back(word(a), word(a + 4));
            if (word(a) == 0 && word(a + 4) == 0) return out;
        }
    }
    uint32_t phys(uint32_t address) { return address - 0x80000000u; }

    uint32_t render = 0;
    WrittenModel file;
    uint32_t asset = 0;
    uint32_t templ = 0;
};

// Vertex v sits at (v, 2v, 0) with st (64 + v, -7) and colour (10, 20, 30, 40), so halved
// coordinates and the kept alpha can be checked.
FileNode line_node(uint32_t vertices) {
    FileNode node;
    for (uint32_t v = 0; v < vertices; v++) {
        FileVertex vertex;
        vertex.position = {static_cast<int16_t>(v), static_cast<int16_t>(2 * v), 0};
        vertex.st = {static_cast<int16_t>(64 + v), static_cast<int16_t>(-7)};
        vertex.colour = {10, 20, 30, 40};
        node.vertices.push_back(vertex);
    }
    return node;
}

ModelFile one_batch(uint32_t vertices, std::vector<std::array<uint16_t, 3>> triangles, int32_t texture = -1) {
    ModelFile model;
    model.format = 2;
    model.nodes = {line_node(vertices)};
    model.nodes[0].triangles = std::move(triangles);
    // A single batch covers every vertex and triangle; the default texture of -1 leaves it
    // untextured.
    model.nodes[0].batches = {
        {texture, 0, 0, static_cast<uint16_t>(vertices), static_cast<uint16_t>(model.nodes[0].triangles.size())}};
    model.textures = {{8, 8, 4, 0}};
    return model;
}

TEST_F(Turbo3dObjects, ABatchOfEighteenVerticesIsCutIntoTheWindowsItsTrianglesFit) {
    build(one_batch(18, {{0, 1, 2}, {15, 16, 17}, {3, 4, 5}}));
    ASSERT_EQ(object_count(), 2u);
    // The first window starts at 0 and holds the first triangle; the next starts
    // at 3 and holds vertices 3 to 17 with the other two.
    EXPECT_EQ(words(objects(), 8), (std::vector<uint32_t>{0, state(0), file.vertices[0], word(objects() + 12), 0,
                                                          state(1), file.vertices[0] + 16 * 3, word(objects() + 28)}));
    EXPECT_EQ(triangle_words(0), (std::vector<uint32_t>{0x00010200}));
    // Indices are window-relative, one per byte from the top: (15, 16, 17) less 3 packs as
    // 0x0C0D0E00.
    EXPECT_EQ(triangle_words(1), (std::vector<uint32_t>{0x0C0D0E00, 0x00010200}));
    const std::tuple<uint32_t, uint32_t, uint32_t> counts[] = {{3, 1, 0}, {15, 2, 1}};
    for (uint32_t k = 0; k < 2; k++) {
        // State word 2 packs vertex count, triangle count and flag; the first window spans
        // vertices 0 to 2, three of them, and the second spans 3 to 17, fifteen.
        const auto [vertices, triangles, flag] = counts[k];
        EXPECT_EQ(words(state(k), 6),
                  (std::vector<uint32_t>{template_state, 0, vertices << 24 | triangles << 8 | flag,
                                         k == 0 ? word(state(0) + 12) : 0u, othermode_w0, render_mode}))
            << k;
    }
    // An untextured first batch: primitive colour, pipe sync, shade combine.
    EXPECT_EQ(list_of(0), (Commands{{0xFA000000, 0x11223344}, {0xE7000000, 0}, {0xFCFFFFFF, 0xFFFE793C}, {0, 0}}));
}

TEST_F(Turbo3dObjects, SixteenVerticesAreOneObjectSeventeenGoThroughTheWindows) {
    build(one_batch(16, {{0, 15, 7}, {1, 2, 3}}));
    // Sixteen vertices fit one window, so an index such as 15 is kept as it is.
    EXPECT_EQ(object_count(), 1u);
    EXPECT_EQ(triangle_words(0), (std::vector<uint32_t>{0x000F0700, 0x01020300}));
    build(one_batch(17, {{0, 15, 7}, {1, 16, 3}}));
    ASSERT_EQ(object_count(), 2u);
    EXPECT_EQ(word(objects() + 8), file.vertices[0]);
    // The second window starts at vertex 1, 16 bytes on, so (1, 16, 3) becomes (0, 15, 2).
    EXPECT_EQ(word(objects() + 16 + 8), file.vertices[0] + 16);
    EXPECT_EQ(triangle_words(1), (std::vector<uint32_t>{0x000F0200}));
}

// A node without batches (a joint that carries no geometry) has no objects
// and nothing to say about it.
TEST_F(Turbo3dObjects, ANodeWithoutBatchesHasNoObjectsAndNoWarning) {
    ModelFile model = one_batch(3, {{0, 1, 2}});
    model.nodes[0].batches.clear();
    testing::internal::CaptureStderr();
    build(model);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    EXPECT_EQ(object_count(), 0u);
    // Neither an object array nor a state array is allocated, so both pointers stay 0.
    EXPECT_EQ(objects(), 0u);
    EXPECT_EQ(field(templ, model_template::node_states[0]), 0u);
}

TEST_F(Turbo3dObjects, ATriangleThatFitsNoWindowIsSkippedWithALine) {
    testing::internal::CaptureStderr();
    build(one_batch(20, {{0, 1, 2}, {0, 19, 1}, {2, 3, 4}}));
    const std::string err = testing::internal::GetCapturedStderr();
    // (0, 19, 1) spans 20 vertices, four more than a window holds.
    EXPECT_NE(err.find("Model triangle (0, 19, 1) fits no 16-vertex window"), std::string::npos) << err;
    ASSERT_EQ(object_count(), 2u);
    EXPECT_EQ(triangle_words(0), (std::vector<uint32_t>{0x00010200}));
    // The second window starts at vertex 2, so (2, 3, 4) packs as (0, 1, 2).
    EXPECT_EQ(word(objects() + 16 + 8), file.vertices[0] + 16 * 2);
    EXPECT_EQ(triangle_words(1), (std::vector<uint32_t>{0x00010200}));
}

TEST_F(Turbo3dObjects, ColourIndexedTexturesLoadWithTheirPalettesWordForWord) {
    ModelFile model;
    model.format = 2;
    model.nodes = {line_node(6)};
    model.nodes[0].triangles = {{0, 1, 2}, {3, 4, 5}};
    model.nodes[0].batches = {{0, 0, 0, 3, 1}, {1, 3, 1, 3, 1}};
    model.textures = {{32, 32, 4, 1}, {16, 8, 8, 0}};
    // first_build is set so the texture coordinates are halved, as checked below.
    build(model, 0, false, true);
    // Texture 0 uses palette 1 of the 16-colour palettes, 32 bytes in; texture 1 uses palette 0 of
    // the 256-colour ones.
    const uint32_t p4 = file.palettes_4bit + 32;
    const uint32_t p8 = file.palettes_8bit;
    EXPECT_EQ(list_of(0), joined({{{0xFA000000, 0x11223344}, {0xE7000000, 0}, {template_combine_0, template_combine_1}},
                                  palette_load(phys(p4), true),
                                  texel_load(phys(file.textures[0] + 16), 0x070FF400, 0xF5400400, 0x0007C07C),
                                  {{0, 0}}}));
    // The second textured batch keeps the combiner and loads its own texture.
    EXPECT_EQ(list_of(1), joined({palette_load(phys(p8), false),
                                  texel_load(phys(file.textures[1] + 16), 0x0703F400, 0xF5480400, 0x0003C01C),
                                  {{0, 0}}}));
    // Colour 0 of each palette made transparent; textured states and white vertices.
    EXPECT_EQ(memory.u16(p4), 0x1020);
    EXPECT_EQ(memory.u16(p8), 0x2000);
    // Both batches are textured, so each state carries template_state with 2 added by OR.
    EXPECT_EQ(field(state(0), turbo3d_state::render_state), template_state | 2);
    EXPECT_EQ(field(state(1), turbo3d_state::render_state), template_state | 2);
    for (uint32_t v = 0; v < 6; v++) {
        // The colour turns white while the file's alpha of 40, 0x28, stays in the low byte; in the
        // same 16-byte vertex the st word at 8 is halved, and -7 >> 1 is -4, or 0xFFFC.
        EXPECT_EQ(word(file.vertices[0] + 16 * v + 12), 0xFFFFFF28u) << v;
        // The first build halves the texture coordinates.
        EXPECT_EQ(memory.u32(file.vertices[0] + 16 * v + 8), static_cast<uint32_t>((64 + v) >> 1) << 16 | 0xFFFCu);
    }
}

TEST_F(Turbo3dObjects, TheCombinerChangesOnlyBetweenKindsAndSkipPaletteLeavesThePalette) {
    ModelFile model;
    model.format = 2;
    model.nodes = {line_node(4)};
    model.nodes[0].triangles = {{0, 1, 2}, {1, 2, 3}, {0, 2, 3}, {0, 1, 3}};
    // The batches are untextured, untextured, textured with texture 0 and untextured; each covers
    // all four vertices with one triangle.
    model.nodes[0].batches = {{-1, 0, 0, 4, 1}, {-1, 0, 1, 4, 1}, {0, 0, 2, 4, 1}, {-1, 0, 3, 4, 1}};
    model.textures = {{8, 4, 4, 1}};
    // With this word at 0x14 set to 1, no list begins with the primitive colour command.
    put_words(render + 0x14, {1}); // no primitive colour
    // With skip_palette set, the textured list below loads texels but no palette.
    build(model, 0, true);
    ASSERT_EQ(object_count(), 4u);
    const Commands shade{{0xE7000000, 0}, {0xFCFFFFFF, 0xFFFE793C}, {0, 0}};
    EXPECT_EQ(list_of(0), shade);
    // The second untextured batch follows one of the same kind, so its list holds only the closing
    // pair.
    EXPECT_EQ(list_of(1), (Commands{{0, 0}}));
    EXPECT_EQ(list_of(2), joined({{{0xE7000000, 0}, {template_combine_0, template_combine_1}},
                                  texel_load(phys(file.textures[0] + 16), 0x07007800, 0xF5400200, 0x0001C00C),
                                  {{0, 0}}}));
    EXPECT_EQ(list_of(3), shade);
    // Palette 1 keeps 0x1021 because with skip_palette colour 0 is not rewritten.
    EXPECT_EQ(memory.u16(file.palettes_4bit + 32), 0x1021);
    EXPECT_EQ(field(state(1), turbo3d_state::render_state), template_state);
    EXPECT_EQ(field(state(3), turbo3d_state::render_state), template_state);
}

TEST_F(Turbo3dObjects, AFormatOneTextureLoadsThePaletteAfterItsTexels) {
    ModelFile model;
    model.format = 1;
    model.nodes = {line_node(3)};
    model.nodes[0].triangles = {{0, 1, 2}};
    // A format 1 node names its texture by an offset into the file, here 0x800.
    model.nodes[0].texture = 0x800;
    file = place_model(model);
    // Three 16-colour palettes after the 32 bytes of 8 x 8 4-bit texels.
    FileTexture texture{8, 8, 4, 2};
    // Colour c is 0x1001 + 2c, always odd, so colour 0 of palette 2 (c = 32) is 0x1041 and the
    // last colour of palette 1 (c = 31) is 0x103F.
    for (uint16_t c = 0; c < 48; c++) texture.palettes.push_back(static_cast<uint16_t>(0x1001 + 2 * c));
    // The 16-byte header comes first, then 8 × 8 × 4 / 8 = 32 bytes of texels, then two 32-byte
    // palettes ahead of palette 2.
    const uint32_t palette_2 = file.file + 0x800 + 16 + 32 + 2 * 32;
    write_texture(memory, file.file + 0x800, texture);
    asset = load_model(file);
    templ = scratch(0x3D0);
    set(templ, model_template::asset, asset);
    call(model_build_node_batches, {templ, 0, 0, render});
    // The fourth command loads palette 2 by its physical address.
    EXPECT_EQ(list_of(0)[3], std::make_pair(0xFD100000u, phys(palette_2)));
    // 0x1041 has lost only its low bit.
    EXPECT_EQ(memory.u16(palette_2), 0x1040);     // colour 0 made transparent
    EXPECT_EQ(memory.u16(palette_2 - 2), 0x103F); // palette 1 left as it was
}

} // namespace
} // namespace quellmar::test
