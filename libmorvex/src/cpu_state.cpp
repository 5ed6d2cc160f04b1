#include "morvex/cpu_state.h"

#include <cfenv>
#include <cstdio>
#include <cstdlib>

#include "morvex_abi/stop.h"

namespace {

constexpr uint32_t status_fr_bit = 0x04000000u;

// Indexed by the MIPS RM field.
constexpr int host_rounding_modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};

} // namespace

extern "C" {

void cop0_status_write(morvex_context* ctx, uint32_t value) {
    uint32_t changed = ctx->status_reg ^ value;
    if (changed & status_fr_bit) {
        bool fr = (value & status_fr_bit) != 0;
        // With FR clear an odd register is the upper half of the even one below
        // it; with FR set every register stands alone.
        ctx->f_odd = fr ? &ctx->f1.u32l : &ctx->f0.u32h;
        ctx->mips3_float_mode = fr ? 1 : 0;
        changed &= ~status_fr_bit;
    }
    if (changed != 0) {
        morvex::stop_with_line(stdout, EXIT_FAILURE, "Unhandled status register bits changed: 0x%08X\n", changed);
    }
    ctx->status_reg = value;
}

uint32_t cop0_status_read(morvex_context* ctx) { return ctx->status_reg; }

void set_cop1_cs(uint32_t value) { std::fesetround(host_rounding_modes[value & 3]); }

uint32_t get_cop1_cs() {
    for (uint32_t rm = 0; rm < 4; rm++) {
        if (std::fegetround() == host_rounding_modes[rm]) {
            return rm;
        }
    }
    return 0;
}

} // extern "C"
