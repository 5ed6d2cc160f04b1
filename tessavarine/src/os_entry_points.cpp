// SDK entry points for start-up, threads, message queues, time and timers.

#include "guest_words.h"
#include "morvex/sdk_arguments.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/runtime_state.h"
#include "tessavarine/sdk_entry_points.h"
#include "tessavarine/threads.h"
#include "tessavarine/timers.h"

using namespace tessavarine;

extern "C" {

void osInitialize_morvex(uint8_t*, morvex_context*) { osInitialize(); }

void __osInitialize_common_morvex(uint8_t*, morvex_context*) { osInitialize(); }

void osCreateThread_morvex(uint8_t* rdram, morvex_context* ctx) {
    osCreateThread(rdram, morvex::arg_a0(ctx), static_cast<int32_t>(morvex::arg_a1(ctx)), morvex::arg_a2(ctx),
                   morvex::arg_a3(ctx), morvex::stack_arg(rdram, ctx, 0),
                   static_cast<int32_t>(morvex::stack_arg(rdram, ctx, 1)));
}

void osStartThread_morvex(uint8_t* rdram, morvex_context* ctx) { osStartThread(rdram, morvex::arg_a0(ctx)); }

void osStopThread_morvex(uint8_t* rdram, morvex_context* ctx) { osStopThread(rdram, morvex::arg_a0(ctx)); }

void osDestroyThread_morvex(uint8_t* rdram, morvex_context* ctx) { osDestroyThread(rdram, morvex::arg_a0(ctx)); }

void osYieldThread_morvex(uint8_t*, morvex_context*) {}

void osSetThreadPri_morvex(uint8_t* rdram, morvex_context* ctx) {
    osSetThreadPri(rdram, morvex::arg_a0(ctx), static_cast<int32_t>(morvex::arg_a1(ctx)));
}

void osGetThreadPri_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::set_return(ctx, osGetThreadPri(rdram, morvex::arg_a0(ctx)));
}

void osGetThreadId_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::set_return(ctx, osGetThreadId(rdram, morvex::arg_a0(ctx)));
}

void osCreateMesgQueue_morvex(uint8_t* rdram, morvex_context* ctx) {
    osCreateMesgQueue(rdram, morvex::arg_a0(ctx), morvex::arg_a1(ctx), static_cast<int32_t>(morvex::arg_a2(ctx)));
}

void osSendMesg_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::set_return(
        ctx, osSendMesg(rdram, morvex::arg_a0(ctx), morvex::arg_a1(ctx), static_cast<int32_t>(morvex::arg_a2(ctx))));
}

void osJamMesg_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::set_return(
        ctx, osJamMesg(rdram, morvex::arg_a0(ctx), morvex::arg_a1(ctx), static_cast<int32_t>(morvex::arg_a2(ctx))));
}

void osRecvMesg_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::set_return(
        ctx, osRecvMesg(rdram, morvex::arg_a0(ctx), morvex::arg_a1(ctx), static_cast<int32_t>(morvex::arg_a2(ctx))));
}

void osGetCount_morvex(uint8_t*, morvex_context* ctx) { morvex::set_return_unsigned(ctx, osGetCount()); }

void osSetCount_morvex(uint8_t*, morvex_context* ctx) { osSetCount(morvex::arg_a0(ctx)); }

void osGetTime_morvex(uint8_t*, morvex_context* ctx) {
    const uint64_t time = osGetTime();
    ctx->r2 = extend_address(static_cast<uint32_t>(time >> 32));
    ctx->r3 = extend_address(static_cast<uint32_t>(time));
}

void osSetTime_morvex(uint8_t*, morvex_context* ctx) { osSetTime(morvex::pair_arg(ctx->r4, ctx->r5)); }

void osSetTimer_morvex(uint8_t* rdram, morvex_context* ctx) {
    const uint64_t countdown = morvex::pair_arg(ctx->r6, ctx->r7);
    const uint64_t interval = morvex::pair_arg(morvex::stack_arg(rdram, ctx, 0), morvex::stack_arg(rdram, ctx, 1));
    morvex::set_return(ctx, osSetTimer(rdram, morvex::arg_a0(ctx), countdown, interval,
                                       morvex::stack_arg(rdram, ctx, 2), morvex::stack_arg(rdram, ctx, 3)));
}

void osStopTimer_morvex(uint8_t* rdram, morvex_context* ctx) {
    morvex::set_return(ctx, osStopTimer(rdram, morvex::arg_a0(ctx)));
}

// No caches and no interrupts are emulated.
void osInvalDCache_morvex(uint8_t*, morvex_context*) {}
void osInvalICache_morvex(uint8_t*, morvex_context*) {}
void osWritebackDCache_morvex(uint8_t*, morvex_context*) {}
void osWritebackDCacheAll_morvex(uint8_t*, morvex_context*) {}
void osSetIntMask_morvex(uint8_t*, morvex_context*) {}
void __osDisableInt_morvex(uint8_t*, morvex_context*) {}
void __osRestoreInt_morvex(uint8_t*, morvex_context*) {}

void __osSetFpcCsr_morvex(uint8_t*, morvex_context* ctx) { morvex::set_return(ctx, 0); }

} // extern "C"
