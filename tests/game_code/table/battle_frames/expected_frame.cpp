#include "expected_frame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "window_mix.h"

namespace quellmar::test {

namespace {

// Half a step of the target's 16-bit channels, in 8-bit steps: the target
// holds a colour the painters compute to within it (which also covers their
// sums' own rounding).
constexpr double hair = 255.0 / 65535 / 2;

} // namespace

Rgb rounded_low(const ColourRange& range) {
    const auto down = [&](size_t k) { return std::clamp(int(std::ceil(range.low[k] - 0.5 - hair)), 0, 255); };
    return {down(0), down(1), down(2)};
}

Rgb rounded_high(const ColourRange& range) {
    const auto up = [&](size_t k) { return std::clamp(int(std::floor(range.high[k] + 0.5 + hair)), 0, 255); };
    return {up(0), up(1), up(2)};
}

int dither_at(Dither dither, int x, int y) {
    // The RDP's magic square, by the pixel's row and column modulo 4.
    static constexpr int magic_square[4][4] = {{0, 6, 1, 7}, {4, 2, 5, 3}, {3, 5, 2, 4}, {7, 1, 6, 0}};
    return dither == Dither::magic_square ? magic_square[y & 3][x & 3] : 0;
}

int ExpectedFrame::shape(const std::string& name, int tolerance, bool required, Dither dither) {
    for (size_t i = 0; i < shapes.size(); i++) {
        if (shapes[i].name != name) continue;
        shapes[i].required = shapes[i].required || required;
        return static_cast<int>(i);
    }
    shapes.push_back({name, tolerance, required, dither});
    return static_cast<int>(shapes.size() - 1);
}

void ExpectedFrame::require(const std::string& name) { shape(name, 0, true); }

ColourRange ExpectedFrame::dithered(int sx, int sy, int shape, const ColourRange& colour) const {
    const int d = dither_at(shapes[size_t(shape)].dither, sx / 2, sy / 2);
    ColourRange result = colour;
    for (size_t k = 0; k < 3; k++) {
        result.low[k] = std::min(result.low[k] + d, 255.0);
        result.high[k] = std::min(result.high[k] + d, 255.0);
    }
    return result;
}

void ExpectedFrame::paint(int sx, int sy, int shape, const ColourRange& colour) {
    if (!on_frame(sx, sy)) return;
    Sample& sample = samples[index(sx, sy)];
    sample.beneath_owner = sample.owner;
    sample.beneath = sample.colour;
    sample.owner = shape;
    sample.below = -1;
    sample.colour = dithered(sx, sy, shape, colour);
    shapes[size_t(shape)].painted = true;
}

void ExpectedFrame::blend(int sx, int sy, int shape, const Translucent& over) {
    if (!on_frame(sx, sy)) return;
    Sample& sample = samples[index(sx, sy)];
    // What nothing drew stays unknown under a translucent shape too.
    if (sample.owner < 0) return;
    const auto mix = [&](const ColourRange& under) {
        ColourRange mixed;
        for (size_t k = 0; k < 3; k++) {
            // The weight of what lies below is not negative: its low end
            // gives the low end.
            const double low = over.rgb[k] * over.alpha + under.low[k] * (1 - over.alpha);
            const double high = over.rgb[k] * over.alpha + under.high[k] * (1 - over.alpha);
            mixed.low[k] = std::clamp(low - over.spread, 0.0, 255.0);
            mixed.high[k] = std::clamp(high + over.spread, 0.0, 255.0);
        }
        return dithered(sx, sy, shape, mixed);
    };
    sample.below = sample.owner;
    sample.owner = shape;
    sample.colour = mix(sample.colour);
    if (sample.beneath_owner >= 0) sample.beneath = mix(sample.beneath);
    shapes[size_t(shape)].painted = true;
}

void ExpectedFrame::blend(int sx, int sy, int shape, Rgb over, int alpha) {
    // Colours and alpha of whole 8-bit steps: the target keeps the mix to
    // within its 16-bit channels.
    constexpr double exact = 0.05;
    blend(sx, sy, shape, {{double(over.r), double(over.g), double(over.b)}, alpha / 255.0, exact});
}

void ExpectedFrame::fill(int left, int top, int width, int height, int shape, const ColourRange& colour) {
    const int x0 = std::max(left, 0), y0 = std::max(top, 0);
    const int x1 = std::min(left + width, frame_width), y1 = std::min(top + height, frame_height);
    for (int y = 2 * y0; y < 2 * y1; y++) {
        for (int x = 2 * x0; x < 2 * x1; x++) paint(x, y, shape, colour);
    }
}

void ExpectedFrame::leave(int left, int top, int width, int height, const std::string& why) {
    if (width <= 0 || height <= 0) return;
    leftovers.push_back({left, top, left + width - 1, top + height - 1, why});
}

int ExpectedFrame::lowest_painted_row() const {
    for (int sy = samples_down - 1; sy >= 0; sy--) {
        for (int sx = 0; sx < samples_across; sx++) {
            if (samples[index(sx, sy)].owner >= 0) return sy / 2;
        }
    }
    return -1;
}

std::string ExpectedFrame::over_text(const Sample& sample) const {
    return sample.below >= 0 ? " over " + shapes[size_t(sample.below)].name : "";
}

bool ExpectedFrame::is_left(int x, int y) const {
    for (const Leftover& leftover : leftovers) {
        if (x >= leftover.left && x <= leftover.right && y >= leftover.top && y <= leftover.bottom) return true;
    }
    return false;
}

namespace {

std::string rgb_text(const Rgb& c) {
    char text[32];
    std::snprintf(text, sizeof(text), "%d %d %d", c.r, c.g, c.b);
    return text;
}

// A range as the 8-bit values it rounds to.
std::string range_text(const ColourRange& range) {
    const Rgb a = rounded_low(range), b = rounded_high(range);
    if (a.r == b.r && a.g == b.g && a.b == b.b) return rgb_text(a);
    return rgb_text(a) + " to " + rgb_text(b);
}

std::string pixel_text(int x, int y) { return "pixel " + std::to_string(x) + ", " + std::to_string(y); }

// A colour range as the five bits a channel the write-back cuts it to (after
// rounding it to 8 bits), given as the 8-bit colours those five bits show.
ColourRange cut(const ColourRange& range, int tolerance) {
    const Rgb low = rounded_low(range), high = rounded_high(range);
    Rgb from, to;
    for (int k = 0; k < 3; k++) {
        const int bits_low = std::max(channel(low, k) - tolerance, 0) >> 3;
        const int bits_high = std::min(channel(high, k) + tolerance, 255) >> 3;
        channel(from, k) = (bits_low << 3) | (bits_low >> 2);
        channel(to, k) = (bits_high << 3) | (bits_high >> 2);
    }
    ColourRange result = ColourRange::of(from);
    result.widen(ColourRange::of(to));
    return result;
}

bool inside(const Rgb& c, const ColourRange& range) {
    for (int k = 0; k < 3; k++) {
        if (channel(c, k) < range.low[size_t(k)] || channel(c, k) > range.high[size_t(k)]) return false;
    }
    return true;
}

// A pixel's colours: each of its samples' once, with its shape's slack.
struct PixelColours {
    std::array<ColourRange, 4> colours;
    std::array<int, 4> tolerances{};
    int count = 0;
    void add(const ColourRange& colour, int tolerance) {
        for (int i = 0; i < count; i++) {
            const ColourRange& known = colours[size_t(i)];
            if (tolerances[size_t(i)] == tolerance && known.low == colour.low && known.high == colour.high) return;
        }
        colours[size_t(count)] = colour;
        tolerances[size_t(count)] = tolerance;
        count++;
    }
};

} // namespace

struct ExpectedFrame::Tally {
    uint32_t pixels = 0;   // checked as the shape's
    uint32_t credited = 0; // checked and showing the shape, also under a translucent one
    uint32_t wrong = 0;
    std::string first;

