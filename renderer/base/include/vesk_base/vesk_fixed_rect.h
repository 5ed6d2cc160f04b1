#pragma once
// A screen rectangle in the RDP's 10.2 fixed point (quarter pixels), as scissor
// boxes, rectangle commands and framebuffer regions carry it.

#include <cstdint>

namespace Vesk {

struct FixedRect {
    int32_t ulx = 0;
    int32_t uly = 0;
    int32_t lrx = 0;
    int32_t lry = 0;

    FixedRect() = default;
    FixedRect(int32_t ulx_, int32_t uly_, int32_t lrx_, int32_t lry_) : ulx(ulx_), uly(uly_), lrx(lrx_), lry(lry_) {}

    // The null rectangle that any merge replaces by the merged one.
    void reset();
    bool isEmpty() const { return lrx <= ulx || lry <= uly; }
    bool isNull() const { return lrx < ulx || lry < uly; }
    void merge(const FixedRect& other);
    FixedRect intersection(const FixedRect& other) const;
    bool contains(int32_t x, int32_t y) const;
    bool fullyInside(const FixedRect& other) const;
    // Edges in whole pixels: (value + 3) >> 2 rounding up, value >> 2 otherwise.
    int32_t left(bool roundUp) const { return edge(ulx, roundUp); }
    int32_t top(bool roundUp) const { return edge(uly, roundUp); }
    int32_t right(bool roundUp) const { return edge(lrx, roundUp); }
    int32_t bottom(bool roundUp) const { return edge(lry, roundUp); }
    int32_t width(bool roundUpLeft, bool roundUpRight) const { return right(roundUpRight) - left(roundUpLeft); }
    int32_t height(bool roundUpTop, bool roundUpBottom) const { return bottom(roundUpBottom) - top(roundUpTop); }
    FixedRect scaled(float x, float y) const;

    bool operator==(const FixedRect&) const = default;

private:
    static int32_t edge(int32_t value, bool roundUp);
};

static_assert(sizeof(FixedRect) == 16);

} // namespace Vesk
