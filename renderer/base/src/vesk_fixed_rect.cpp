/*
 * Rectangle operations on coordinates with two fractional bits; edge and scaled convert by
 * shifting by 2 and multiplying by 4. The reset state is inverted so that merge can grow it from
 * nothing.
 */
#include "vesk_base/vesk_fixed_rect.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Vesk {

void FixedRect::reset() {
    // Upper-left goes to the largest value and lower-right to the smallest, so merging any
    // rectangle into a reset one yields that rectangle.
    ulx = INT32_MAX;
    uly = INT32_MAX;
    lrx = INT32_MIN;
    lry = INT32_MIN;
}

void FixedRect::merge(const FixedRect& other) {
    ulx = std::min(ulx, other.ulx);
    uly = std::min(uly, other.uly);
    lrx = std::max(lrx, other.lrx);
    lry = std::max(lry, other.lry);
}

FixedRect FixedRect::intersection(const FixedRect& other) const {
    if (isNull() || other.isNull()) {
        FixedRect r;
        r.reset();
        return r;
    }
    // Disjoint rectangles give an inverted result with ul past lr, not the reset state.
    return {std::max(ulx, other.ulx), std::max(uly, other.uly), std::min(lrx, other.lrx), std::min(lry, other.lry)};
}

bool FixedRect::contains(int32_t x, int32_t y) const {
    if (isNull()) {
        return false;
    }
    return x >= ulx && x <= lrx && y >= uly && y <= lry;
}

bool FixedRect::fullyInside(const FixedRect& other) const {
    // Shared edges count as inside. A reset `other` passes, since its ul is INT32_MAX and its lr
    // INT32_MIN.
    return other.ulx >= ulx && other.uly >= uly && lrx >= other.lrx && lry >= other.lry;
}

// The sum is taken in 64 bits so that an edge near INT32_MAX (the null
// rectangle's) rounds up without overflowing.
int32_t FixedRect::edge(int32_t value, bool roundUp) {
    // Down is an arithmetic-shift floor and up a ceiling: 5 gives 1 down and 2 up, and -5 gives -2
    // down.
    return roundUp ? int32_t((int64_t(value) + 3) >> 2) : (value >> 2);
}

FixedRect FixedRect::scaled(float x, float y) const {
    FixedRect r;
    // Upper-left is floored and lower-right ceiled, so rounding never pulls an edge inward. For
    // example, ulx 10 with x = 1.5 gives floor(3) x 4 = 12.
    r.ulx = int32_t(std::floor(x * float(ulx >> 2))) * 4;
    r.uly = int32_t(std::floor(y * float(uly >> 2))) * 4;
    r.lrx = int32_t(std::ceil(x * float(right(true)))) * 4;
    r.lry = int32_t(std::ceil(y * float(bottom(true)))) * 4;
    return r;
}

} // namespace Vesk
