#pragma once
// The picture a frame is expected to show, painted shape by shape in the
// frame's drawing order at twice the colour image's resolution (four samples
// a pixel), and its check against the colour image written back to RDRAM and
// against the window. A sample holds what the renderer's target holds there
// before the cut to the colour image's five bits, the dither of the draw that
// wrote it included: channels in 8-bit steps, kept finer than a step (the
// target has 16 bits a channel), which the write-back rounds to 8 bits and
// cuts.

#include <cstdint>
#include <string>
#include <vector>

#include "frame_image.h"
#include "morvex_test/colour_range.h"

namespace quellmar::test {

using morvex::test::Channels;
using morvex::test::ColourRange;

// The 8-bit values the write-back may round the target's channels to, from
// the lowest to the highest a range holds (either way at a tie).
Rgb rounded_low(const ColourRange& range);
Rgb rounded_high(const ColourRange& range);

// The RGB dither mode of a shape's draws: the value the RDP adds to a pixel
// of a one- or two-cycle draw before cutting it to five bits a channel. Copy
// and fill draws, and draws whose mode says none, add nothing.
enum class Dither { none, magic_square };
int dither_at(Dither dither, int x, int y);

inline constexpr int samples_across = 2 * frame_width;
inline constexpr int samples_down = 2 * frame_height;

class ExpectedFrame {
public:
    // A shape of the frame, by name; `tolerance` the per-channel slack of its
    // colours in 8-bit steps (0 for a colour the painters know exactly); a
    // `required` shape fails when no pixel of it is checked (it is not on the
    // screen, or all it drew is drawn over, on edges or left out). Naming a
    // shape again gives the same shape.
    int shape(const std::string& name, int tolerance, bool required = false, Dither dither = Dither::none);
    // The shape, named or not, is required: the milestone shows it.
    void require(const std::string& name);

    // Paints sample (sx, sy), one of the four of pixel (sx / 2, sy / 2), a
    // quarter pixel either side of the pixel's corner, where the rasteriser
    // takes the pixel's coverage: the shape covers it in `colour`, its dither
    // added. Samples off the frame are ignored.
    void paint(int sx, int sy, int shape, const ColourRange& colour);
    // A translucent colour over what the sample holds, the shape taking the
    // sample (what lies below stays in the frame's count of what is shown):
    // over x alpha + below x (1 - alpha), alpha from 0 to 1, as the blender
    // mixes them; the target then holds that within `spread` (how far the
    // painters' over colour and alpha may lie from the renderer's), the
    // shape's dither added. What lies below mixes as the target keeps it,
    // finer than 8-bit steps.
    struct Translucent {
        double rgb[3];
        double alpha;
        double spread;
    };
    void blend(int sx, int sy, int shape, const Translucent& over);
    // An RGBA colour of 8-bit channels, alpha from 0 to 255.
    void blend(int sx, int sy, int shape, Rgb over, int alpha);
    // What lies under a sample so far (nothing when owner is -1).
    int owner(int sx, int sy) const { return samples[index(sx, sy)].owner; }
    const ColourRange& colour(int sx, int sy) const { return samples[index(sx, sy)].colour; }
    // The depth buffer of the frame's 3D shapes (z over w, from -1 near to 1
    // far; 1 where nothing wrote it): whether a sample at depth z passes the
    // frame's less-or-equal compare, and writing it.
    bool nearer(int sx, int sy, double z) const { return z <= samples[index(sx, sy)].depth; }
    void write_depth(int sx, int sy, double z) { samples[index(sx, sy)].depth = z; }
    // A shape the painters could not paint as the frame needs it (a lookup
    // outside its image, a record they do not know): the check fails it.
    void fail(const std::string& name, const std::string& why) { failures.push_back({name, why}); }
    // A rectangle of whole pixels, clipped to the frame.
    void fill(int left, int top, int width, int height, int shape, const ColourRange& colour);
    // Pixels the frame leaves as an older frame drew them, and why: no shape
    // covers them, and every pixel no shape covers must be one of them.
    void leave(int left, int top, int width, int height, const std::string& why);
    // The lowest row a shape covers a sample of; -1 for none.
    int lowest_painted_row() const;

    struct ShapeResult {
        std::string name;
        std::string result; // "ok" or what was wrong
    };
    struct Check {
        std::vector<ShapeResult> shapes;
        // The pixels the frame leaves, compared with no shape of it.
        uint32_t left = 0;
        std::string why_left;
    };
    // The colour image at its own precision: a pixel's five bits a channel
    // are those of its samples' colours cut; a pixel on an edge takes one of
    // its samples' colours.
    Check check_rdram(const FrameImage& written) const;
    // The window, whose filter mixes a pixel with its neighbours: a pixel
    // lies between one of its own samples' colours and one of its or its
    // neighbours' (black outside the picture, the colour image's where the
    // frame leaves an older frame's pixel), within the rounding of the
    // window's channels.
    Check check_window(const FrameImage& window, const FrameImage& written) const;

private:
    static size_t index(int sx, int sy) { return static_cast<size_t>(sy) * samples_across + sx; }
    bool on_frame(int sx, int sy) const { return sx >= 0 && sy >= 0 && sx < samples_across && sy < samples_down; }
    ColourRange dithered(int sx, int sy, int shape, const ColourRange& colour) const;
    bool is_left(int x, int y) const;

    struct Shape {
        std::string name;
        int tolerance = 0;
        bool required = false;
        Dither dither = Dither::none;
        bool painted = false; // on some sample, whatever was drawn over it later
    };
    struct Sample {
        int owner = -1;
        int below = -1; // the shape a translucent owner was drawn over
        ColourRange colour;
        // What the sample would show without the last opaque shape drawn on
        // it (through the translucent ones drawn after it); -1 for nothing.
        int beneath_owner = -1;
        ColourRange beneath;
        double depth = 1.0;
    };
    struct Leftover {
        int left, top, right, bottom; // inclusive
        std::string why;
    };
    // What a translucent owner of a sample was drawn over, for a failure.
    std::string over_text(const Sample& sample) const;
    struct Tally;
    struct Coverage;
    Check finish(const std::vector<Tally>& tallies, const Coverage& coverage) const;

    std::vector<Shape> shapes;
    std::vector<std::pair<std::string, std::string>> failures;
    std::vector<Leftover> leftovers;
    std::vector<Sample> samples = std::vector<Sample>(size_t(samples_across) * samples_down);
};

} // namespace quellmar::test
