#pragma once
// The RDP command family: the handlers that decode RDP commands, shared by
// every high-level family at their full command bytes and used alone, at the
// 6-bit opcodes, for raw RDP streams; and the raw triangle decoder, which
// turns one of the eight raw triangle commands (edge, shade, texture and depth
// coefficients) into three screen-space vertices and draws them.

#include <cstdint>
#include <vector>

#include "vesk_dl/vesk_display_list.h"

namespace Vesk {

struct GBI;

namespace GBI_RDP {

// vesk_gbi_rdp.cpp
// Fills the 28 RDP entries of the map at their full command bytes (hle) or
// the 36 entries of a raw stream, with the triangles, at byte AND 0x3F.
void setup(GBI* gbi, bool hle);

void noOp(State* state, DisplayList** dl);
// The coordinates come from the two following commands; the walk resumes
// after the third.
void texrect(State* state, DisplayList** dl);
void texrectFlip(State* state, DisplayList** dl);
// Raw forms: the coordinates are the command's own second word.
void texrectLLE(State* state, DisplayList** dl);
void texrectFlipLLE(State* state, DisplayList** dl);
void loadSync(State* state, DisplayList** dl);
void pipeSync(State* state, DisplayList** dl);
void tileSync(State* state, DisplayList** dl);
// Closes the workload, then raises the DP interrupt.
void fullSync(State* state, DisplayList** dl);
void setKeyGB(State* state, DisplayList** dl);
void setKeyR(State* state, DisplayList** dl);
void setConvert(State* state, DisplayList** dl);
void setScissor(State* state, DisplayList** dl);
void setPrimDepth(State* state, DisplayList** dl);
void setOtherMode(State* state, DisplayList** dl);
void loadTLUT(State* state, DisplayList** dl);
void setTileSize(State* state, DisplayList** dl);
void loadBlock(State* state, DisplayList** dl);
void loadTile(State* state, DisplayList** dl);
void setTile(State* state, DisplayList** dl);
void fillRect(State* state, DisplayList** dl);
void setFillColor(State* state, DisplayList** dl);
void setFogColor(State* state, DisplayList** dl);
void setBlendColor(State* state, DisplayList** dl);
void setPrimColor(State* state, DisplayList** dl);
void setEnvColor(State* state, DisplayList** dl);
void setCombine(State* state, DisplayList** dl);
void setTextureImage(State* state, DisplayList** dl);
void setDepthImage(State* state, DisplayList** dl);
void setColorImage(State* state, DisplayList** dl);
// A raw triangle command of any of the eight kinds.
void tri(State* state, DisplayList** dl);

// vesk_gbi_rdp_triangles.cpp
// Collects the triangle command at `command` when it is one and its size
// fits in maxWords 64-bit words: out holds it and next points after it. A
// command that does not fit sets truncated and leaves next at the command.
void getTrianglePointers(DisplayList* command, uint64_t maxWords, DisplayList*& next, std::vector<DisplayList*>& out,
                         bool& truncated);
// Decodes and draws the triangle command; returns the position after it, or
// `command` when nothing was collected.
DisplayList* decodeTriangles(State* state, DisplayList* command, uint64_t maxWords);

} // namespace GBI_RDP

} // namespace Vesk
