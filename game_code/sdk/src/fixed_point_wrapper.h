#pragma once
// The fixed-point gu* routines wrap their float forms the same way: the float
// matrix is built in a local of the wrapper's frame, then guMtxF2L writes it
// to the caller's Mtx.

#include <cstdint>

#include "morvex_abi/context.h"

// Calls `float_form` with a local float matrix first and the wrapper's own
// arguments 1..`argument_count` after it (the same words: floats stay bit
// patterns), then converts the local into the Mtx at a0. The local sits at
// `local_offset` in the frame, above the callee's argument home area.
void build_fixed_point_matrix(uint8_t* rdram, morvex_context* ctx, uint32_t argument_count, uint32_t local_offset,
                              morvex_func_t* float_form);
