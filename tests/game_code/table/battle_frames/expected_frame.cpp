#include "expected_frame.h"

#include <algorithm>
#include <cstdio>

namespace quellmar::test {

void ColourRange::widen(const ColourRange& other) {
    low = {std::min(low.r, other.low.r), std::min(low.g, other.low.g), std::min(low.b, other.low.b)};
    high = {std::max(high.r, other.high.r), std::max(high.g, other.high.g), std::max(high.b, other.high.b)};
}

Rgb blend(Rgb over, Rgb under, int alpha) {
    const auto mix = [alpha](int o, int u) { return (o * alpha + u * (255 - alpha)) / 255; };
    return {mix(over.r, under.r), mix(over.g, under.g), mix(over.b, under.b)};
}

int ExpectedFrame::shape(const std::string& name, int tolerance, bool required) {
    for (size_t i = 0; i < shapes.size(); i++) {
        if (shapes[i].name != name) continue;
        shapes[i].required = shapes[i].required || required;
        return static_cast<int>(i);
    }
    shapes.push_back({name, tolerance, required});
    return static_cast<int>(shapes.size() - 1);
}

void ExpectedFrame::paint(int sx, int sy, int shape, const ColourRange& colour) {
    if (sx < 0 || sy < 0 || sx >= samples_across || sy >= samples_down) return;
    owners[index(sx, sy)] = shape;
    colours[index(sx, sy)] = colour;
    shapes[size_t(shape)].painted = true;
}

void ExpectedFrame::blend(int sx, int sy, int shape, Rgb over, int alpha) {
    if (sx < 0 || sy < 0 || sx >= samples_across || sy >= samples_down) return;
    const size_t i = index(sx, sy);
    // What nothing drew stays unknown under a translucent shape too.
    if (owners[i] < 0) return;
    colours[i] = {test::blend(over, colours[i].low, alpha), test::blend(over, colours[i].high, alpha)};
    ColourRange& range = colours[i];
    // A darker over colour may turn the ends round.
    range = {{std::min(range.low.r, range.high.r), std::min(range.low.g, range.high.g),
              std::min(range.low.b, range.high.b)},
             {std::max(range.low.r, range.high.r), std::max(range.low.g, range.high.g),
              std::max(range.low.b, range.high.b)}};
    owners[i] = shape;
    shapes[size_t(shape)].painted = true;
}

void ExpectedFrame::fill(int left, int top, int width, int height, int shape, const ColourRange& colour) {
    const int x0 = std::max(left, 0), y0 = std::max(top, 0);
    const int x1 = std::min(left + width, frame_width), y1 = std::min(top + height, frame_height);
    for (int y = 2 * y0; y < 2 * y1; y++) {
        for (int x = 2 * x0; x < 2 * x1; x++) paint(x, y, shape, colour);
    }
}

namespace {

bool within(const Rgb& c, const ColourRange& range, int tolerance) {
    return c.r >= range.low.r - tolerance && c.r <= range.high.r + tolerance && c.g >= range.low.g - tolerance &&
           c.g <= range.high.g + tolerance && c.b >= range.low.b - tolerance && c.b <= range.high.b + tolerance;
}

std::string expected_text(const ColourRange& range) {
    char text[64];
    const Rgb &a = range.low, &b = range.high;
    if (a.r == b.r && a.g == b.g && a.b == b.b) {
        std::snprintf(text, sizeof(text), "%d %d %d", a.r, a.g, a.b);
    } else {
        std::snprintf(text, sizeof(text), "%d %d %d to %d %d %d", a.r, a.g, a.b, b.r, b.g, b.b);
    }
    return text;
}

struct Tally {
    uint32_t pixels = 0;
    uint32_t wrong = 0;
    std::string first;
};

} // namespace

ExpectedFrame::Check ExpectedFrame::check(const FrameImage& image, int band, int slack, int border) const {
    std::vector<Tally> tallies(shapes.size());
    Check result;
    const int reach = band - 1; // neighbouring pixels an edge spreads to
    for (int y = border; y < frame_height - border; y++) {
        for (int x = border; x < frame_width - border; x++) {
            // The pixel's own samples, then those of its neighbours within
            // the band.
            const int own = owners[index(2 * x + 1, 2 * y + 1)];
            bool drawn = true, one_shape = true;
            ColourRange own_range = colours[index(2 * x, 2 * y)];
            ColourRange around = own_range;
            int tolerance = 0;
            for (int sy = 2 * (y - reach); sy < 2 * (y + reach + 1); sy++) {
                for (int sx = 2 * (x - reach); sx < 2 * (x + reach + 1); sx++) {
                    if (sx < 0 || sy < 0 || sx >= samples_across || sy >= samples_down) continue;
                    const int owner = owners[index(sx, sy)];
                    if (owner < 0) {
                        drawn = false;
                        continue;
                    }
                    one_shape = one_shape && owner == own;
                    tolerance = std::max(tolerance, shapes[size_t(owner)].tolerance);
                    around.widen(colours[index(sx, sy)]);
                    if (sx / 2 == x && sy / 2 == y) own_range.widen(colours[index(sx, sy)]);
                }
            }
            if (!drawn) {
                if (result.undrawn++ == 0) result.first_undrawn = "pixel " + std::to_string(x) + ", " + std::to_string(y);
                continue;
            }
            // Inside one shape a pixel in RDRAM takes the colours of its own
            // samples; on an edge, or in the window, those around it too.
            const ColourRange& allowed = one_shape && band == 1 ? own_range : around;
            Tally& tally = tallies[size_t(own)];
            tally.pixels++;
            const Rgb got = image.at(x, y);
            if (within(got, allowed, tolerance + slack)) continue;
            if (tally.wrong++ == 0) {
                char text[96];
                std::snprintf(text, sizeof(text), "pixel %d, %d has %d %d %d, expected ", x, y, got.r, got.g, got.b);
                tally.first = text + expected_text(allowed);
            }
        }
    }
    for (const auto& [name, why] : failures) result.shapes.push_back({name, why});
    for (size_t i = 0; i < shapes.size(); i++) {
        const Tally& tally = tallies[i];
        std::string text = "ok";
        if (tally.pixels == 0) {
            if (!shapes[i].required || shapes[i].painted) continue;
            text = "not in the frame";
        } else if (tally.wrong != 0) {
            text = tally.first + " (" + std::to_string(tally.wrong) + " of " + std::to_string(tally.pixels) +
                   " wrong)";
        }
        result.shapes.push_back({shapes[i].name, text});
    }
    return result;
}

} // namespace quellmar::test
