#pragma once
// The renderer's own display-list commands. A list announces them with a no-op
// carrying the marker 0x56534B and picks a free command byte; every command
// with that byte is then dispatched by the 24-bit index in its first word:
// rectangles, scissors and viewports anchored to screen edges, matrix groups
// for frame interpolation, floating-point matrices, saved and restored RDP and
// RSP settings, refresh rate, render-to-RAM, dither noise, extended RDRAM and
// near clipping. A handler that uses n commands leaves the walk on its last.

#include <cstdint>

#include "vesk_dl/vesk_display_list.h"

namespace Vesk::GBI_EXTENDED {

// Bits 0 to 23 of an announcing no-op.
constexpr uint32_t Marker = 0x56534B;
constexpr uint32_t CommandCount = 53;

// vesk_gbi_extended.cpp
// The families' no-op: probe, enable, disable, call and branch behind the marker.
void noOpHook(State* state, DisplayList** dl);
// Dispatches an extended command by its index; indices above 52 are ignored.
void extendedOp(State* state, DisplayList** dl);
// Starts a transform group (or edits the groups recorded for a matrix
// address) from the settings in the next command's first word.
void matrixGroupCommand(State* state, DisplayList** dl, bool editGroup, bool editByAddress);
// The commands, by index 0 to 52.
void noOp(State* state, DisplayList** dl);
void print(State* state, DisplayList** dl);
void texrectV1(State* state, DisplayList** dl);
void fillrectV1(State* state, DisplayList** dl);
void setViewportV1(State* state, DisplayList** dl);
void setScissorV1(State* state, DisplayList** dl);
void setRectAlignV1(State* state, DisplayList** dl);
void setViewportAlignV1(State* state, DisplayList** dl);
void setScissorAlignV1(State* state, DisplayList** dl);
void setRefreshRateV1(State* state, DisplayList** dl);
void vertexZTestV1(State* state, DisplayList** dl);
void endVertexZTestV1(State* state, DisplayList** dl);
void matrixGroupV1(State* state, DisplayList** dl);
void popMatrixGroupV1(State* state, DisplayList** dl);
void forceUpscale2DV1(State* state, DisplayList** dl);
void forceTrueBilerpV1(State* state, DisplayList** dl);
void forceScaleLODV1(State* state, DisplayList** dl);
void forceBranchV1(State* state, DisplayList** dl);
void setRenderToRAMV1(State* state, DisplayList** dl);
void editGroupByAddressV1(State* state, DisplayList** dl);
void vertexV1(State* state, DisplayList** dl);
void pushViewportV1(State* state, DisplayList** dl);
void popViewportV1(State* state, DisplayList** dl);
void pushScissorV1(State* state, DisplayList** dl);
void popScissorV1(State* state, DisplayList** dl);
void pushOtherModeV1(State* state, DisplayList** dl);
void popOtherModeV1(State* state, DisplayList** dl);
void pushCombineV1(State* state, DisplayList** dl);
void popCombineV1(State* state, DisplayList** dl);
void pushProjectionMatrixV1(State* state, DisplayList** dl);
void popProjectionMatrixV1(State* state, DisplayList** dl);
void pushEnvColorV1(State* state, DisplayList** dl);
void popEnvColorV1(State* state, DisplayList** dl);
void pushBlendColorV1(State* state, DisplayList** dl);
void popBlendColorV1(State* state, DisplayList** dl);
void pushFogColorV1(State* state, DisplayList** dl);
void popFogColorV1(State* state, DisplayList** dl);
void pushFillColorV1(State* state, DisplayList** dl);
void popFillColorV1(State* state, DisplayList** dl);
void pushPrimColorV1(State* state, DisplayList** dl);
void popPrimColorV1(State* state, DisplayList** dl);
void pushGeometryModeV1(State* state, DisplayList** dl);
void popGeometryModeV1(State* state, DisplayList** dl);
void setDitherNoiseStrengthV1(State* state, DisplayList** dl);
void setRDRAMExtendedV1(State* state, DisplayList** dl);
void setProjectionMatrixFloatV1(State* state, DisplayList** dl);
void setViewMatrixFloatV1(State* state, DisplayList** dl);
void setNearClippingV1(State* state, DisplayList** dl);
void matrixFloatV1(State* state, DisplayList** dl);
void setVertexSegmentV1(State* state, DisplayList** dl);
void setTexcoordWrapPointV1(State* state, DisplayList** dl);
void setRectAspectV1(State* state, DisplayList** dl);
void setScissorAspectV1(State* state, DisplayList** dl);
// The handler of each index, in index order.
extern const GBIFunction Map[CommandCount];

} // namespace Vesk::GBI_EXTENDED
