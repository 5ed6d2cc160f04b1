#pragma once
// The developer debugger's settings that travel with each workload: copied in
// at the full sync, read by the workload thread when it draws the workload.

#include <cstdint>

#include "hlsl/matrix.h"

namespace Vesk {

struct DebuggerRenderer {
    // Highest framebuffer pair and game call to draw; negative draws them all.
    int32_t framebufferPairLimit = -1;
    int32_t drawCallLimit = -1;
    // Where between the previous (0) and the current (1) game frame a workload
    // shown again while paused is drawn.
    float interpolationWeight = 1.0f;
};

// The free camera that replaces one perspective scene of the game.
struct DebuggerCamera {
    bool enabled = false;
    uint32_t sceneIndex = 0;
    hlsl::float4x4 viewMatrix;
    hlsl::float4x4 projMatrix;
};

} // namespace Vesk
