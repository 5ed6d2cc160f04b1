/*
 * Decodes video interface register values into a framebuffer address, size, visibility, gamma and
 * scale factors, and keeps short histories of VI states and frame factors. Register fields are
 * pulled out by the fixed masks and shifts of the helpers at the top. VIHistory's three-entry
 * rings advance their index before each write, so it points at the newest entry.
 */
#include "vesk_base/vesk_vi.h"

#include <cmath>
#include <cstring>

namespace Vesk {

namespace {

// Start and end are 10-bit fields at bits 16 and 0; scale and offset are 12-bit fields at bits 0
// and 16.
uint32_t startField(uint32_t reg) { return (reg >> 16) & 0x3FF; }
uint32_t endField(uint32_t reg) { return reg & 0x3FF; }
uint32_t scaleField(uint32_t reg) { return reg & 0xFFF; }
uint32_t offsetField(uint32_t reg) { return (reg >> 16) & 0xFFF; }

} // namespace

uint32_t VI::fbSiz() const {
    const uint32_t type = pixelType();
    return type >= 2 ? type : 0;
}

uint32_t VI::fbAddress() const {
    if ((status & 2) == 0) {
        return origin;
    }
    // A line is width << (pixelType - 1) bytes, so 320 pixels of type 2 give 640. Two lines are
    // stepped back on an odd current line with serrate on, and origin is returned unchanged when
    // it is smaller than the step.
    const uint32_t lineBytes = width << (pixelType() - 1);
    const uint32_t lines = (serrate() && (vCurrentLine & 1)) ? 2 : 1;
    const uint32_t back = lineBytes * lines;
    return origin < back ? origin : origin - back;
}

hlsl::uint2 VI::fbSize() const {
    uint32_t w = width;
    if (serrate()) {
        // Example: width 320, a horizontal span of 108 to 748 and x scale 512 give 640 x 512 /
        // 1024 = 320, which is not under 320 / 1.875, so w stays 320.
        const int32_t visibleSpan = int32_t(endField(hStart)) - int32_t(startField(hStart));
        const float visibleWidth = float(visibleSpan * int32_t(scaleField(xScale))) / 1024.0f;
        if (visibleWidth < float(w) / 1.875f) {
            w >>= 1;
        }
    }
    if (w == 0) {
        return {0, 0};
    }
    const float halved = float(w) / float(width);
    const int32_t vSpan = int32_t(endField(vStart)) - int32_t(startField(vStart));
    const float lines = float(vSpan) / (2.0f * 1024.0f / float(scaleField(yScale)) * halved);
    // A start below the end gives a negative count; such a VI shows nothing.
    if (!(lines > 0.0f)) {
        return {0, 0};
    }
    const float e = std::round(lines);
    if (e == 0.0f || !std::isfinite(e)) {
        return {0, 0};
    }
    // Rounds to a multiple of 4 after adding 2. A vertical span of 474 with y scale 1024 and no
    // halving gives 237 lines, and 4 x round(239 / 4) = 240.
    const float height = 4.0f * std::round((e + 2.0f) / 4.0f);
    return {w, uint32_t(height)};
}

bool VI::visible() const { return pixelType() != 0 && startField(hStart) != 0; }

float VI::gamma() const {
    if (status & 0x8) {
        const uint32_t bits = 0x3EE8BA2E;
        float g;
        std::memcpy(&g, &bits, sizeof(g));
        return g;
    }
    return 1.0f;
}

hlsl::float4 VI::cropRectangle() const { return {0.0f, 0.0f, 1.0f, 1.0f}; }

bool VI::compatibleWith(const VI& other) const {
    constexpr uint32_t startEnd = 0x03FF03FF;
    constexpr uint32_t scaleOffset = 0x0FFF0FFF;
    // Only width and the masked start, end, scale and offset fields are compared; other register
    // bits may differ.
    return width == other.width && (hStart & startEnd) == (other.hStart & startEnd) &&
           (vStart & startEnd) == (other.vStart & startEnd) && (xScale & scaleOffset) == (other.xScale & scaleOffset) &&
           (yScale & scaleOffset) == (other.yScale & scaleOffset);
}

bool VI::operator!=(const VI& other) const { return std::memcmp(this, &other, sizeof(VI)) != 0; }

float VI::xScaleFloat() const { return 1024.0f / float(scaleField(xScale)); }
float VI::yScaleFloat() const { return 1024.0f / float(scaleField(yScale)); }
float VI::xOffsetFloat() const { return float(offsetField(xScale)) / 1024.0f; }
float VI::yOffsetFloat() const { return float(offsetField(yScale)) / 1024.0f; }

void VIHistory::pushVI(const VI& vi, uint32_t fbWidth) {
    entryIndex = (entryIndex + 1) % 3;
    entries[entryIndex] = {vi, fbWidth};
}

void VIHistory::pushFactor(uint32_t factor) {
    factorIndex = (factorIndex + 1) % 3;
    factors[factorIndex] = factor;
}

uint32_t VIHistory::logicalRateFromFactors() const {
    if (factors[0] == 0 || factors[0] != factors[1] || factors[1] != factors[2]) {
        return 0;
    }
    // The three recorded factors must be equal and nonzero: a steady 2 gives 30, and any mismatch
    // gives 0.
    return 60 / factors[0];
}

} // namespace Vesk
