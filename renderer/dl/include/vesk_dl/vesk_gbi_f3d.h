#pragma once
// The F3D command family, the family of the game's own microcode, and its
// three variants F3DGOLDEN, F3DPD and F3DWAVE. Several handlers are shared by
// the F3DEX, F3DEX2 and S2DEX families. Each handler decodes one command and
// calls the RSP, the RDP or the frame state; none keeps state of its own.

#include "vesk_dl/vesk_display_list.h"

namespace Vesk {

struct GBI;

namespace GBI_F3D {

// vesk_gbi_f3d.cpp
void setup(GBI* gbi);
// Look-at vectors (0, 1, 0) and (1, 0, 0), fog 256 and 0.
void reset(State* state);
void matrix(State* state, DisplayList** dl);
// Viewport, look-at, lights, or a forced matrix that consumes four commands.
void moveMem(State* state, DisplayList** dl);
void vertex(State* state, DisplayList** dl);
// A call (pushes the return address) or, with bit 16, a branch.
void runDl(State* state, DisplayList** dl);
void sprite2DBase(State* state, DisplayList** dl);
void rdpHalf2(State* state, DisplayList** dl);
void rdpHalf1(State* state, DisplayList** dl);
void quad(State* state, DisplayList** dl);
void clearGeometryMode(State* state, DisplayList** dl);
void setGeometryMode(State* state, DisplayList** dl);
void endDl(State* state, DisplayList** dl);
void setOtherModeL(State* state, DisplayList** dl);
void setOtherModeH(State* state, DisplayList** dl);
void texture(State* state, DisplayList** dl);
// Light count, clip ratios, segments, fog, light colours, vertex fields.
void moveWord(State* state, DisplayList** dl);
void popMatrix(State* state, DisplayList** dl);
void cullDl(State* state, DisplayList** dl);
void tri1(State* state, DisplayList** dl);
// Images through the RSP's segment table.
void setTextureImage(State* state, DisplayList** dl);
void setDepthImage(State* state, DisplayList** dl);
void setColorImage(State* state, DisplayList** dl);

} // namespace GBI_F3D

namespace GBI_F3DGOLDEN {

// vesk_gbi_f3dgolden.cpp
void setup(GBI* gbi);
// Up to four triangles, indices in the nibbles of both words.
void triX(State* state, DisplayList** dl);

} // namespace GBI_F3DGOLDEN

namespace GBI_F3DPD {

// vesk_gbi_f3dpd.cpp
void setup(GBI* gbi);
void vertex(State* state, DisplayList** dl);
// The separate vertex-colour table.
void vertexColor(State* state, DisplayList** dl);

} // namespace GBI_F3DPD

namespace GBI_F3DWAVE {

// vesk_gbi_f3dwave.cpp
void setup(GBI* gbi);
void vertex(State* state, DisplayList** dl);
void tri1(State* state, DisplayList** dl);
void tri2(State* state, DisplayList** dl);
void quad(State* state, DisplayList** dl);

} // namespace GBI_F3DWAVE

} // namespace Vesk
