// game_main_loop: the frame loop every mode runner drives, with the START
// check for the pause menu, the exit fade and the two closing empty frames.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_modes/functions.h"
#include "kernel_flags.h"

using namespace quellmar;
using namespace quellmar::kernel;

namespace {

// Mode-flag bits used only by this loop, alongside the shared bits in kernel_flags.h.
constexpr uint16_t flag_no_exit_fade = 0x0010;
constexpr uint16_t flag_objects_run_in_fade = 0x0020;
constexpr uint16_t flag_toggle_freeze = 0x0200;
constexpr uint16_t flag_exit_fade_running = 0x2000;
constexpr uint16_t start_button = 0x0800;
constexpr uint32_t exit_fade_priority = 0x1000;

// Both bits must be set, so an end request made while the entry bit is still clear keeps the loop
// running.
bool mode_ended(uint16_t flags) { return (flags & flag_end_requested) != 0 && (flags & flag_entry_over) != 0; }

void toggle_freeze(uint8_t* rdram) { write(rdram, task_freeze, static_cast<uint8_t>(1 - read(rdram, task_freeze))); }

// START and nothing else newly pressed, on an enabled record that changed.
bool start_pressed(uint8_t* rdram, uint32_t player) {
    const uint32_t record = controller_records.address + player * controller_record::size;
    // pressed must equal START exactly, so START pressed together with any other newly pressed
    // button does not count.
    return read(rdram, record, controller_record::pressed) == start_button &&
           read(rdram, record, controller_record::enabled) != 0 && read(rdram, record, controller_record::changed) != 0;
}

} // namespace

extern "C" void game_main_loop(uint8_t* rdram, morvex_context* ctx) {
    // The timing counters and the framebuffer index restart at 0 each time a mode enters the loop.
    write(rdram, frame_time, 0);
    write(rdram, rsp_time, 0);
    write(rdram, rsp_rdp_time, 0);
    write(rdram, timed_frames, 0);
    write(rdram, framebuffer_index, 0);

    uint16_t flags = read(rdram, mode_flags);
    while (!mode_ended(flags)) {
        // While the toggle bit is set, task_freeze flips on every frame and START is not checked.
        if ((flags & flag_toggle_freeze) != 0) {
            toggle_freeze(rdram);
        } else if ((flags & flag_start_checks_off) == 0) {
            if (start_pressed(rdram, 0)) {
                call_game(rdram, ctx, handle_start_button_press, 0);
                if ((read(rdram, mode_flags) & flag_toggle_freeze) != 0) {
                    toggle_freeze(rdram);
                }
            } else if (start_pressed(rdram, 1)) {
                call_game(rdram, ctx, handle_start_button_press, 1);
            }
        }
        call_game(rdram, ctx, render_frame);
        flags = read(rdram, mode_flags);
    }

    // Clears the end bit so the wait loop below ends only when the fade sets it again, and also
    // clears the toggle bit.
    flags = static_cast<uint16_t>((read(rdram, mode_flags) & ~(flag_end_requested | flag_toggle_freeze)) |
                                  flag_exit_fade_running);
    write(rdram, mode_flags, flags);
    if ((flags & flag_no_exit_fade) == 0) {
        // Objects are frozen during the fade unless flag_objects_run_in_fade is set.
        if ((flags & flag_objects_run_in_fade) == 0) {
            write(rdram, task_freeze, 1);
        }
        call_game(rdram, ctx, create_worker, address_of::start_exit_fade, exit_fade_priority);
        // The exit fade sets the end flag again when it is done.
        do {
            call_game(rdram, ctx, render_frame);
            flags = read(rdram, mode_flags);
        } while ((flags & flag_end_requested) == 0);
        write(rdram, task_freeze, 0);
    }
    write(rdram, mode_flags, static_cast<uint16_t>(flags & ~flag_exit_fade_running));

    // Two empty frames are started, then each is waited out through a scheduler sync and a
    // vertical retrace before returning to the mode runner.
    call_game(rdram, ctx, gfx_init_frame);
    call_game(rdram, ctx, gfx_init_frame);
    for (int i = 0; i < 2; i++) {
        call_game(rdram, ctx, sync_scheduler_tasks);
        call_game(rdram, ctx, sched_wait_vretrace, 0);
    }
}
