/*
 * F3DEX2 with opcode 0x04 changed from branchZ to branchW, which also takes its target from the
 * preceding rdpHalf1.
 */
#include "vesk_dl/vesk_gbi.h"
#include "vesk_dl/vesk_gbi_f3dex.h"
#include "vesk_dl/vesk_state.h"

namespace Vesk::GBI_F3DZEX2 {

void setup(GBI* gbi) {
    GBI_F3DEX2::setup(gbi);
    gbi->map[0x04] = branchW;
}

void branchW(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    state->rsp->branchW(state->rdpHalf1, uint16_t(c->p0(1, 7)), c->w1, dl);
}

} // namespace Vesk::GBI_F3DZEX2
