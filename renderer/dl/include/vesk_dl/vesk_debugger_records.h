#pragma once
// The developer debugger's settings that travel with each workload: copied in
// at the full sync, read by the workload thread when it draws the workload.

#include <cstdint>

#include "hlsl/matrix.h"

namespace Vesk {

struct DebuggerRenderer {
    // Highest framebuffer pair and game call to draw; negative draws them all.
    // The debugger's "View Framebuffer" and "View Draw Call".
    int32_t framebufferPairLimit = -1;
    int32_t drawCallLimit = -1;
    // Where between the previous (0) and the current (1) game frame a workload
    // shown again while paused is drawn.
    float interpolationWeight = 1.0f;
    // Show the viewed pair's depth image instead of its colour image, and the
    // address of the image shown.
    bool viewDepth = false;
    uint32_t framebufferAddress = 0;
};

// The free camera that replaces one perspective scene of the game. Matrices
// are row-major with row vectors; the inverse view's rows are the camera's
// right, up and back axes and its position.
struct DebuggerCamera {
    bool enabled = false;
    // Zeroed by the debugger when it starts the camera.
    uint32_t sceneIndex = 0;
    hlsl::float4x4 viewMatrix = hlsl::float4x4::identity();
    hlsl::float4x4 invViewMatrix;
    // The projection of the game call the camera started from, and its planes
    // and vertical field of view (radians).
    hlsl::float4x4 projMatrix;
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    float fov = 0.75f;
};

} // namespace Vesk
