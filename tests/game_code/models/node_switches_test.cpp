// Per-node depth testing forced, restored and changed, and the object colour,
// with the post-render hooks that write them into the states.

#include "drawing_fixture.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

namespace quellmar::test {
namespace {

using namespace quellmar::models;

constexpr uint32_t forced_off = 0x40000000;

class NodeSwitches : public DrawingFixture {
protected:
    void SetUp() override {
        DrawingFixture::SetUp();
        make_instance(3, 2);
        set(object, game_object::flags, 0);
        callee_fakes().clear_calls();
    }
    std::vector<uint8_t> wanted() { return bytes(record + 0x1F6E); }
    std::vector<uint8_t> applied() { return bytes(record + 0x1F50); }
    std::vector<uint8_t> bytes(uint32_t at) { return {memory.u8(at), memory.u8(at + 1), memory.u8(at + 2)}; }
    void put_bytes(uint32_t at, std::vector<uint8_t> values) {
        for (uint32_t i = 0; i < values.size(); i++) memory.set_u8(at + i, values[i]);
    }
    void display(uint32_t value) { memory.set_u32(kernel::frame_options.address, value); }
    uint32_t display() { return word(kernel::frame_options.address); }
    uint32_t flags() { return field(object, game_object::flags); }
    std::vector<std::string> hooks() { return callee_fakes().texts("set_post_render_hook"); }
    std::string hook_of(uint32_t function) {
        char text[64];
        std::snprintf(text, sizeof(text), "set_post_render_hook(%X,%X)", function, object);
        return text;
    }
};

TEST_F(NodeSwitches, TheDisplayFlagsForceDepthTestingOffAndRestoreItAfter) {
    put_bytes(record + 0x1F6E, {1, 0, 1});
    display(0x10);
    call(func_80034AB8, {object});
    EXPECT_EQ(wanted(), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(applied(), (std::vector<uint8_t>{1, 0, 1}));
    EXPECT_EQ(flags(), forced_off);
    EXPECT_EQ(display(), 0x18u);
    EXPECT_EQ(hooks(), (std::vector<std::string>{hook_of(0x80034860)}));
    // Forced already: nothing more; a change meanwhile goes into both copies.
    call(func_80034AB8, {object});
    EXPECT_EQ(hooks().size(), 1u);
    const uint32_t bytes_in = scratch(4);
    put_bytes(bytes_in, {0, 1, 1});
    call(func_80034C18, {object, bytes_in});
    EXPECT_EQ(wanted(), (std::vector<uint8_t>{0, 1, 1}));
    EXPECT_EQ(applied(), (std::vector<uint8_t>{0, 1, 1}));
    // Released, but held: only the display bits clear.
    display(0x8);
    memory.set_u8(zbuffer_restore_held.address, 1);
    call(func_80034AB8, {object});
    EXPECT_EQ(display(), 0u);
    EXPECT_EQ(flags(), forced_off);
    EXPECT_EQ(hooks().size(), 1u);
    memory.set_u8(zbuffer_restore_held.address, 0);
    put_bytes(record + 0x1F6E, {0, 0, 0});
    call(func_80034AB8, {object});
    EXPECT_EQ(wanted(), (std::vector<uint8_t>{0, 1, 1}));
    EXPECT_EQ(flags(), 0u);
    EXPECT_EQ(hooks().size(), 2u);
    // Outside the forcing a func_80034C18 call changes only the wanted flags.
    put_bytes(bytes_in, {1, 1, 1});
    call(func_80034C18, {object, bytes_in});
    EXPECT_EQ(applied(), (std::vector<uint8_t>{0, 1, 1}));
    call(func_80034AB8, {object});
    EXPECT_EQ(applied(), (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_EQ(hooks().size(), 3u);
    call(func_80034AB8, {object});
    EXPECT_EQ(hooks().size(), 3u);
}

// The frame driver skips the depth clear while bit 0x8 is set: once the
// forcing ends, the nodes test depth again and the buffer must be cleared
// again, or every later frame tests against the depths of the ones before.
TEST_F(NodeSwitches, ReleasingTheForcingClearsTheDepthBufferAgain) {
    put_bytes(record + 0x1F6E, {1, 0, 1});
    display(0x10);
    call(func_80034AB8, {object});
    EXPECT_EQ(display(), 0x18u);
    display(0x8); // the fade is over
    call(func_80034AB8, {object});
    EXPECT_EQ(flags(), 0u);
    EXPECT_EQ(wanted(), (std::vector<uint8_t>{1, 0, 1}));
    EXPECT_EQ(display(), 0u);
}

TEST_F(NodeSwitches, TheHookSwitchesEveryStateOfTheNodesIncludingTheTemplates) {
    put_bytes(record + 0x1F6E, {1, 0, 1});
    set(object, game_object::flags, forced_off | 0x2000);
    EXPECT_EQ(call(func_80034860, {object}), 0u);
    std::vector<std::string> expected;
    char text[80];
    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t states[] = {state(0, i), state(1, i), word(templ + 0x2A8 + 4 * i) + 88};
        for (uint32_t s : states) {
            if (i != 1) {
                std::snprintf(text, sizeof(text), "batch_set_zb_on(%X,2000)", s);
            } else {
                std::snprintf(text, sizeof(text), "batch_set_zb_off(%X,40000000,2000)", s);
            }
            expected.push_back(text);
        }
    }
    EXPECT_EQ(callee_fakes().texts(), expected);
    // With every node skipped, all switch off.
    callee_fakes().clear_calls();
    memory.set_u8(kernel::zbuffer_skipped.address, 1);
    call(func_80034860, {object});
    EXPECT_TRUE(callee_fakes().texts("batch_set_zb_on").empty());
    EXPECT_EQ(callee_fakes().texts("batch_set_zb_off").size(), 9u);
}

TEST_F(NodeSwitches, AColourChangeRegistersTheHookThatWritesThePrimitiveColours) {
    put_words(object + 0x200, {0x10203040, 0x10203040});
    memory.set_u8(object + 0x8B, 0x40);
    call(func_80034F34, {object});
    EXPECT_TRUE(hooks().empty());
    memory.set_u8(object + 0x8B, 0x41);
    call(func_80034F34, {object});
    EXPECT_EQ(hooks(), (std::vector<std::string>{hook_of(0x80034D54)}));
    EXPECT_EQ(word(object + 0x204), 0x10203041u);
    // Node 0's first state lists a primitive colour, node 1's another command,
    // node 2's none.
    const uint32_t lists = scratch(32);
    put_words(lists, {0xFA000000, 0x11111111, 0xE7000000, 0x22222222});
    put_words(word(template_object(0, 0) + 4) + 0x0C, {lists});
    put_words(word(template_object(1, 0) + 4) + 0x0C, {lists + 8});
    put_words(word(template_object(2, 0) + 4) + 0x0C, {0});
    EXPECT_EQ(call(func_80034D54, {object}), 0u);
    EXPECT_EQ(words(lists, 4), (std::vector<uint32_t>{0xFA000000, 0x10203041, 0xE7000000, 0x22222222}));
}

} // namespace
} // namespace quellmar::test
