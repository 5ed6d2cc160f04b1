#include "frame_geometry.h"

#include "game_common/memory.h"

namespace quellmar::test {

std::optional<ScreenPoint> project(uint8_t* rdram, uint32_t matrix, const WorldPoint& p) {
    double m[16];
    for (uint32_t i = 0; i < 16; i++) m[i] = read_f32(rdram, matrix + 4 * i);
    const double x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    const double y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    const double w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    if (w <= 0) return std::nullopt;
    // The viewport's scale and translation: half the screen (the N64's y
    // runs up in clip space and down on the screen).
    return ScreenPoint{160.0 + 160.0 * x / w, 120.0 - 120.0 * y / w};
}

} // namespace quellmar::test
