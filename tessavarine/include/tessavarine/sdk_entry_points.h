/*
 * Host replacements for the SDK OS routines, declared with C linkage and grouped by subsystem,
 * each taking only the RDRAM base and the caller's register record. Nothing is returned in C++
 * terms: arguments are taken from that record and results are written back into it, so a single
 * function-pointer type fits every routine in the game's function table. The last two declarations
 * share this shape but carry no SDK routine name.
 */
#pragma once
// The host functions that stand in for the game's copies of SDK OS routines in
// its function table. Each reads a0-a3 (low 32 bits), further arguments from
// the guest stack at sp + 0x10 and the first float from f12, and leaves a
// result in v0 (v0:v1 for 64-bit results) only where the routine has one.

#include <cstdint>

#include "morvex_abi/context.h"

extern "C" {
// Start-up and threads.
void osInitialize_morvex(uint8_t* rdram, morvex_context* ctx);
void __osInitialize_common_morvex(uint8_t* rdram, morvex_context* ctx);
void osCreateThread_morvex(uint8_t* rdram, morvex_context* ctx);
void osStartThread_morvex(uint8_t* rdram, morvex_context* ctx);
// The host osStopThread this mirrors treats a thread of 0 as the caller and leaves any other
// thread alone.
void osStopThread_morvex(uint8_t* rdram, morvex_context* ctx);
void osDestroyThread_morvex(uint8_t* rdram, morvex_context* ctx);
void osYieldThread_morvex(uint8_t* rdram, morvex_context* ctx);
void osSetThreadPri_morvex(uint8_t* rdram, morvex_context* ctx);
void osGetThreadPri_morvex(uint8_t* rdram, morvex_context* ctx);
void osGetThreadId_morvex(uint8_t* rdram, morvex_context* ctx);

// Message queues and events.
void osCreateMesgQueue_morvex(uint8_t* rdram, morvex_context* ctx);
// Called off a game thread, the host osSendMesg routes the message through the external queue and
// always reports 0, so a full queue is never seen there.
void osSendMesg_morvex(uint8_t* rdram, morvex_context* ctx);
void osJamMesg_morvex(uint8_t* rdram, morvex_context* ctx);
void osRecvMesg_morvex(uint8_t* rdram, morvex_context* ctx);
void osSetEventMesg_morvex(uint8_t* rdram, morvex_context* ctx);

// Video interface.
void osViSetEvent_morvex(uint8_t* rdram, morvex_context* ctx);
void osCreateViManager_morvex(uint8_t* rdram, morvex_context* ctx);
// The host osViSetMode and the other VI setters below only edit the pending VI record; the VI
// register snapshot changes only when that record is latched.
void osViSetMode_morvex(uint8_t* rdram, morvex_context* ctx);
void osViSwapBuffer_morvex(uint8_t* rdram, morvex_context* ctx);
void osViBlack_morvex(uint8_t* rdram, morvex_context* ctx);
void osViRepeatLine_morvex(uint8_t* rdram, morvex_context* ctx);
void osViSetSpecialFeatures_morvex(uint8_t* rdram, morvex_context* ctx);
void osViSetXScale_morvex(uint8_t* rdram, morvex_context* ctx);
void osViSetYScale_morvex(uint8_t* rdram, morvex_context* ctx);
// The current framebuffer is the one in the record latched last, while the next one is whatever
// the latest osViSwapBuffer stored, so the two differ until the next latch.
void osViGetCurrentFramebuffer_morvex(uint8_t* rdram, morvex_context* ctx);
void osViGetNextFramebuffer_morvex(uint8_t* rdram, morvex_context* ctx);

// Time and timers.
void osGetCount_morvex(uint8_t* rdram, morvex_context* ctx);
// The host osSetCount ignores its value, since the count is derived from the steady clock.
void osSetCount_morvex(uint8_t* rdram, morvex_context* ctx);
void osGetTime_morvex(uint8_t* rdram, morvex_context* ctx);
void osSetTime_morvex(uint8_t* rdram, morvex_context* ctx);
// Its host counterpart takes the timer, two 64-bit counts, a queue and a message, at least seven
// argument words, so everything past the four argument registers is read from the guest stack.
void osSetTimer_morvex(uint8_t* rdram, morvex_context* ctx);
void osStopTimer_morvex(uint8_t* rdram, morvex_context* ctx);

// Memory, RSP, caches and interrupts.
void osVirtualToPhysical_morvex(uint8_t* rdram, morvex_context* ctx);
void osSpTaskLoad_morvex(uint8_t* rdram, morvex_context* ctx);
void osSpTaskStartGo_morvex(uint8_t* rdram, morvex_context* ctx);
void osSpTaskYield_morvex(uint8_t* rdram, morvex_context* ctx);
void __osSpSetPc_morvex(uint8_t* rdram, morvex_context* ctx);
void osSpTaskYielded_morvex(uint8_t* rdram, morvex_context* ctx);
void osInvalDCache_morvex(uint8_t* rdram, morvex_context* ctx);
void osInvalICache_morvex(uint8_t* rdram, morvex_context* ctx);
void osWritebackDCache_morvex(uint8_t* rdram, morvex_context* ctx);
void osWritebackDCacheAll_morvex(uint8_t* rdram, morvex_context* ctx);
void osSetIntMask_morvex(uint8_t* rdram, morvex_context* ctx);
void __osDisableInt_morvex(uint8_t* rdram, morvex_context* ctx);
void __osRestoreInt_morvex(uint8_t* rdram, morvex_context* ctx);
void __osSetFpcCsr_morvex(uint8_t* rdram, morvex_context* ctx);

// Audio interface.
void osAiSetFrequency_morvex(uint8_t* rdram, morvex_context* ctx);
void osAiSetNextBuffer_morvex(uint8_t* rdram, morvex_context* ctx);
void osAiGetLength_morvex(uint8_t* rdram, morvex_context* ctx);
void osAiGetStatus_morvex(uint8_t* rdram, morvex_context* ctx);

// Controllers and rumble.
void osContInit_morvex(uint8_t* rdram, morvex_context* ctx);
void osContReset_morvex(uint8_t* rdram, morvex_context* ctx);
void osContStartQuery_morvex(uint8_t* rdram, morvex_context* ctx);
void osContGetQuery_morvex(uint8_t* rdram, morvex_context* ctx);
void osContStartReadData_morvex(uint8_t* rdram, morvex_context* ctx);
void osContGetReadData_morvex(uint8_t* rdram, morvex_context* ctx);
void osContSetCh_morvex(uint8_t* rdram, morvex_context* ctx);
void osMotorInit_morvex(uint8_t* rdram, morvex_context* ctx);
void osMotorStart_morvex(uint8_t* rdram, morvex_context* ctx);
void osMotorStop_morvex(uint8_t* rdram, morvex_context* ctx);
void __osMotorAccess_morvex(uint8_t* rdram, morvex_context* ctx);
void morvex_set_current_frame_poll_id(uint8_t* rdram, morvex_context* ctx);
void morvex_measure_latency(uint8_t* rdram, morvex_context* ctx);
}
