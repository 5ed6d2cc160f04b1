/*
 * Turns RDP rectangle and triangle commands into draw data for the current framebuffer pair.
 * fillRect and drawTexRect adjust their edges and then call drawRect. drawRect applies alignment
 * offsets and origins, switches the pair to a rectangle projection, records the drawn and scissor
 * areas, and appends two triangles with computed texture coordinates. drawTris appends vertex
 * arrays built by the caller and bounds their drawn area in the same way. Both then widen the
 * texel ranges of the current call's tiles through updateCallTexcoords.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vesk_dl/vesk_rdp.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_guest_data.h"

namespace Vesk {

namespace {

// Two triangles over the call's rectangle: top-left, top-right, bottom-left,
// bottom-right, top-right, bottom-left. The GPU side places them on `rect`.
constexpr float RectPositions[24] = {-1, 1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1};
// Every rectangle vertex gets a zero color.
constexpr float RectColors[24] = {};

void append(std::vector<float>& list, const float* values, size_t count) {
    list.insert(list.end(), values, values + count);
}

// Tests bit 21 of the high word; when it is set, rectangle edges snap to whole pixels and include
// the lower-right pixel.
bool copyOrFill(const interop::OtherMode& otherMode) { return (otherMode.H >> 21) & 1; }

// Bit 5 of the low word decides whether draws also grow the pair's depth area.
bool depthUpdate(const interop::OtherMode& otherMode) { return (otherMode.L >> 5) & 1; }

// The texel reached `distance` pixels along an axis from its start
// coordinate (s10.5) with its step (s5.10), in 32-bit wrapping arithmetic.
float texelAt(int16_t start, int16_t step, int32_t distance) {
    // Multiplying start by 128 and step by 4 brings both to 12 fractional bits; the shift by 7 and
    // the division by 32 return to texels. For example, start 0, step 1024 and distance 10 give
    // 4096 × 10 = 40960, then 320, then 10.0.
    const int32_t sum = guest::wrapAdd(int32_t(start) * 128, guest::wrapMul(guest::wrapMul(step, 4), distance));
    return float(sum >> 7) / 32.0f;
}

} // namespace

void RDP::fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) { fillRect(ulx, uly, lrx, lry, rectAlign); }

void RDP::fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const ExtendedAlignment& align) {
    // A rectangle with inverted edges draws nothing.
    if (lrx < ulx || lry < uly) {
        return;
    }
    // Copy and fill modes include the lower-right pixel.
    if (copyOrFill(otherMode)) {
        // Coordinates are in quarter pixels, so lrx 40 (pixel 10) becomes 43 and covers pixel 10.
        lrx |= 3;
        lry |= 3;
    }
    drawRect(ulx, uly, lrx, lry, 0, 0, 0, 0, false, align);
}

void RDP::drawTexRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                      int16_t dsdx, int16_t dtdy, bool flip) {
    drawTexRect(ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, flip, rectAlign);
}

void RDP::drawTexRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                      int16_t dsdx, int16_t dtdy, bool flip, const ExtendedAlignment& align) {
    state->setCallTexture(1, tile, 1);
    // Cycle type 2 is handled as copy mode.
    if (otherMode.cycleType() == 2) {
        lrx |= 3;
        lry |= 3;
        // Copy mode steps four texels per pixel.
        dsdx = int16_t(dsdx >> 2);
    }
    drawRect(ulx, uly, lrx, lry, s, t, dsdx, dtdy, flip, align);
}

void RDP::drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx,
                   int16_t dtdy, bool flip) {
    drawRect(ulx, uly, lrx, lry, s, t, dsdx, dtdy, flip, rectAlign);
}

void RDP::drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx,
                   int16_t dtdy, bool flip, const ExtendedAlignment& align) {
    const FixedRect scissor = scissorStack.top().rect;
    const bool snapped = copyOrFill(otherMode);
    // Only the upper-left edge is snapped down to whole pixels; callers have already rounded the
    // lower-right edge up.
    int32_t x0 = guest::wrapAdd(align.leftOffset, snapped ? (ulx & ~3) : ulx);
    const int32_t y0 = guest::wrapAdd(align.topOffset, snapped ? (uly & ~3) : uly);
    int32_t x1 = guest::wrapAdd(lrx, align.rightOffset);
    int32_t y1 = guest::wrapAdd(lry, align.bottomOffset);
    // A lower-right edge within one pixel of the scissor's is moved onto it.
    if (!scissor.isNull() && state->configuration().fixRectLR()) {
        // A distance under 5 quarter units counts as within a pixel, and an edge is snapped only
        // when the rectangle starts left of or above the scissor edge. For example, scissor.lrx
        // 1280 with x1 1277 gives 1280.
        if (x0 < scissor.lrx && std::llabs(int64_t(scissor.lrx) - x1) < 5) x1 = scissor.lrx;
        if (y0 < scissor.lry && std::llabs(int64_t(scissor.lry) - y1) < 5) y1 = scissor.lry;
    }
    // Origins are applied after the scissor snap, so the snap compares unmoved coordinates.
    x0 = movedFromOrigin(x0, align.leftOrigin);
    x1 = movedFromOrigin(x1, align.rightOrigin);
    const FixedRect rect(x0, y0, x1, y1);
    if (rect.isEmpty()) {
        return;
    }

    // Each rectangle flushes pending draws before it adds its own.
    checkFramebufferPair();
    state->flush();
    Workload& work = state->workload();
    FramebufferPair& pair = work.framebufferPair(work.currentFramebufferPairIndex());
    if (!pair.inProjection(0, Projection::Type::Rectangle)) {
        pair.changeProjection(0, Projection::Type::Rectangle);
    }
    // With a null scissor, no drawn or scissor area is recorded.
    if (!scissor.isNull()) {
        pair.scissorRect.merge(scissor);
        const FixedRect clip = scissor.intersection(rect);
        if (!clip.isNull()) {
            pair.drawColorRect.merge(clip);
            if (depthUpdate(otherMode)) pair.drawDepthRect.merge(clip);
        }
    }

    DrawCall& call = state->drawCall;
    // The draw state is compared before the call fields are filled in, and reloaded only when it
    // changed.
    const bool changed = state->checkDrawState();
    call.minModelMatrix = 0;
    call.maxModelMatrix = 0;
    call.rect = rect;
    call.rectDsdx = dsdx;
    call.rectDtdy = dtdy;
    call.rectAlignment[0] = align.leftOrigin;
    call.rectAlignment[1] = align.rightOrigin;
    call.rectAspect = rectAspect;
    call.scissorAspect = scissorAspect;
    if (changed) {
        state->loadDrawState();
    }

    DrawData& data = work.drawData();
    append(data.rawPositions, RectPositions, 24);
    append(data.rawColors, RectColors, 24);

    // A flipped rectangle runs its s step down the rectangle and its t step
    // across it.
    const int32_t width = rect.width(true, true);
    const int32_t height = rect.height(true, true);
    // When y0 is not on a whole pixel, t starts one row's step further: dtdy 1024 gives 32 / 32 =
    // 1.0 texel.
    const float j = (y0 & 3) != 0 ? float(dtdy >> 5) / 32.0f : 0.0f;
    const float s0 = float(s) / 32.0f;
    const float t0 = float(t) / 32.0f + j;
    // The far texel uses the full width or height; a flip swaps which one each axis uses.
    const float s1 = texelAt(s, dsdx, flip ? height : width);
    const float t1 = j + texelAt(t, dtdy, flip ? width : height);
    // The six coordinate pairs follow the vertex order of RectPositions.
    const float straight[12] = {s0, t0, s1, t0, s0, t1, s1, t1, s1, t0, s0, t1};
    const float flipped[12] = {s0, t0, s0, t1, s1, t0, s1, t1, s0, t1, s1, t0};
    append(data.rawTexcoords, flip ? flipped : straight, 12);
    call.triangleCount += 2;

    // The tiles' ranges grow only by the texels of the visible part.
    if (scissor.isNull() || scissor.fullyInside(rect)) {
        updateCallTexcoords(s0, t0);
        updateCallTexcoords(s1, t1);
        return;
    }
    const FixedRect clip = scissor.intersection(rect);
    if (clip.isNull()) {
        return;
    }
    // The clipped corners are measured from the rectangle's upper-left, and the texels at those
    // distances become the range.
    const int32_t dxNear = clip.left(true) - rect.left(true);
    const int32_t dyNear = clip.top(true) - rect.top(true);
    const int32_t dxFar = clip.right(true) - rect.left(true);
    const int32_t dyFar = clip.bottom(true) - rect.top(true);
    const auto widen = [&](int32_t dx, int32_t dy) {
        const int32_t a = flip ? dy : dx;
        const int32_t b = flip ? dx : dy;
        updateCallTexcoords(texelAt(s, dsdx, a), j + texelAt(t, dtdy, b));
    };
    widen(dxNear, dyNear);
    widen(dxFar, dyFar);
}

void RDP::drawTris(uint32_t triCount, const float* positions, const float* texcoords, const float* colors,
                   uint8_t tile, uint8_t levels) {
    // The call uses levels + 1 tiles, starting at the given tile.
    state->setCallTexture(1, tile, uint8_t(levels + 1));
    checkFramebufferPair();
    Workload& work = state->workload();
    FramebufferPair& pair = work.framebufferPair(work.currentFramebufferPairIndex());
    // Triangles flush only when the projection changes, so consecutive triangle draws stay in one
    // batch.
    if (!pair.inProjection(0, Projection::Type::Triangle)) {
        state->flush();
        pair.changeProjection(0, Projection::Type::Triangle);
    }
    DrawCall& call = state->drawCall;
    const bool changed = state->checkDrawState();
    call.minModelMatrix = 0;
    call.maxModelMatrix = 0;
    if (changed) {
        state->loadDrawState();
    }

    DrawData& data = work.drawData();
    // Each triangle has three vertices, each with 4 position floats, 2 texcoord floats and 4 color
    // floats.
    append(data.rawPositions, positions, size_t(triCount) * 12);
    append(data.rawTexcoords, texcoords, size_t(triCount) * 6);
    append(data.rawColors, colors, size_t(triCount) * 12);
    call.triangleCount += triCount;

    const FixedRect scissor = scissorStack.top().rect;
    if (scissor.isNull()) {
        return;
    }
    pair.scissorRect.merge(scissor);
    FixedRect bounds;
    bounds.reset();
    for (uint32_t v = 0; v < triCount * 3; v++) {
        const float x = positions[v * 4];
        const float y = positions[v * 4 + 1];
        // Positions in pixels become quarter pixels. The low edge is truncated after scaling, and
        // the high edge is rounded up to a whole pixel before scaling, so x 10.3 gives 41 and 44.
        bounds.merge(FixedRect(guest::truncToInt32(x * 4.0f), guest::truncToInt32(y * 4.0f),
                               guest::wrapMul(guest::ceilToInt32(x), 4), guest::wrapMul(guest::ceilToInt32(y), 4)));
    }
    const FixedRect clip = scissor.intersection(bounds);
    if (!clip.isNull()) {
        pair.drawColorRect.merge(clip);
        if (depthUpdate(otherMode)) pair.drawDepthRect.merge(clip);
    }
}

void RDP::updateCallTexcoords(float s, float t) {
    const DrawCall& call = state->drawCall;
    std::vector<DrawCallTile>& callTiles = state->workload().drawData().callTiles;
    const int32_t low[2] = {guest::truncToInt32(s), guest::truncToInt32(t)};
    const int32_t high[2] = {guest::ceilToInt32(s), guest::ceilToInt32(t)};
    // The loop is bounded both by the call's tile count and by the size of the tile list.
    for (uint64_t i = call.tileIndex; i < uint64_t(call.tileIndex) + call.tileCount && i < callTiles.size(); i++) {
        DrawCallTile& tile = callTiles[i];
        for (uint32_t axis = 0; axis < 2; axis++) {
            // Each range grows to the truncated low and rounded-up high texel: s 3.5 widens it to
            // cover 3 and 4.
            tile.minTexcoord[axis] = std::min(tile.minTexcoord[axis], low[axis]);
            tile.maxTexcoord[axis] = std::max(tile.maxTexcoord[axis], high[axis]);
        }
    }
}

} // namespace Vesk
