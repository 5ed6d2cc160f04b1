#pragma once
// The F3DEX command family, which keeps F3D's numbering and adds two-triangle
// commands, vertex modification, a depth-conditional branch and a microcode
// load; and the F3DEX2 family, which renumbers every command and packs its
// operands differently, with its variants F3DZEX2 and L3DEX2.

#include "vesk_dl/vesk_display_list.h"

namespace Vesk {

struct GBI;

namespace GBI_F3DEX {

// vesk_gbi_f3dex.cpp
void setup(GBI* gbi);
// The triangle whose three index bytes (twice the vertex numbers) are the low
// three bytes of the word.
void drawTriangleOf(State* state, uint32_t word);
void vertex(State* state, DisplayList** dl);
void modifyVertex(State* state, DisplayList** dl);
void tri1(State* state, DisplayList** dl);
void tri2(State* state, DisplayList** dl);
void quad(State* state, DisplayList** dl);
void cullDl(State* state, DisplayList** dl);
// Branches to the list in the first RDP half word when the vertex is nearer.
void branchZ(State* state, DisplayList** dl);
// Loads the microcode at w1 with its data at the first RDP half word; the
// walk continues under the new family.
void loadUCode(State* state, DisplayList** dl);

} // namespace GBI_F3DEX

namespace GBI_F3DEX2 {

// vesk_gbi_f3dex2.cpp
void setup(GBI* gbi);
// Clip ratio 2 on every edge.
void reset(State* state);
void vertex(State* state, DisplayList** dl);
void tri1(State* state, DisplayList** dl);
void tri2(State* state, DisplayList** dl);
void quad(State* state, DisplayList** dl);
void line3D(State* state, DisplayList** dl);
// The model-view-projection command of the H variants.
void special1(State* state, DisplayList** dl);
void dmaIO(State* state, DisplayList** dl);
void texture(State* state, DisplayList** dl);
void popMatrix(State* state, DisplayList** dl);
void geometryMode(State* state, DisplayList** dl);
// The push bit arrives inverted.
void matrix(State* state, DisplayList** dl);
void moveWord(State* state, DisplayList** dl);
void moveMem(State* state, DisplayList** dl);
void setOtherModeL(State* state, DisplayList** dl);
void setOtherModeH(State* state, DisplayList** dl);
void setOtherMode(State* state, DisplayList** dl);

} // namespace GBI_F3DEX2

namespace GBI_F3DZEX2 {

// vesk_gbi_f3dzex2.cpp
void setup(GBI* gbi);
// Branches on the vertex's w instead of its depth.
void branchW(State* state, DisplayList** dl);

} // namespace GBI_F3DZEX2

namespace GBI_L3DEX2 {

// vesk_gbi_l3dex2.cpp
void setup(GBI* gbi);
void line3D(State* state, DisplayList** dl);

} // namespace GBI_L3DEX2

} // namespace Vesk
