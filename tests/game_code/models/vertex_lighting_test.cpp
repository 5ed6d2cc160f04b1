// Vertex lighting of player models: which nodes a frame relights, the
// directional, ambient and point lights, the clamp, and which vertices keep
// their colour.

#include "drawing_fixture.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

namespace quellmar::test {
namespace {

using namespace quellmar::models;

// Row of kernel::mode_table that is made the running mode; rows are 32 bytes, with the stage
// pointer at +24 and the ambient colour at +28.
constexpr uint16_t mode = 6;

class VertexLighting : public DrawingFixture {
protected:
    // A lit model of `count` nodes: each node's world matrix the identity
    // (moved by `origin`), one vertex group with `normal` whose member is
    // vertex 0, recorded with `loaded` colours.
    void lit_model(uint32_t count, std::array<int8_t, 3> normal, std::array<uint8_t, 3> loaded = {255, 255, 255},
                   std::array<float, 3> origin = {0, 0, 0}) {
        make_instance(count, 1);
        for (uint32_t i = 0; i < count; i++) {
            std::vector<float> world(16, 0.0f);
            // Nodes lie 280 bytes apart with the world matrix at 0xD8; indices 0, 5, 10 and 15 are
            // the diagonal of the 4 × 4 matrix, and 12 to 14 hold its translation.
            for (uint32_t k = 0; k < 4; k++) world[5 * k] = 1.0f;
            for (uint32_t k = 0; k < 3; k++) world[12 + k] = origin[k];
            put_float_matrix(nodes + 280 * i + 0xD8, world);
            const uint32_t group = scratch(100);
            memory.set_u8(group, uint8_t(normal[0]));
            memory.set_u8(group + 1, uint8_t(normal[1]));
            memory.set_u8(group + 2, uint8_t(normal[2]));
            // Colours are stored as R, G, B in the top three bytes of a word, the same way ambient
            // and directional write them.
            memory.set_u32(group + 4, uint32_t(loaded[0]) << 24 | uint32_t(loaded[1]) << 16 | uint32_t(loaded[2]) << 8);
            memory.set_u32(group + 0x44, 0x0000FFFF);
            set(templ, model_template::vertex_groups[i], group);
            set(templ, model_template::group_counts[i], 1);
            // Vertex 0 starts as 0x01020304, so a vertex that is not relit reads back as
            // untouched.
            memory.set_u32(vertex(i) + 12, 0x01020304);
        }
        stage = scratch(32);
        const uint32_t row = kernel::mode_table.address + 32 * mode;
        memory.set_u32(row + 24, stage);
        memory.set_u16(kernel::running_mode.address, mode);
        // Every model starts with ambient (10, 20, 30), which a test may overwrite.
        ambient({10, 20, 30});
    }
    void ambient(std::array<uint8_t, 3> colour) {
        const uint32_t row = kernel::mode_table.address + 32 * mode;
        memory.set_u32(row + 28, uint32_t(colour[0]) << 24 | uint32_t(colour[1]) << 16 | uint32_t(colour[2]) << 8);
    }
    void directional(uint32_t which, std::array<uint8_t, 3> colour, std::array<int32_t, 3> direction) {
        // Directional lights are 16 bytes each in the stage: a colour word, then the direction's
        // three words.
        memory.set_u32(stage + 16 * which,
                       uint32_t(colour[0]) << 24 | uint32_t(colour[1]) << 16 | uint32_t(colour[2]) << 8);
        put_words(stage + 16 * which + 4, {uint32_t(direction[0]), uint32_t(direction[1]), uint32_t(direction[2])});
    }
    uint32_t point_light(std::array<uint32_t, 3> colour, std::array<int32_t, 3> position, uint8_t alpha) {
        // The owner holds the position at 0x20 and the alpha byte at 0x8B; the light holds the
        // owner at 0x28 and the previous list head at 0x2C, and it becomes the new head of
        // kernel::light_list.
        const uint32_t owner = scratch(0x218);
        put_words(owner + 0x20, {uint32_t(position[0]), uint32_t(position[1]), uint32_t(position[2])});
        memory.set_u8(owner + 0x8B, alpha);
        const uint32_t light = scratch(52);
        put_words(light, {colour[0], colour[1], colour[2]});
        put_words(light + 0x28, {owner, word(kernel::light_list.address)});
        memory.set_u32(kernel::light_list.address, light);
        return light;
    }
    uint32_t vertex(uint32_t node) { return word(asset + 0xCC + 16 * word(templ + 0x128) + 32 * node + 8); }
    std::array<uint8_t, 3> colour(uint32_t node) {
        const uint32_t v = vertex(node);
        return {memory.u8(v + 12), memory.u8(v + 13), memory.u8(v + 14)};
    }
    // The frame number chooses which nodes are relit.
    void light(uint32_t frame) {
        memory.set_u32(kernel::frame_counter.address, frame);
        call(func_80037E28, {object});
    }

