/*
 * Blends and converts colours. It provides a linear blend of two RGBA colours, and a pulse that
 * swings between two fixed colours over a period timed by the process clock. It also converts
 * between RGB and HSV: an integer form with hue and saturation on a 0-255 scale, and a float form
 * with hue in degrees and saturation and value in 0-1. Only the pulse reads shared state (the
 * clock); the rest depend only on their arguments.
 */
#include "morvexui/ui_color.h"

#include "tessavarine/timers.h"

#include <algorithm>
#include <cmath>

namespace morvexui {

Color lerp_color(const Color& a, const Color& b, float t) {
    // Each channel is truncated, not rounded: going from 23 to 162 at t = 0.5 gives 92.5, which is
    // stored as 92.
    auto channel = [t](uint8_t from, uint8_t to) { return uint8_t(std::lerp(float(from), float(to), t)); };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

Color pulse_color_at(uint64_t milliseconds, uint32_t period_ms) {
    // A zero period would divide by zero below; the colour returned is the one the wave shows at
    // phase 0.
    if (period_ms == 0) return {0xA2, 0xEF, 0xF6, 0xFF};
    const uint32_t phase = uint32_t(milliseconds % period_ms);
    // Triangle wave: t falls from 1 to 0 over the first half of the period and climbs back over
    // the second. With a 1000 ms period, 0 ms gives the second colour, 500 ms the first, and 250
    // ms an even mix.
    const float t = std::fabs(float(phase) * 2.0f / float(period_ms) - 1.0f);
    return lerp_color({0x17, 0xD6, 0xE8, 0xFF}, {0xA2, 0xEF, 0xF6, 0xFF}, t);
}

Color get_pulse_color(uint32_t period_ms) {
    const int64_t nanoseconds = tessavarine::time_since_start().count();
    // Nanoseconds become milliseconds; a negative reading counts as 0.
    return pulse_color_at(uint64_t(std::max<int64_t>(nanoseconds, 0) / 1000000), period_ms);
}

void RgbToHsv(RgbColor& rgb, HsvColor& hsv) {
    const uint8_t max = std::max({rgb.r, rgb.g, rgb.b});
    const uint8_t min = std::min({rgb.r, rgb.g, rgb.b});
    hsv.v = max;
    if (max == 0) {
        hsv.h = 0;
        hsv.s = 0;
        return;
    }
    const int range = max - min;
    hsv.s = uint8_t(255 * range / max);
    if (hsv.s == 0) {
        hsv.h = 0;
        return;
    }
    // Hue runs 0-255 with the primaries about a third apart: pure red gives 0, pure green 85 and
    // pure blue 171. For (100, 50, 50), range 50 gives s = 127 and h = 0.
    if (max == rgb.r) {
        hsv.h = uint8_t(43 * (rgb.g - rgb.b) / range);
    } else if (max == rgb.g) {
        hsv.h = uint8_t(85 + 43 * (rgb.b - rgb.r) / range);
    } else {
        hsv.h = uint8_t(171 + 43 * (rgb.r - rgb.g) / range);
    }
}

void HsvToRgb(HsvColor& hsv, RgbColor& rgb) {
    if (hsv.s == 0) {
        rgb = {hsv.v, hsv.v, hsv.v};
        return;
    }
    const int region = hsv.h / 43;
    // remainder is the position inside the 43-wide region, scaled to 0-252. For h = 100, region is
    // 2 and remainder 84, so with s = v = 255 the result is (0, 255, 84).
    const int remainder = (hsv.h - region * 43) * 6;
    const uint8_t p = uint8_t((hsv.v * (255 - hsv.s)) >> 8);
    const uint8_t q = uint8_t((hsv.v * (255 - ((hsv.s * remainder) >> 8))) >> 8);
    const uint8_t t = uint8_t((hsv.v * (255 - ((hsv.s * (255 - remainder)) >> 8))) >> 8);
    switch (region) {
    case 0: rgb = {hsv.v, t, p}; break;
    case 1: rgb = {q, hsv.v, p}; break;
    case 2: rgb = {p, hsv.v, t}; break;
    case 3: rgb = {p, q, hsv.v}; break;
    case 4: rgb = {t, p, hsv.v}; break;
    default: rgb = {hsv.v, p, q}; break;
    }
}

void HsvFToRgb(HsvColorF hsv, RgbColor& rgb) {
    auto to_byte = [](float v) { return uint8_t(std::clamp(std::lround(v * 255.0f), 0l, 255l)); };
    if (hsv.s <= 0.0f) {
        const uint8_t grey = to_byte(hsv.v);
        rgb = {grey, grey, grey};
        return;
    }
    // A hue of 360 or more is treated as 0, not wrapped. For h = 120 with s = v = 1, region 2 and
    // f = 0 give (0, 255, 0).
    float h = hsv.h >= 360.0f ? 0.0f : hsv.h;
    h /= 60.0f;
    const int region = int(h);
    const float f = h - float(region);
    const float p = hsv.v * (1.0f - hsv.s);
    const float q = hsv.v * (1.0f - hsv.s * f);
    const float t = hsv.v * (1.0f - hsv.s * (1.0f - f));
    float r, g, b;
    switch (region) {
    case 0: r = hsv.v, g = t, b = p; break;
    case 1: r = q, g = hsv.v, b = p; break;
    case 2: r = p, g = hsv.v, b = t; break;
    case 3: r = p, g = q, b = hsv.v; break;
    case 4: r = t, g = p, b = hsv.v; break;
    default: r = hsv.v, g = p, b = q; break;
    }
    rgb = {to_byte(r), to_byte(g), to_byte(b)};
}

} // namespace morvexui
