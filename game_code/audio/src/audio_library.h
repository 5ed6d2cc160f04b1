#pragma once
// What the audio library's source files share: writing a command of the audio
// command list, and the calls that go through the handler addresses stored in
// filter and client records.

#include <cstdint>

#include "game_audio/memory_map.h"
#include "game_common/call.h"
#include "game_sdk/functions.h"
#include "morvex_abi/audio_command.h"

namespace quellmar::audio {

// Parameter codes of the filters' set_param handlers.
enum filter_param : uint32_t {
    param_set_source = 1,
    param_add_source = 2,
    param_add_update = 3,
    param_reset = 4,
    param_set_wave_table = 5,
    param_set_output = 6,
    param_set_pitch = 7,
    param_unity_pitch = 8,
    param_start = 9,
};

// Filter type codes written at construction.
enum filter_type : uint32_t {
    filter_load = 0,
    filter_resample = 1,
    filter_save = 3,
    filter_envmix = 4,
    filter_reverb = 5,
    filter_aux_bus = 6,
    filter_main_bus = 7,
};

// DMEM operands of the buffers the filters share (offsets from the microcode's
// buffer base); each holds 160 samples.
inline constexpr uint16_t dmem_main_0 = 0x000;
inline constexpr uint16_t dmem_main_1 = 0x140;
inline constexpr uint16_t dmem_modulated = 0x280;
inline constexpr uint16_t dmem_dry_left = 0x440;
inline constexpr uint16_t dmem_dry_right = 0x580;
inline constexpr uint16_t dmem_wet_left = 0x6C0;
inline constexpr uint16_t dmem_wet_right = 0x800;

// What the sequence reader reads: the types of its events, and the status and
// meta type of a tempo change.
enum seq_event_type : int16_t {
    seq_midi_event = 1,
    seq_tempo_event = 3,
    seq_end_event = 4,
};
inline constexpr uint8_t status_meta = 0xFF;
inline constexpr uint8_t meta_tempo = 0x51;

// The sample and microsecond clocks are 32-bit values that wrap around as the
// console's registers do; times are compared through their difference.
constexpr int32_t wrapping_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrapping_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Appends one command at `cmd`; returns the address behind it.
inline uint32_t emit(uint8_t* rdram, uint32_t cmd, uint32_t w0, uint32_t w1) {
    write_u32(rdram, cmd, w0);
    write_u32(rdram, cmd + 4, w1);
    return cmd + 8;
}

// The opcode in the top byte of a command's first word.
constexpr uint32_t op(audio_opcode opcode) { return uint32_t{opcode} << 24; }

// A call of a routine that takes four words and the command pointer on the
// guest stack as its fifth argument, and returns the new command pointer.
inline uint32_t call_with_commands(uint8_t* rdram, morvex_context* ctx, morvex_func_t* function, uint32_t w0,
                                   uint32_t w1, uint32_t w2, uint32_t w3, uint32_t cmd) {
    GuestFrame frame(ctx, 0x18);
    CallArguments(rdram, ctx).u32(w0).u32(w1).u32(w2).u32(w3).u32(cmd);
    function(rdram, ctx);
    return result_u32(ctx);
}

// Pulls `filter` for n samples through its pull handler. Returns the new
// command pointer.
inline uint32_t pull_filter(uint8_t* rdram, morvex_context* ctx, uint32_t filter, uint32_t output_operand, int32_t n,
                            int32_t sample_time, uint32_t cmd) {
    return call_with_commands(rdram, ctx, get_function(static_cast<int32_t>(read(rdram, filter, audio_filter::pull))),
                              filter, output_operand, static_cast<uint32_t>(n), static_cast<uint32_t>(sample_time),
                              cmd);
}

// Calls `filter`'s parameter handler.
inline void set_filter_param(uint8_t* rdram, morvex_context* ctx, uint32_t filter, uint32_t code, uint32_t value) {
    CallArguments(rdram, ctx).u32(filter).u32(code).u32(value);
    call_function(rdram, ctx, read(rdram, filter, audio_filter::set_param));
}

// Passes a parameter on to the filter's source, when it has one.
inline void forward_param(uint8_t* rdram, morvex_context* ctx, uint32_t filter, uint32_t code, uint32_t value) {
    const uint32_t source = read(rdram, filter, audio_filter::source);
    if (source != 0) {
        set_filter_param(rdram, ctx, source, code, value);
    }
}

// List changes that interrupts could see run with interrupts masked on the
// console; here the mask calls do nothing, but they are made in the same
// places.
class MaskedInterrupts {
public:
    MaskedInterrupts(uint8_t* rdram, morvex_context* ctx)
        : rdram_(rdram), ctx_(ctx), previous_(call_game(rdram, ctx, osSetIntMask_morvex, 1)) {}
    ~MaskedInterrupts() { call_game(rdram_, ctx_, osSetIntMask_morvex, previous_); }
    MaskedInterrupts(const MaskedInterrupts&) = delete;
    MaskedInterrupts& operator=(const MaskedInterrupts&) = delete;

private:
    uint8_t* rdram_;
    morvex_context* ctx_;
    uint32_t previous_;
};

// The heap allocation every constructor of the library makes: one block of
// count x size bytes. The debug build's file and line words are passed on.
uint32_t heap_alloc(uint8_t* rdram, morvex_context* ctx, uint32_t heap, int32_t count, int32_t size, uint32_t line = 0);

// Takes a pending item out of an event queue: its delta passes to its
// successor, so the events behind it keep their times, and the item goes back
// to the free list.
void remove_pending_item(uint8_t* rdram, morvex_context* ctx, uint32_t queue, uint32_t item);

// Posts an event of `type` whose message words +0x04, +0x08 and +0x0C are
// `w1` to `w3`, built on the guest stack, into `queue` after `delta`.
void post_audio_event(uint8_t* rdram, morvex_context* ctx, uint32_t queue, int16_t type, uint32_t w1, uint32_t w2,
                      uint32_t w3, int32_t delta);

// The first pending item of an event queue (0 when none), and the event an
// item carries.
inline uint32_t first_pending(uint8_t* rdram, uint32_t queue) {
    return read(rdram, queue + event_queue::allocList.offset, audio_link::next);
}
inline uint32_t event_of(uint32_t item) { return item + event_item::evt.offset; }

// The revision of the bank files the library reads: "B1".
inline constexpr int16_t bank_revision = 0x4231;

// The pointer arrays that close the bank records; their lengths are the
// records' counts.
inline constexpr uint32_t bank_file_banks = 0x04;
inline constexpr uint32_t sound_bank_instruments = 0x0C;
inline constexpr uint32_t instrument_sounds = 0x10;
inline uint32_t pointer_entry(uint32_t record, uint32_t array, int32_t index) {
    return record + array + 4 * static_cast<uint32_t>(index);
}

} // namespace quellmar::audio
