// The raster programs' behaviours that the pixel pipeline fixes, drawn with
// both forms (the ubershader and the respecialized programs): among them a
// tile's addressing of its texels, held to a CPU model of the RDP's; and the
// bounded texture tables this device uses: a tile reads the texture at its
// slot.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "morvex_test/texture_filter.h"
#include "vesk_dl/vesk_render_flags.h"
#include "vesk_programs/vesk_shader_program.h"

#include "n64_pixel_reference.h"
#include "raster_draws.h"
#include "raster_harness.h"

namespace Vesk::test {
namespace {

constexpr uint32_t Size = RasterHarness::Size;

// Combiner field values.
constexpr uint32_t Combined = 0, Texel0 = 1, Texel1 = 2, Primitive = 3, Shade = 4;
constexpr uint32_t One = 6, Zero = 8, ZeroD = 7, PrimitiveAlphaC = 10, Texel0AlphaC = 8, LODFractionC = 13;
constexpr uint32_t ZeroC = 16;

// Colour fields of both cycles.
void setColorCycles(interop::RenderParams& w, uint32_t a1, uint32_t b1, uint32_t c1, uint32_t d1, uint32_t a2,
                    uint32_t b2, uint32_t c2, uint32_t d2) {
    w.ccL = (w.ccL & ~((15u << 20) | (31u << 15) | (15u << 5) | 31u)) | (a1 << 20) | (c1 << 15) | (a2 << 5) | c2;
    w.ccH = (w.ccH & ~((15u << 28) | (7u << 15) | (15u << 24) | (7u << 6))) | (b1 << 28) | (d1 << 15) | (b2 << 24) |
            (d2 << 6);
}

// Alpha fields of both cycles.
void setAlphaCycles(interop::RenderParams& w, uint32_t a1, uint32_t b1, uint32_t c1, uint32_t d1, uint32_t a2,
                    uint32_t b2, uint32_t c2, uint32_t d2) {
    w.ccL = (w.ccL & ~((7u << 12) | (7u << 9))) | (a1 << 12) | (c1 << 9);
    w.ccH = (w.ccH & ~((7u << 12) | (7u << 9) | (7u << 21) | (7u << 3) | (7u << 18) | 7u)) | (b1 << 12) | (d1 << 9) |
            (a2 << 21) | (b2 << 3) | (c2 << 18) | d2;
}

void setCycleType(interop::RenderParams& w, uint32_t cycle) {
    w.omH = (w.omH & ~(3u << 20)) | (cycle << 20);
}

uint8_t channel(uint32_t rgba, int k) {
    return uint8_t(rgba >> (8 * k));
}

// A draw whose texture coordinates are the target pixel: texel (x, y) of a
// point-sampled tile lands on pixel (x, y), wrapping every 16 pixels.
RasterDraw texturedDraw() {
    RasterDraw draw = plainDraw();
    // Texture perspective (no halving of the coordinates), texel 0 used.
    draw.words.omH |= 1u << 19;
    draw.words.flags |= 1u << 17;
    return draw;
}

using Check = std::function<void(const RasterHarness& harness, const RasterImage& image)>;

// Every sampled pixel was drawn over, or every one kept its starting colour.
Check drawnOrKept(bool drawn) {
    return [drawn](const RasterHarness& h, const RasterImage& image) {
        for (uint32_t i = 0; i < Size * Size; i += 7) {
            const bool untouched = image.color[i] == h.startColorAt(i % Size, i / Size);
            ASSERT_EQ(untouched, !drawn) << i;
        }
    };
}

// Tile addressing modes: bit 0 mirrors, bit 1 clamps.
constexpr uint32_t Wrap = 0, Mirror = 1, Clamp = 2, MirrorClamp = 3;
// The GPU's samplers by number (U/V), 0 for none.
constexpr uint32_t NoSampler = 0, WrapMirrorSampler = 2, ClampClampSampler = 9;

// One axis of a tile as the set-tile and tile-size commands give it: the
// addressing mode, the mask and shift codes, and the tile's ends in quarter
// texels.
struct TileAxisFields {
    uint32_t mode;
    int mask;
    int shift;
    int ul, lr;
};

// The tile record's mask: the texels it repeats, 0 for none.
int32_t maskSize(int mask) {
    return mask != 0 ? 1 << mask : 0;
}

// The tile record's shift: shift codes 1 to 10 divide coordinates by 2^code,
// 11 to 15 multiply them by 2^(16 - code).
float shiftScale(int shift) {
    return std::ldexp(1.0f, shift > 10 ? 16 - shift : -shift);
}

// The axis as the CPU model of the RDP takes it, in texels.
morvex::test::TileAxis rdpAxis(const TileAxisFields& a) {
    return {.shift = a.shift,
            .origin = a.ul / 4.0,
            .last = a.lr / 4.0,
            .clamp = (a.mode & Clamp) != 0,
            .mirror = (a.mode & Mirror) != 0,
            .mask = a.mask};
}

// The texture coordinate at target position p on one axis: tile coordinate
// p - 8 once shifted and taken from the tile's origin, so that pixel centres
// land on texel middles from 7.5 texels before the origin to 23.5 after it.
double textureCoordinate(double p, const TileAxisFields& a) {
    return (p - 8.0 + a.ul / 4.0) / shiftScale(a.shift);
}

uint32_t rgbOf(const morvex::test::Channels& c) {
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16;
}

class RasterEdgeCases : public RasterHarness {
protected:
    // Draws with both forms and checks each.
    void drawBoth(const RasterDraw& draw, const Check& check) {
        {
            SCOPED_TRACE("dynamic program");
            check(*this, drawDynamic(draw));
        }
        RasterImage specialized;
        ASSERT_TRUE(drawSpecialized(draw, specialized));
        SCOPED_TRACE("respecialized program");
        check(*this, specialized);
    }
};

TEST_F(RasterEdgeCases, CopyModeOutputsTexel0Unchanged) {
    RasterDraw draw = texturedDraw();
    setCycleType(draw.words, 2);
    draw.gpuTiles[0].textureIndex = 3;
    // Culling and a blender that would keep the target are both ignored in
    // copy mode.
    draw.words.flags |= 1u << 2;
    draw.words.omL |= 1u << 30;
    drawBoth(draw, [](const RasterHarness& h, const RasterImage& image) {
        for (uint32_t y = 0; y < Size; y++) {
            for (uint32_t x = 0; x < Size; x++) {
                const uint32_t texel = h.texelAt(3, x % 16, y % 16);
                for (int k = 0; k < 3; k++) {
                    ASSERT_EQ(channel(image.color[y * Size + x], k), channel(texel, k)) << x << ", " << y;
                }
            }
        }
    });
}

TEST_F(RasterEdgeCases, TheSecondCycleReadsTexel1AsTexel0) {
    RasterDraw draw = texturedDraw();
    setCycleType(draw.words, 1);
    draw.words.flags |= 1u << 18;
    draw.gpuTiles[0].textureIndex = 2;
    draw.gpuTiles[1].textureIndex = 6;
    // First cycle: texel 0; second cycle: "texel 0", which is the second texel.
    setColorCycles(draw.words, Zero, Zero, ZeroC, Texel0, Zero, Zero, ZeroC, Texel0);
    drawBoth(draw, [](const RasterHarness& h, const RasterImage& image) {
        for (uint32_t y = 0; y < Size; y += 5) {
            for (uint32_t x = 0; x < Size; x += 3) {
                const uint32_t texel = h.texelAt(6, x % 16, y % 16);
                for (int k = 0; k < 3; k++) {
                    ASSERT_EQ(channel(image.color[y * Size + x], k), channel(texel, k)) << x << ", " << y;
                }
            }
        }
    });
}

// -0.6 from the first cycle wraps to about 1.41 before the second, which
// clamps it to 1; unwrapped it would clamp to 0.
TEST_F(RasterEdgeCases, ANegativeCombinedValueWrapsIntoTheSecondCycle) {
    RasterDraw draw = plainDraw();
    setCycleType(draw.words, 1);
    draw.rdp.primColor = {0.6f, 0.6f, 0.6f, 1.0f};
    setColorCycles(draw.words, Zero, Primitive, PrimitiveAlphaC, ZeroD, Zero, Zero, ZeroC, Combined);
    drawBoth(draw, [](const RasterHarness&, const RasterImage& image) {
        for (uint32_t i = 0; i < Size * Size; i += 7) {
            ASSERT_EQ(image.color[i] & 0xFFFFFF, 0xFFFFFFu) << i;
        }
    });
}

TEST_F(RasterEdgeCases, AlphaCompareAgainstTheBlendAlpha) {
    for (const float alpha : {0.49f, 0.5f}) {
        SCOPED_TRACE(alpha);
        RasterDraw draw = plainDraw();
        draw.words.omL |= 1;
        draw.rdp.blendColor.w = 0.5f;
        draw.rdp.primColor.w = alpha;
        setAlphaCycles(draw.words, 7, 7, 7, Primitive, 7, 7, 7, Primitive);
        const bool kept = alpha >= 0.5f;
        drawBoth(draw, drawnOrKept(kept));
    }
}

TEST_F(RasterEdgeCases, CoverageTimesAlphaBelowAnEighthIsDiscarded) {
    for (const float alpha : {0.12f, 0.13f}) {
        SCOPED_TRACE(alpha);
        RasterDraw draw = plainDraw();
        draw.words.omL |= 1u << 12;
        draw.rdp.primColor.w = alpha;
        setAlphaCycles(draw.words, 7, 7, 7, Primitive, 7, 7, 7, Primitive);
        const bool kept = alpha >= 0.125f;
        drawBoth(draw, drawnOrKept(kept));
    }
}

// One cycle, force blend clear, first-cycle P = memory: weight 0.
TEST_F(RasterEdgeCases, BlendingWithMemoryAtWeightZeroKeepsTheTarget) {
    RasterDraw draw = plainDraw();
    draw.words.omL |= 1u << 30;
    drawBoth(draw, [](const RasterHarness& h, const RasterImage& image) {
        for (uint32_t i = 0; i < Size * Size; i++) {
            ASSERT_EQ(image.color[i] & 0xFFFFFF, h.startColorAt(i % Size, i / Size) & 0xFFFFFF) << i;
        }
    });
}

// The RDP adds a one- or two-cycle draw's dither (its RGB dither mode, other
// mode H bits 6 and 7) to a pixel before cutting it to a 16-bit image's five
// bits a channel: the target holds the sum, which the write-back only cuts.
// Copy pixels, images of other sizes and the mode "none" take no dither; a
// translucent draw takes it after the blend.
TEST_F(RasterEdgeCases, ADrawAddsTheDitherItsModeAsksForToASixteenBitImage) {
    constexpr uint32_t MagicSquare = 0, Bayer = 1, NoDither = 3;
    constexpr float Alpha = 0.4f;
    // One cycle, forced blend: the shade colour at its alpha over the memory colour.
    constexpr uint32_t Translucent = (2u << 26) | (1u << 22) | (1u << 14);
    struct Case {
        const char* what;
        uint32_t cycle;
        uint32_t pattern;
        uint32_t omL;
        bool sixteenBits;
    };
    const Case cases[] = {
        {"one cycle, magic square", 0, MagicSquare, 0, true},
        {"two cycles, Bayer", 1, Bayer, 0, true},
        {"translucent, magic square", 0, MagicSquare, Translucent, true},
        {"no dither", 0, NoDither, 0, true},
        {"a 32-bit image", 0, MagicSquare, 0, false},
        {"copy mode", 2, MagicSquare, 0, true},
    };
    const hlsl::float4 shade(51.0f / 255.0f, 102.0f / 255.0f, 204.0f / 255.0f, Alpha);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RasterDraw draw = c.cycle == 2 ? texturedDraw() : plainDraw();
        setCycleType(draw.words, c.cycle);
        draw.gpuTiles[0].textureIndex = 3;
        draw.words.omH |= c.pattern << 6;
        draw.words.omL |= c.omL;
        draw.framebuffer.ditheredColour = c.sixteenBits ? 1 : 0;
        for (RasterVertex& vertex : draw.vertices) vertex.color = shade;
        drawBoth(draw, [&c, &shade](const RasterHarness& h, const RasterImage& image) {
            for (uint32_t y = 0; y < Size; y++) {
                for (uint32_t x = 0; x < Size; x++) {
                    const bool dithered = c.sixteenBits && c.cycle != 2 && c.pattern != NoDither;
                    const uint32_t dither = dithered ? ditherValue(c.pattern, x, y, 0) : 0;
                    for (int k = 0; k < 3; k++) {
                        float value = c.cycle == 2 ? channel(h.texelAt(3, x % 16, y % 16), k) : shade[k] * 255.0f;
                        if (c.omL != 0) value = value * Alpha + channel(h.startColorAt(x, y), k) * (1.0f - Alpha);
                        // An 8-bit target rounds the weighted colour before the blend too.
                        const float rounding = c.omL != 0 ? 1.01f : 0.51f;
                        ASSERT_NEAR(channel(image.color[y * Size + x], k), std::min(value + float(dither), 255.0f),
                                    rounding)
                            << x << ", " << y << " channel " << k;
                    }
                }
            }
        });
    }
}

TEST_F(RasterEdgeCases, WithoutTextureLODTheLODFractionIsOne) {
    RasterDraw draw = plainDraw();
    setColorCycles(draw.words, One, Zero, LODFractionC, ZeroD, One, Zero, LODFractionC, ZeroD);
    drawBoth(draw, [](const RasterHarness&, const RasterImage& image) {
        for (uint32_t i = 0; i < Size * Size; i += 7) {
            ASSERT_EQ(image.color[i] & 0xFFFFFF, 0xFFFFFFu) << i;
        }
    });
}

// Triangles end at 511/512 of the depth range; rectangles and primitive depth
// reach 1.
TEST_F(RasterEdgeCases, DepthAbove511Over512OnlyForRectanglesAndPrimitiveDepth) {
    enum Kind { Triangle, Rectangle, PrimitiveDepth };
    for (const Kind kind : {Triangle, Rectangle, PrimitiveDepth}) {
        SCOPED_TRACE(kind);
        RasterDraw draw = plainDraw();
        for (RasterVertex& vertex : draw.vertices) {
            vertex.position.z = 0.999f;
            if (kind == Rectangle) {
                vertex.position.x = vertex.position.x / (Size * 0.5f) - 1.0f;
                vertex.position.y = 1.0f - vertex.position.y / (Size * 0.5f);
            }
        }
        if (kind == Rectangle) {
            draw.words.flags |= 1u;
        }
        if (kind == PrimitiveDepth) {
            draw.words.omL |= 1u << 2;
            draw.rdp.primDepth.x = 0.999f;
        }
        const bool drawn = kind != Triangle;
        drawBoth(draw, drawnOrKept(drawn));
    }
}

// The depth compare passes a fragment no farther than the depth the target
// holds, so a surface drawn again where it stood stays over its own depth; at
// the pixel holding the nearest depth, a fragment one float step nearer passes
// and one step farther fails.
TEST_F(RasterEdgeCases, DepthComparePassesAFragmentAsNearAsTheTarget) {
    // Pixel (0, 0) starts at the nearest depth of the target.
    const float nearest = startDepthAt(0, 0);
    for (const float z : {nearest, std::nextafter(nearest, 0.0f), std::nextafter(nearest, 1.0f)}) {
        SCOPED_TRACE(z);
        RasterDraw draw = plainDraw();
        draw.words.omL |= 1u << 4;
        for (RasterVertex& vertex : draw.vertices) {
            vertex.position.z = z;
        }
        drawBoth(draw, [z](const RasterHarness& h, const RasterImage& image) {
            for (uint32_t y = 0; y < Size; y++) {
                for (uint32_t x = 0; x < Size; x++) {
                    const bool drawn = image.color[y * Size + x] != h.startColorAt(x, y);
                    ASSERT_EQ(drawn, z <= h.startDepthAt(x, y)) << x << ", " << y;
                }
            }
        });
    }
}

// A framebuffer copy read without palette: alpha 1 where the stored coverage
// count (the low three bits of the alpha byte) is 4 to 7, else 0.
TEST_F(RasterEdgeCases, FramebufferCopiesReadCoverageAsAlpha) {
    RasterDraw draw = texturedDraw();
    draw.gpuTiles[0].textureIndex = 4;
    draw.gpuTiles[0].flags = 1u;
    setColorCycles(draw.words, One, Zero, Texel0AlphaC, ZeroD, One, Zero, Texel0AlphaC, ZeroD);
    drawBoth(draw, [](const RasterHarness& h, const RasterImage& image) {
        for (uint32_t y = 0; y < Size; y += 3) {
            for (uint32_t x = 0; x < Size; x += 2) {
                const uint32_t storedAlpha = h.texelAt(4, x % 16, y % 16) >> 24;
                const uint8_t expected = (storedAlpha & 7) >= 4 ? 255 : 0;
                ASSERT_EQ(channel(image.color[y * Size + x], 0), expected) << x << ", " << y;
            }
        }
    });
}

// Bounded tables: a tile's texture index is the slot of the draw's own set
// that holds its texture. Every slot is read through the constant-index
// selection.
TEST_F(RasterEdgeCases, BoundedTablesReadTheTextureAtTheTilesSlot) {
    for (uint32_t slot = 0; slot < BoundedTextureTableSize; slot++) {
        SCOPED_TRACE(slot);
        RasterDraw draw = texturedDraw();
        setCycleType(draw.words, 2);
        draw.gpuTiles[0].textureIndex = slot;
        drawBoth(draw, [slot](const RasterHarness& h, const RasterImage& image) {
            for (uint32_t y = 0; y < Size; y += 3) {
                for (uint32_t x = 0; x < Size; x += 5) {
                    const uint32_t texel = h.texelAt(slot, x % 16, y % 16);
                    ASSERT_EQ(image.color[y * Size + x] & 0xFFFFFF, texel & 0xFFFFFF) << x << ", " << y;
                }
            }
        });
    }
}

// A tile's addressing of its texture, pixel by pixel against the RDP's own:
// wrap, mirror and clamp, within masks and tile ends, through the tile's shift
// and from its origin, at coordinates from before the origin to past the end.
// Every pixel's centre lands on a texel's middle, so each pixel reads exactly
// one texel. Every tile is read through the N64 addressing, as a tile read
// from a framebuffer copy is; a tile whose axes repeat or clamp the whole
// texture, which the renderer gives one of the GPU's samplers, through that
// sampler too.
TEST_F(RasterEdgeCases, TilesAddressTexelsAsTheRDPDoes) {
    struct Case {
        const char* what;
        TileAxisFields s, t;
        uint32_t sampler;
    };
    const Case cases[] = {
        {"wrapped within 8 texels, halved; within 4, from the second texel", {Wrap, 3, 1, 0, 60}, {Wrap, 2, 0, 4, 60},
         NoSampler},
        {"mirrored within 8 texels; within 4, doubled", {Mirror, 3, 0, 0, 60}, {Mirror, 2, 15, 0, 60}, NoSampler},
        {"clamped from 2.25 to 11.75 texels; to 5 texels, halved", {Clamp, 0, 0, 9, 47}, {Clamp, 0, 1, 0, 20},
         NoSampler},
        {"clamped to 9 texels and mirrored within 4; clamped to 12, wrapped within 8, quadrupled",
         {MirrorClamp, 2, 0, 0, 36}, {Clamp, 3, 14, 0, 48}, NoSampler},
        {"the whole texture wrapped; mirrored", {Wrap, 4, 0, 0, 60}, {Mirror, 4, 0, 0, 60}, WrapMirrorSampler},
        {"the whole texture clamped without a mask; within one, halved", {Clamp, 0, 0, 0, 60}, {Clamp, 4, 1, 0, 60},
         ClampClampSampler},
    };
    constexpr uint32_t Slot = 5;
    morvex::test::TexelPicture picture{TextureSize, TextureSize, {}};
    for (uint32_t y = 0; y < TextureSize; y++) {
        for (uint32_t x = 0; x < TextureSize; x++) {
            const uint32_t texel = texelAt(Slot, x, y);
            picture.texels.push_back({channel(texel, 0), channel(texel, 1), channel(texel, 2)});
        }
    }
    for (const Case& c : cases) {
        std::vector<uint32_t> samplers = {NoSampler};
        if (c.sampler != NoSampler) samplers.push_back(c.sampler);
        for (const uint32_t sampler : samplers) {
            SCOPED_TRACE(testing::Message() << c.what << ", sampler " << sampler);
            RasterDraw draw = texturedDraw();
            setColorCycles(draw.words, Zero, Zero, ZeroC, Texel0, Zero, Zero, ZeroC, Texel0);
            draw.words.flags |= (c.s.mode << RenderFlag::Texture0ModeSShift) |
                                (c.t.mode << RenderFlag::Texture0ModeTShift) |
                                (sampler << RenderFlag::Texture0SamplerShift);
            interop::RDPTile& tile = draw.rdpTiles[0];
            tile.cms = int32_t(c.s.mode);
            tile.cmt = int32_t(c.t.mode);
            tile.masks = maskSize(c.s.mask);
            tile.maskt = maskSize(c.t.mask);
            tile.shifts = shiftScale(c.s.shift);
            tile.shiftt = shiftScale(c.t.shift);
            tile.uls = float(c.s.ul);
            tile.ult = float(c.t.ul);
            tile.lrs = float(c.s.lr);
            tile.lrt = float(c.t.lr);
            tile.nativeSampler = sampler;
            // As the renderer's decoded textures: no texel wraps but by the
            // tile's own addressing.
            draw.gpuTiles[0].texelMask = {~0u, ~0u};
            draw.gpuTiles[0].textureIndex = Slot;
            for (RasterVertex& vertex : draw.vertices) {
                vertex.texCoord = {float(textureCoordinate(vertex.position.x, c.s)),
                                   float(textureCoordinate(vertex.position.y, c.t))};
            }
            const morvex::test::TextureSampling sampling{false, rdpAxis(c.s), rdpAxis(c.t)};
            drawBoth(draw, [&](const RasterHarness&, const RasterImage& image) {
                for (uint32_t y = 0; y < Size; y++) {
                    for (uint32_t x = 0; x < Size; x++) {
                        const auto texel = filtered_colour(picture, sampling, textureCoordinate(x + 0.5, c.s),
                                                           textureCoordinate(y + 0.5, c.t));
                        ASSERT_TRUE(texel.has_value()) << x << ", " << y;
                        ASSERT_EQ(texel->low, texel->high) << "pixel " << x << ", " << y << " reads one texel";
                        const uint32_t drawn = image.color[y * Size + x] & 0xFFFFFF;
                        ASSERT_EQ(drawn, rgbOf(texel->low)) << "pixel " << x << ", " << y << " drew 0x" << std::hex
                                                            << drawn << ", the RDP reads 0x" << rgbOf(texel->low);
                    }
                }
            });
        }
    }
}

// The post-blend dither passes draw the N64's noise dither for the pipelines
// that add it to or subtract it from the target.
TEST_F(RasterEdgeCases, PostBlendDitherNoiseMatchesTheReference) {
    struct Case {
        ShaderProgram program;
        int mode;
    };
    const Case cases[] = {{VESK_SHADER_PROGRAM(PostBlendDitherNoiseAddPS), 0},
                          {VESK_SHADER_PROGRAM(PostBlendDitherNoiseSubPS), 1},
                          {VESK_SHADER_PROGRAM(PostBlendDitherNoiseSubNegativePS), 2}};
    RasterDraw draw = plainDraw();
    draw.frame.frameCount = 1234;
    draw.frame.ditherNoiseStrength = 1.5f;
    draw.renderIndex = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const RasterImage image = drawWithPixelProgram(c.program, draw);
        for (uint32_t y = 0; y < Size; y += 3) {
            for (uint32_t x = 0; x < Size; x += 2) {
                const uint32_t seed = initRand(draw.frame.frameCount, draw.renderIndex * (y * 65536 + x), 16);
                uint32_t state = seed;
                const float s = draw.frame.ditherNoiseStrength;
                for (int k = 0; k < 3; k++) {
                    state = 1664525u * state + 1013904223u;
                    const float noise = float(state & 0xFFFFFF) / 16777216.0f * s * 7.0f / 255.0f;
                    const float expected = c.mode == 0   ? std::max(noise - s * 3.5f / 255.0f, 0.0f)
                                           : c.mode == 1 ? std::max(s * 3.5f / 255.0f - noise, 0.0f)
                                                         : std::max(s * 7.0f / 255.0f - noise, 0.0f);
                    ASSERT_NEAR(channel(image.color[y * Size + x], k), expected * 255.0f, 0.51f) << x << ", " << y;
                }
                ASSERT_EQ(channel(image.color[y * Size + x], 3), 0) << x << ", " << y;
            }
        }
    }
}

} // namespace
} // namespace Vesk::test
