// SDK entry points for events, the video interface and RSP tasks.

#include "morvex_abi/o32.h"
#include "event_threads.h"
#include "tessavarine/events.h"
#include "tessavarine/sdk_entry_points.h"

using namespace tessavarine;

extern "C" {

// Each entry point takes its arguments from the o32 argument registers in the context (a0, a1, a2
// here) and passes them, with rdram, to the runtime call of the same name without the suffix.
void osSetEventMesg_morvex(uint8_t* rdram, morvex_context* ctx) {
    osSetEventMesg(rdram, morvex::a0(ctx), morvex::a1(ctx), morvex::a2(ctx));
}

void osViSetEvent_morvex(uint8_t* rdram, morvex_context* ctx) {
    osViSetEvent(rdram, morvex::a0(ctx), morvex::a1(ctx), morvex::a2(ctx));
}

// The VI Thread always runs.
void osCreateViManager_morvex(uint8_t*, morvex_context*) {}

void osViSetMode_morvex(uint8_t* rdram, morvex_context* ctx) { osViSetMode(rdram, morvex::a0(ctx)); }

// The game frame callback is optional and runs only after osViSwapBuffer has returned, on the
// thread that made the call.
void osViSwapBuffer_morvex(uint8_t* rdram, morvex_context* ctx) {
    osViSwapBuffer(rdram, morvex::a0(ctx));
    if (event_callbacks().game_frame_callback != nullptr) {
        event_callbacks().game_frame_callback(rdram, ctx);
    }
}

void osViBlack_morvex(uint8_t* rdram, morvex_context* ctx) {
    // Only the low byte of a0 decides the flag: a0 = 0x100 gives false and a0 = 0x101 gives true.
    osViBlack(rdram, static_cast<uint8_t>(morvex::a0(ctx)) != 0);
}

void osViRepeatLine_morvex(uint8_t* rdram, morvex_context* ctx) {
    osViRepeatLine(rdram, static_cast<uint8_t>(morvex::a0(ctx)) != 0);
}

void osViSetSpecialFeatures_morvex(uint8_t* rdram, morvex_context* ctx) {
    osViSetSpecialFeatures(rdram, morvex::a0(ctx));
}

// The scale comes from f12 rather than a0, because o32 passes a leading float argument in a
// floating-point register.
void osViSetXScale_morvex(uint8_t*, morvex_context* ctx) { osViSetXScale(ctx->f12.fl); }

void osViSetYScale_morvex(uint8_t*, morvex_context* ctx) { osViSetYScale(ctx->f12.fl); }

void osViGetCurrentFramebuffer_morvex(uint8_t*, morvex_context* ctx) {
    // The framebuffer address is cast to int32_t and returned through return_s32.
    morvex::return_s32(ctx, static_cast<int32_t>(osViGetCurrentFramebuffer()));
}

void osViGetNextFramebuffer_morvex(uint8_t*, morvex_context* ctx) {
    morvex::return_s32(ctx, static_cast<int32_t>(osViGetNextFramebuffer()));
}

void osVirtualToPhysical_morvex(uint8_t*, morvex_context* ctx) {
    // Unlike the framebuffer getters, the physical address goes back through the zero-extending
    // return.
    morvex::return_u32_zero_extended(ctx, osVirtualToPhysical(morvex::a0(ctx)));
}

// Loading a task does nothing here: osSpTaskStartGo hands the task at a0 to submit_rsp_task in a
// single step.
void osSpTaskLoad_morvex(uint8_t*, morvex_context*) {}

void osSpTaskStartGo_morvex(uint8_t* rdram, morvex_context* ctx) { submit_rsp_task(rdram, morvex::a0(ctx)); }

// Yielding and setting the RSP program counter do nothing either.
void osSpTaskYield_morvex(uint8_t*, morvex_context*) {}

void __osSpSetPc_morvex(uint8_t*, morvex_context*) {}

// Tasks run to their end at once, so none is ever yielded.
void osSpTaskYielded_morvex(uint8_t*, morvex_context* ctx) { morvex::return_s32(ctx, 0); }

} // extern "C"
