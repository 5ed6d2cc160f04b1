/*
 * Extends F3D. setup runs F3D's setup, replaces its vertex, triangle, quad and cull decoders, and
 * adds triangle pairs, vertex edits, branchZ and microcode loading. Triangle words pack doubled
 * 7-bit vertex numbers, which drawTriangleOf unpacks; F3DEX2 reuses that function. F3D's reset
 * also becomes the reset run on microcode load.
 */
#include "vesk_dl/vesk_gbi_f3dex.h"

#include "vesk_dl/vesk_gbi.h"
#include "vesk_dl/vesk_gbi_f3d.h"
#include "vesk_dl/vesk_interpreter.h"
#include "vesk_dl/vesk_state.h"

namespace Vesk::GBI_F3DEX {

void setup(GBI* gbi) {
    GBI_F3D::setup(gbi);
    gbi->resetFromLoad = GBI_F3D::reset;
    GBIFunction* map = gbi->map;
    map[0x04] = vertex;
    map[0xAF] = loadUCode;
    map[0xB0] = branchZ;
    map[0xB1] = tri2;
    map[0xB2] = modifyVertex;
    map[0xB5] = quad;
    map[0xBE] = cullDl;
    map[0xBF] = tri1;
}

// The indices start at bits 17, 9 and 1, so each byte holds the index times two. Example: the word
// 0x00040608 gives vertices 2, 3 and 4.
void drawTriangleOf(State* state, uint32_t word) {
    state->rsp->drawIndexedTri((word >> 17) & 0x7F, (word >> 9) & 0x7F, (word >> 1) & 0x7F);
}

void vertex(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    // The count comes from bits 10-15 and the first slot from bits 17-23.
    state->rsp->setVertex(c->w1, c->p0(10, 6), c->p0(17, 7));
}

void modifyVertex(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    state->rsp->modifyVertex(uint16_t(c->p0(1, 15)), uint16_t(c->p0(16, 8)), c->w1);
}

void tri1(State* state, DisplayList** dl) { drawTriangleOf(state, (*dl)->w1); }

void tri2(State* state, DisplayList** dl) {
    drawTriangleOf(state, (*dl)->w0);
    drawTriangleOf(state, (*dl)->w1);
}

void quad(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    const uint32_t a = c->p1(25, 7), b = c->p1(17, 7), cc = c->p1(9, 7), d = c->p1(1, 7);
    state->rsp->drawIndexedTri(a, b, cc);
    state->rsp->drawIndexedTri(a, cc, d);
}

void cullDl(State*, DisplayList**) {}

void branchZ(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    // rdpHalf1, stored by an earlier half-word command, supplies the branch target; the RSP may
    // rewrite *dl to take the branch.
    state->rsp->branchZ(state->rdpHalf1, uint16_t(c->p0(1, 11)), c->w1, dl);
}

void loadUCode(State* state, DisplayList** dl) {
    // The interpreter handles this command, not the RSP; the preceding half-word command must have
    // set rdpHalf1.
    state->external.interpreter->loadUCodeGBI((*dl)->w1, state->rdpHalf1, false);
}

} // namespace Vesk::GBI_F3DEX