    void count(bool right, const std::string& text) {
        pixels++;
        credited++;
        if (right || wrong++ != 0) return;
        first = text;
    }
};

// Which pixels the frame covers, against those it leaves: counted once per
// pixel as a check goes over them.
struct ExpectedFrame::Coverage {
    uint32_t left_pixels = 0;
    uint32_t uncovered = 0, covered_left = 0;
    std::string first_uncovered, first_covered_left;

    static bool all_drawn(const ExpectedFrame& frame, int x, int y) {
        bool all = true;
        for (int sy = 2 * y; sy < 2 * y + 2; sy++) {
            for (int sx = 2 * x; sx < 2 * x + 2; sx++) all = all && frame.samples[index(sx, sy)].owner >= 0;
        }
        return all;
    }
    // Whether every sample of the pixel is drawn (counting a pixel neither
    // drawn nor left).
    bool drawn(const ExpectedFrame& frame, int x, int y) {
        const bool all = all_drawn(frame, x, y);
        if (!all && uncovered++ == 0) first_uncovered = pixel_text(x, y);
        return all;
    }
    // Whether the frame leaves the pixel and no shape covers all of it (a
    // pixel the frame leaves yet covers counts as wrong and is a drawn one).
    bool left(const ExpectedFrame& frame, int x, int y) {
        if (!frame.is_left(x, y)) return false;
        const bool all = all_drawn(frame, x, y);
        if (all && covered_left++ == 0) first_covered_left = pixel_text(x, y);
        if (!all) left_pixels++;
        return !all;
    }
};

ExpectedFrame::Check ExpectedFrame::check_rdram(const FrameImage& written) const {
    std::vector<Tally> tallies(shapes.size() + 1);
    Coverage coverage;
    for (int y = 0; y < frame_height; y++) {
        for (int x = 0; x < frame_width; x++) {
            const Sample* own[4] = {&samples[index(2 * x, 2 * y)], &samples[index(2 * x + 1, 2 * y)],
                                    &samples[index(2 * x, 2 * y + 1)], &samples[index(2 * x + 1, 2 * y + 1)]};
            // Pixels the frame leaves hold an older frame's colours: nothing
            // of this frame to compare there.
            if (coverage.left(*this, x, y) || !coverage.drawn(*this, x, y)) continue;
            // Inside one shape the pixel's five bits are those of its
            // samples' colours. On an edge the rasteriser's coverage point,
            // the pixel's corner, lies on one side of it, or in a sliver
            // between two shapes where what they were drawn over shows: the
            // pixel takes the colour of one of the shapes of its samples (over
            // what they were drawn on), or of what lies beneath one of them.
            struct Side {
                int owner, below;
                ColourRange colour;
            };
            std::vector<Side> sides;
            for (const Sample* sample : own) {
                auto side = std::find_if(sides.begin(), sides.end(), [&](const Side& s) {
                    return s.owner == sample->owner && s.below == sample->below;
                });
                if (side == sides.end()) {
                    sides.push_back({sample->owner, sample->below, sample->colour});
                } else {
                    side->colour.widen(sample->colour);
                }
            }
            if (sides.size() > 1) {
                for (const Sample* sample : own) {
                    if (sample->beneath_owner >= 0) sides.push_back({sample->beneath_owner, -1, sample->beneath});
                }
            }
            std::vector<ColourRange> allowed;
            for (const Side& side : sides) allowed.push_back(cut(side.colour, shapes[size_t(side.owner)].tolerance));
            const Rgb got = written.at(x, y);
            bool right = false;
            for (const ColourRange& range : allowed) right = right || inside(got, range);
            std::string text;
            if (!right) {
                text = pixel_text(x, y) + over_text(*own[3]) + " has " + rgb_text(got) + ", expected " +
                       range_text(allowed[0]);
                for (size_t i = 1; i < allowed.size(); i++) text += " or " + range_text(allowed[i]);
            }
            tallies[size_t(own[3]->owner)].count(right, text);
            if (own[3]->below >= 0) tallies[size_t(own[3]->below)].credited++;
        }
    }
    return finish(tallies, coverage);
}

ExpectedFrame::Check ExpectedFrame::check_window(const FrameImage& window, const FrameImage& written) const {
    // The colours of each pixel's samples; those of a pixel nothing draws
    // are what the colour image keeps of an older frame.
    std::vector<PixelColours> colours(size_t(frame_width) * frame_height);
    for (int y = 0; y < frame_height; y++) {
        for (int x = 0; x < frame_width; x++) {
            PixelColours& pixel = colours[size_t(y) * frame_width + x];
            for (int sy = 2 * y; sy < 2 * y + 2; sy++) {
                for (int sx = 2 * x; sx < 2 * x + 2; sx++) {
                    const Sample& sample = samples[index(sx, sy)];
                    if (sample.owner >= 0) {
                        pixel.add(sample.colour, shapes[size_t(sample.owner)].tolerance);
                    } else {
                        pixel.add(kept_colour(written.at(x, y)), 0);
                    }
                }
            }
        }
    }

    std::vector<Tally> tallies(shapes.size() + 1);
    Coverage coverage;
    for (int y = 0; y < frame_height; y++) {
        for (int x = 0; x < frame_width; x++) {
            const Sample& main = samples[index(2 * x + 1, 2 * y + 1)];
            const bool left = coverage.left(*this, x, y);
            if (!left && !coverage.drawn(*this, x, y)) continue;

            // The pixel is a blend of its own colours and those of the pixels
            // around it (black beyond the picture's edge).
            std::vector<ColourRange> around;
            for (int ny = y - 1; ny <= y + 1; ny++) {
                for (int nx = x - 1; nx <= x + 1; nx++) {
                    const bool outside = nx < 0 || ny < 0 || nx >= frame_width || ny >= frame_height;
                    if (outside) {
                        around.push_back(ColourRange::of({0, 0, 0}));
                        continue;
                    }
                    const PixelColours& neighbour = colours[size_t(ny) * frame_width + nx];
                    for (int i = 0; i < neighbour.count; i++) around.push_back(neighbour.colours[size_t(i)]);
                }
            }
            const PixelColours& own = colours[size_t(y) * frame_width + x];
            int tolerance = 0;
            for (int i = 0; i < own.count; i++) tolerance = std::max(tolerance, own.tolerances[size_t(i)]);
            const Rgb got = window.at(x, y);
            const bool right = blend_of(got, around, tolerance + window_rounding);
            std::string text;
            if (!right) {
                text = pixel_text(x, y) + over_text(main) + " has " + rgb_text(got) + ", expected " +
                       range_text(own.colours[0]);
                for (int i = 1; i < own.count; i++) text += " or " + range_text(own.colours[size_t(i)]);
                text += ", or a blend of it with what lies around it";
            }
            if (left) {
                tallies.back().count(right, text);
                continue;
            }
            tallies[size_t(main.owner)].count(right, text);
            if (main.below >= 0) tallies[size_t(main.below)].credited++;
        }
    }
    return finish(tallies, coverage);
}

ExpectedFrame::Check ExpectedFrame::finish(const std::vector<Tally>& tallies, const Coverage& coverage) const {
    Check result;
    for (const auto& [name, why] : failures) result.shapes.push_back({name, why});
    for (size_t i = 0; i < shapes.size(); i++) {
        const Tally& tally = tallies[i];
        std::string text = "ok";
        if (tally.credited == 0) {
            if (!shapes[i].required) continue;
            text = shapes[i].painted ? "nothing of it is left to check" : "not in the frame";
        } else if (tally.wrong != 0) {
            text = tally.first + " (" + std::to_string(tally.wrong) + " of " + std::to_string(tally.pixels) +
                   " wrong)";
        }
        result.shapes.push_back({shapes[i].name, text});
    }
    // Pixels no shape covers are exactly those the frame leaves.
    std::string covered = "ok";
    if (coverage.uncovered != 0) {
        covered = coverage.first_uncovered + " is covered by no shape and is not one the frame leaves (" +
                  std::to_string(coverage.uncovered) + " such pixels)";
    } else if (coverage.covered_left != 0) {
        covered = coverage.first_covered_left + " is one the frame leaves, yet a shape covers it (" +
                  std::to_string(coverage.covered_left) + " such pixels)";
    }
    result.shapes.push_back({"pixels no shape covers", covered});
    const Tally& leftover_tally = tallies.back();
    if (leftover_tally.wrong != 0) {
        result.shapes.push_back({"pixels the frame leaves", leftover_tally.first + " (" +
                                                                std::to_string(leftover_tally.wrong) + " of " +
                                                                std::to_string(leftover_tally.pixels) + " wrong)"});
    }
    result.left = coverage.left_pixels;
    for (const Leftover& leftover : leftovers) {
        result.why_left += (result.why_left.empty() ? "" : "; ") + leftover.why;
    }
    return result;
}

} // namespace quellmar::test
