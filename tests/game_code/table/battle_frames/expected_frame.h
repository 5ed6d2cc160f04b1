#pragma once
// The picture a frame is expected to show, painted shape by shape in the
// frame's drawing order at twice the colour image's resolution (four samples
// a pixel), and the check of a picture against it: a pixel whose samples all
// lie in one shape is checked against that shape's colours, a pixel on an
// edge (its samples in different shapes, or within the window's filter of
// one) against the colours on either side, and a pixel no shape covers is
// counted as one the frame does not draw.

#include <cstdint>
#include <string>
#include <vector>

#include "frame_image.h"

namespace quellmar::test {

// The colours a sample may hold: each channel between low and high.
struct ColourRange {
    Rgb low, high;
    static ColourRange of(Rgb colour) { return {colour, colour}; }
    void widen(const ColourRange& other);
};

// A colour seen through a quad of `over` at alpha `alpha` (0 to 255).
Rgb blend(Rgb over, Rgb under, int alpha);

inline constexpr int samples_across = 2 * frame_width;
inline constexpr int samples_down = 2 * frame_height;

class ExpectedFrame {
public:
    // A shape of the frame, by name; `required` when the milestone cannot be
    // right without it (it then fails as not in the frame when no pixel shows
    // it); `tolerance` the per-channel slack of its colours (the dither, and
    // the blender's rounding). Naming a shape again gives the same shape.
    int shape(const std::string& name, int tolerance, bool required = false);
    // Paints sample (sx, sy) (at N64 pixel sx / 2 + 0.25 + (sx % 2) / 2): the
    // shape covers it in `colour`. Samples off the frame are ignored.
    void paint(int sx, int sy, int shape, const ColourRange& colour);
    // What lies under a sample so far (nothing when owner is -1).
    int owner(int sx, int sy) const { return owners[index(sx, sy)]; }
    const ColourRange& colour(int sx, int sy) const { return colours[index(sx, sy)]; }
    // A translucent colour over what the sample holds: each end of the range
    // blended with `over` at alpha (0 to 255), the shape taking the sample.
    void blend(int sx, int sy, int shape, Rgb over, int alpha);
    // The depth buffer of the frame's 3D shapes (z over w, from -1 near to 1
    // far; 1 where nothing wrote it): whether a sample at depth z passes the
    // frame's less-or-equal compare, and writing it.
    bool nearer(int sx, int sy, double z) const { return z <= depths[index(sx, sy)]; }
    void write_depth(int sx, int sy, double z) { depths[index(sx, sy)] = z; }
    // A shape the painters could not paint as the frame needs it (a lookup
    // outside its image, a record they do not know): the check fails it.
    void fail(const std::string& name, const std::string& why) { failures.push_back({name, why}); }
    // A rectangle of whole pixels, clipped to the frame.
    void fill(int left, int top, int width, int height, int shape, const ColourRange& colour);

    struct ShapeResult {
        std::string name;
        std::string result; // "ok" or what was wrong
    };
    struct Check {
        std::vector<ShapeResult> shapes;
        uint32_t undrawn = 0; // pixels no shape covers, not checked
        std::string first_undrawn;
    };
    // `band` is how many pixels around an edge may take either side's colour
    // (1 in RDRAM, 2 in the window, whose filter spreads edges); `slack` is
    // added to every shape's tolerance; `border` rows and columns at the
    // frame's edge are left out.
    Check check(const FrameImage& image, int band, int slack, int border) const;

private:
    static size_t index(int sx, int sy) { return static_cast<size_t>(sy) * samples_across + sx; }

    struct Shape {
        std::string name;
        int tolerance = 0;
        bool required = false;
        bool painted = false; // on some sample, whatever was drawn over it later
    };
    std::vector<Shape> shapes;
    std::vector<std::pair<std::string, std::string>> failures;
    std::vector<int> owners = std::vector<int>(size_t(samples_across) * samples_down, -1);
    std::vector<ColourRange> colours = std::vector<ColourRange>(size_t(samples_across) * samples_down);
    std::vector<double> depths = std::vector<double>(size_t(samples_across) * samples_down, 1.0);
};

} // namespace quellmar::test
