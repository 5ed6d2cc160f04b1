// The audio microcode's frame: the fetch loop over the command list, the
// dispatch through the data segment's jump table and the error report.

#include "rsp/aspMain.h"

#include <cstdio>

#include "asp_entry_points.h"
#include "asp_handlers.h"

namespace morvex::rsp {
namespace {

// Printed in the error report as the place of the failing jump.
constexpr const char* source_path = "rsp/src/aspMain.cpp";

void report_unhandled(const AspMachine& m, uint32_t target, int line) {
    std::printf("Unhandled jump target 0x%04X in microcode aspMain, coming from [%s:%d]\n", target, source_path, line);
    const auto& r = m.r;
    std::printf("Register dump: r0  = %08X r1  = %08X r2  = %08X r3  = %08X r4  = %08X r5  = %08X "
                "r6  = %08X r7  = %08X\n"
                "               r8  = %08X r9  = %08X r10 = %08X r11 = %08X r12 = %08X r13 = %08X "
                "r14 = %08X r15 = %08X\n"
                "               r16 = %08X r17 = %08X r18 = %08X r19 = %08X r20 = %08X r21 = %08X "
                "r22 = %08X r23 = %08X\n"
                "               r24 = %08X r25 = %08X r26 = %08X r27 = %08X r28 = %08X r29 = %08X "
                "r30 = %08X r31 = %08X\n",
                r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13], r[14], r[15],
                r[16], r[17], r[18], r[19], r[20], r[21], r[22], r[23], r[24], r[25], r[26], r[27], r[28], r[29], r[30],
                r[31]);
    std::fflush(stdout);
}

bool jump(AspMachine& m, uint32_t target, int line);

// Runs the microcode at an IMEM address. Only the low 12 bits of a jump
// count. Continuation points reached from the jump table run the rest of
// their handler on whatever the registers and DMEM hold.
bool run_at(AspMachine& m, uint32_t target, int line) {
    switch (target & 0xFFF) {
    case imem::task_start: m.set_u32(audio_segment_table, 0); [[fallthrough]];
    case imem::chunk_start: m.r[reg::cursor] = audio_command_buffer; return true;
    case imem::after_fetch: return jump(m, m.r[reg::resume], line);
    case imem::noop:
    case imem::load_done:
    case imem::save_done:
    case imem::load_book_done:
    case imem::adpcm_state_saved:
    case imem::pole_filter_state_saved:
    case imem::resample_state_saved:
    case imem::envelope_state_saved: return true;
    case imem::adpcm_decode: adpcm_decode(m); return true;
    case imem::adpcm_state_loaded: adpcm_decode_resume(m); return true;
    case imem::clear: clear(m); return true;
    case imem::envelope_mix: envelope_mix(m); return true;
    case imem::envelope_state_loaded: envelope_mix_resume(m); return true;
    case imem::load: load(m); return true;
    case imem::resample: resample(m); return true;
    case imem::resample_state_loaded: resample_resume(m); return true;
    case imem::save: save(m); return true;
    case imem::set_segment: set_segment(m); return true;
    case imem::set_buffer: set_buffer(m); return true;
    case imem::set_volume: set_volume(m); return true;
    case imem::dmem_move: dmem_move(m); return true;
    case imem::load_book: load_book(m); return true;
    case imem::mix: mix(m); return true;
    case imem::interleave: interleave(m); return true;
    case imem::pole_filter: pole_filter(m); return true;
    case imem::pole_filter_state_loaded: pole_filter_resume(m); return true;
    case imem::set_loop: set_loop(m); return true;
    default: return false;
    }
}

bool jump(AspMachine& m, uint32_t target, int line) {
    if (run_at(m, target, line)) {
        return true;
    }
    report_unhandled(m, target, line);
    return false;
}

// Fetches the next chunk of the list into the command buffer.
bool fetch_chunk(AspMachine& m, bool task_start) {
    const int32_t left = static_cast<int32_t>(m.r[reg::list_left]);
    const int32_t length =
        left <= static_cast<int32_t>(audio_command_chunk) ? left : static_cast<int32_t>(audio_command_chunk);
    m.r[reg::chunk_left] = static_cast<uint32_t>(length);
    m.dma_read(audio_command_buffer, m.r[reg::command], length);
    m.r[reg::resume] = task_start ? imem::task_start : imem::chunk_start;
    return jump(m, imem::after_fetch, __LINE__);
}

uint32_t run_task(AspMachine& m) {
    m.r[reg::command] = m.u32(audio_task_copy + 0x30);
    m.r[reg::list_left] = m.u32(audio_task_copy + 0x34);
    // An empty list has no command to run; dispatching from the buffer would
    // replay whatever the data segment left there.
    if (static_cast<int32_t>(m.r[reg::list_left]) <= 0) {
        return AUDIO_EXIT_FINISHED;
    }
    bool task_start = true;
    for (;;) {
        if (!fetch_chunk(m, task_start)) {
            return AUDIO_EXIT_UNHANDLED_JUMP;
        }
        task_start = false;
        do {
            const uint32_t cursor = m.r[reg::cursor];
            m.r[reg::w0] = m.u32(cursor);
            m.r[reg::w1] = m.u32(cursor + 4);
            m.r[reg::command] += 8;
            m.r[reg::cursor] = cursor + 8;
            m.r[reg::list_left] -= 8;
            m.r[reg::chunk_left] -= 8;
            const uint32_t opcode = (m.r[reg::w0] >> 24) & 0x7F;
            m.r[reg::jump] = static_cast<uint32_t>(static_cast<int32_t>(m.s16(0x010 + 2 * opcode)));
            if (!jump(m, m.r[reg::jump], __LINE__)) {
                return AUDIO_EXIT_UNHANDLED_JUMP;
            }
        } while (static_cast<int32_t>(m.r[reg::chunk_left]) > 0);
        if (static_cast<int32_t>(m.r[reg::list_left]) < 1) {
            return AUDIO_EXIT_FINISHED;
        }
    }
}

} // namespace
} // namespace morvex::rsp

uint32_t aspMain(uint8_t* rdram, uint32_t /*ucode_address*/) {
    morvex::rsp::AspMachine machine;
    machine.rdram = rdram;
    machine.dmem = dmem;
    return morvex::rsp::run_task(machine);
}
