#include "morvex/rsp_microcode.h"

#include <cstdio>
#include <cstring>

namespace morvex::rsp {
namespace {

// Copied once at start-up, before the event threads exist.
callbacks_t microcode_callbacks{};

constexpr uint32_t task_offset = 0xFC0;
constexpr uint32_t microcode_data_size = 0xF80;

// The largest x with a * x * x < 2^44.
uint64_t inverse_root(uint64_t a) {
    constexpr uint64_t limit = 1ull << 44;
    uint64_t low = 0;
    uint64_t high = 1ull << 22; // a >= 256, so x stays below 2^22
    while (low < high) {
        const uint64_t mid = (low + high + 1) / 2;
        if (a * mid * mid < limit) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return low;
}

} // namespace

void set_callbacks(const callbacks_t& callbacks) { microcode_callbacks = callbacks; }

void constants_init() {
    rspReciprocals[0] = 0xFFFF;
    for (uint32_t i = 1; i < 512; i++) {
        const uint64_t quotient = (1ull << 34) / (i + 512);
        rspReciprocals[i] = static_cast<uint16_t>((quotient + 1) >> 8);
    }
    for (uint32_t i = 0; i < 512; i++) {
        const uint64_t a = (i % 2 == 0) ? (i + 512) : (i + 512) / 2;
        rspInverseSquareRoots[i] = static_cast<uint16_t>(inverse_root(a) >> 1);
    }
}

bool run_task(uint8_t* rdram, const OSTask* task) {
    microcode_t* microcode =
        microcode_callbacks.get_rsp_microcode != nullptr ? microcode_callbacks.get_rsp_microcode(task) : nullptr;
    if (microcode == nullptr) {
        std::fprintf(stderr, "No registered RSP ucode for %u (returned `nullptr`)\n", task->type);
        return false;
    }
    std::memcpy(dmem + task_offset, task, sizeof(OSTask));
    // The data address is taken as physical with its low three bits dropped;
    // DMEM and RDRAM keep bytes in the same order, so whole words copy as they are.
    const uint32_t data = task->ucode_data & 0xFFFFF8u;
    std::memcpy(dmem, rdram + data, microcode_data_size);

    const uint32_t exit_reason = microcode(rdram, task->ucode);
    if (exit_reason != 1) {
        std::fprintf(stderr, "RSP ucode %u exited unexpectedly. exit_reason: %i\n", task->type,
                     static_cast<int>(exit_reason));
        return false;
    }
    return true;
}

} // namespace morvex::rsp
