// The free camera's matrices under mouse drags and the controller's three
// operations, checked as points seen through the view.

#include <gtest/gtest.h>

#include <cmath>

#include "hlsl/matrix.h"
#include "vesk_tools/vesk_camera_controller.h"

namespace Vesk {
namespace {

constexpr float Pi = 3.14159265358979f;

// Near 10 and far 510 set the drag speed. The inverse is computed from the view matrix, so both
// matrices are inverses before any move.
DebuggerCamera startedCamera() {
    DebuggerCamera camera;
    camera.enabled = true;
    camera.nearPlane = 10.0f;
    camera.farPlane = 510.0f;
    camera.invViewMatrix = hlsl::inverse(camera.viewMatrix);
    return camera;
}

// Multiplies the point as a row vector with w 1, giving its position in view space.
hlsl::float3 seen(const DebuggerCamera& camera, hlsl::float3 p) {
    const hlsl::float4 v = hlsl::mul(hlsl::float4{p.x, p.y, p.z, 1.0f}, camera.viewMatrix);
    return {v.x, v.y, v.z};
}

void expectNear(hlsl::float3 a, hlsl::float3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
    EXPECT_NEAR(a.z, b.z, 1e-3f);
}

void expectInverses(const DebuggerCamera& camera) {
    const hlsl::float4x4 product = hlsl::mul(camera.viewMatrix, camera.invViewMatrix);
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            // Every change must keep the view times its inverse within 1e-5 of the identity.
            EXPECT_NEAR(product[i][j], i == j ? 1.0f : 0.0f, 1e-5f);
        }
    }
}

