// The game's frame: controllers, object updates and their drawing, the
// depth and colour clears, backgrounds, closing the lists of the graphics
// buffer being built, and the hand-over to the scheduler after the previous
// frame's tasks are done and the retrace has come.

#include "game_audio/functions.h"
#include "game_common/call.h"
#include "game_common/display_lists.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "kernel_flags.h"
#include "os_time.h"
#include "tessavarine/sdk_entry_points.h"

using namespace quellmar;
using namespace quellmar::kernel;

namespace {

// With this option set, the frame's 2D list is closed but never called from the main list.
constexpr uint32_t option_no_2d_list = 0x1;
constexpr uint32_t option_keep_depth = 0x8;
// The counter and the three time sums reset together when the count reaches 256, so between frames
// the sums cover at most 255 frames.
constexpr uint32_t frames_per_sum = 256;

constexpr uint32_t gbi_segment_1 = 0xBC000406u;
constexpr uint32_t gbi_segment_0 = 0xBC000006u;
constexpr uint32_t gbi_projection = 0x01030040u; // 64 bytes, load, replace
constexpr uint32_t gbi_perspective_norm = 0xB4000000u;
constexpr uint32_t gbi_fog_colour = 0xF8000000u;
constexpr uint32_t gbi_fog_factor = 0xBC000008u;
constexpr uint32_t gbi_depth_image = 0xFE000000u;
constexpr uint32_t gbi_colour_image = 0xFF10013Fu; // RGBA16, 320 wide
constexpr uint32_t depth_clear = 0xFFFCFFFCu;
constexpr uint32_t current_framebuffer = 0x01000000u; // segment 1
constexpr int32_t fog_scale = 128000;
// Extra rows cleared below the band. A scroll of 40 clears rows 0 to 60.
constexpr int32_t clear_band_margin = 20;

// framebuffer_index picks one of the gfx_buffers. Index 1 gives gfx_buffers.address plus one
// gfx_buffer::size.
uint32_t current_buffer(uint8_t* rdram) {
    return gfx_buffers.address + gfx_buffer::size * read(rdram, framebuffer_index);
}

// Segment 1 is the framebuffer being drawn, for the lists and the Turbo3D
// global state alike.
void set_segments(uint8_t* rdram) {
    // The main list gets the framebuffer address as stored, while the Turbo3D segment table gets
    // its physical form.
    const uint32_t framebuffer = read(rdram, framebuffers[read(rdram, framebuffer_index)]);
    emit(rdram, main_list_cursor, gbi_segment_1, framebuffer);
    emit(rdram, main_list_cursor, gbi_segment_0, 0);
    write(rdram, turbo3d_segments[0], 0);
    write(rdram, turbo3d_segments[1], physical(framebuffer));
}

void open_turbo3d_list(uint8_t* rdram, morvex_context* ctx) {
    // Each Turbo3D list opens with an object holding the global state's physical address and the
    // first state.
    const uint32_t global_state = call_game(rdram, ctx, osVirtualToPhysical_morvex, turbo3d_global_state.address);
    emit_object(rdram, turbo3d_cursor, global_state, turbo3d_first_state.address, 0, 0);
}

void close_turbo3d_list(uint8_t* rdram) {
    // The closing state is followed by an all-zero object, which ends the Turbo3D list.
    emit_object(rdram, turbo3d_cursor, 0, turbo3d_closing_state.address, 0, 0);
    emit_object(rdram, turbo3d_cursor, 0, 0, 0, 0);
}

void emit_fog(uint8_t* rdram) {
    const uint32_t red = read(rdram, fog_colour[0]) & 0xFF;
    const uint32_t green = read(rdram, fog_colour[1]) & 0xFF;
    const uint32_t blue = read(rdram, fog_colour[2]) & 0xFF;
    // Fog alpha is always 0xFF, and each channel keeps only its low byte.
    emit(rdram, main_list_cursor, gbi_fog_colour, red << 24 | green << 16 | blue << 8 | 0xFF);
    const int32_t minimum = read(rdram, fog_min);
    const int32_t maximum = read(rdram, fog_max);
    int32_t factor = 0;
    int32_t offset = 0;
    // Equal min and max would divide by zero, so both values stay 0. Example: min 996 and max 1000
    // give factor 32000 and offset -31744, stored as 0x8400.
    if (maximum != minimum) {
        factor = fog_scale / (maximum - minimum);
        offset = (fog_scale - 256 * minimum) / (maximum - minimum);
    }
    emit(rdram, main_list_cursor, gbi_fog_factor,
         static_cast<uint32_t>(factor) << 16 | (static_cast<uint32_t>(offset) & 0xFFFF));
}

// Each non-empty slot is called with its own argument. A zero result empties the slot, and a
// nonzero result keeps it for the next frame.
void run_post_render_hooks(uint8_t* rdram, morvex_context* ctx) {
    for (uint32_t i = 0; i < hook_functions.count; i++) {
        const uint32_t hook = read(rdram, hook_functions[i]);
        if (hook == 0) {
            continue;
        }
        CallArguments(rdram, ctx).u32(read(rdram, hook_arguments[i]));
        call_function(rdram, ctx, hook);
        if (result_u32(ctx) == 0) {
            write(rdram, hook_functions[i], 0);
        }
    }
}

void count_frame(uint8_t* rdram) {
    const uint32_t frames = read(rdram, timed_frames) + 1;
    // Resetting after the frame's time was already added means that frame's time is dropped too.
    if (frames == frames_per_sum) {
        write(rdram, timed_frames, 0);
        write(rdram, frame_time, 0);
        write(rdram, rsp_time, 0);
        write(rdram, rsp_rdp_time, 0);
    } else {
        write(rdram, timed_frames, frames);
    }
}

} // namespace

