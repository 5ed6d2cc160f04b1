// SDK entry points for start-up, threads, message queues, time and timers.

#include "guest_words.h"
#include "morvex_abi/o32.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/runtime_state.h"
#include "tessavarine/sdk_entry_points.h"
#include "tessavarine/threads.h"
#include "tessavarine/timers.h"

using namespace tessavarine;

extern "C" {

// Both start-up entries map to the same host osInitialize.
void osInitialize_morvex(uint8_t*, morvex_context*) { osInitialize(); }

void __osInitialize_common_morvex(uint8_t*, morvex_context*) { osInitialize(); }

void osCreateThread_morvex(uint8_t* rdram, morvex_context* ctx) {
    // Under o32, the thread, id, entry and arg arrive in a0–a3. The stack pointer and priority are
    // the fifth and sixth arguments, read from argument slots 4 and 5.
    osCreateThread(rdram, morvex::a0(ctx), static_cast<int32_t>(morvex::a1(ctx)), morvex::a2(ctx), morvex::a3(ctx),
                   morvex::arg_u32(rdram, ctx, 4), static_cast<int32_t>(morvex::arg_u32(rdram, ctx, 5)));
}

void osStartThread_morvex(uint8_t* rdram, morvex_context* ctx) { osStartThread(rdram, morvex::a0(ctx)); }

void osStopThread_morvex(uint8_t* rdram, morvex_context* ctx) { osStopThread(rdram, morvex::a0(ctx)); }

void osDestroyThread_morvex(uint8_t* rdram, morvex_context* ctx) { osDestroyThread(rdram, morvex::a0(ctx)); }

// There is nothing to yield to here, so the call returns at once.
void osYieldThread_morvex(uint8_t*, morvex_context*) {}

void osSetThreadPri_morvex(uint8_t* rdram, morvex_context* ctx) {
    osSetThreadPri(rdram, morvex::a0(ctx), static_cast<int32_t>(morvex::a1(ctx)));
}

void osGetThreadPri_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::return_s32(ctx, osGetThreadPri(rdram, morvex::a0(ctx)));
}

void osGetThreadId_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::return_s32(ctx, osGetThreadId(rdram, morvex::a0(ctx)));
}

// The capacity arrives as a register word and is read as signed.
void osCreateMesgQueue_morvex(uint8_t* rdram, morvex_context* ctx) {
    osCreateMesgQueue(rdram, morvex::a0(ctx), morvex::a1(ctx), static_cast<int32_t>(morvex::a2(ctx)));
}

// The send result (0, or -1 when a non-blocking send meets a full queue) goes back in the return
// register.
void osSendMesg_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::return_s32(ctx, osSendMesg(rdram, morvex::a0(ctx), morvex::a1(ctx), static_cast<int32_t>(morvex::a2(ctx))));
}

void osJamMesg_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::return_s32(ctx, osJamMesg(rdram, morvex::a0(ctx), morvex::a1(ctx), static_cast<int32_t>(morvex::a2(ctx))));
}

void osRecvMesg_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::return_s32(ctx, osRecvMesg(rdram, morvex::a0(ctx), morvex::a1(ctx), static_cast<int32_t>(morvex::a2(ctx))));
}

// The 32-bit count is widened with zero extension so it is never taken as negative.
void osGetCount_morvex(uint8_t*, morvex_context* ctx) { morvex::return_u32_zero_extended(ctx, osGetCount()); }

void osSetCount_morvex(uint8_t*, morvex_context* ctx) { osSetCount(morvex::a0(ctx)); }

// The 64-bit time is returned through return_u64, which splits it as o32 expects.
void osGetTime_morvex(uint8_t*, morvex_context* ctx) { morvex::return_u64(ctx, osGetTime()); }

// A 64-bit argument starts at argument slot 0, so the time fills the first two slots.
void osSetTime_morvex(uint8_t* rdram, morvex_context* ctx) { osSetTime(morvex::arg_u64(rdram, ctx, 0)); }

// o32 aligns 64-bit arguments to an even slot pair. The timer in a0 therefore leaves slot 1
// unused, countdown takes slots 2–3, interval takes 4–5, and mq and msg follow in slots 6 and 7.
void osSetTimer_morvex(uint8_t* rdram, morvex_context* ctx) {
    const uint64_t countdown = morvex::arg_u64(rdram, ctx, 2);
    const uint64_t interval = morvex::arg_u64(rdram, ctx, 4);
    morvex::return_s32(ctx, osSetTimer(rdram, morvex::a0(ctx), countdown, interval, morvex::arg_u32(rdram, ctx, 6),
                                       morvex::arg_u32(rdram, ctx, 7)));
}

void osStopTimer_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::return_s32(ctx, osStopTimer(rdram, morvex::a0(ctx)));
}

// No caches and no interrupts are emulated.
void osInvalDCache_morvex(uint8_t*, morvex_context*) {}
void osInvalICache_morvex(uint8_t*, morvex_context*) {}
void osWritebackDCache_morvex(uint8_t*, morvex_context*) {}
void osWritebackDCacheAll_morvex(uint8_t*, morvex_context*) {}
void osSetIntMask_morvex(uint8_t*, morvex_context*) {}
void __osDisableInt_morvex(uint8_t*, morvex_context*) {}
void __osRestoreInt_morvex(uint8_t*, morvex_context*) {}

// Reports 0 and changes no floating-point state.
void __osSetFpcCsr_morvex(uint8_t*, morvex_context* ctx) { morvex::return_s32(ctx, 0); }

} // extern "C"
