/*
 * Tests three kernel services through guest calls: texture scrolling, scene lights and batch
 * z-buffer states. TextureScrolling writes texture headers and texel words, then reads them back
 * after a hook runs. It covers both rotation modes, the even-frame rule, the sixteen-slot table
 * and registration from a model object's nodes. SceneLights resets the light pool and plants a
 * colour word that create_light reads, then checks list order, the five-light limit, unlinking and
 * the render state words.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "object_fixture.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;
namespace model_record = models::model_record;

constexpr uint32_t texture = 0x80340000u;

class TextureScrolling : public test::ObjectFixture {
protected:
    // Writes the header the scrolling code reads, width at 0 and height at 4, and texel words from
    // 0x10.
    void texture_words(uint32_t at, uint32_t width, uint32_t height, std::vector<uint32_t> words) {
        memory.set_u32(at, width);
        memory.set_u32(at + 4, height);
        for (uint32_t i = 0; i < words.size(); i++) memory.set_u32(at + 0x10 + 4 * i, words[i]);
    }
    std::vector<uint32_t> words_of(uint32_t at, uint32_t count) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < count; i++) out.push_back(word(at + 0x10 + 4 * i));
        return out;
    }
};

TEST_F(TextureScrolling, TexelsRotateAlongTheTextureOrAlongEachRow) {
    struct Case {
        morvex_func_t* hook;
        uint32_t width, height;
        std::vector<uint32_t> after;
    };
    const Case cases[] = {
        {scroll_textures_global_mode, 8, 2, {0x12345678u, 0x9ABCDEF0u}},
        {scroll_textures_row_by_row_mode, 8, 2, {0x12345670u, 0x9ABCDEF8u}},
        {scroll_textures_row_by_row_mode, 16, 1, {0x12345678u, 0x9ABCDEF0u}},
        {scroll_textures_global_mode, 4, 1, {0x01234567u, 0x89ABCDEFu}}, // no whole word: left alone
    };
    // Each case shifts texels left by one nibble. In global mode, 0x01234567 takes the 8 from the
    // next word and the last word takes the first word's leading 0. Row by row with width 8, each
    // word is its own row and wraps its own nibble. A width-16 row spans both words and matches
    // global mode. The 4-wide texture fills no whole word and is left alone.
    for (const Case& c : cases) {
        call(reset_scrollable_textures);
        texture_words(texture, c.width, c.height, {0x01234567u, 0x89ABCDEFu});
        call(register_texture_for_scrolling, {texture});
        EXPECT_EQ(call(c.hook, {0}), 1u) << "the hook stays installed";
        EXPECT_EQ(words_of(texture, 2), c.after) << c.width << "x" << c.height;
    }
}

TEST_F(TextureScrolling, RowsRotateOnlyOnEvenFrames) {
    texture_words(texture, 8, 1, {0x01234567u});
    call(register_texture_for_scrolling, {texture});
    // Frame 3 leaves the word unchanged, though the hook still returns 1; frame 4 rotates it.
    memory.set_u32(frame_counter.address, 3);
    EXPECT_EQ(call(scroll_textures_row_by_row_mode, {0}), 1u);
    EXPECT_EQ(word(texture + 0x10), 0x01234567u);
    memory.set_u32(frame_counter.address, 4);
    call(scroll_textures_row_by_row_mode, {0});
    EXPECT_EQ(word(texture + 0x10), 0x12345670u);
}

TEST_F(TextureScrolling, ATextureIsRegisteredOnceAndTheTableHoldsSixteen) {
    call(register_texture_for_scrolling, {texture});
    call(register_texture_for_scrolling, {texture});
    EXPECT_EQ(word(scrolling_count.address), 1u);
    // Textures texture + 0x100 to texture + 0xF00 fill slots 1 to 15, and the four after them are
    // dropped.
    for (uint32_t i = 1; i < 20; i++) call(register_texture_for_scrolling, {texture + 0x100 * i});
    EXPECT_EQ(word(scrolling_count.address), 16u) << "no slot beyond the table";
    EXPECT_EQ(word(scrolling_textures.address + 4 * 15), texture + 0x100 * 15);
}

TEST_F(TextureScrolling, AModelObjectRegistersItsTexturesAndTheFirstInstallsTheHook) {
    // Two nodes; node 0 has a texture that takes part and one that does not.
    const uint32_t object = worker(0);
    const uint32_t record = 0x80350000u;
    const uint32_t asset = 0x80351000u;
    const uint32_t textures = 0x80352000u;
    const uint32_t nodes = 0x80353000u;
    set(object, game_object::model, record);
    set(record, model_record::model_template_ptr, asset);
    set(record, model_record::node_count, 2);
    memory.set_u32(asset + 4, textures);
    memory.set_u32(textures + 4, nodes);
    // Nodes are 32 bytes, with an entry count at 0x18 and an entry array at 0x1C. Entries are 16
    // bytes, with a word at 0 and a texture at 0xC.
    memory.set_u32(nodes + 0x18, 2);
    memory.set_u32(nodes + 0x1C, 0x80354000u);
    memory.set_u32(0x80354000u, 0);
    memory.set_u32(0x80354000u + 0xC, 0x80360000u);
    // This entry's -1 keeps 0x80361000 out of the table, so node 0 registers one texture and node
    // 1 the other.
    memory.set_u32(0x80354010u, static_cast<uint32_t>(-1));
    memory.set_u32(0x80354010u + 0xC, 0x80361000u);
    memory.set_u32(nodes + 32 + 0x18, 1);
    memory.set_u32(nodes + 32 + 0x1C, 0x80355000u);
    memory.set_u32(0x80355000u + 0xC, 0x80362000u);
    call(enable_texture_scrolling_for_object, {object, 0x100}); // low byte 0: row by row
    EXPECT_EQ(word(scrolling_count.address), 2u);
    EXPECT_EQ(word(scrolling_textures.address), 0x80360000u);
    EXPECT_EQ(word(scrolling_textures.address + 4), 0x80362000u);
    EXPECT_EQ(word(hook_functions.address), address_of::scroll_textures_row_by_row_mode);
    EXPECT_EQ(field(object, game_object::flags) & 0x2000, 0x2000u);
    // Mode 1 would select the global hook, yet no second hook slot is filled.
    call(enable_texture_scrolling_for_object, {object, 1});
    EXPECT_EQ(word(hook_functions.address + 4), 0u) << "only the first registration installs a hook";
}

class SceneLights : public test::ObjectFixture {
protected:
    void SetUp() override {
        ObjectFixture::SetUp();
        call(reset_lights);
        // Colour word for create_light: its bytes 0x10 and 0x30 turn up in colour[0] and
        // colour[2].
        memory.set_u32(0x80340000u, 0x102030FFu);
    }
    std::vector<uint32_t> lights() {
        std::vector<uint32_t> out;
        for (uint32_t l = word(light_list.address); l != 0; l = field(l, light_record::next)) out.push_back(l);
        return out;
    }
};

TEST_F(SceneLights, FiveLightsNewestFirstAndTheSixthIsRefused) {
    std::vector<uint32_t> made;
    for (int i = 0; i < 5; i++) {
        const uint32_t owner = worker(0);
        // Front insertion mirrors the list, since each new light becomes the head.
        made.insert(made.begin(), call(create_light, {owner, 0x80340000u}));
        EXPECT_EQ(field(owner, game_object::light), made.front());
        // A new worker's flags are 8, and owning a light adds 0x20000000.
        EXPECT_EQ(field(owner, game_object::flags), 0x20000008u);
    }
    EXPECT_EQ(lights(), made);
    EXPECT_EQ(field(made[0], light_record::colour[0]), 0x10u);
    EXPECT_EQ(field(made[0], light_record::colour[2]), 0x30u);
    const uint32_t sixth_owner = worker(0);
    EXPECT_EQ(call(create_light, {sixth_owner, 0x80340000u}), 0u);
    EXPECT_EQ(field(sixth_owner, game_object::flags), 8u) << "nothing changes";

    call(delete_light, {made[0]});
    EXPECT_EQ(word(light_list.address), made[1]) << "the successor of the head becomes the head";
    EXPECT_EQ(field(made[1], light_record::previous), 0u);
    // Removing a middle light links made[1] and made[3] in both directions.
    call(delete_light, {made[2]});
    EXPECT_EQ(lights(), (std::vector<uint32_t>{made[1], made[3], made[4]}));
    EXPECT_EQ(field(made[3], light_record::previous), made[1]);
    // The two deletions freed slots, so the owner refused earlier now gets a light.
    EXPECT_NE(call(create_light, {sixth_owner, 0x80340000u}), 0u);
}

TEST_F(SceneLights, BatchStatesSwitchTheZBuffer) {
    const uint32_t state = 0x80340100u;
    struct Case {
        morvex_func_t* routine;
        uint32_t no_aa, translucent;
        uint32_t render_mode;
        uint32_t zbuffer;
    };
    const Case cases[] = {{batch_set_zb_on, 0, 0, 0x552078u, 1},
                          {batch_set_zb_off, 0, 0, 0x552048u, 0},
                          {batch_set_zb_off, 0, 1, 0x5041C8u, 0},
                          {batch_set_zb_off, 1, 0, 0x0F0A4000u, 0},
                          {batch_set_zb_off, 1, 1, 0x00504240u, 0}};
    // The words at 0x10 and 0x14 start as all ones and are overwritten whole. In the first word,
    // zb_on adds bit 0 to 0x40 and zb_off leaves 0x40, while zb_off's render mode follows the
    // no_aa and translucent arguments.
    for (const Case& c : cases) {
        memory.set_u32(state, 0x40);
        memory.set_u32(state + 0x10, 0xFFFFFFFFu);
        memory.set_u32(state + 0x14, 0xFFFFFFFFu);
        call(c.routine, {state, c.no_aa, c.translucent});
        EXPECT_EQ(word(state), 0x40u | c.zbuffer);
        EXPECT_EQ(word(state + 0x10), 0xEF08AC00u) << "one-cycle, bilinear, filtered, perspective, RGBA16 palette";
        EXPECT_EQ(word(state + 0x14), c.render_mode);
    }
}

} // namespace
} // namespace quellmar