extern "C" void render_frame(uint8_t* rdram, morvex_context* ctx) {
    GuestFrame frame(ctx, 128);
    // frame_time covers input and list building only. The later wait for the retrace is not
    // counted.
    const uint64_t start = os_time(rdram, ctx);
    // Input comes first, so object updates see this frame's controller state.
    call_game(rdram, ctx, input_update);

    const uint32_t buffer = current_buffer(rdram);
    write(rdram, gfx_buffer_current, buffer);
    // Every list cursor restarts at its list's offset in the buffer being built, which overwrites
    // what that buffer held two or more frames ago.
    write(rdram, main_list_cursor, buffer + gfx_buffer::main_list.offset);
    write(rdram, list_2d_cursor, buffer + gfx_buffer::list_2d.offset);
    write(rdram, list_c_cursor, buffer + gfx_buffer::list_c.offset);
    write(rdram, turbo3d_cursor, buffer + gfx_buffer::turbo3d_list.offset);
    write(rdram, deferred_cursor, buffer + gfx_buffer::deferred_list.offset);
    set_segments(rdram);
    // With option_list_c set, list C starts by calling the static first list.
    if ((read(rdram, frame_options) & option_list_c) != 0) {
        emit(rdram, list_c_cursor, gbi_call_list, static_list_first.address);
    }
    open_turbo3d_list(rdram, ctx);

    call_game(rdram, ctx, update_all_game_objects);
    emit(rdram, main_list_cursor, gbi_call_list, static_list_first.address);
    call_game(rdram, ctx, setup_zbuffer_and_clear);
    call_game(rdram, ctx, bg_draw_all);
    // The 2D list is called here but ended later, which works because the lists run only after
    // submission.
    if ((read(rdram, frame_options) & option_no_2d_list) == 0) {
        emit(rdram, main_list_cursor, gbi_call_list, buffer + gfx_buffer::list_2d.offset);
    }
    emit(rdram, main_list_cursor, gbi_call_list, static_list_last.address);
    // The projection matrix is the first 64 bytes of the current buffer.
    emit(rdram, main_list_cursor, gbi_projection, physical(buffer));
    const uint16_t norm = read(rdram, buffer, gfx_buffer::perspective_norm);
    emit(rdram, main_list_cursor, gbi_perspective_norm, norm);
    // The same perspective normal is written into the first half-word of the Turbo3D global state.
    write_u16(rdram, turbo3d_global_state.address, norm);
    emit_fog(rdram);
    if (read(rdram, background_pass) != 0) {
        call_game(rdram, ctx, update_pcl_and_render_backgrounds);
    }
    call_game(rdram, ctx, process_audio_completion);

    // Objects drawn over everything else come last, in the order they came.
    const uint32_t deferred_end = read(rdram, deferred_cursor);
    // Deferred entries are 16 bytes each. They are copied in order into the Turbo3D list after all
    // other objects, so they draw last.
    for (uint32_t entry = buffer + gfx_buffer::deferred_list.offset; entry < deferred_end; entry += 16) {
        emit_object(rdram, turbo3d_cursor, read_u32(rdram, entry), read_u32(rdram, entry + 4),
                    read_u32(rdram, entry + 8), read_u32(rdram, entry + 12));
    }
    emit(rdram, main_list_cursor, gbi_full_sync, 0);
    emit(rdram, main_list_cursor, gbi_end_list, 0);
    emit(rdram, list_2d_cursor, gbi_end_list, 0);
    emit(rdram, list_c_cursor, gbi_full_sync, 0);
    emit(rdram, list_c_cursor, gbi_end_list, 0);
    close_turbo3d_list(rdram);
    // Adds to the running sum that count_frame clears every 256 frames.
    write(rdram, frame_time, read(rdram, frame_time) + (os_time(rdram, ctx) - start));

    // The previous frame's tasks finish first, then hooks run, then the retrace wait, then this
    // frame is submitted.
    call_game(rdram, ctx, sync_scheduler_tasks);
    run_post_render_hooks(rdram, ctx);
    call_game(rdram, ctx, sched_wait_vretrace, 1);
    call_game(rdram, ctx, submit_scheduled_tasks);
    count_frame(rdram);
}

