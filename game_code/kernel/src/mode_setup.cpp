// Setting up the per-mode state: once before the first mode, and again (with
// the heap compacted instead of rebuilt) after every mode's runner returns.

#include "game_audio/functions.h"
#include "game_common/call.h"
#include "game_fighting/functions.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_sdk/memory_map.h"

using namespace quellmar;
using namespace quellmar::kernel;

namespace {

constexpr uint16_t default_width = 320;
constexpr uint16_t default_height = 240;
constexpr uint32_t framebuffer_0 = 0x803B4FC0u;
constexpr uint32_t framebuffer_1 = 0x803DA7C0u;
// 0x25800 is 153600 bytes, which is 320 × 240 × 2: one 16-bit z value per pixel at the default
// screen size.
constexpr uint32_t zbuffer_bytes = 0x25800;
constexpr uint32_t task_pool_records = 50;
constexpr uint32_t task_pool_record_size = 160;
constexpr uint16_t flags_start_checks_off = 0x0004;

// The z-buffer follows the uninitialised data, 64-byte aligned; the heap
// follows the z-buffer.
constexpr uint32_t zbuffer_address = (bss_start.address + bss_start.size + 64) & ~63u;
// The heap starts 0x25840 bytes past the z-buffer, which is its 0x25800 bytes plus 64, rounded
// down to 64. For example, 0x8013F0C0 + 0x25840 = 0x80164900, which is already aligned.
constexpr uint32_t heap_address = (zbuffer_address + 0x25840) & ~63u;
// If bss_start changes, this fails the build instead of letting the z-buffer and heap move without
// notice.
static_assert(zbuffer_address == 0x8013F0C0u && heap_address == 0x80164900u);

// A mode's entry in mode_table. Mode 33 is at mode_table.address + 33 × mode_entry::size.
uint32_t mode_record(uint32_t mode) { return mode_table.address + mode * mode_entry::size; }

void set_clear_colour(uint8_t* rdram, uint32_t entry) {
    write(rdram, clear_colour[0], read(rdram, entry, mode_entry::clear_red));
    write(rdram, clear_colour[1], read(rdram, entry, mode_entry::clear_green));
    write(rdram, clear_colour[2], read(rdram, entry, mode_entry::clear_blue));
}

void set_fog(uint8_t* rdram, uint32_t entry) {
    write(rdram, fog_min, read(rdram, entry, mode_entry::fog_min));
    write(rdram, fog_max, read(rdram, entry, mode_entry::fog_max));
    write(rdram, fog_colour[0], read(rdram, entry, mode_entry::fog_red));
    write(rdram, fog_colour[1], read(rdram, entry, mode_entry::fog_green));
    write(rdram, fog_colour[2], read(rdram, entry, mode_entry::fog_blue));
}

// Builds a task pool of 50 records of 160 bytes each, which is 8000 bytes. It also stores the
// object returned by camera_create as the camera. Both setups call this after the heap is ready
// and before the fog is set.
void create_pools_and_camera(uint8_t* rdram, morvex_context* ctx) {
    call_game(rdram, ctx, func_8002A8C0, task_pool.address, task_pool_records, task_pool_record_size);
    call_game(rdram, ctx, func_8002AC10);
    write(rdram, models::camera_object, call_game(rdram, ctx, camera_create));
}

} // namespace

extern "C" void initialize_game_mode(uint8_t* rdram, morvex_context* ctx) {
    // The mode number is taken from the low 16 bits of a0, matching the 16-bit current_mode.
    const uint32_t entry = mode_record(a0(ctx) & 0xFFFF);

    write(rdram, screen_width, default_width);
    write(rdram, screen_height, default_height);
    write(rdram, framebuffers[0], framebuffer_0);
    write(rdram, framebuffers[1], framebuffer_1);
    write(rdram, zbuffer, zbuffer_address);
    write(rdram, loader_scratch, zbuffer_address);
    write(rdram, heap_start, heap_address);
    // heap_start is written before initialize_memory_heap is called.
    call_game(rdram, ctx, initialize_memory_heap);

    // The z-buffer's memory doubles as the loader's scratch memory.
    call_game(rdram, ctx, func_80025E6C);
    // Hands over the z-buffer's address and its full 0x25800 bytes.
    call_game(rdram, ctx, func_80025EDC, zbuffer_address, zbuffer_bytes);
    call_game(rdram, ctx, func_80012490);
    call_game(rdram, ctx, input_init);
    call_game(rdram, ctx, audio_init);
    call_game(rdram, ctx, init_rsp_task_ucodes);

    set_clear_colour(rdram, entry);
    create_pools_and_camera(rdram, ctx);
    set_fog(rdram, entry);
    write(rdram, frame_options, 0);

    // Copies task_a into task_c one 32-bit word at a time over sdk::os_task::size bytes.
    for (uint32_t offset = 0; offset < sdk::os_task::size; offset += 4) {
        write_u32(rdram, task_c.address + offset, read_u32(rdram, task_a.address + offset));
    }
    write(rdram, models::loader_state, 0);
    write(rdram, fade_floor, 0);
    // quad_grey gets the 0 that was just written to fade_floor.
    write(rdram, quad_grey, read(rdram, fade_floor));
    write(rdram, partial_clear, 1);
    call_game(rdram, ctx, reset_post_render_hooks);
    call_game(rdram, ctx, reset_lights);
    // Each mode starts with mode_flags set to 0x0004 only. This drops flag_keep_screen and any
    // other flag the previous mode set.
    write(rdram, mode_flags, flags_start_checks_off);
    // Button maps 0 and 1 are initialised only here, so they carry over from one mode to the next.
    call_game(rdram, ctx, init_button_map, 0);
    call_game(rdram, ctx, init_button_map, 1);
    write(rdram, framebuffer_index, 0);
    call_game(rdram, ctx, reset_scrollable_textures);
    call_game(rdram, ctx, func_80023200);
}

// Unlike the first setup, this keeps the screen size, the framebuffers and framebuffer_index. It
// compacts the heap rather than rebuilding it, and it resets audio instead of initialising it. It
// also clears the background state and sets frame_late.
extern "C" void reset_game_mode_systems(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t entry = mode_record(a0(ctx) & 0xFFFF);

    // Every background layer slot is zeroed.
    for (uint32_t i = 0; i < background_layers.count; i++) {
        write(rdram, background_layers[i], 0);
    }
    write(rdram, models::background_base_x, 0);
    // Blocks outside movable slots go; assets re-read their slots' new places.
    call_game(rdram, ctx, reset_and_compact_heap);
    call_game(rdram, ctx, func_80026250);
    call_game(rdram, ctx, audio_reset);

    set_clear_colour(rdram, entry);
    create_pools_and_camera(rdram, ctx);
    call_game(rdram, ctx, input_init);
    call_game(rdram, ctx, init_rsp_task_ucodes);
    write(rdram, background_pass, 0);

    set_fog(rdram, entry);
    write(rdram, frame_options, 0);
    write(rdram, models::loader_state, 0);
    write(rdram, fade_floor, 0);
    write(rdram, partial_clear, 1);
    call_game(rdram, ctx, reset_post_render_hooks);
    call_game(rdram, ctx, reset_lights);
    write(rdram, mode_flags, flags_start_checks_off);
    // frame_late is set to 1 only here, between modes.
    write(rdram, frame_late, 1);
    call_game(rdram, ctx, reset_scrollable_textures);
    call_game(rdram, ctx, func_80023200);
}
