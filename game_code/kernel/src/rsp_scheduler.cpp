// The RSP task scheduler: the scheduler thread runs the tasks of its FIFO one
// at a time; the game thread queues a frame's tasks, waits for the last
// frame's to finish and waits for the retrace, skipping a frame that is late.

#include "game_audio/functions.h"
#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_sdk/memory_map.h"
#include "morvex_abi/ultra.h"
#include "os_time.h"
#include "tessavarine/sdk_entry_points.h"

using namespace quellmar;
using namespace quellmar::kernel;
namespace ultra = morvex::ultra;

namespace {

constexpr uint32_t idle_notice = 0x7777;
constexpr uint32_t frame_option_list_c = 0x2;

constexpr uint8_t step_idle = 0;
constexpr uint8_t step_rsp = 1;
constexpr uint8_t step_rdp = 2;
constexpr uint8_t sync_waiting = 7;
constexpr uint8_t sync_done = 1;

constexpr uint32_t main_list_offset = 0x80;
constexpr uint32_t list_c_offset = 0x6080;
constexpr uint32_t turbo3d_offset = 0x8080;

int32_t receive(uint8_t* rdram, morvex_context* ctx, uint32_t queue, uint32_t out, uint32_t flag) {
    return static_cast<int32_t>(call_game(rdram, ctx, osRecvMesg_morvex, queue, out, flag));
}

void drain(uint8_t* rdram, morvex_context* ctx, uint32_t queue) {
    while (receive(rdram, ctx, queue, 0, ultra::mesg_noblock) != ultra::no_message) {}
}

// Points a task at its list in the current graphics buffer; the length is the
// cursor's distance from the list start, rounded down to whole entries.
void set_task_data(uint8_t* rdram, uint32_t task, uint32_t buffer, uint32_t offset, uint32_t cursor, uint32_t unit) {
    write(rdram, task, sdk::os_task::data_ptr, buffer + offset);
    write(rdram, task, sdk::os_task::data_size, (cursor - buffer - offset) & ~(unit - 1));
}

} // namespace

extern "C" void sched_run(uint8_t* rdram, morvex_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    const uint32_t message = frame.local(0x20);
    for (;;) {
        if (receive(rdram, ctx, task_fifo.address, message, ultra::mesg_noblock) == ultra::no_message) {
            write(rdram, scheduler_step, step_idle);
            call_game(rdram, ctx, osSendMesg_morvex, scheduler_idle_queue.address, idle_notice, ultra::mesg_noblock);
            receive(rdram, ctx, task_fifo.address, message, ultra::mesg_block);
        }
        drain(rdram, ctx, sp_queue.address);
        drain(rdram, ctx, dp_queue.address);

        const uint32_t task = read_u32(rdram, message);
        write(rdram, running_task_type, read(rdram, task, sdk::os_task::type));
        call_game(rdram, ctx, osSpTaskLoad_morvex, task);
        call_game(rdram, ctx, osSpTaskStartGo_morvex, task);

        const uint64_t start = os_time(rdram, ctx);
        write(rdram, scheduler_step, step_rsp);
        receive(rdram, ctx, sp_queue.address, 0, ultra::mesg_block);
        write(rdram, rsp_time, read(rdram, rsp_time) + (os_time(rdram, ctx) - start));
        // Audio tasks never reach the RDP.
        if (read(rdram, task, sdk::os_task::type) != ultra::task_audio) {
            write(rdram, scheduler_step, step_rdp);
            receive(rdram, ctx, dp_queue.address, 0, ultra::mesg_block);
        }
        write(rdram, rsp_rdp_time, read(rdram, rsp_rdp_time) + (os_time(rdram, ctx) - start));
    }
}

extern "C" void submit_scheduled_tasks(uint8_t* rdram, morvex_context* ctx) {
    drain(rdram, ctx, scheduler_idle_queue.address);
    call_game(rdram, ctx, osWritebackDCacheAll_morvex);
    // The audio frame may queue the audio task itself; 1 when audio runs.
    uint32_t pending = call_game(rdram, ctx, func_80021338);
    write(rdram, pending_tasks, pending);
    if (read(rdram, frame_late) != 0) {
        return; // a late frame's graphics are dropped
    }
    const uint32_t buffer = read(rdram, gfx_buffer_current);
    set_task_data(rdram, task_a.address, buffer, main_list_offset, read(rdram, main_list_cursor), 8);
    set_task_data(rdram, task_b.address, buffer, turbo3d_offset, read(rdram, turbo3d_cursor), 16);
    call_game(rdram, ctx, osSendMesg_morvex, task_fifo.address, task_a.address, ultra::mesg_block);
    call_game(rdram, ctx, osSendMesg_morvex, task_fifo.address, task_b.address, ultra::mesg_block);
    pending += 2;
    write(rdram, pending_tasks, pending);
    if ((read(rdram, frame_options) & frame_option_list_c) != 0) {
        set_task_data(rdram, task_c.address, buffer, list_c_offset, read(rdram, list_c_cursor), 8);
        call_game(rdram, ctx, osSendMesg_morvex, task_fifo.address, task_c.address, ultra::mesg_block);
        write(rdram, pending_tasks, pending + 1);
    }
}

extern "C" void sync_scheduler_tasks(uint8_t* rdram, morvex_context* ctx) {
    write(rdram, sync_step, 0);
    if (read(rdram, pending_tasks) == 0) {
        return;
    }
    write(rdram, sync_step, sync_waiting);
    receive(rdram, ctx, scheduler_idle_queue.address, 0, ultra::mesg_block);
    // When the audio task finishes before the frame's graphics tasks are queued
    // (here audio runs at once on its own thread), the scheduler finds its FIFO
    // empty in between and leaves a notice that does not mean the frame is done.
    // Taking it as done would let the next frame rewrite task records the
    // scheduler has not started yet, so wait until the scheduler is really idle.
    while (read(rdram, scheduler_step) != step_idle || read_s32(rdram, task_fifo.address + 0x08) != 0) {
        receive(rdram, ctx, scheduler_idle_queue.address, 0, ultra::mesg_block);
    }
    write(rdram, pending_tasks, 0);
    write(rdram, sync_step, sync_done);
    // The OS time restarts at 0 after every sync.
    CallArguments(rdram, ctx).u64(0);
    osSetTime_morvex(rdram, ctx);
}

extern "C" void sched_wait_vretrace(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t swap = a0(ctx);
    const uint32_t queue = retrace_queue.address;
    if (read_s32(rdram, queue + 0x08) < read_s32(rdram, queue + 0x10)) {
        write(rdram, frame_late, 0);
        receive(rdram, ctx, queue, 0, ultra::mesg_block);
        if (swap != 0) {
            const uint16_t index = read(rdram, framebuffer_index);
            call_game(rdram, ctx, osViSwapBuffer_morvex, read(rdram, framebuffers[index]));
            write(rdram, framebuffer_index, static_cast<uint16_t>(1 - index));
        }
    } else {
        // A retrace passed while the frame was being built: the frame is late.
        receive(rdram, ctx, queue, 0, ultra::mesg_noblock);
        write(rdram, frame_late, 1);
    }
}
