/*
 * Tests the light workers made for each character and the shadow objects that models cast, calling
 * guest functions through ObjectFixture and checking object fields and RDRAM directly.
 * CharacterLights fills both colour tables with known bytes, so a light's colour shows which table
 * and entry it came from. Shadows gives the matrix callees plain float behaviour, sets an identity
 * view-projection matrix, and builds an owner model and its shadow in SetUp. Each shadow test then
 * places the owner's nodes or flags and watches what the shadow draws or frees.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "game_fighting/memory_map.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "game_modes/memory_map.h"
#include "game_test/sdk_data.h"
#include "object_fixture.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;
namespace model_record = models::model_record;
using test::callee_fakes;

class CharacterLights : public test::ObjectFixture {
protected:
    void SetUp() override {
        ObjectFixture::SetUp();
        call(reset_lights);
        // Byte i of ulla_colours is 0x10 + i and of vantrel_colours 0x20 + i.
        for (uint32_t i = 0; i < 8; i++) {
            memory.set_u8(ulla_colours.address + i, static_cast<uint8_t>(0x10 + i));
            memory.set_u8(vantrel_colours.address + i, static_cast<uint8_t>(0x20 + i));
        }
    }
    void option(uint32_t player, uint8_t value) {
        // Player settings are 18 bytes apart, and the byte at offset 6 is the option these cases
        // vary.
        memory.set_u8(modes::player_settings.address + 18 * player + 6, value);
    }
    std::vector<uint32_t> workers() {
        std::vector<uint32_t> out;
        for (uint32_t o : objects()) {
            // Light workers are told apart from the other objects by priority 0x1000.
            if (field(o, game_object::priority) == 0x1000) out.push_back(o);
        }
        return out;
    }
};

TEST_F(CharacterLights, EachCharacterGetsItsWorkerAndLight) {
    struct Case {
        uint32_t player, character;
        uint8_t option;
        uint32_t update; // 0: no worker
        uint32_t light_colour;
        uint32_t word_90, word_94;
    };
    const Case cases[] = {
        {0, 1, 1, address_of::light_flicker_random_color, 0, 0x8004B774u, 0x8004B654u},
        {1, 2, 1, address_of::light_flicker_random_color, 0, 0x8004B794u, 0x8004B674u},
        {0, 1, 0, 0, 0, 0, 0},
        {1, 3, 0, address_of::ulla_light_update, 0x14151617u, 0x800AA488u + 24400, 0},
        {0, 6, 0, address_of::vantrel_light_update, 0x20212223u, 0x800AA488u, 0},
        {0, 4, 1, 0, 0, 0, 0},
        {0, 0, 1, 0, 0, 0, 0},
    };
    // Each case runs after func_8002AC10 and reset_lights and then expects at most one 0x1000
    // worker, so nothing from the case before may be left over.
    for (const Case& c : cases) {
        call(func_8002AC10);
        call(reset_lights);
        option(c.player, c.option);
        call(create_character_lights, {c.player, c.character});
        const auto made = workers();
        if (c.update == 0) {
            EXPECT_TRUE(made.empty()) << c.character;
            continue;
        }
        ASSERT_EQ(made.size(), 1u) << c.character;
        EXPECT_EQ(field(made[0], game_object::update), c.update);
        EXPECT_EQ(field(made[0], game_object::kind_words[0]), c.word_90);
        EXPECT_EQ(field(made[0], game_object::kind_words[1]), c.word_94);
        // The word at light_list is taken as the case's light; it stays 0 for the flicker cases.
        const uint32_t light = word(light_list.address);
        if (c.light_colour == 0) {
            EXPECT_EQ(light, 0u);
            continue;
        }
        ASSERT_NE(light, 0u);
        EXPECT_EQ(field(light, light_record::owner), made[0]);
        // Only three channels are compared, so the expected word is masked: 0x14151617 becomes
        // 0x14151600.
        const uint32_t rgb = field(light, light_record::colour[0]) << 24 | field(light, light_record::colour[1]) << 16 |
                             field(light, light_record::colour[2]) << 8;
        EXPECT_EQ(rgb, c.light_colour & 0xFFFFFF00u) << "the player's entry of the character's table";
    }
}

TEST_F(CharacterLights, FollowingLightsStandAtTheModelsPointTruncated) {
    const uint32_t fighter = worker(0, 0x2000);
    const uint32_t record = 0x80350000u;
    const uint32_t nodes = 0x80351000u;
    set(fighter, game_object::model, record);
    set(record, model_record::node_transforms, nodes);
    // The light worker's first kind word points at player_records, whose first entry is this
    // fighter, so the update reaches the model through both links.
    memory.set_u32(fighting::player_records.address, fighter);
    const float ulla[3] = {-1.7f, 2.9f, 0.5f};
    const float vantrel[3] = {100.99f, -0.01f, -3000.5f};
    for (uint32_t i = 0; i < 3; i++) {
        // Ulla's light follows the float triple at +0x680 of the node array, and Vantrel's follows
        // the one at +0x118 of the model record.
        write_f32(rdram(), nodes + 0x680 + 4 * i, ulla[i]);
        write_f32(rdram(), record + 0x118 + 4 * i, vantrel[i]);
    }
    const uint32_t light_worker = worker(0);
    set(light_worker, game_object::kind_words[0], fighting::player_records.address);
    call(ulla_light_update, {light_worker});
    // Positions are truncated toward zero, not floored: -1.7 gives -1 and 0.5 gives 0, where floor
    // would give -2.
    EXPECT_EQ(field(light_worker, game_object::position[0]), -1);
    EXPECT_EQ(field(light_worker, game_object::position[1]), 2);
    EXPECT_EQ(field(light_worker, game_object::position[2]), 0);
    call(vantrel_light_update, {light_worker});
    // Likewise -0.01 gives 0 and -3000.5 gives -3000.
    EXPECT_EQ(field(light_worker, game_object::position[0]), 100);
    EXPECT_EQ(field(light_worker, game_object::position[1]), 0);
    EXPECT_EQ(field(light_worker, game_object::position[2]), -3000);
}

TEST_F(CharacterLights, AFlickerScalesTheSourceEveryEighthFrame) {
    // A seed whose next value gives the scale 128 (64 + 64).
    uint32_t seed = 0;
    for (;; seed++) {
        // A copy is probed because next_gu_random advances the value it is given; the loop stops
        // at the first seed whose first draw mod 192 is 64.
        uint32_t probe = seed;
        if (test::next_gu_random(probe) % 192 == 64) break;
    }
    test::seed_gu_random(memory, seed);
    const uint32_t source = 0x80340000u;
    const uint32_t written = 0x80340010u;
    // Channel bytes 200, 100, 50 and 0xFF.
    memory.set_u32(source, 0xC86432FFu); // 200, 100, 50
    const uint32_t flicker = worker(0);
    set(flicker, game_object::kind_words[0], source);
    set(flicker, game_object::kind_words[1], written);
    // Scale 128 halves each channel, so 200, 100 and 50 become 0x64, 0x32 and 0x19 in the top
    // three bytes.
    call(light_flicker_random_color, {flicker});
    EXPECT_EQ(word(written), 0x64321900u) << "(100, 50, 25); the fourth byte is not written";
    // Left at 8, after which seven more calls write nothing and the eighth writes again.
    EXPECT_EQ(field(flicker, game_object::kind_words[2]), 8u);
    memory.set_u32(written, 0);
    for (int i = 0; i < 7; i++) call(light_flicker_random_color, {flicker});
    EXPECT_EQ(word(written), 0u);
    call(light_flicker_random_color, {flicker});
    EXPECT_NE(word(written), 0u);
}

// Shadows: matrix routines of the models code as plain float arithmetic.
class Shadows : public test::ObjectFixture {
protected:
    static constexpr uint32_t owner_asset = 0x80360000u;
    static constexpr uint32_t shadow_asset = 0x80370000u;

    void SetUp() override {
        ObjectFixture::SetUp();
        callee_fakes().on("math_mtxf_apply_parent", [](uint8_t* r, morvex_context* c) {
            // Copies the 64-byte matrix from one given address to the other.
            for (uint32_t i = 0; i < 64; i += 4) write_u32(r, a0(c) + i, read_u32(r, a1(c) + i));
        });
        callee_fakes().on("math_mtxf_mul", [](uint8_t* r, morvex_context* c) {
            // A row-major 4x4 float product; it is built in a local array first, so the output
            // address may equal an input.
            std::array<float, 16> product{};
            for (uint32_t row = 0; row < 4; row++) {
                for (uint32_t col = 0; col < 4; col++) {
                    float sum = 0;
                    for (uint32_t k = 0; k < 4; k++) {
                        sum += read_f32(r, a0(c) + 16 * row + 4 * k) * read_f32(r, a1(c) + 16 * k + 4 * col);
                    }
                    product[4 * row + col] = sum;
                }
            }
            for (uint32_t i = 0; i < 16; i++) write_f32(r, a2(c) + 4 * i, product[i]);
        });
        // Indices 0, 5, 10 and 15 get 1, making the view-projection matrix the identity, so a
        // node's product equals its world matrix.
        for (uint32_t i = 0; i < 16; i++) write_f32(rdram(), models::view_proj_mtx.address + 4 * i, i % 5 == 0 ? 1 : 0);
        asset(owner_asset, 4);
        asset(shadow_asset, 4);
        // Every asset lookup returns index 5, and entry 5 of asset_table (56-byte entries) holds
        // the shadow asset at offset 4.
        callee_fakes().on("asset_find", [](uint8_t*, morvex_context* c) { return_s32(c, 5); });
        memory.set_u32(models::asset_table.address + 5 * 56 + 4, shadow_asset);
        memory.set_u32(shadow_properties.address, 0x80380000u); // the name buffer
        // This halfword becomes the shadow's priority.
        memory.set_u16(shadow_properties.address + 0xA, 0x0F00);
        owner = call(create_model_instance, {default_position.address, 0x1000, 0, owner_asset});
        // create_shadow is given the owner just made; its name address 0x80381000 is later passed
        // to str_copy along with the buffer set above.
        shadow = call(create_shadow, {owner, 0x80381000u, 9});
    }
    // A model asset of `count` nodes, each a child of the root, with its own
    // first Turbo3D record.
    void asset(uint32_t at, uint32_t count) {
        // +0x128 holds the node count and +0x150 the node table; node k's two pointers at +0x154 +
        // 4k and +0x2A8 + 4k lead into areas spaced 16 and 32 bytes apart.
        memory.set_u32(at + 0x128, count);
        memory.set_u32(at + 0x150, at + 0x1000);
        for (uint32_t k = 0; k < count; k++) {
            memory.set_u32(at + 0x1000 + 16 * (k + 1), static_cast<uint32_t>(-1));
            memory.set_u32(at + 0x154 + 4 * k, at + 0x2000 + 16 * k);
            memory.set_u32(at + 0x2A8 + 4 * k, at + 0x3000 + 32 * k);
        }
    }
    // The owner's node k, as the product's translation row (x, y, 0, w).
    void node_at(uint32_t k, float x, float y, float w) {
        // Node world matrices are 280 bytes apart in the owner's node array, starting 0xD8 in; the
        // matrix is cleared so that only row 3's x, y and w are set.
        const uint32_t world = field(field(owner, game_object::model), model_record::node_transforms) + 280 * k + 0xD8;
        for (uint32_t i = 0; i < 16; i++) write_f32(rdram(), world + 4 * i, 0);
        write_f32(rdram(), world + 0x30, x);
        write_f32(rdram(), world + 0x34, y);
        write_f32(rdram(), world + 0x3C, w);
    }
    // The header's first word carries the free bit, 1 for a free chunk as in the heap tests.
    bool free_chunk(uint32_t block) { return (word(block - 24) & 1) != 0; }

    uint32_t owner = 0;
    uint32_t shadow = 0;
};

TEST_F(Shadows, AShadowBorrowsItsOwnersNodesAndFlattensThem) {
    ASSERT_NE(shadow, 0u);
    const uint32_t record = field(shadow, game_object::model);
    const uint32_t owner_nodes = field(field(owner, game_object::model), model_record::node_transforms);
    // The shadow's model record points at the owner's node array instead of holding its own copy.
    EXPECT_EQ(field(record, model_record::node_transforms), owner_nodes);
    EXPECT_NE(field(shadow, game_object::kind_words[0]), 0u) << "its own array kept at +0x90";
    EXPECT_NE(field(shadow, game_object::kind_words[0]), owner_nodes);
    EXPECT_EQ(field(shadow, game_object::kind_words[1]), owner);
    EXPECT_EQ(field(shadow, game_object::update), address_of::shadow_update);
    EXPECT_EQ(field(shadow, game_object::priority), 0x0F00);
    EXPECT_EQ(callee_fakes().texts("str_copy").front(), "str_copy(80380000,80381000)");
    const float expected[16] = {1, 0, 0, 0, 0, 0, -1.5f, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (uint32_t i = 0; i < 16; i++) {
        if (i == 0 || i == 10 || i == 15) continue; // as the rotation left them (the fake leaves zero)
        EXPECT_EQ(field(shadow, game_object::local_matrix[i]), expected[i]) << i;
    }
}

TEST_F(Shadows, NodesAreDrawnWhenTheirOriginLandsOnTheScreen) {
    node_at(0, 1.0f, -1.0f, 1.0f);   // exactly on the edge: drawn
    node_at(1, 1.0001f, 0.0f, 1.0f); // just off
    node_at(2, 0.5f, 0.5f, 2.0f);    // drawn, in framebuffer 1's slot
    node_at(3, 0.0f, 0.0f, 0.0f);    // w = 0: off the screen
    open_frame(1);
    callee_fakes().clear_calls();
    // With the identity view-projection, node 2's x/w and y/w are 0.25, node 0 sits at exactly 1
    // and -1, and node 1 lies past 1.
    call(update_all_game_objects);
    const uint32_t record = field(shadow, game_object::model);
    // Each drawn node leads to one func_80035DF8 call with the shadow asset and the node's number,
    // in node order.
    EXPECT_EQ(callee_fakes().texts("func_80035DF8"),
              (std::vector<std::string>{test::FakeCall{"func_80035DF8", {shadow_asset, 0}}.text(),
                                        test::FakeCall{"func_80035DF8", {shadow_asset, 2}}.text()}));
    // Node 2's first record now points into the shadow's model record at the place the test
    // expects for framebuffer 1, and the last math_mtxf2mtx call writes to scratch_matrix from
    // 0x18 past it.
    EXPECT_EQ(word(shadow_asset + 0x2000 + 16 * 2 + 4), record + 0xAB0 + 88 * 32);
    EXPECT_EQ(callee_fakes().calls_of("math_mtxf2mtx").back().args,
              (std::vector<uint32_t>{record + 0xAB0 + 88 * 32 + 0x18, models::scratch_matrix.address}));

    callee_fakes().clear_calls();
    set(owner, game_object::flags, field(owner, game_object::flags) | 0x4);
    call(update_all_game_objects);
    EXPECT_TRUE(callee_fakes().calls_of("func_80035DF8").empty()) << "nothing while the owner is hidden";
}

TEST_F(Shadows, RemovingAShadowAndItsOwnerFreesEachNodeArrayOnce) {
    const uint32_t owner_nodes = field(field(owner, game_object::model), model_record::node_transforms);
    const uint32_t shadow_nodes = field(shadow, game_object::kind_words[0]);
    for (const uint32_t first : {shadow, owner}) {
        set(first, game_object::flags, field(first, game_object::flags) | 0x14);
        call(update_all_game_objects);
    }
    EXPECT_TRUE(objects().empty());
    EXPECT_TRUE(free_chunk(owner_nodes));
    EXPECT_TRUE(free_chunk(shadow_nodes)) << "the shadow's own array is not lost";
    std::vector<uint32_t> free_list_chunks;
    // The next link is the word at +8 of each header, and the walk stops at 100 entries in case
    // the links loop.
    for (uint32_t c = word(free_list.address); c != 0 && free_list_chunks.size() < 100; c = word(c + 8)) {
        free_list_chunks.push_back(c);
    }
    // Counting rather than just finding catches a chunk linked into the free list twice.
    EXPECT_EQ(std::count(free_list_chunks.begin(), free_list_chunks.end(), owner_nodes - 24), 1);
    EXPECT_EQ(std::count(free_list_chunks.begin(), free_list_chunks.end(), shadow_nodes - 24), 1);
    EXPECT_EQ(call(heap_check), 1u);
}

} // namespace
} // namespace quellmar
