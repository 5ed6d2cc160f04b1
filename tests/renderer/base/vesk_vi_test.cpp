/*
 * Checks how the VI registers are decoded into what is shown: framebuffer pixel size, address,
 * size and visibility. Each case varies one field of a 320-wide setup built by `ntsc320`.
 * Inequality, compatibility, gamma, the scale helpers and VIHistory's rate and ring are covered as
 * well.
 */
#include <gtest/gtest.h>

#include "vesk_base/vesk_vi.h"

using namespace Vesk;

namespace {

// `type` goes into status. The start and end of each range are packed as high and low 16 bits, so
// the horizontal span is 748 - 108 = 640. With xScale 512 of 1024 that span shows 320 pixels, and
// the full-width case's 1024 shows 640.
VI ntsc320(uint32_t type) {
    VI vi;
    vi.status = type;
    vi.origin = 0x100000;
    vi.width = 320;
    vi.hStart = (108 << 16) | 748;
    vi.vStart = (37 << 16) | 511;
    vi.xScale = 512;
    vi.yScale = 1024;
    return vi;
}

} // namespace

TEST(VeskVI, DecodesTheShownImage) {
    struct Case {
        const char* name;
        VI vi;
        uint32_t siz;
        uint32_t address;
        uint32_t w, h;
        bool visible;
    };
    VI blank = ntsc320(0);
    VI type1 = ntsc320(1);
    VI rgba16 = ntsc320(2);
    VI rgba32 = ntsc320(3);
    VI low = ntsc320(2);
    low.origin = 100;
    VI interlaced = ntsc320(2 | 0x40);
    interlaced.width = 640;
    interlaced.vCurrentLine = 1;
    VI interlacedFull = interlaced;
    interlacedFull.xScale = 1024;
    interlacedFull.yScale = 2048;
    VI upsideDown = ntsc320(2);
    upsideDown.vStart = (511 << 16) | 37;
    VI noScale = ntsc320(2);
    noScale.yScale = 0;
    VI noStart = ntsc320(2);
    noStart.hStart = 748;
    // The address steps back one line of the framebuffer: 320 x 2 bytes for 16-bit, 320 x 4 for
    // 32-bit, and two lines of 640 x 2 when interlaced. An origin below one line stays as it is.
    const Case cases[] = {
        {"blank", blank, 0, 0x100000, 320, 240, false},
        {"type 1", type1, 0, 0x100000, 320, 240, true},
        {"16-bit", rgba16, 2, 0x100000 - 640, 320, 240, true},
        {"32-bit", rgba32, 3, 0x100000 - 1280, 320, 240, true},
        {"origin below one line", low, 2, 100, 320, 240, true},
        {"interlaced at half width", interlaced, 2, 0x100000 - 2 * 1280, 320, 476, true},
        {"interlaced full width", interlacedFull, 2, 0x100000 - 2 * 1280, 640, 476, true},
        {"start below end", upsideDown, 2, 0x100000 - 640, 0, 0, true},
        {"zero scale", noScale, 2, 0x100000 - 640, 0, 0, true},
        {"no horizontal start", noStart, 2, 0x100000 - 640, 320, 240, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The low status bits give siz: types 0 and 1 give 0, 2 gives 2, 3 gives 3.
        EXPECT_EQ(c.vi.fbSiz(), c.siz);
        EXPECT_EQ(c.vi.fbAddress(), c.address);
        EXPECT_EQ(c.vi.fbSize().x, c.w);
        EXPECT_EQ(c.vi.fbSize().y, c.h);
        EXPECT_EQ(c.vi.visible(), c.visible);
    }
}

TEST(VeskVI, ComparisonsAndScales) {
    VI a = ntsc320(2);
    VI b = a;
    EXPECT_FALSE(a != b);
    b.vCurrentLine = 7;
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a.compatibleWith(b));
    // Setting the top bits of xScale keeps compatibility, but a change in its low bits breaks it.
    b.xScale |= 0xF0000000;
    EXPECT_TRUE(a.compatibleWith(b));
    b.xScale += 1;
    EXPECT_FALSE(a.compatibleWith(b));
    EXPECT_EQ(a.gamma(), 1.0f);
    a.status |= 8;
    EXPECT_EQ(a.gamma(), 1.0f / 2.2f);
    EXPECT_EQ(a.xScaleFloat(), 2.0f);
    a.yScale = (512 << 16) | 1024;
    // The offset is the high 16 bits of yScale over 1024: 512 gives 0.5.
    EXPECT_EQ(a.yOffsetFloat(), 0.5f);
    EXPECT_EQ(a.cropRectangle(), hlsl::float4(0, 0, 1, 1));
}

TEST(VeskVI, HistoryRates) {
    struct Case {
        uint32_t f[3];
        uint32_t rate;
    } cases[] = {{{2, 2, 3}, 0}, {{2, 2, 2}, 30}, {{3, 3, 3}, 20}, {{0, 0, 0}, 0}, {{1, 1, 1}, 60}};
    for (const Case& c : cases) {
        VIHistory h;
        for (uint32_t f : c.f) h.pushFactor(f);
        EXPECT_EQ(h.logicalRateFromFactors(), c.rate);
    }
    VIHistory h;
    VI vi = ntsc320(2);
    h.pushVI(vi, 320);
    EXPECT_FALSE(h.top().vi != vi);
    EXPECT_EQ(h.top().fbWidth, 320u);
    // After one push the top is entries[1], while entries[0] and [2] are still empty.
    EXPECT_EQ(h.entries[0].fbWidth, 0u);
    EXPECT_EQ(h.entries[2].fbWidth, 0u);
    h.pushVI(vi, 1);
    h.pushVI(vi, 2);
    h.pushVI(vi, 3);
    EXPECT_EQ(h.top().fbWidth, 3u);
    // Four pushes move the index 1, 2, 0, 1, which fits a three-entry ring that advances before
    // writing.
    EXPECT_EQ(h.entryIndex, 1u);
}
