#pragma once
// Where the game's 3D points land on the 320 x 240 screen: through a float
// view-projection matrix of the game's memory (row vectors, as the game's
// matrix code multiplies them) and the full-screen viewport.

#include <cstdint>
#include <optional>

namespace quellmar::test {

struct ScreenPoint {
    double x = 0;
    double y = 0;
};

struct WorldPoint {
    double x = 0, y = 0, z = 0;
};

// Nothing for a point behind the camera.
std::optional<ScreenPoint> project(uint8_t* rdram, uint32_t matrix, const WorldPoint& point);

} // namespace quellmar::test
