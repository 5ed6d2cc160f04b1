/*
 * F3D with vertex indices in 5-byte steps. setup replaces the vertex, triangle and quad decoders,
 * moves the two half-word commands one opcode lower and empties 0xB4. index5 masks to one byte and
 * divides by 5.
 */
#include "vesk_dl/vesk_gbi.h"
#include "vesk_dl/vesk_gbi_f3d.h"
#include "vesk_dl/vesk_state.h"

namespace Vesk::GBI_F3DWAVE {

namespace {

// This microcode's vertex indices count 5-byte steps.
uint32_t index5(uint32_t byte) { return (byte & 0xFF) / 5; }

// Bytes 2, 1 and 0 of the word are the indices. Example: 0x000A0F14 gives vertices 2, 3 and 4.
void drawBytes210(State* state, uint32_t word) {
    state->rsp->drawIndexedTri(index5(word >> 16), index5(word >> 8), index5(word));
}

} // namespace

void setup(GBI* gbi) {
    GBI_F3D::setup(gbi);
    gbi->map[0x04] = vertex;
    gbi->map[0xBF] = tri1;
    gbi->map[0xB1] = tri2;
    gbi->map[0xB5] = quad;
    // The half words sit one command byte lower.
    gbi->map[0xB2] = GBI_F3D::rdpHalf2;
    gbi->map[0xB3] = GBI_F3D::rdpHalf1;
    // Emptied so that F3D's rdpHalf1 no longer sits at 0xB4.
    gbi->map[0xB4] = nullptr;
}

void vertex(State* state, DisplayList** dl) {
    const DisplayList* c = *dl;
    // The count comes from bits 9-15, and the first slot is bits 16-23 divided by 5.
    state->rsp->setVertex(c->w1, c->p0(9, 7), c->p0(16, 8) / 5);
}

void tri1(State* state, DisplayList** dl) { drawBytes210(state, (*dl)->w1); }

void tri2(State* state, DisplayList** dl) {
    drawBytes210(state, (*dl)->w0);
    drawBytes210(state, (*dl)->w1);
}

void quad(State* state, DisplayList** dl) {
    const uint32_t w1 = (*dl)->w1;
    const uint32_t a = index5(w1 >> 24), b = index5(w1 >> 16), c = index5(w1 >> 8), d = index5(w1);
    state->rsp->drawIndexedTri(a, b, c);
    state->rsp->drawIndexedTri(a, c, d);
}

} // namespace Vesk::GBI_F3DWAVE
