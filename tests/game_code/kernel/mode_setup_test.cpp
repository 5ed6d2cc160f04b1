/*
 * Checks the kernel's game-mode set-up against guest memory, both the first set-up done by
 * initialize_game_mode and the reset done by reset_game_mode_systems. Before each test, SetUp
 * clears the recorded kernel calls and writes mode 33's entry with known clear and fog colours and
 * fog range. It also fills task A's first 64 bytes with words that show their own offset, so
 * copies of task A can be recognised. Both paths must end with the calls in mode_system_calls and
 * leave mode 33's colours in memory. The reset test also checks heap compaction: a slot block
 * survives and a plain block does not.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "game_test/records.h"
#include "kernel_fakes.h"
#include "morvex_test/guest_memory.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;
using test::kernel_fakes;

// What the first set-up and every reset do last: the systems each mode starts
// afresh, in this order.
const char* const mode_system_calls[] = {"func_8002A8C0(8013C550,32,A0)",
                                         "func_8002AC10()",
                                         "camera_create()",
                                         "reset_post_render_hooks()",
                                         "reset_lights()",
                                         "reset_scrollable_textures()",
                                         "func_80023200()"};

class ModeSetup : public testing::Test {
protected:
    void SetUp() override {
        // Calls left recorded by an earlier test would otherwise come before the expected
        // sequences and fail the exact comparison.
        kernel_fakes().clear();
        test::write_mode_entry(memory, 33,
                               {.clear_colour = {1, 2, 3}, .fog_colour = {4, 5, 6}, .fog_min = -900, .fog_max = 1000});
        // Each word is 0xA0000000 plus its offset, so the word at 0x3C reads 0xA000003C and any
        // copy of task A can be traced word by word.
        for (uint32_t i = 0; i < 64; i += 4) memory.set_u32(task_a.address + i, 0xA0000000u + i);
    }
    // Sets arg as the single u32 argument in the shared context, then runs function on the same
    // memory and context; any result stays in the context.
    void call(morvex_func_t* function, uint32_t arg) {
        CallArguments(memory.base(), ctx.get()).u32(arg);
        function(memory.base(), ctx.get());
    }
    // Checks part of the entry SetUp wrote: clear colour components one and three (16-bit, at +0
    // and +4), fog green at +2 and the fog range. The minimum is read back as signed so -900
    // survives the u16 read.
    void check_mode_33_colours() {
        EXPECT_EQ(memory.u16(clear_colour.address), 1u);
        EXPECT_EQ(memory.u16(clear_colour.address + 4), 3u);
        EXPECT_EQ(memory.u16(fog_colour.address + 2), 5u);
        EXPECT_EQ(static_cast<int16_t>(memory.u16(fog_min.address)), -900);
        EXPECT_EQ(memory.u16(fog_max.address), 1000u);
    }

    // Guest memory and register context, shared by every call in one test.
    morvex::test::Rdram memory;
    std::unique_ptr<morvex_context> ctx = morvex::test::make_context();
};

TEST_F(ModeSetup, FirstModeInitialisesEverySystemInOrder) {
    // Both are set non-zero first, so the first set-up's zeroing of them can be seen below.
    memory.set_u32(frame_options.address, 0xFF);
    memory.set_u16(quad_grey.address, 77);
    call(initialize_game_mode, 33);

    // The first set-up makes these four calls before the mode systems every mode starts afresh,
    // and the order is compared exactly.
    std::vector<std::string> expected = {"func_80025E6C()", "func_80025EDC(8013F0C0,25800)", "func_80012490()",
                                         "audio_init()"};
    expected.insert(expected.end(), std::begin(mode_system_calls), std::end(mode_system_calls));
    EXPECT_EQ(kernel_fakes().calls, expected);

    EXPECT_EQ(memory.u16(screen_width.address), 320u);
    EXPECT_EQ(memory.u16(screen_height.address), 240u);
    EXPECT_EQ(memory.u32(framebuffers.address), 0x803B4FC0u);
    EXPECT_EQ(memory.u32(framebuffers.address + 4), 0x803DA7C0u);
    EXPECT_EQ(memory.u32(zbuffer.address), 0x8013F0C0u);
    EXPECT_EQ(memory.u32(loader_scratch.address), 0x8013F0C0u);
    EXPECT_EQ(memory.u32(heap_start.address), 0x80164900u);
    EXPECT_EQ(memory.u32(free_list.address), 0x80164900u) << "the heap was built";
    EXPECT_EQ(memory.u32(models::camera_object.address), kernel_fakes().camera);
    check_mode_33_colours();
    EXPECT_EQ(memory.u32(frame_options.address), 0u);
    EXPECT_EQ(memory.u16(quad_grey.address), 0u);
    EXPECT_EQ(memory.u8(partial_clear.address), 1u);
    EXPECT_EQ(memory.u16(mode_flags.address), 4u);
    EXPECT_EQ(memory.u16(button_maps.address + 16 + 14), 0x80u) << "both button maps are the identity";
    EXPECT_EQ(memory.u8(0x800AA430u + 10), 1u) << "input records enabled";
    // Task C starts as a copy of A with the list microcode.
    EXPECT_EQ(memory.u32(task_c.address), 0xA0000000u);
    EXPECT_EQ(memory.u32(task_c.address + 0x3C), 0xA000003Cu);
    EXPECT_EQ(memory.u32(task_c.address + 0x10), 0x80046560u);
    // Task B gets a different microcode word at +0x10 from task C's.
    EXPECT_EQ(memory.u32(task_b.address + 0x10), 0x80047990u);
    EXPECT_EQ(memory.u32(task_a.address + 0x0C), 0xD0u);
}

TEST_F(ModeSetup, ResetCompactsAndSetsTheNextModesState) {
    call(initialize_game_mode, 33);
    // Drops the first set-up's calls and gives camera_create a new result, so the check below
    // shows the reset writes the camera pointer afresh.
    kernel_fakes().clear();
    kernel_fakes().camera = 0x80234500u;
    // A slot block survives, a plain block does not.
    CallArguments(memory.base(), ctx.get()).u32(64);
    mem_alloc_slot(memory.base(), ctx.get());
    // The slot index; the block's address is read later from mem_slots, which has 16 bytes per
    // slot and the address at +4.
    const uint32_t slot = result_u32(ctx.get());
    CallArguments(memory.base(), ctx.get()).u32(64);
    mem_alloc(memory.base(), ctx.get());
    // Dirty state: the reset must clear the background layers, base x and pass and set frame_late,
    // but must keep screen width and quad grey.
    for (uint32_t i = 0; i < 3; i++) memory.set_u32(background_layers.address + 4 * i, 9);
    memory.set_u32(models::background_base_x.address, 9);
    memory.set_u32(background_pass.address, 9);
    memory.set_u8(frame_late.address, 0);
    memory.set_u16(screen_width.address, 99);
    memory.set_u16(quad_grey.address, 55);

    call(reset_game_mode_systems, 33);

    std::vector<std::string> expected = {"func_80026250()", "audio_reset()"};
    expected.insert(expected.end(), std::begin(mode_system_calls), std::end(mode_system_calls));
    EXPECT_EQ(kernel_fakes().calls, expected);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(memory.u32(background_layers.address + 4 * i), 0u);
    EXPECT_EQ(memory.u32(models::background_base_x.address), 0u);
    EXPECT_EQ(memory.u32(background_pass.address), 0u);
    EXPECT_EQ(memory.u8(frame_late.address), 1u);
    EXPECT_EQ(memory.u32(models::camera_object.address), 0x80234500u);
    EXPECT_EQ(memory.u16(screen_width.address), 99u) << "the screen is not set again";
    EXPECT_EQ(memory.u16(quad_grey.address), 55u) << "nor the quad grey level";
    EXPECT_EQ(memory.u16(mode_flags.address), 4u);
    check_mode_33_colours();
    // After compaction the slot block is moved to 64 bytes under 0x803A3100, and its 24-byte
    // header lies just before it.
    const uint32_t block = memory.u32(mem_slots.address + 16 * slot + 4);
    EXPECT_EQ(block, 0x803A3100u - 64) << "the slot block sits at the top";
    EXPECT_EQ(memory.u32(used_list.address), block - 24) << "and is the only used block";
    EXPECT_EQ(memory.u32(block - 24 + 8), 0u);
}

} // namespace
} // namespace quellmar
