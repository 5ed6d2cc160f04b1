#pragma once
// The colour the RDP's texture unit gives a pixel: the tile's addressing of
// its texture coordinates (shift, origin, clamp, wrap and mirror per axis),
// then the filter the other modes ask for: one texel (point sampling), or the
// three-point filter between the nearest texel centre and its two neighbours
// on the coordinate's side of the diagonal. In the filter texel k's centre
// lies at coordinate k, where a point sample takes texel k from k to k + 1.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "morvex_test/colour_range.h"

namespace morvex::test {

struct TexelPicture {
    uint32_t width = 0, height = 0;
    std::vector<Rgb> texels; // row after row
};

// One axis of a tile, as its set-tile and tile-size commands give it.
struct TileAxis {
    int shift = 0;       // 1 to 10 divide the coordinate by 2^shift, 11 to 15 multiply it by 2^(16 - shift)
    double origin = 0;   // the tile's upper-left coordinate, in texels
    double last = 0;     // its lower-right one
    bool clamp = false;  // to 0 .. last - origin (as without a mask)
    bool mirror = false; // every other 2^mask texels run backwards
    int mask = 0;        // texels wrap every 2^mask of them (none when 0)
};

struct TextureSampling {
    bool filtered = false; // the three-point filter, else a point sample
    TileAxis s, t;
};

// Whether the tile reads `picture` as the cartridge's texture coordinates
// name its texels: unshifted, from texel (0, 0) to its last one.
bool spans_picture(const TextureSampling& sampling, const TexelPicture& picture);

// Why `picture` cannot be painted as the modes read it (no sampling: a
// filter these pictures do not paint), or nothing.
std::optional<std::string> unpainted(const std::optional<TextureSampling>& sampling, const TexelPicture& picture);

// The colours a pixel whose texture coordinates are (s, t) (in texels, before
// the tile's shift) may take from `picture` read as `sampling` says; nothing
// when a texel it reads lies outside the picture.
std::optional<ColourRange> filtered_colour(const TexelPicture& picture, const TextureSampling& sampling, double s,
                                           double t);

} // namespace morvex::test
