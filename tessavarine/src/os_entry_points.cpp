// SDK entry points for start-up, threads, message queues, time and timers.

#include "entry_point_args.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/runtime_state.h"
#include "tessavarine/sdk_entry_points.h"
#include "tessavarine/threads.h"
#include "tessavarine/timers.h"

using namespace tessavarine;

extern "C" {

void osInitialize_morvex(uint8_t*, morvex_context*) {
    osInitialize();
}

void __osInitialize_common_morvex(uint8_t*, morvex_context*) {
    osInitialize();
}

void osCreateThread_morvex(uint8_t* rdram, morvex_context* ctx) {
    osCreateThread(rdram, arg0(ctx), static_cast<int32_t>(arg1(ctx)), arg2(ctx), arg3(ctx), stack_word(rdram, ctx, 0),
                   static_cast<int32_t>(stack_word(rdram, ctx, 1)));
}

void osStartThread_morvex(uint8_t* rdram, morvex_context* ctx) {
    osStartThread(rdram, arg0(ctx));
}

void osStopThread_morvex(uint8_t* rdram, morvex_context* ctx) {
    osStopThread(rdram, arg0(ctx));
}

void osDestroyThread_morvex(uint8_t* rdram, morvex_context* ctx) {
    osDestroyThread(rdram, arg0(ctx));
}

void osYieldThread_morvex(uint8_t*, morvex_context*) {}

void osSetThreadPri_morvex(uint8_t* rdram, morvex_context* ctx) {
    osSetThreadPri(rdram, arg0(ctx), static_cast<int32_t>(arg1(ctx)));
}

void osGetThreadPri_morvex(uint8_t* rdram, morvex_context* ctx) {
    return_signed(ctx, osGetThreadPri(rdram, arg0(ctx)));
}

void osGetThreadId_morvex(uint8_t* rdram, morvex_context* ctx) {
    return_signed(ctx, osGetThreadId(rdram, arg0(ctx)));
}

void osCreateMesgQueue_morvex(uint8_t* rdram, morvex_context* ctx) {
    osCreateMesgQueue(rdram, arg0(ctx), arg1(ctx), static_cast<int32_t>(arg2(ctx)));
}

void osSendMesg_morvex(uint8_t* rdram, morvex_context* ctx) {
    return_signed(ctx, osSendMesg(rdram, arg0(ctx), arg1(ctx), static_cast<int32_t>(arg2(ctx))));
}

void osJamMesg_morvex(uint8_t* rdram, morvex_context* ctx) {
    return_signed(ctx, osJamMesg(rdram, arg0(ctx), arg1(ctx), static_cast<int32_t>(arg2(ctx))));
}

void osRecvMesg_morvex(uint8_t* rdram, morvex_context* ctx) {
    return_signed(ctx, osRecvMesg(rdram, arg0(ctx), arg1(ctx), static_cast<int32_t>(arg2(ctx))));
}

void osGetCount_morvex(uint8_t*, morvex_context* ctx) {
    return_unsigned(ctx, osGetCount());
}

void osSetCount_morvex(uint8_t*, morvex_context* ctx) {
    osSetCount(arg0(ctx));
}

void osGetTime_morvex(uint8_t*, morvex_context* ctx) {
    const uint64_t time = osGetTime();
    ctx->r2 = extend_address(static_cast<uint32_t>(time >> 32));
    ctx->r3 = extend_address(static_cast<uint32_t>(time));
}

void osSetTime_morvex(uint8_t*, morvex_context* ctx) {
    osSetTime(pair_arg(ctx->r4, ctx->r5));
}

void osSetTimer_morvex(uint8_t* rdram, morvex_context* ctx) {
    const uint64_t countdown = pair_arg(ctx->r6, ctx->r7);
    const uint64_t interval = pair_arg(stack_word(rdram, ctx, 0), stack_word(rdram, ctx, 1));
    return_signed(ctx, osSetTimer(rdram, arg0(ctx), countdown, interval, stack_word(rdram, ctx, 2),
                                  stack_word(rdram, ctx, 3)));
}

void osStopTimer_morvex(uint8_t* rdram, morvex_context* ctx) {
    return_signed(ctx, osStopTimer(rdram, arg0(ctx)));
}

// No caches and no interrupts are emulated.
void osInvalDCache_morvex(uint8_t*, morvex_context*) {}
void osInvalICache_morvex(uint8_t*, morvex_context*) {}
void osWritebackDCache_morvex(uint8_t*, morvex_context*) {}
void osWritebackDCacheAll_morvex(uint8_t*, morvex_context*) {}
void osSetIntMask_morvex(uint8_t*, morvex_context*) {}
void __osDisableInt_morvex(uint8_t*, morvex_context*) {}
void __osRestoreInt_morvex(uint8_t*, morvex_context*) {}

void __osSetFpcCsr_morvex(uint8_t*, morvex_context* ctx) {
    return_signed(ctx, 0);
}

} // extern "C"
