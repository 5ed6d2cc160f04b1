#pragma once

namespace N64Morvex {

// One-time set-up before the first translation: the decoder reports beq, bne,
// or/addu/daddu, nor and bgezal rather than the aliases beqz, bnez, move, not
// and bal, and keeps b and negu (the driver and the tables key on those).
void live_recompiler_init();

} // namespace N64Morvex
