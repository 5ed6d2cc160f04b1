#pragma once
// SDK records the runtime reads in place in RDRAM. Game code holds N64 addresses
// only, so every link, queue and buffer named here is a 32-bit N64 address.

#include <cstddef>
#include <cstdint>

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

// The SDK's message queue: a ring of 32-bit messages with two waiting lists.
// All fields are whole words, so a host pointer to it reads them directly.
struct OSMesgQueue {
    uint32_t mtqueue;   // 0x00 threads waiting to receive
    uint32_t fullqueue; // 0x04 threads waiting to send
    int32_t validCount; // 0x08
    int32_t first;      // 0x0C index of the first valid message
    int32_t msgCount;   // 0x10 capacity
    uint32_t msg;       // 0x14 N64 address of the message array
};
static_assert(sizeof(OSMesgQueue) == 0x18);

// The SDK's RSP task record: sixteen words, so a host copy of its 64 bytes
// reads the same as the record in RDRAM.
struct OSTask {
    uint32_t type; // 1 graphics, 2 audio
    uint32_t flags;
    uint32_t ucode_boot;
    uint32_t ucode_boot_size;
    uint32_t ucode;
    uint32_t ucode_size;
    uint32_t ucode_data;
    uint32_t ucode_data_size;
    uint32_t dram_stack;
    uint32_t dram_stack_size;
    uint32_t output_buff;
    uint32_t output_buff_size;
    uint32_t data_ptr;
    uint32_t data_size;
    uint32_t yield_data_ptr;
    uint32_t yield_data_size;
};
static_assert(sizeof(OSTask) == 64);
static_assert(offsetof(OSTask, data_ptr) == 0x30);

namespace tessavarine::ultra {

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

// OSMesgQueue field offsets (all 32-bit words).
inline constexpr uint32_t mq_receive_waiters = 0x00;
inline constexpr uint32_t mq_send_waiters = 0x04;
inline constexpr uint32_t mq_valid_count = 0x08;
inline constexpr uint32_t mq_first = 0x0C;
inline constexpr uint32_t mq_capacity = 0x10;
inline constexpr uint32_t mq_messages = 0x14;

// OSTimer fields the runtime uses; the 64-bit ones are native 64-bit words.
inline constexpr uint32_t timer_interval = 0x08;
inline constexpr uint32_t timer_fire_time = 0x10;
inline constexpr uint32_t timer_mq = 0x18;
inline constexpr uint32_t timer_msg = 0x1C;

// OSViMode: a type byte, nine words of timing and two field blocks of five words.
inline constexpr uint32_t vi_mode_type = 0x00; // byte
inline constexpr uint32_t vi_mode_ctrl = 0x04;
inline constexpr uint32_t vi_mode_width = 0x08;
inline constexpr uint32_t vi_mode_burst = 0x0C;
inline constexpr uint32_t vi_mode_v_sync = 0x10;
inline constexpr uint32_t vi_mode_h_sync = 0x14;
inline constexpr uint32_t vi_mode_leap = 0x18;
inline constexpr uint32_t vi_mode_h_start = 0x1C;
inline constexpr uint32_t vi_mode_x_scale = 0x20;
inline constexpr uint32_t vi_mode_v_current = 0x24;
inline constexpr uint32_t vi_mode_fields = 0x28;
inline constexpr uint32_t vi_field_size = 0x14;
inline constexpr uint32_t vi_field_origin = 0x00;
inline constexpr uint32_t vi_field_y_scale = 0x04;
inline constexpr uint32_t vi_field_v_start = 0x08;
inline constexpr uint32_t vi_field_v_burst = 0x0C;
inline constexpr uint32_t vi_field_v_intr = 0x10;
inline constexpr uint32_t vi_mode_size = vi_mode_fields + 2 * vi_field_size;

// The SDK's OS_MESG_BLOCK: only this flag value makes a queue call wait.
inline constexpr int32_t mesg_block = 1;

} // namespace tessavarine::ultra
