#pragma once
// The RDP command family: the raw triangle decoder, which turns one of the
// eight raw triangle commands (edge, shade, texture and depth coefficients)
// into three screen-space vertices and draws them.

#include <cstdint>
#include <vector>

#include "vesk_dl/vesk_display_list.h"

namespace Vesk::GBI_RDP {

// Collects the triangle command at `command` when it is one and its size
// fits in maxWords 64-bit words: out holds it and next points after it. A
// command that does not fit sets truncated and leaves next at the command.
void getTrianglePointers(DisplayList* command, uint64_t maxWords, DisplayList*& next, std::vector<DisplayList*>& out,
                         bool& truncated);
// Decodes and draws the triangle command; returns the position after it, or
// `command` when nothing was collected.
DisplayList* decodeTriangles(State* state, DisplayList* command, uint64_t maxWords);

} // namespace Vesk::GBI_RDP