TEST(CameraController, DragsPanDollyAndLookAround) {
    // speed = (510 - 10) / 5 = 100 view units per window.
    const hlsl::int2 window = {800, 600};
    // Each case drags a fresh controller from (0, 0) to `to` and gives where the world origin then
    // lies in view space.
    struct Case {
        const char* name;
        hlsl::int2 to;
        CameraController::Input input;
        hlsl::float3 origin;
    };
    // The Input fields are the held button, GUI wants the mouse, alt and ctrl, in that order, as
    // the cases use them. With ctrl and alt together, ctrl's dolly wins.
    const CameraController::Input middle = {true, false, false, false};
    const CameraController::Input ctrl = {true, false, false, true};
    const CameraController::Input both = {true, false, true, true};
    // Dragging 400 of 800 is half a window, so 50 units, and 300 of 600 is also half. The diagonal
    // pairs a positive half in x with a negative half in y, and the two cancel.
    const Case cases[] = {
        // A drag across the whole width moves the scene a full step right.
        {"pan right", {800, 0}, middle, {100.0f, 0.0f, 0.0f}},
        // A downward drag moves the scene down.
        {"pan down", {0, 300}, middle, {0.0f, -50.0f, 0.0f}},
        {"dolly", {400, 0}, ctrl, {0.0f, 0.0f, 50.0f}},
        {"ctrl and alt dolly", {400, 0}, both, {0.0f, 0.0f, 50.0f}},
        // Ctrl with dx = -dy does not move.
        {"diagonal dolly", {400, -300}, ctrl, {0.0f, 0.0f, 0.0f}},
        {"gui wants the mouse", {400, 300}, {true, true, false, false}, {0.0f, 0.0f, 0.0f}},
        {"middle button up", {400, 300}, {false, false, false, false}, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh camera and controller for each case keep any state from carrying over between
        // cases.
        DebuggerCamera camera = startedCamera();
        CameraController controller;
        controller.moveCursor(camera, c.to, window, c.input);
        expectNear(seen(camera, {0.0f, 0.0f, 0.0f}), c.origin);
        expectInverses(camera);
        // The cursor is followed whatever moved.
        EXPECT_EQ(controller.prevCursor.x, c.to.x);
        EXPECT_EQ(controller.prevCursor.y, c.to.y);
    }

    // A disabled camera never moves.
    DebuggerCamera camera = startedCamera();
    camera.enabled = false;
    CameraController controller;
    controller.moveCursor(camera, {800, 0}, window, middle);
    expectNear(seen(camera, {0.0f, 0.0f, 0.0f}), {0.0f, 0.0f, 0.0f});
}

TEST(CameraController, AltDragTurnsInPlace) {
    DebuggerCamera camera = startedCamera();
    CameraController controller;
    // Looking from (1, 2, 3) to (1, 2, -7) faces -z, so the back axis, row 2 of the inverse view,
    // starts at (0, 0, 1). The yaw turns it while row 3, the eye, stays exactly in place.
    controller.lookAtPerspective(camera, {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, -7.0f});
    // A tenth of the width is a yaw of 0.5 radians.
    controller.moveCursor(camera, {80, 0}, {800, 600}, {true, false, true, false});
    EXPECT_FLOAT_EQ(camera.invViewMatrix[3][0], 1.0f);
    EXPECT_FLOAT_EQ(camera.invViewMatrix[3][1], 2.0f);
    EXPECT_FLOAT_EQ(camera.invViewMatrix[3][2], 3.0f);
    EXPECT_FLOAT_EQ(camera.invViewMatrix[3][3], 1.0f);
    expectNear({camera.invViewMatrix[2][0], camera.invViewMatrix[2][1], camera.invViewMatrix[2][2]},
               {-std::sin(0.5f), 0.0f, std::cos(0.5f)});
    expectInverses(camera);
}

TEST(CameraController, RotationsKeepThePositionAndFollowTheirAxes) {
    DebuggerCamera camera = startedCamera();
    CameraController controller;
    // Rows 0 to 3 of the inverse view are the right, up and back axes and the position, in world
    // space.
    controller.rotatePerspective(camera, Pi / 2.0f, 0.0f);
    // A quarter yaw: the right axis turns to (0, 0, 1), the back axis to (-1, 0, 0).
    expectNear({camera.invViewMatrix[0][0], camera.invViewMatrix[0][1], camera.invViewMatrix[0][2]}, {0, 0, 1});
    expectNear({camera.invViewMatrix[2][0], camera.invViewMatrix[2][1], camera.invViewMatrix[2][2]}, {-1, 0, 0});

    camera = startedCamera();
    // A view translated by 5 in x moves the camera off the origin. Row 3 then compares exactly
    // equal after the pitch, which shows the turn is about the eye.
    camera.viewMatrix[3][0] = 5.0f;
    camera.invViewMatrix = hlsl::inverse(camera.viewMatrix);
    const hlsl::float4 position = camera.invViewMatrix[3];
    controller.rotatePerspective(camera, 0.0f, Pi / 2.0f);
    // A quarter pitch: the up axis turns to (0, 0, -1).
    expectNear({camera.invViewMatrix[1][0], camera.invViewMatrix[1][1], camera.invViewMatrix[1][2]}, {0, 0, -1});
    EXPECT_TRUE(camera.invViewMatrix[3] == position);
    expectInverses(camera);
}

TEST(CameraController, LookAtPlacesTheCameraLookingDownMinusZ) {
    // This uses a default camera, since lookAt sets both matrices itself. From (0, 0, 10), the
    // origin lies 10 ahead at -10 in z, and (3, 4, 10) lies in the eye's plane.
    DebuggerCamera camera;
    CameraController controller;
    controller.lookAtPerspective(camera, {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f});
    expectNear(seen(camera, {0.0f, 0.0f, 0.0f}), {0.0f, 0.0f, -10.0f});
    expectNear(seen(camera, {3.0f, 4.0f, 10.0f}), {3.0f, 4.0f, 0.0f});

    controller.lookAtPerspective(camera, {10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    expectNear(seen(camera, {0.0f, 0.0f, 0.0f}), {0.0f, 0.0f, -10.0f});
    // Looking down -x, the camera's right axis is (0, 0, -1): +z lies to its left.
    expectNear(seen(camera, {0.0f, 0.0f, 1.0f}), {-1.0f, 0.0f, -10.0f});
    expectInverses(camera);
}

TEST(CameraController, MovesAccumulateInViewSpace) {
    DebuggerCamera camera = startedCamera();
    CameraController controller;
    controller.rotatePerspective(camera, Pi / 2.0f, 0.0f);
    // After a quarter yaw, moves of (1, 2, 3) and (1, 0, 0) add in view space to (2, 2, 3). Every
    // point's view position becomes the turned camera's plus that sum, whatever the world axes
    // are.
    controller.movePerspective(camera, {1.0f, 2.0f, 3.0f});
    controller.movePerspective(camera, {1.0f, 0.0f, 0.0f});
    const hlsl::float3 before = {7.0f, 8.0f, 9.0f};
    DebuggerCamera turned = startedCamera();
    controller.rotatePerspective(turned, Pi / 2.0f, 0.0f);
    const hlsl::float3 turnedPoint = seen(turned, before);
    expectNear(seen(camera, before), {turnedPoint.x + 2.0f, turnedPoint.y + 2.0f, turnedPoint.z + 3.0f});
    expectInverses(camera);
}

} // namespace
} // namespace Vesk