// gfx_init_frame: an empty frame (segments and the two closing objects only),
// submitted at once.
extern "C" void gfx_init_frame(uint8_t* rdram, morvex_context* ctx) {
    // Only the main and Turbo3D cursors are reset, because the other lists are neither written nor
    // closed here.
    GuestFrame frame(ctx, 32);
    const uint32_t buffer = current_buffer(rdram);
    write(rdram, gfx_buffer_current, buffer);
    write(rdram, main_list_cursor, buffer + gfx_buffer::main_list.offset);
    write(rdram, turbo3d_cursor, buffer + gfx_buffer::turbo3d_list.offset);
    set_segments(rdram);
    open_turbo3d_list(rdram, ctx);
    emit(rdram, main_list_cursor, gbi_full_sync, 0);
    emit(rdram, main_list_cursor, gbi_end_list, 0);
    close_turbo3d_list(rdram);
    call_game(rdram, ctx, sync_scheduler_tasks);
    call_game(rdram, ctx, sched_wait_vretrace, 1);
    call_game(rdram, ctx, submit_scheduled_tasks);
    // Re-evaluated after the scheduler calls, so any change they make to framebuffer_index shows
    // in gfx_buffer_current.
    write(rdram, gfx_buffer_current, current_buffer(rdram));
}

// setup_zbuffer_and_clear: the depth clear (unless frame option 0x8) and the
// colour clear (only the band above the backgrounds with the partial-clear
// switch on), framed by fill and copy cycle types.
extern "C" void setup_zbuffer_and_clear(uint8_t* rdram, morvex_context*) {
    const uint32_t width = read(rdram, screen_width);
    const uint32_t height = read(rdram, screen_height);
    emit(rdram, main_list_cursor, gbi_pipe_sync, 0);
    emit(rdram, main_list_cursor, gbi_cycle_type, cycle_fill);
    // zbuffer_skipped records which branch ran this frame.
    if ((read(rdram, frame_options) & option_keep_depth) != 0) {
        write(rdram, zbuffer_skipped, 1);
    } else {
        // The depth clear is a colour fill aimed at the z buffer, with depth and colour images
        // both set to it.
        const uint32_t depth = physical(read(rdram, zbuffer));
        emit(rdram, main_list_cursor, gbi_depth_image, depth);
        emit(rdram, main_list_cursor, gbi_colour_image, depth);
        emit(rdram, main_list_cursor, gbi_fill_colour, depth_clear);
        emit_fill_from_origin(rdram, main_list_cursor, width - 1, height - 1);
        write(rdram, zbuffer_skipped, 0);
    }
    // The colour image goes back to segment 1, the framebuffer being drawn.
    emit(rdram, main_list_cursor, gbi_colour_image, current_framebuffer);

    const uint32_t fill =
        fill_word_rgba5551(read(rdram, clear_colour[0]), read(rdram, clear_colour[1]), read(rdram, clear_colour[2]));
    if (read(rdram, partial_clear) != 0) {
        const int32_t band = read(rdram, models::background_scroll_y);
        // A scroll of zero or less clears nothing in partial mode.
        if (band > 0) {
            emit(rdram, main_list_cursor, gbi_fill_colour, fill);
            emit_fill_from_origin(rdram, main_list_cursor, width - 1, static_cast<uint32_t>(band + clear_band_margin));
        }
    } else {
        emit(rdram, main_list_cursor, gbi_fill_colour, fill);
        emit_fill_from_origin(rdram, main_list_cursor, width - 1, height - 1);
    }
    // The pipe sync comes before the cycle change, and the clear leaves copy mode set for the
    // drawing that follows.
    emit(rdram, main_list_cursor, gbi_pipe_sync, 0);
    emit(rdram, main_list_cursor, gbi_cycle_type, cycle_copy);
}
