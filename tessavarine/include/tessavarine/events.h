#pragma once
// Stand-ins for the video interface and the RSP/RDP completion interrupts: the
// "VI Thread" paces retraces at 60 Hz times the speed multiplier, the
// "Gfx Thread" owns the renderer context and serves graphics tasks, screen
// updates and configuration changes, and the "SP Task Thread" runs every other
// RSP task. Every message to the game goes through the external message queue.

#include <cstdint>

#include "morvex_abi/context.h"
#include "tessavarine/renderer_context.h"

// SDK event and VI calls (game threads). They edit the next VI record, which
// the VI Thread latches at its next tick.
void osSetEventMesg(uint8_t* rdram, uint32_t event, uint32_t mq, uint32_t msg); // events 4 SP, 5 SI, 6 AI, 9 DP
void osViSetEvent(uint8_t* rdram, uint32_t mq, uint32_t msg, uint32_t retrace_count);
void osViSetMode(uint8_t* rdram, uint32_t mode);
void osViSwapBuffer(uint8_t* rdram, uint32_t framebuffer);
void osViBlack(uint8_t* rdram, bool black);
void osViRepeatLine(uint8_t* rdram, bool repeat);
void osViSetSpecialFeatures(uint8_t* rdram, uint32_t features);
void osViSetXScale(float scale); // no effect: the renderer scales
void osViSetYScale(float scale); // no effect
uint32_t osViGetNextFramebuffer();
uint32_t osViGetCurrentFramebuffer();
// KSEG0 and KSEG1 addresses lose their segment bits; others stay as they are.
uint32_t osVirtualToPhysical(uint32_t address);
// Yields the calling thread until the next VI tick.
void wait_one_frame();

namespace tessavarine {

// Starts the Gfx and SP Task threads, waits until both are ready, then the VI
// Thread. A renderer that does not come up is reported in a message box and
// ends the process with status 1.
void init_events(uint8_t* rdram, renderer::WindowHandle window);
// Joins the Gfx Thread, then the VI Thread, then ends and joins the SP Task Thread.
void join_event_threads();

namespace events {

struct callbacks_t {
    using vi_callback_t = void();
    using gfx_init_callback_t = void();
    using game_frame_callback_t = void(uint8_t* rdram, morvex_context* ctx);
    vi_callback_t* vi_callback = nullptr;             // end of every VI tick, on the VI Thread
    gfx_init_callback_t* gfx_init_callback = nullptr; // once the renderer context is valid, on the Gfx Thread
    // Once per game frame, on the game thread that swaps the framebuffer
    // (osViSwapBuffer), after the swap was recorded, with that thread's
    // register record: the point where host work may run guest code (mod UI
    // callbacks). It must hand the record back as it found it; the guest
    // stack below the caller's stack pointer is free for it to use.
    game_frame_callback_t* game_frame_callback = nullptr;
};

void set_callbacks(const callbacks_t& callbacks);

} // namespace events

// A graphics task (type 1) is copied for the Gfx Thread, so the game may reuse
// its record at once; any other task goes by address to the SP Task Thread and
// must stay intact until its SP message arrives.
void submit_rsp_task(uint8_t* rdram, uint32_t task);
// Posts the message registered for the SI event.
void send_si_message();
// Asks the Gfx Thread to apply the current graphics configuration.
void trigger_config_action();
// The frame rate the game should aim for given its own: the display's or the
// user's manual rate when the graphics configuration asks for it.
uint32_t get_target_framerate(uint32_t original);
uint32_t get_display_refresh_rate();
float get_resolution_scale();

namespace renderer {

// The video-interface registers in hardware order.
struct ViRegisters {
    uint32_t status;
    uint32_t origin;
    uint32_t width;
    uint32_t v_intr;
    uint32_t v_current;
    uint32_t burst;
    uint32_t v_sync;
    uint32_t h_sync;
    uint32_t leap;
    uint32_t h_start;
    uint32_t v_start;
    uint32_t v_burst;
    uint32_t x_scale;
    uint32_t y_scale;
};
static_assert(sizeof(ViRegisters) == 56);

// The Gfx Thread's copy of the registers shown by the last screen update; read
// by the renderer context on the Gfx Thread.
ViRegisters* get_vi_regs();

} // namespace renderer

} // namespace tessavarine
