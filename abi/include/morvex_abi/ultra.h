#pragma once
// The SDK's records and constants that the runtime, the game's code and the
// microcode share. Game code holds N64 addresses only, so every link, queue and
// buffer named here is a 32-bit N64 address.

#include <cstddef>
#include <cstdint>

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
    uint32_t type; // task_graphics or task_audio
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

namespace morvex::ultra {

// OS_MESG_NOBLOCK and OS_MESG_BLOCK: only the blocking value makes a queue call
// wait.
inline constexpr int32_t mesg_noblock = 0;
inline constexpr int32_t mesg_block = 1;
// What osRecvMesg and osSendMesg return when they would have had to wait.
inline constexpr int32_t no_message = -1;

// OS_EVENT numbers for osSetEventMesg.
inline constexpr uint32_t event_sp = 4;
inline constexpr uint32_t event_si = 5;
inline constexpr uint32_t event_ai = 6;
inline constexpr uint32_t event_vi = 7;
inline constexpr uint32_t event_pi = 8;
inline constexpr uint32_t event_dp = 9;

// OSTask types.
inline constexpr uint32_t task_graphics = 1;
inline constexpr uint32_t task_audio = 2;

// OS_READ: a PI transfer from the cartridge into RDRAM.
inline constexpr uint32_t pi_read = 0;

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

} // namespace morvex::ultra
