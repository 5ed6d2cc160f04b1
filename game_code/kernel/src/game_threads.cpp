// boot_main and the bodies of the idle and game threads: video and cartridge
// set-up, the game's threads, its message queues and event bindings.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "morvex/pi.h"
#include "morvex_abi/ultra.h"
#include "tessavarine/sdk_entry_points.h"
#include "tessavarine/threads.h"

using namespace quellmar;
using namespace quellmar::kernel;
namespace ultra = morvex::ultra;

namespace {

// The three thread ids created in this file: the idle thread gets 1, the game thread 3 and the
// scheduler 4.
constexpr uint32_t idle_thread_id = 1;
constexpr uint32_t game_thread_id = 3;
constexpr uint32_t scheduler_thread_id = 4;
constexpr uint32_t boot_priority = 10;
constexpr uint32_t game_priority = 10;
// The scheduler's priority of 11 is one above the game thread's 10.
constexpr uint32_t scheduler_priority = 11;
constexpr uint32_t vi_manager_priority = 254;
constexpr uint32_t pi_manager_priority = 150;
// Fixed guest addresses passed to osCreateThread as the initial stack pointer. The scheduler's
// stack top lies 0x5B0 bytes above the game thread's.
constexpr uint32_t game_stack_top = 0x80059640u;
constexpr uint32_t scheduler_stack_top = 0x80059BF0u;

constexpr uint32_t tv_pal = 0;
constexpr uint32_t tv_ntsc = 1;
constexpr uint32_t tv_mpal = 2;
constexpr uint32_t video_mode_ntsc = 0x80053110u;         // record 2 of the table
constexpr uint32_t video_mode_pal = 0x80053570u;          // record 16, also for MPAL
constexpr uint32_t ntsc_mode_word = video_mode_ntsc + 12; // its low byte is replaced
constexpr uint32_t special_features = 0x4A;               // gamma and gamma dither off, dither filter on

// Puts the six arguments through CallArguments in osCreateThread's order (thread record, id,
// entry, argument, stack top, priority), then calls it.
void create_thread(uint8_t* rdram, morvex_context* ctx, uint32_t record, uint32_t id, uint32_t entry, uint32_t arg,
                   uint32_t stack_top, uint32_t priority) {
    CallArguments(rdram, ctx).u32(record).u32(id).u32(entry).u32(arg).u32(stack_top).u32(priority);
    osCreateThread_morvex(rdram, ctx);
}

// Gives a queue record its message array and capacity through osCreateMesgQueue.
void create_queue(uint8_t* rdram, morvex_context* ctx, uint32_t queue, uint32_t messages, uint32_t capacity) {
    call_game(rdram, ctx, osCreateMesgQueue_morvex, queue, messages, capacity);
}

} // namespace

// osInitialize runs before any other OS call. The idle thread's stack top is the address of its
// own thread record, so its stack grows down from just below that record.
extern "C" void boot_main(uint8_t* rdram, morvex_context* ctx) {
    GuestFrame frame(ctx, 32);
    call_game(rdram, ctx, osInitialize_morvex);
    create_thread(rdram, ctx, idle_thread_record.address, idle_thread_id, address_of::idle_thread, 0,
                  idle_thread_record.address, boot_priority);
    call_game(rdram, ctx, osStartThread_morvex, idle_thread_record.address);
}

extern "C" void idle_thread(uint8_t* rdram, morvex_context* ctx) {
    // boot_main passes 0 here, and this value is handed on unchanged as the argument of both the
    // game and scheduler threads.
    const uint32_t arg = a0(ctx);
    GuestFrame frame(ctx, 0x28);
    call_game(rdram, ctx, osCreateViManager_morvex, vi_manager_priority);
    switch (read(rdram, tv_type)) {
    case tv_pal:
    case tv_mpal: call_game(rdram, ctx, osViSetMode_morvex, video_mode_pal); break;
    case tv_ntsc:
        // Patches the NTSC record in place, so this write must come before osViSetMode reads the
        // record.
        write_u8(rdram, ntsc_mode_word + 3, 0x4C);
        call_game(rdram, ctx, osViSetMode_morvex, video_mode_ntsc);
        break;
    default: break; // an unknown TV type leaves the video mode unset
    }
    call_game(rdram, ctx, osViSetSpecialFeatures_morvex, special_features);
    // osViBlack(1) blanks the display, so no output is shown until something turns blanking off
    // again.
    call_game(rdram, ctx, osViBlack_morvex, 1);
    // The PI manager's request queue and message buffer are set up before the game thread exists,
    // so cartridge transfers are ready when that thread starts.
    call_game(rdram, ctx, osCreatePiManager_morvex, pi_manager_priority, pi_request_queue.address,
              pi_request_messages.address, pi_request_messages.count);
    create_thread(rdram, ctx, game_thread_record.address, game_thread_id, address_of::game_thread, arg, game_stack_top,
                  game_priority);
    create_thread(rdram, ctx, scheduler_thread_record.address, scheduler_thread_id, address_of::sched_run, arg,
                  scheduler_stack_top, scheduler_priority);
    // The game thread is started here only while the gate reads 0; otherwise it is created but
    // left stopped.
    if (read(rdram, game_thread_start_gate) == 0) {
        call_game(rdram, ctx, osStartThread_morvex, game_thread_record.address);
    }
    // osSetThreadPri with thread 0 changes the calling thread, so the idle thread drops to
    // priority 0 and every other ready thread runs ahead of it before it parks itself.
    call_game(rdram, ctx, osSetThreadPri_morvex, 0, 0);
    pause_self(rdram);
}

extern "C" void game_thread(uint8_t* rdram, morvex_context* ctx) {
    GuestFrame frame(ctx, 24);
    write_u32(rdram, frame.local(24), a0(ctx)); // the argument's home slot
    // Each queue is created before its event is bound to it. The SP and DP events post to their
    // own queues, and osViSetEvent with a count of 1 posts on every retrace.
    create_queue(rdram, ctx, dma_queue.address, dma_messages.address, dma_messages.count);
    create_queue(rdram, ctx, sp_queue.address, sp_messages.address, sp_messages.count);
    call_game(rdram, ctx, osSetEventMesg_morvex, ultra::event_sp, sp_queue.address, 0);
    create_queue(rdram, ctx, dp_queue.address, dp_messages.address, dp_messages.count);
    call_game(rdram, ctx, osSetEventMesg_morvex, ultra::event_dp, dp_queue.address, 0);
    create_queue(rdram, ctx, retrace_queue.address, retrace_messages.address, retrace_messages.count);
    call_game(rdram, ctx, osViSetEvent_morvex, retrace_queue.address, 0, 1);
    call_game(rdram, ctx, cont_init, 4);
    create_queue(rdram, ctx, scheduler_idle_queue.address, scheduler_idle_messages.address,
                 scheduler_idle_messages.count);
    create_queue(rdram, ctx, task_fifo.address, task_fifo_messages.address, task_fifo_messages.count);
    // The scheduler outranks this thread: it runs until it blocks on its FIFO.
    call_game(rdram, ctx, osStartThread_morvex, scheduler_thread_record.address);
    // The mode manager is entered only after every queue, event binding and the scheduler are in
    // place.
    call_game(rdram, ctx, game_mode_manager);
}
