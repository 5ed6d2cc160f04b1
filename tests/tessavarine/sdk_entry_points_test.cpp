/*
 * Calls each *_morvex entry point the way recompiled guest code would. Arguments go in the
 * context's r4-r7 (a0-a3) and in stack words from sp+0x10 up, and results come back in r2 (v0).
 * run_rows drives a table of rows in order on one Shim. Each row has a name for failure traces, an
 * arrange step, the expected v0 or none, and a check of side effects. Rows share one memory and
 * one shell, so later rows depend on what earlier ones left, such as a filled queue or an
 * initialised motor. prepare_shell installs recording input and audio callbacks, and each test
 * runs in a fresh process.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "event_state.h"
#include "event_threads.h"
#include "morvex_test/game_thread_harness.h"
#include "tessavarine/audio.h"
#include "tessavarine/input.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/sdk_entry_points.h"
#include "tessavarine/threads.h"
#include "tessavarine/timers.h"

namespace tessavarine::test {
namespace {

// Guest sp for the context; stack arguments are written above it.
constexpr uint32_t stack_top = 0x80600000u;
// The queue used by the message rows, with its slots at queue_array. The SI and timer queues sit
// 0x20 apart from it and keep their slots at queue_array + 0x100 and + 0x200, so no record or slot
// array overlaps another.
constexpr uint32_t queue = 0x80200000u;
constexpr uint32_t queue_array = 0x80210000u;
constexpr uint32_t si_queue = 0x80200020u;
constexpr uint32_t timer_queue = 0x80200040u;
constexpr uint32_t out_word = 0x80300000u;
// Guest VI mode record, filled so that each word shows its own offset.
constexpr uint32_t mode = 0x80001000u;
constexpr uint32_t timer = 0x80002000u;
// Task records: only the first word, which routes the task, and a graphics data pointer at +0x30
// are set.
constexpr uint32_t audio_task = 0x80003000u;
constexpr uint32_t graphics_task = 0x80003040u;
constexpr uint32_t audio_buffer = 0x80004000u;
// The controller pattern is a single byte at an odd address, and only that byte is read back.
constexpr uint32_t pattern_byte = 0x80005001u;
constexpr uint32_t statuses = 0x80005010u;
constexpr uint32_t pads = 0x80005020u;
constexpr uint32_t pfs = 0x80005100u;
// Thread records: the first is started in the threads test, the second is only created and then
// destroyed.
constexpr uint32_t thread = 0x80100000u;
constexpr uint32_t unstarted_thread = 0x80100100u;
// Guest address at which the thread entry is registered.
constexpr uint32_t entry = 0x80400000u;
constexpr uint64_t counts_per_ms = 46875;

// v0 before every call: an entry point without a result must leave it.
constexpr uint64_t untouched = 0x5A5A5A5A5A5A5A5Aull;

// Puts a 32-bit guest value into the 64-bit register form that the entry points read and return,
// for example in the v0 of osViGetNextFramebuffer or osGetThreadPri.
uint64_t sext(uint32_t value) { return morvex::test::sext32(value); }

// The shell as the entry points reach it.
std::vector<uint32_t> frequencies;
// One vector of samples per queue_samples call.
std::vector<std::vector<int16_t>> queued_samples;
std::vector<std::pair<int, bool>> rumbles;
// Counts poll_input calls; osContStartReadData is expected to raise it to 1.
int polls = 0;

// Bundles a Scenario's guest memory with a context whose sp is stack_top. s is declared first, so
// the memory exists before anything reads through rdram().
struct Shim {
    Scenario s;
    std::unique_ptr<morvex_context> ctx = morvex::test::make_context(stack_top);
    uint8_t* rdram() { return s.rdram(); }
    uint32_t word(uint32_t address) { return s.memory.u32(address); }
    // Sets the nth stack argument word; n = 0 is the fifth guest argument, at sp+0x10.
    void stack(uint32_t n, uint32_t value) { s.memory.set_u32(stack_top + 0x10 + 4 * n, value); }
    // Received messages of a queue, taken on this (boot) thread.
    std::vector<uint32_t> drain(uint32_t mq) {
        std::vector<uint32_t> messages;
        // Non-blocking receives until one fails, which for these queues means the queue is empty.
        while (osRecvMesg(rdram(), mq, out_word, 0) == 0) {
            messages.push_back(word(out_word));
        }
        return messages;
    }
};

// One entry-point call. arrange fills registers, stack words and memory; v0 is the expected
// result, or nullopt when v0 must stay untouched; check looks at side effects and does nothing by
// default.
struct Row {
    const char* name;
    morvex_func_t* shim;
    std::function<void(Shim&)> arrange; // registers, stack words and memory
    std::optional<uint64_t> v0;         // the result, or nothing when v0 must stay
    std::function<void(Shim&)> check = [](Shim&) {};
};

// a0-a3 are r4-r7. Unused ones are set to 0 so a value from the previous row cannot leak in.
void set_registers(Shim& f, uint64_t a0, uint64_t a1 = 0, uint64_t a2 = 0, uint64_t a3 = 0) {
    f.ctx->r4 = a0;
    f.ctx->r5 = a1;
    f.ctx->r6 = a2;
    f.ctx->r7 = a3;
}

void run_rows(Shim& f, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        // Names the row in any failure below.
        SCOPED_TRACE(row.name);
        // Reset before every row, so a row that must leave v0 alone cannot pass on an earlier
        // row's result.
        f.ctx->r2 = untouched;
        row.arrange(f);
        // The call gets the memory and context that the arrange step just wrote.
        row.shim(f.rdram(), f.ctx.get());
        // A nullopt row compares against the preset value itself.
        EXPECT_EQ(f.ctx->r2, row.v0.value_or(untouched));
        row.check(f);
    }
}

// What the game-frame point saw (a0 of each call).
std::vector<uint32_t> frame_points;

// Makes the boot thread a game thread and installs shell callbacks in which only controller 0
// answers, with a rumble pak, full-left stick and 0.999 up. Audio reports 300 frames left. It also
// creates the SI and timer queues with eight slots each.
void prepare_shell(Shim& f) {
    set_main_thread();
    // clang-format off
    input::set_callbacks({
        .poll_input = [] { polls++; },
        .get_input = [](int controller, uint16_t* buttons, float* x, float* y) {
            // Only controller 0 gives input; returning false marks the others absent.
            if (controller != 0) {
                return false;
            }
            *buttons = 0x8001;
            *x = -1.0f;
            *y = 0.999f;
            return true;
        },
        .set_rumble = [](int controller, bool on) { rumbles.emplace_back(controller, on); },
        .get_connected_device_info = [](int controller) {
            // Every other controller gets a default-constructed info record.
            return controller == 0 ? input::connected_device_info_t{input::Device::N64Controller, input::Pak::RumblePak}
                                   : input::connected_device_info_t{};
        },
    });
    // clang-format on
    set_audio_callbacks({
        .queue_samples = [](int16_t* samples, size_t count) { queued_samples.emplace_back(samples, samples + count); },
        .get_frames_remaining = []() -> size_t { return 300; },
        .set_frequency = [](uint32_t hz) { frequencies.push_back(hz); },
    });
    osCreateMesgQueue(f.rdram(), si_queue, queue_array + 0x100, 8);
    osCreateMesgQueue(f.rdram(), timer_queue, queue_array + 0x200, 8);
}

TEST(SdkEntryPoints, MessageQueuesEventsAndTheVideoInterface) {
    // The Shim is built inside the fresh process, so event state, shell callbacks and queue
    // control start at their defaults.
    expect_in_fresh_process([] {
        Shim f;
        prepare_shell(f);
        // Each mode word holds 0x100 plus its offset, so a value read back names the word it came
        // from.
        for (uint32_t offset = 0; offset < 0x50; offset += 4) {
            f.s.memory.set_u32(mode + offset, 0x100 + offset);
        }
        // The queue rows build on each other in a capacity-2 queue. Send 0x111 lands in slot 0,
        // and the jam of 0x222 steps back to slot 1 at queue_array+4. The third send finds the
        // queue full and returns -1 (~0 in v0). The receives then give 0x222, then 0x111 consumed
        // without a target, then -1 from the now empty queue.
        run_rows(
            f,
            {
                {"osInitialize", osInitialize_morvex, [](Shim&) {}, std::nullopt},
                {"__osInitialize_common", __osInitialize_common_morvex, [](Shim&) {}, std::nullopt},
                {"osCreateMesgQueue", osCreateMesgQueue_morvex,
                 [](Shim& f) { set_registers(f, sext(queue), sext(queue_array), 2); }, std::nullopt,
                 [](Shim& f) {
                     // Capacity at +0x10 and array pointer at +0x14 of the record.
                     EXPECT_EQ(f.word(queue + 0x10), 2u);
                     EXPECT_EQ(f.word(queue + 0x14), queue_array);
                 }},
                {"osSendMesg", osSendMesg_morvex, [](Shim& f) { set_registers(f, sext(queue), 0x111, 0); }, 0},
                {"osJamMesg", osJamMesg_morvex, [](Shim& f) { set_registers(f, sext(queue), 0x222, 0); }, 0,
                 [](Shim& f) { EXPECT_EQ(f.word(queue_array + 4), 0x222u); }},
                {"osSendMesg to a full queue", osSendMesg_morvex,
                 [](Shim& f) { set_registers(f, sext(queue), 0x333, 0); }, ~0ull},
                {"osRecvMesg", osRecvMesg_morvex, [](Shim& f) { set_registers(f, sext(queue), sext(out_word), 0); }, 0,
                 [](Shim& f) { EXPECT_EQ(f.word(out_word), 0x222u); }},
                {"osRecvMesg without a target", osRecvMesg_morvex,
                 [](Shim& f) {
                     // Cleared first, so a receive with a target of 0 is seen to write nothing.
                     f.s.memory.set_u32(out_word, 0);
                     set_registers(f, sext(queue), 0, 0);
                 },
                 0, [](Shim& f) { EXPECT_EQ(f.word(out_word), 0u); }},
                {"osRecvMesg from an empty queue", osRecvMesg_morvex,
                 [](Shim& f) { set_registers(f, sext(queue), sext(out_word), 0); }, ~0ull},
                {"osSetEventMesg", osSetEventMesg_morvex, [](Shim& f) { set_registers(f, 5, sext(si_queue), 0x55); },
                 std::nullopt, [](Shim&) { EXPECT_EQ(event_state().si.mq, si_queue); }},
                {"osContStartQuery", osContStartQuery_morvex, [](Shim& f) { set_registers(f, sext(queue)); }, 0,
                 [](Shim& f) { EXPECT_EQ(f.drain(si_queue), std::vector<uint32_t>{0x55}); }},
                {"osContStartReadData", osContStartReadData_morvex, [](Shim& f) { set_registers(f, sext(queue)); }, 0,
                 [](Shim& f) {
                     // The SI queue and message 0x55 come from the osSetEventMesg row, whose a0 of
                     // 5 put si_queue in the SI slot. Read-data polls the shell once and posts
                     // that message, just as the query row before it did.
                     EXPECT_EQ(polls, 1);
                     EXPECT_EQ(f.drain(si_queue), std::vector<uint32_t>{0x55});
                 }},
                {"osViSetEvent", osViSetEvent_morvex, [](Shim& f) { set_registers(f, sext(queue), 0x66, 3); },
                 std::nullopt,
                 [](Shim&) {
                     // osViSetEvent stores queue, message and retrace count in the next VI state.
                     // The osViSetMode row that follows reads control 0x104, the word at mode+4.
                     EXPECT_EQ(event_state().next().event.mq, queue);
                     EXPECT_EQ(event_state().next().event.msg, 0x66u);
                     EXPECT_EQ(event_state().next().retrace_count, 3u);
                 }},
                {"osCreateViManager", osCreateViManager_morvex, [](Shim&) {}, std::nullopt},
                {"osViSetMode", osViSetMode_morvex, [](Shim& f) { set_registers(f, sext(mode)); }, std::nullopt,
                 [](Shim&) { EXPECT_EQ(event_state().next().control, 0x104u); }},
                {"osViSwapBuffer", osViSwapBuffer_morvex,
                 [](Shim& f) {
                     // The game-frame callback is installed only for this row and records the
                     // framebuffer address it finds in a0.
                     set_registers(f, sext(0x80200000u));
                     events::set_callbacks({.game_frame_callback = [](uint8_t*, morvex_context* ctx) {
                         frame_points.push_back(static_cast<uint32_t>(ctx->r4));
                     }});
                 },
                 std::nullopt,
                 [](Shim&) {
                     // The game-frame point ran once, on this thread, after the swap.
                     EXPECT_EQ(frame_points, std::vector<uint32_t>{0x80200000u});
                     // Removed again so later rows do not reach frame_points. The rows that follow
                     // cover several results. The swapped framebuffer reads back as next and 0 as
                     // current. osViBlack uses only the low byte of a0: 0x100 is not black, 0x101
                     // is black. Special features 0x40 turn control 0x104 into 0x10004.
                     // osVirtualToPhysical maps KSEG1 0xA0001000 to 0x1000 but returns a KSSEG
                     // address unchanged and zero-extended.
                     events::set_callbacks({});
                 }},
                {"osViGetNextFramebuffer", osViGetNextFramebuffer_morvex, [](Shim&) {}, sext(0x80200000u)},
                {"osViGetCurrentFramebuffer", osViGetCurrentFramebuffer_morvex, [](Shim&) {}, 0},
                {"osViBlack takes the low byte", osViBlack_morvex, [](Shim& f) { set_registers(f, 0x100); },
                 std::nullopt, [](Shim&) { EXPECT_EQ(event_state().next().state & vi_state_black, 0u); }},
                {"osViBlack", osViBlack_morvex, [](Shim& f) { set_registers(f, 0x101); }, std::nullopt,
                 [](Shim&) { EXPECT_NE(event_state().next().state & vi_state_black, 0u); }},
                {"osViRepeatLine", osViRepeatLine_morvex, [](Shim& f) { set_registers(f, 1); }, std::nullopt,
                 [](Shim&) { EXPECT_NE(event_state().next().state & vi_state_repeat_line, 0u); }},
                {"osViSetSpecialFeatures", osViSetSpecialFeatures_morvex, [](Shim& f) { set_registers(f, 0x40); },
                 std::nullopt, [](Shim&) { EXPECT_EQ(event_state().next().control, 0x10004u); }},
                {"osViSetXScale", osViSetXScale_morvex, [](Shim& f) { f.ctx->f12.fl = 2.0f; }, std::nullopt},
                {"osViSetYScale", osViSetYScale_morvex, [](Shim& f) { f.ctx->f12.fl = 2.0f; }, std::nullopt},
                {"osVirtualToPhysical of KSEG1", osVirtualToPhysical_morvex,
                 [](Shim& f) { set_registers(f, sext(0xA0001000u)); }, 0x1000},
                {"osVirtualToPhysical of KSSEG", osVirtualToPhysical_morvex,
                 [](Shim& f) { set_registers(f, sext(0xC0001000u)); }, 0xC0001000ull},
            });
    });
}

TEST(SdkEntryPoints, TimeTimersAndTasks) {
    expect_in_fresh_process([] {
        Shim f;
        prepare_shell(f);
        // The first word of each task record routes it: 2 sends the audio task to sp_tasks, and 1
        // makes the graphics task an SpTaskAction carrying the data pointer at +0x30.
        f.s.memory.set_u32(audio_task, 2);
        f.s.memory.set_u32(graphics_task, 1);
        f.s.memory.set_u32(graphics_task + 0x30, 0x80123450u);
        // The count moves on; its form is fixed: zero-extended.
        f.ctx->r2 = untouched;
        osGetCount_morvex(f.rdram(), f.ctx.get());
        // v0 holds the count zero-extended, and it can be no later than a count read after the
        // call.
        EXPECT_EQ(f.ctx->r2 >> 32, 0u);
        EXPECT_LE(static_cast<uint32_t>(f.ctx->r2), osGetCount());

        // osSetTime takes a0:a1 and osGetTime gives v0:v1: the time read back is
        // the time set plus what the count did in between, which bounds it on
        // a machine of any speed.
        auto time_since_set = [](uint64_t v0, uint64_t v1, uint64_t time, uint32_t count_before) {
            // Builds a check bound to the expected halves, the full 64-bit time and the count
            // before osSetTime.
            return [=](Shim& f) {
                const uint64_t now = osGetTime();
                const uint32_t elapsed = osGetCount() - count_before;
                // v0 is the high half exactly. v1 may have moved on since the set, but by no more
                // than the count did.
                EXPECT_EQ(f.ctx->r2, v0);
                EXPECT_GE(f.ctx->r3, v1);
                EXPECT_LE(f.ctx->r3 - v1, elapsed);
                // osGetTime read after the call is likewise within the elapsed counts of the time
                // set.
                EXPECT_LE(now - time, elapsed);
            };
        };
        f.ctx->r2 = untouched;
        // a0:a1 = 1:0x23456789 sets the time 0x123456789.
        set_registers(f, 1, 0x23456789);
        uint32_t count_before = osGetCount();
        osSetTime_morvex(f.rdram(), f.ctx.get());
        // osSetTime has no result, so v0 keeps the preset value.
        EXPECT_EQ(f.ctx->r2, untouched);
        osGetTime_morvex(f.rdram(), f.ctx.get());
        time_since_set(1, 0x23456789, 0x123456789ull, count_before)(f);
        // Halves with the top bit set arrive in register form. The time is still
        // 0x8000000090000000, and v0 comes back in the same form.
        set_registers(f, sext(0x80000000u), sext(0x90000000u));
        count_before = osGetCount();
        osSetTime_morvex(f.rdram(), f.ctx.get());
        osGetTime_morvex(f.rdram(), f.ctx.get());
        time_since_set(sext(0x80000000u), sext(0x90000000u), 0x8000000090000000ull, count_before)(f);

        // Static so the capture-less arrange and check lambdas can share it.
        static uint64_t count_at_arming = 0;
        run_rows(
            f, {
                   {"osSetCount", osSetCount_morvex, [](Shim& f) { set_registers(f, 5); }, std::nullopt},
                   {"osSetTimer", osSetTimer_morvex,
                    [](Shim& f) {
                        count_at_arming = osGetCount();
                        // a0 is the timer record and a2:a3 the countdown 0:0x1000. The interval
                        // 0:0x2000, the queue and the message go in the first four stack words.
                        set_registers(f, sext(timer), 0, 0, 0x1000);
                        f.stack(0, 0);
                        f.stack(1, 0x2000);
                        f.stack(2, timer_queue);
                        f.stack(3, 0x77);
                    },
                    0,
                    [](Shim& f) {
                        uint64_t interval;
                        uint64_t fire;
                        // Interval at +0x08 and fire count at +0x10 are read as raw 64-bit host
                        // values.
                        std::memcpy(&interval, f.s.memory.host(timer + 0x08), 8);
                        std::memcpy(&fire, f.s.memory.host(timer + 0x10), 8);
                        EXPECT_EQ(interval, 0x2000u);
                        // The countdown in a2:a3 counts from the moment of arming.
                        EXPECT_GE(fire, count_at_arming + 0x1000u);
                        // The upper bound uses the count after the call, so the check holds
                        // however long arming took.
                        EXPECT_LE(fire, static_cast<uint64_t>(osGetCount()) + 0x1000u);
                        // Queue at +0x18 and message at +0x1C, as given on the stack.
                        EXPECT_EQ(f.word(timer + 0x18), timer_queue);
                        EXPECT_EQ(f.word(timer + 0x1C), 0x77u);
                    }},
                   {"osStopTimer", osStopTimer_morvex, [](Shim& f) { set_registers(f, sext(timer)); }, 0},
                   {"osSpTaskLoad", osSpTaskLoad_morvex, [](Shim& f) { set_registers(f, sext(audio_task)); },
                    std::nullopt},
                   {"osSpTaskStartGo of an audio task", osSpTaskStartGo_morvex,
                    [](Shim& f) { set_registers(f, sext(audio_task)); }, std::nullopt,
                    [](Shim& f) {
                        OSTask* task = nullptr;
                        // The queued pointer is the host address of the task record itself.
                        ASSERT_TRUE(sp_tasks().try_dequeue(task));
                        EXPECT_EQ(reinterpret_cast<uint8_t*>(task), f.s.memory.host(audio_task));
                    }},
                   {"osSpTaskStartGo of a graphics task", osSpTaskStartGo_morvex,
                    [](Shim& f) { set_registers(f, sext(graphics_task)); }, std::nullopt,
                    [](Shim&) {
                        GfxAction action;
                        ASSERT_TRUE(gfx_actions().try_dequeue(action));
                        // A graphics task goes to gfx_actions as an SpTaskAction whose task field
                        // carries the data pointer 0x80123450.
                        ASSERT_TRUE(std::holds_alternative<SpTaskAction>(action));
                        EXPECT_EQ(std::get<SpTaskAction>(action).task.data_ptr, 0x80123450u);
                        OSTask* task = nullptr;
                        // Nothing is added to sp_tasks for it.
                        EXPECT_FALSE(sp_tasks().try_dequeue(task));
                    }},
                   {"osSpTaskYield", osSpTaskYield_morvex, [](Shim&) {}, std::nullopt},
                   {"__osSpSetPc", __osSpSetPc_morvex, [](Shim&) {}, std::nullopt},
                   {"osSpTaskYielded", osSpTaskYielded_morvex, [](Shim& f) { set_registers(f, sext(audio_task)); }, 0},
                   {"osInvalDCache", osInvalDCache_morvex, [](Shim& f) { set_registers(f, sext(timer), 64); },
                    std::nullopt},
                   {"osInvalICache", osInvalICache_morvex, [](Shim& f) { set_registers(f, sext(timer), 64); },
                    std::nullopt},
                   {"osWritebackDCache", osWritebackDCache_morvex, [](Shim& f) { set_registers(f, sext(timer), 64); },
                    std::nullopt},
                   {"osWritebackDCacheAll", osWritebackDCacheAll_morvex, [](Shim&) {}, std::nullopt},
                   {"osSetIntMask", osSetIntMask_morvex, [](Shim& f) { set_registers(f, 1); }, std::nullopt},
                   {"__osDisableInt", __osDisableInt_morvex, [](Shim&) {}, std::nullopt},
                   {"__osRestoreInt", __osRestoreInt_morvex, [](Shim& f) { set_registers(f, 1); }, std::nullopt},
                   {"__osSetFpcCsr", __osSetFpcCsr_morvex, [](Shim& f) { set_registers(f, 0x01000800); }, 0},
               });
    });
}

TEST(SdkEntryPoints, AudioControllersAndRumble) {
    expect_in_fresh_process([] {
        Shim f;
        prepare_shell(f);
        // Two words of samples, 0x11112222 and 0x33334444, for osAiSetNextBuffer.
        f.s.memory.set_u32(audio_buffer, 0x11112222u);
        f.s.memory.set_u32(audio_buffer + 4, 0x33334444u);
        // Four pad records of six bytes each, filled with 0xEE so unwritten bytes show.
        for (uint32_t offset = 0; offset < 24; offset += 4) {
            f.s.memory.set_u32(pads + offset, 0xEEEEEEEEu);
        }
        // Audio rows: 300 frames left give 4 x 300 - 800 = 400 bytes before any frequency is set.
        // Setting 32000 Hz returns that rate and reports it. Eight bytes go out as four samples in
        // host halfword order.
        run_rows(
            f,
            {
                {"osAiGetLength", osAiGetLength_morvex, [](Shim&) {}, 400},
                {"osAiSetFrequency", osAiSetFrequency_morvex, [](Shim& f) { set_registers(f, 32000); }, 32000,
                 [](Shim&) { EXPECT_EQ(frequencies, std::vector<uint32_t>{32000}); }},
                {"osAiSetNextBuffer", osAiSetNextBuffer_morvex,
                 [](Shim& f) { set_registers(f, sext(audio_buffer), 8); }, 0,
                 [](Shim&) {
                     // Exactly one queue_samples call for the eight bytes.
                     ASSERT_EQ(queued_samples.size(), 1u);
                     EXPECT_EQ(queued_samples[0], (std::vector<int16_t>{0x2222, 0x1111, 0x4444, 0x3333}));
                 }},
                {"osAiGetStatus", osAiGetStatus_morvex, [](Shim&) {}, 0},
                {"osContInit", osContInit_morvex,
                 [](Shim& f) { set_registers(f, sext(queue), sext(pattern_byte), sext(statuses)); }, 0,
                 [](Shim& f) {
                     // Only controller 0 answers, so the pattern is 0x01. Controller 1's status
                     // gets only its error byte, 8, at statuses+7.
                     EXPECT_EQ(f.s.memory.u8(pattern_byte), 0x01);
                     EXPECT_EQ(f.word(statuses), 0x00050100u);
                     EXPECT_EQ(f.s.memory.u8(statuses + 7), 8);
                 }},
                {"osContGetQuery", osContGetQuery_morvex,
                 [](Shim& f) {
                     // Zeroed first so the query is seen to rewrite the status.
                     f.s.memory.set_u32(statuses, 0);
                     set_registers(f, sext(statuses));
                 },
                 std::nullopt, [](Shim& f) { EXPECT_EQ(f.word(statuses), 0x00050100u); }},
                {"osContGetReadData", osContGetReadData_morvex, [](Shim& f) { set_registers(f, sext(pads)); },
                 std::nullopt,
                 [](Shim& f) {
                     // Controller 0's record: buttons, then stick x of -1.0 as -127 (0x81) and y
                     // of 0.999 as 126, then errnum 0, with byte 5 untouched.
                     EXPECT_EQ(f.s.memory.u16(pads), 0x8001);
                     EXPECT_EQ(f.s.memory.u8(pads + 2), 0x81); // -127
                     EXPECT_EQ(f.s.memory.u8(pads + 3), 126);
                     EXPECT_EQ(f.s.memory.u8(pads + 4), 0);
                     EXPECT_EQ(f.s.memory.u8(pads + 5), 0xEE);
                     // Pad 1 is absent: its record, error byte included, keeps what it held.
                     for (uint32_t i = 6; i < 24; i++) {
                         EXPECT_EQ(f.s.memory.u8(pads + i), 0xEE) << i;
                     }
                 }},
                {"osContSetCh takes the low byte", osContSetCh_morvex, [](Shim& f) { set_registers(f, 0x100); }, 0},
                {"osContGetReadData with no channels", osContGetReadData_morvex,
                 [](Shim& f) {
                     // After osContSetCh with a0 = 0x100 only the low byte counts, leaving no
                     // channels, so read-data writes nothing.
                     f.s.memory.set_u32(pads, 0xEEEEEEEEu);
                     set_registers(f, sext(pads));
                 },
                 std::nullopt, [](Shim& f) { EXPECT_EQ(f.word(pads), 0xEEEEEEEEu); }},
                {"osContReset", osContReset_morvex, [](Shim& f) { set_registers(f, sext(queue), sext(statuses)); }, 0},
                {"osMotorInit", osMotorInit_morvex, [](Shim& f) { set_registers(f, sext(queue), sext(pfs), 0); }, 0,
                 [](Shim& f) {
                     // Channel 0's record gets status 8 and the queue address. The next rows use a
                     // second record at pfs+0x80 on empty channel 1: init fails on it with 4, and
                     // start then refuses it with 5.
                     EXPECT_EQ(f.word(pfs), 8u);
                     EXPECT_EQ(f.word(pfs + 4), queue);
                 }},
                {"osMotorInit on an empty channel", osMotorInit_morvex,
                 [](Shim& f) { set_registers(f, sext(queue), sext(pfs + 0x80), 1); }, 4},
                {"osMotorStart", osMotorStart_morvex, [](Shim& f) { set_registers(f, sext(pfs)); }, 0},
                {"osMotorStop", osMotorStop_morvex, [](Shim& f) { set_registers(f, sext(pfs)); }, 0},
                {"__osMotorAccess", __osMotorAccess_morvex, [](Shim& f) { set_registers(f, sext(pfs), 1); }, 0},
                {"osMotorStart uninitialised", osMotorStart_morvex, [](Shim& f) { set_registers(f, sext(pfs + 0x80)); },
                 5,
                 [](Shim&) {
                     // Start, stop and access with 1 reach the shell as on, off and on; the
                     // refused start adds nothing.
                     EXPECT_EQ(rumbles, (std::vector<std::pair<int, bool>>{{0, true}, {0, false}, {0, true}}));
                 }},
                {"morvex_set_current_frame_poll_id", morvex_set_current_frame_poll_id, [](Shim&) {}, std::nullopt},
                {"morvex_measure_latency", morvex_measure_latency, [](Shim&) {}, std::nullopt},
            });
    });
}

TEST(SdkEntryPoints, Threads) {
    expect_in_fresh_process([] {
        Shim f;
        // Static so the capture-less guest function can reach them.
        static std::binary_semaphore started{0};
        static uint64_t seen_a0 = 0;
        static uint64_t seen_sp = 0;
        // The entry records a0 and sp, signals, then sleeps forever, so the started thread never
        // returns from it.
        register_guest_function(entry, [](uint8_t*, morvex_context* ctx) {
            seen_a0 = ctx->r4;
            seen_sp = ctx->r29;
            started.release();
            while (true) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        });
        run_rows(
            f,
            {
                {"osCreateThread", osCreateThread_morvex,
                 [](Shim& f) {
                     // a0 is the thread record, a1 the id 7, a2 the entry and a3 the argument
                     // 0x1234. The stack words give the stack top 0x80500000 and the priority -3.
                     set_registers(f, sext(thread), 7, sext(entry), 0x1234);
                     f.stack(0, 0x80500000u);
                     f.stack(1, static_cast<uint32_t>(-3));
                 },
                 std::nullopt,
                 [](Shim& f) {
                     // Id at +0x14, priority at +0x04, and the saved sp at +0x28, 16 bytes below
                     // the given stack top.
                     EXPECT_EQ(f.word(thread + 0x14), 7u);
                     EXPECT_EQ(f.word(thread + 0x04), static_cast<uint32_t>(-3));
                     EXPECT_EQ(f.word(thread + 0x28), 0x80500000u - 16);
                     // +0x20 holds a nonzero 64-bit value after creation, which the destroy row
                     // expects cleared.
                     EXPECT_NE(f.s.memory.u64(thread + 0x20), 0u);
                 }},
                {"osGetThreadPri", osGetThreadPri_morvex, [](Shim& f) { set_registers(f, sext(thread)); }, sext(-3)},
                {"osGetThreadId", osGetThreadId_morvex, [](Shim& f) { set_registers(f, sext(thread)); }, 7},
                {"osSetThreadPri", osSetThreadPri_morvex, [](Shim& f) { set_registers(f, sext(thread), 5); },
                 std::nullopt, [](Shim& f) { EXPECT_EQ(f.word(thread + 0x04), 5u); }},
                {"osStopThread of another thread", osStopThread_morvex, [](Shim& f) { set_registers(f, sext(thread)); },
                 std::nullopt},
                {"osYieldThread", osYieldThread_morvex, [](Shim&) {}, std::nullopt},
                {"osStartThread", osStartThread_morvex, [](Shim& f) { set_registers(f, sext(thread)); }, std::nullopt,
                 [](Shim&) {
                     // Waits a bounded time for the new thread to reach its entry. The entry must
                     // see the argument in a0 and the stack top less 16 in sp.
                     ASSERT_TRUE(started.try_acquire_for(morvex::test::stuck_limit));
                     EXPECT_EQ(seen_a0, 0x1234u);
                     EXPECT_EQ(seen_sp, sext(0x80500000u - 16));
                 }},
            });
        // Created but never started, so destroying it is checked apart from the running thread.
        osCreateThread(f.rdram(), unstarted_thread, 8, entry, 0, 0x80480000u, 1);
        run_rows(f, {
                        {"osDestroyThread", osDestroyThread_morvex,
                         [](Shim& f) { set_registers(f, sext(unstarted_thread)); }, std::nullopt,
                         [](Shim& f) { EXPECT_EQ(f.s.memory.u64(unstarted_thread + 0x20), 0u); }},
                    });
    });
}

} // namespace
} // namespace tessavarine::test
