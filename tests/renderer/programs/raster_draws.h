#pragma once
// Draws for the raster program tests: a plain one to build edge cases from,
// and random ones covering the combiner, other modes, flags and tiles.

#include <random>

#include "raster_harness.h"

namespace Vesk::test {

// One-cycle, untextured, shade colour straight through, no depth test, over a
// quad covering the target (two triangles of opposite winding) at depth 0.5.
RasterDraw plainDraw();

// Words, records, tiles and triangles drawn from the generator. Single-sample,
// 8-bit colour, as the harness's targets are. The depth test, depth write and
// coverage accumulation bits of the other mode come from `depthState` (bits 0,
// 1 and 2), so that a run of draws needs few ubershader pipelines.
RasterDraw randomDraw(std::mt19937& random, uint32_t depthState);

} // namespace Vesk::test
