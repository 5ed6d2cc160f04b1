#pragma once
// The coprocessor state that translated code cannot keep by itself: the COP0
// Status register (only the FPU register-mode bit may change) and the FPU
// rounding mode, which is the host thread's rounding mode.

#include <cstdint>

#include "morvex_abi/context.h"

extern "C" {
// MTC0 to Status. Flipping bit 26 (FR) switches how odd FPU registers are found;
// any other changed bit is fatal.
void cop0_status_write(morvex_context* ctx, uint32_t value);
// MFC0 from Status.
uint32_t cop0_status_read(morvex_context* ctx);
// CTC1 to the FPU control/status register: its two low bits (RM) pick the host
// rounding mode (0 nearest, 1 toward zero, 2 toward +inf, 3 toward -inf).
void set_cop1_cs(uint32_t value);
// CFC1 from the FPU control/status register: the RM bits of the host's current
// rounding mode.
uint32_t get_cop1_cs();
}
