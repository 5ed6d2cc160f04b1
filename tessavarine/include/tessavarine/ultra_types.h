#pragma once
// The SDK's thread record as the runtime keeps it in RDRAM, beside the SDK
// records and constants every layer shares.

#include <cstddef>
#include <cstdint>

#include "morvex_abi/ultra.h"

namespace tessavarine {
struct UltraThreadContext;
}

// The SDK's thread record. Whole 32-bit words may be read through a host pointer
// to it (RDRAM keeps big-endian words as host words); the two halfwords at 0x10
// sit swapped in host memory, which the field order below already reflects.
struct OSThread_t {
    uint32_t next;    // 0x00 next thread of the queue this one stands in, 0 = last
    int32_t priority; // 0x04 higher runs first
    uint32_t queue;   // 0x08 head word of that queue, 0xFFFFFFFF = run queue, 0 = none
    uint32_t tlnext;  // 0x0C
    uint16_t flags;   // guest 0x12
    uint16_t state;   // guest 0x10: 0 until started, then 1
    int32_t id;       // 0x14
    int32_t fp;       // 0x18
    uint32_t thprof;  // 0x1C
    // 0x20: the native side of the thread, null once it was destroyed or ended.
    tessavarine::UltraThreadContext* context;
    uint32_t sp; // 0x28 initial stack pointer
};
static_assert(offsetof(OSThread_t, priority) == 0x04);
static_assert(offsetof(OSThread_t, queue) == 0x08);
static_assert(offsetof(OSThread_t, id) == 0x14);
static_assert(offsetof(OSThread_t, context) == 0x20);
static_assert(offsetof(OSThread_t, sp) == 0x28);

namespace tessavarine::ultra {

// The shared SDK constants, reachable as tessavarine::ultra:: too.
using namespace morvex::ultra;

// OSThread_t field offsets as the runtime addresses them.
inline constexpr uint32_t thread_next = 0x00;
inline constexpr uint32_t thread_priority = 0x04;
inline constexpr uint32_t thread_queue = 0x08;
inline constexpr uint32_t thread_state = 0x10; // halfword
inline constexpr uint32_t thread_id = 0x14;
inline constexpr uint32_t thread_context = 0x20; // host pointer over two words
inline constexpr uint32_t thread_sp = 0x28;

// The queue word value naming the run queue.
inline constexpr uint32_t run_queue = 0xFFFFFFFFu;

} // namespace tessavarine::ultra
