#pragma once
// Colour helpers of the widgets: interpolation, the pulsing focus colour, and
// 8-bit HSV conversions.
#include "morvexui/ui_style.h"

#include <cstdint>

namespace morvexui {

// Per channel std::lerp, truncated to a byte.
Color lerp_color(const Color& a, const Color& b, float t);
// The focus colour at a time: light at the start of each period, cyan at its middle.
Color get_pulse_color(uint32_t period_ms);
// The same at a given number of milliseconds since the runtime started.
Color pulse_color_at(uint64_t milliseconds, uint32_t period_ms);

struct HsvColor {
    uint8_t h = 0;
    uint8_t s = 0;
    uint8_t v = 0;
};
struct RgbColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};
// Hue in degrees (0 to 360), saturation and value 0 to 1.
struct HsvColorF {
    float h = 0.0f;
    float s = 0.0f;
    float v = 0.0f;
};

void HsvToRgb(HsvColor& hsv, RgbColor& rgb);
void RgbToHsv(RgbColor& rgb, HsvColor& hsv);
void HsvFToRgb(HsvColorF hsv, RgbColor& rgb);

} // namespace morvexui
