/*
 * F3D with its own vertex load, a vertex-color command at 0x07, and F3DGOLDEN's triangle batch at
 * 0xB1. The vertex fields use F3D's layout but go to the RSP's PD methods.
 */
#include "vesk_dl/vesk_gbi.h"
#include "vesk_dl/vesk_gbi_f3d.h"
#include "vesk_dl/vesk_state.h"

namespace Vesk::GBI_F3DPD {

void setup(GBI* gbi) {
    GBI_F3D::setup(gbi);
    gbi->map[0x04] = vertex;
    gbi->map[0x07] = vertexColor;
    gbi->map[0xB1] = GBI_F3DGOLDEN::triX;
}

void vertex(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    state->rsp->setVertexPD(c->w1, c->p0(20, 4) + 1, c->p0(16, 4));
}

void vertexColor(State* state, DisplayList** dl) { state->rsp->setVertexColorPD((*dl)->w1); }

} // namespace Vesk::GBI_F3DPD
