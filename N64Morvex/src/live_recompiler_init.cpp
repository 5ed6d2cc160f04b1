/*
 * Sets the MIPS decoder's default options: of the pseudo-instruction forms named here, only b and
 * negu are decoded; the rest keep their base instructions.
 */
#include "N64Morvex/live_recompiler_init.h"

#include "mips_decoder/instruction.h"

namespace N64Morvex {

void live_recompiler_init() {
    mips::DecoderOptions options;
    options.pseudo_beqz = false;
    options.pseudo_bnez = false;
    options.pseudo_move = false;
    options.pseudo_not = false;
    options.pseudo_bal = false;
    options.pseudo_b = true;
    options.pseudo_negu = true;
    mips::set_default_options(options);
}

} // namespace N64Morvex
