#pragma once
// The render flags of a game call's shader description and the analysis of
// its blender that chooses how closely the raster programs can emulate it.

#include <cstdint>

#include "vesk_dl/vesk_rdp_records.h"

namespace Vesk {

namespace RenderFlag {
constexpr uint32_t Rectangle = 1u << 0;
constexpr uint32_t NoN = 1u << 1;
constexpr uint32_t Culling = 1u << 2;
constexpr uint32_t SmoothShading = 1u << 3;
constexpr uint32_t PlainBilinear = 1u << 4;
constexpr uint32_t BlenderShift = 5;
constexpr uint32_t LODTilesDiffer = 1u << 7;
constexpr uint32_t RawTMEM = 1u << 8;
// Address modes of texture 0 in S and T, then of texture 1.
constexpr uint32_t Texture0ModeSShift = 9;
constexpr uint32_t Texture0ModeTShift = 11;
constexpr uint32_t Texture1ModeSShift = 13;
constexpr uint32_t Texture1ModeTShift = 15;
constexpr uint32_t UsesTexture0 = 1u << 17;
constexpr uint32_t UsesTexture1 = 1u << 18;
constexpr uint32_t Texture0SamplerShift = 19;
constexpr uint32_t Texture1SamplerShift = 23;
constexpr uint32_t Upscale = 1u << 27;
constexpr uint32_t ScaleLOD = 1u << 28;
constexpr uint32_t HDR = 1u << 29;
constexpr uint32_t SampleCountShift = 30;
} // namespace RenderFlag

struct BlenderAnalysis {
    // The raster programs reproduce the blender as the RDP runs it.
    bool simple = true;
    // Otherwise: 1 and 2 name the approximations the programs know, 0 none.
    uint32_t approximation = 0;
};

// vesk_state_game_calls.cpp
BlenderAnalysis analyzeBlender(const interop::OtherMode& otherMode);

} // namespace Vesk
