/*
 * Turns middle-button drags in the debugger's view into camera moves and keeps the camera's view
 * matrix and its inverse in step. The first moveCursor overload reads the mouse and the left Alt
 * and Ctrl keys from ImGui, and the second does the work from that Input, so it can run without
 * ImGui. Ctrl-drag moves along the view axis, Alt-drag rotates, and a plain drag pans. Every
 * mutator writes one matrix and then rebuilds the other by inversion.
 */
#include "vesk_tools/vesk_camera_controller.h"

#include <SDL2/SDL_scancode.h>
#include <imgui.h>

#include "vesk_base/vesk_matrix.h"

namespace Vesk {

void CameraController::moveCursor(DebuggerCamera& camera, hlsl::int2 cursor, hlsl::int2 windowSize) {
    Input input;
    input.middleButtonDown = ImGui::IsMouseDown(ImGuiMouseButton_Middle);
    input.guiWantsMouse = ImGui::GetIO().WantCaptureMouse;
    // This ImGui indexes its key state by SDL scancode.
    input.leftAltDown = ImGui::IsKeyDown(SDL_SCANCODE_LALT);
    input.leftCtrlDown = ImGui::IsKeyDown(SDL_SCANCODE_LCTRL);
    moveCursor(camera, cursor, windowSize, input);
}

void CameraController::moveCursor(DebuggerCamera& camera, hlsl::int2 cursor, hlsl::int2 windowSize,
                                  const Input& input) {
    if (camera.enabled && !input.guiWantsMouse && input.middleButtonDown) {
        // Speed is a fifth of the depth range and the deltas are fractions of the window: near 1
        // and far 101 give speed 20, so dragging across half the width (dx 0.5) pans 10 units.
        const float speed = (camera.farPlane - camera.nearPlane) / 5.0f;
        const float dx = float(cursor.x - prevCursor.x) / float(windowSize.x);
        const float dy = float(cursor.y - prevCursor.y) / float(windowSize.y);
        if (input.leftCtrlDown) {
            movePerspective(camera, {0.0f, 0.0f, speed * (dx + dy)});
        } else if (input.leftAltDown) {
            rotatePerspective(camera, 5.0f * dx, 5.0f * dy);
        } else {
            // The vertical part takes the opposite sign of dy, the cursor's screen-space change.
            movePerspective(camera, {speed * dx, -(speed * dy), 0.0f});
        }
    }
    // Updated on every call, dragging or not, so a drag that starts after the cursor has moved
    // does not jump by the distance moved in between.
    prevCursor = cursor;
}

void CameraController::movePerspective(DebuggerCamera& camera, hlsl::float3 delta) {
    // The translation goes on the right of the current view matrix, and the inverse is rebuilt so
    // both stay consistent.
    camera.viewMatrix = hlsl::mul(camera.viewMatrix, matrixTranslation(delta));
    camera.invViewMatrix = hlsl::inverse(camera.viewMatrix);
}

void CameraController::rotatePerspective(DebuggerCamera& camera, float yaw, float pitch) {
    const hlsl::float3x3 axes = extract3x3(camera.invViewMatrix);
    // Rotation "Z" of the matrix helpers turns the Y-Z plane: a pitch about X.
    const hlsl::float3x3 turned = hlsl::mul(hlsl::mul(matrixRotationZ(pitch), axes), matrixRotationY(yaw));
    for (int row = 0; row < 3; row++) {
        for (int column = 0; column < 3; column++) {
            // Only the upper 3x3 is replaced, so the translation row and the camera position stay
            // as they were.
            camera.invViewMatrix[row][column] = turned[row][column];
        }
    }
    camera.viewMatrix = hlsl::inverse(camera.invViewMatrix);
}

void CameraController::lookAtPerspective(DebuggerCamera& camera, hlsl::float3 eye, hlsl::float3 target) {
    const hlsl::float3 z = hlsl::normalize(eye - target);
    // Built from z with a zero y component, so x is horizontal and perpendicular to z (z.x*z.z -
    // z.z*z.x = 0).
    const hlsl::float3 x = hlsl::normalize(hlsl::float3{z.z, 0.0f, -z.x});
    const hlsl::float3 y = hlsl::normalize(hlsl::cross(z, x));
    // The rows are the camera's axes, with the eye as the translation row, which makes this the
    // inverse view matrix.
    camera.invViewMatrix = hlsl::float4x4_rows({x.x, x.y, x.z, 0.0f}, {y.x, y.y, y.z, 0.0f}, {z.x, z.y, z.z, 0.0f},
                                               {eye.x, eye.y, eye.z, 1.0f});
    camera.viewMatrix = hlsl::inverse(camera.invViewMatrix);
}

} // namespace Vesk
