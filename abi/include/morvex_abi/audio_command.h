#pragma once
// The audio command list: the one interface between the synthesizer, which
// writes it in RDRAM once per audio frame, and the audio microcode. Each command
// is two big-endian words; the microcode dispatches on bits 30-24 of the first.

#include <cstdint>

struct audio_command {
    uint32_t w0; // bits 31-24 opcode, 23-16 flags, 15-0 operand A
    uint32_t w1; // segmented RDRAM address, or two 16-bit operands
};

enum audio_opcode : uint8_t {
    AUDIO_CMD_NOOP = 0x00,
    AUDIO_CMD_ADPCM_DECODE = 0x01,
    AUDIO_CMD_CLEAR = 0x02,
    AUDIO_CMD_ENVELOPE_MIX = 0x03,
    AUDIO_CMD_LOAD = 0x04,
    AUDIO_CMD_RESAMPLE = 0x05,
    AUDIO_CMD_SAVE = 0x06,
    AUDIO_CMD_SET_SEGMENT = 0x07,
    AUDIO_CMD_SET_BUFFER = 0x08,
    AUDIO_CMD_SET_VOLUME = 0x09,
    AUDIO_CMD_DMEM_MOVE = 0x0A,
    AUDIO_CMD_LOAD_BOOK = 0x0B,
    AUDIO_CMD_MIX = 0x0C,
    AUDIO_CMD_INTERLEAVE = 0x0D,
    AUDIO_CMD_POLE_FILTER = 0x0E,
    AUDIO_CMD_SET_LOOP = 0x0F,
};

// Flag bits (w0 bits 23-16); their meaning depends on the command.
enum audio_flag : uint8_t {
    AUDIO_FLAG_INIT = 0x01,
    AUDIO_FLAG_LOOP = 0x02,     // ADPCM decode: start from the loop state
    AUDIO_FLAG_CONTINUE = 0x02, // resample: the kept input bytes follow the history
    AUDIO_FLAG_LEFT = 0x02,     // set volume
    AUDIO_FLAG_VOLUME = 0x04,   // set volume
    AUDIO_FLAG_AUX = 0x08,      // set buffer, set volume, envelope mix
};

// DMEM layout shared by the list's writer and the microcode.
inline constexpr uint32_t AUDIO_BUFFER_BASE = 0x5C0;
inline constexpr uint32_t audio_segment_table = 0x320;
inline constexpr uint32_t audio_segment_count = 16;
inline constexpr uint32_t audio_state_area = 0x360;
inline constexpr uint32_t audio_command_buffer = 0x380;
inline constexpr uint32_t audio_command_chunk = 320;
inline constexpr uint32_t audio_book_area = 0x4C0;
inline constexpr uint32_t audio_scratch_area = 0xF90;
inline constexpr uint32_t audio_task_copy = 0xFC0;
// Bytes of microcode data the runtime copies to DMEM before every task.
inline constexpr uint32_t audio_data_segment_size = 0xF80;

// Builds the first word of a command.
constexpr uint32_t audio_command_word(uint8_t opcode, uint8_t flags, uint16_t operand) {
    return (uint32_t{opcode} << 24) | (uint32_t{flags} << 16) | operand;
}
