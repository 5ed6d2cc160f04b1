#pragma once
// The free debugger camera's mouse control: with the middle button held, a drag
// pans the camera, with left Ctrl it dollies and with left Alt it looks around.
// Driven once per GUI frame on the Gfx Thread by the game editor window while
// the camera is on.

#include "hlsl/vector.h"
#include "vesk_dl/vesk_debugger_records.h"

namespace Vesk {

class CameraController {
public:
    // What one GUI frame reads of the mouse and keyboard.
    struct Input {
        bool middleButtonDown = false;
        // The GUI wants the mouse: the cursor is over one of its windows.
        bool guiWantsMouse = false;
        bool leftAltDown = false;
        bool leftCtrlDown = false;
    };

    // Cursor and window size in integer points. Reads the current ImGui frame.
    void moveCursor(DebuggerCamera& camera, hlsl::int2 cursor, hlsl::int2 windowSize);
    void moveCursor(DebuggerCamera& camera, hlsl::int2 cursor, hlsl::int2 windowSize, const Input& input);
    // Moves the camera in its own view space: every point shifts by delta.
    void movePerspective(DebuggerCamera& camera, hlsl::float3 delta);
    // Turns the camera in place: pitch about its horizontal axis, yaw about the
    // world's vertical one (radians).
    void rotatePerspective(DebuggerCamera& camera, float yaw, float pitch);
    // Places the camera at eye looking at target with +Y up. Eye and target
    // must differ and not lie on one vertical line.
    void lookAtPerspective(DebuggerCamera& camera, hlsl::float3 eye, hlsl::float3 target);

    // The cursor seen by the previous moveCursor.
    hlsl::int2 prevCursor = {0, 0};
};

} // namespace Vesk
