#pragma once
// Per-element geometry kept between frames: rebuilt when the document's style or
// layout changed, or when the opacity it was built with differs.
#include "geometry.h"
#include "uikit/element.h"

#include <map>

namespace uikit {

struct DrawCache {
    uint64_t generation = 0;
    float opacity = -1.0f;
    Geometry box;                   // background and borders
    std::map<int, Geometry> glyphs; // text quads per atlas page

    bool valid(uint64_t g, float o) const { return generation == g && opacity == o; }
    void stamp(uint64_t g, float o) {
        generation = g;
        opacity = o;
    }
};

inline DrawCache& draw_cache_of(Element& e) {
    std::shared_ptr<DrawCache>& cache = e.draw_cache();
    if (!cache) cache = std::make_shared<DrawCache>();
    return *cache;
}

} // namespace uikit