    uint32_t stage = 0;
};

using Colour = std::array<uint8_t, 3>;
constexpr Colour untouched{1, 2, 3};

TEST_F(VertexLighting, EachFrameRelightsEveryEighthNode) {
    lit_model(20, {0, 0, 127});
    directional(0, {100, 50, 0}, {0, 0, 1000});
    // Frame 13 picks nodes 5 and 13, those whose index is 13 mod 8 = 5.
    light(13);
    for (uint32_t i = 0; i < 20; i++) {
        // Ambient (10, 20, 30) plus light 1 (775, 387, 0), scaled down by the largest.
        const Colour expected = (i == 5 || i == 13) ? Colour{255, 132, 9} : untouched;
        EXPECT_EQ(colour(i), expected) << i;
    }
    lit_model(5, {0, 0, 127});
    // With five nodes there is no node 5 or 13, so nothing changes.
    light(13);
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(colour(i), untouched) << i;
}

TEST_F(VertexLighting, LightsAddUpAndClampTogether) {
    struct Case {
        const char* what;
        std::array<int8_t, 3> normal;
        Colour loaded;
        Colour ambient;
        Colour light_1;
        Colour result;
    };
    const Case cases[] = {
        {"facing away keeps the ambient colour",
         {0, 0, -127},
         {255, 255, 255},
         {10, 20, 30},
         {200, 200, 200},
         {10, 20, 30}},
        {"(300, 100, 50) scales to (255, 85, 42)",
         {0, 0, 64},
         {255, 255, 255},
         {200, 100, 50},
         {100, 0, 0},
         {255, 85, 42}},
        {"a vertex not loaded white keeps its colour",
         {0, 0, 64},
         {255, 255, 254},
         {200, 100, 50},
         {100, 0, 0},
         untouched},
    };
    for (const Case& c : cases) {
        lit_model(1, c.normal, c.loaded);
        ambient(c.ambient);
        directional(0, c.light_1, {0, 0, 256});
        // The second light is zeroed so that only light 1 and the ambient colour can add.
        directional(1, {0, 0, 0}, {0, 0, 0});
        // Frame 0 relights node 0.
        light(0);
        // In the second case, 50 × 255 / 300 = 42.5 truncates to 42.
        EXPECT_EQ(colour(0), c.result) << c.what;
    }
}

TEST_F(VertexLighting, PointLightsShineByDotOverDistanceFromTheirOwners) {
    lit_model(2, {0, 0, 64}, {255, 255, 255}, {5, 7, 0});
    directional(0, {0, 0, 0}, {0, 0, 0});
    directional(1, {0, 0, 0}, {0, 0, 0});
    // Alpha 0 scales this light's colour down to nothing.
    const uint32_t dim = point_light({200, 0, 0}, {5, 7, 100}, 0);
    const uint32_t near = point_light({2, 4, 0}, {5, 7, 100}, 128);
    // This light is black, so it shows only the offset (30, -40, 10) from the model's origin and
    // the distance estimate of 58 that it stores.
    const uint32_t measured = point_light({0, 0, 0}, {35, -33, 10}, 255);
    light(0);
    // Only the light with alpha 128 adds: scaled (1, 2, 0), distance 100,
    // dot 6400, twice 64 times the scaled colour.
    // Sums (138, 276, 30) scaled by 255 / 276.
    EXPECT_EQ(colour(0), (Colour{127, 255, 27}));
    EXPECT_EQ(words(dim + 0x1C, 3), (std::vector<uint32_t>{0, 0, 0}));
    // Alpha 128 halves (2, 4, 0) to (1, 2, 0).
    EXPECT_EQ(words(near + 0x1C, 3), (std::vector<uint32_t>{1, 2, 0}));
    EXPECT_EQ(words(measured + 0x0C, 4), (std::vector<uint32_t>{30, uint32_t(-40), 10, 58}));
}

TEST_F(VertexLighting, ALightWhoseDistanceComesToZeroAddsNothing) {
    // Offsets that saturate and wrap make the distance estimate 0 while the
    // normal still faces the light.
    lit_model(1, {0, 0, -64});
    directional(0, {0, 0, 0}, {0, 0, 0});
    directional(1, {0, 0, 0}, {0, 0, 0});
    const uint32_t saturated = point_light({255, 255, 255}, {0x7FFFFFFF, 0x20000000, 0x7FFFFFFF}, 255);
    light(0);
    // The stored distance is 0, so the light adds nothing and only the ambient colour remains.
    EXPECT_EQ(word(saturated + 0x18), 0u);
    EXPECT_EQ(colour(0), (Colour{10, 20, 30}));
}

} // namespace
} // namespace quellmar::test
