#include "morvex_test/texture_filter.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace morvex::test {

namespace {

// The slack of a filtered colour. The RDP cuts a pixel's texture coordinate
// to 10.5 fixed point (its filter weighs texels by the five fraction bits);
// the renderer rounds it to 1/128 of a texel, from floats interpolated where
// the painter interpolates doubles from the game's matrices (the two agree
// within that 1/128). So a pixel may take any colour the filter gives within
// one 10.5 step of the painter's coordinate, up or down on each axis: the
// renderer's float as it is, which its target keeps finer than an 8-bit step.
// Inside a block of equal texels that is the one colour.
constexpr double coordinate_step = 1.0 / 32;

// A coordinate through the tile's shift, from the tile's origin.
double on_tile(double c, const TileAxis& axis) {
    const double shifted = axis.shift > 10 ? c * double(1 << (16 - axis.shift)) : c / double(1 << axis.shift);
    return shifted - axis.origin;
}

// The texel a whole coordinate addresses on one axis, wrapped and mirrored
// within the mask; -1 outside the picture.
int texel_index(int k, const TileAxis& axis, uint32_t size) {
    if (axis.mask > 0) {
        const int wrap = (1 << axis.mask) - 1;
        const bool backwards = axis.mirror && ((k >> axis.mask) & 1) != 0;
        k = backwards ? wrap - (k & wrap) : k & wrap;
    }
    return k >= 0 && k < static_cast<int>(size) ? k : -1;
}

class Filter {
public:
    Filter(const TexelPicture& picture, const TextureSampling& sampling) : picture(picture), sampling(sampling) {}

    // The filter at a coordinate on the tile (after the clamp).
    std::optional<Channels> at(double s, double t) const {
        const double bs = std::floor(s), bt = std::floor(t);
        const int x = static_cast<int>(bs), y = static_cast<int>(bt);
        const double fs = s - bs, ft = t - bt;
        if (!sampling.filtered) return weighed({{x, y, 1.0}});
        // The three texels of the coordinate's half of the square of texel
        // centres; the texel at the far corner of the other half has none of
        // the weight.
        if (fs + ft < 1) return weighed({{x, y, 1 - fs - ft}, {x + 1, y, fs}, {x, y + 1, ft}});
        return weighed({{x + 1, y + 1, fs + ft - 1}, {x, y + 1, 1 - fs}, {x + 1, y, 1 - ft}});
    }

private:
    struct Weight {
        int x, y;
        double weight;
    };

    std::optional<Channels> weighed(std::initializer_list<Weight> weights) const {
        Channels mix{};
        for (const Weight& w : weights) {
            // A texel of no weight is never read: a clamped coordinate at the
            // tile's last texel has no neighbour beyond it.
            if (w.weight <= 0) continue;
            const int x = texel_index(w.x, sampling.s, picture.width);
            const int y = texel_index(w.y, sampling.t, picture.height);
            if (x < 0 || y < 0) return std::nullopt;
            const Rgb& texel = picture.texels[size_t(y) * picture.width + size_t(x)];
            mix[0] += w.weight * texel.r;
            mix[1] += w.weight * texel.g;
            mix[2] += w.weight * texel.b;
        }
        return mix;
    }

    const TexelPicture& picture;
    const TextureSampling& sampling;
};

// The span of tile coordinates within the slack of `c` on one axis, clamped
// as the tile clamps them.
std::pair<double, double> span_of(double c, const TileAxis& axis) {
    double low = on_tile(c - coordinate_step, axis), high = on_tile(c + coordinate_step, axis);
    // Without a mask to wrap within, the RDP clamps whatever the tile says.
    if (axis.clamp || axis.mask == 0) {
        const double last = axis.last - axis.origin;
        low = std::clamp(low, 0.0, last);
        high = std::clamp(high, 0.0, last);
    }
    return {low, high};
}

// The ends of a span and the whole coordinates inside it, where texels change.
std::vector<double> breaks_of(const std::pair<double, double>& span) {
    std::vector<double> breaks = {span.first, span.second};
    for (double k = std::floor(span.first) + 1; k < span.second; k++) breaks.push_back(k);
    return breaks;
}

} // namespace

bool spans_picture(const TextureSampling& sampling, const TexelPicture& picture) {
    const auto spans = [](const TileAxis& axis, uint32_t size) {
        return axis.shift == 0 && axis.origin == 0 && axis.last == size - 1.0;
    };
    return spans(sampling.s, picture.width) && spans(sampling.t, picture.height);
}

std::optional<std::string> unpainted(const std::optional<TextureSampling>& sampling, const TexelPicture& picture) {
    if (!sampling) return "its texture is read with a filter these pictures do not paint";
    if (!spans_picture(*sampling, picture)) return "its tile does not span its texture";
    return std::nullopt;
}

std::optional<ColourRange> filtered_colour(const TexelPicture& picture, const TextureSampling& sampling, double s,
                                           double t) {
    if (picture.texels.empty()) return std::nullopt;
    const auto ss = span_of(s, sampling.s), ts = span_of(t, sampling.t);
    // The filter is linear between whole coordinates and the diagonals
    // s + t = k that split each square of texel centres: over the box of the
    // two spans it is lowest and highest at the box's corners and where those
    // lines cross the box's edges or one another.
    std::vector<std::pair<double, double>> points;
    for (double bs : breaks_of(ss)) {
        for (double bt : breaks_of(ts)) points.push_back({bs, bt});
    }
    for (double k = std::floor(ss.first + ts.first) + 1; k < ss.second + ts.second; k++) {
        for (double bs : {ss.first, ss.second}) {
            if (k - bs > ts.first && k - bs < ts.second) points.push_back({bs, k - bs});
        }
        for (double bt : {ts.first, ts.second}) {
            if (k - bt > ss.first && k - bt < ss.second) points.push_back({k - bt, bt});
        }
    }
    const Filter filter(picture, sampling);
    Channels low{255, 255, 255}, high{0, 0, 0};
    for (const auto& [ps, pt] : points) {
        const std::optional<Channels> mix = filter.at(ps, pt);
        if (!mix) return std::nullopt;
        for (size_t c = 0; c < 3; c++) {
            low[c] = std::min(low[c], (*mix)[c]);
            high[c] = std::max(high[c], (*mix)[c]);
        }
    }
    return ColourRange{low, high};
}

} // namespace morvex::test
