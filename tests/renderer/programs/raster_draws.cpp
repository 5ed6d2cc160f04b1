/*
 * Builds the draw descriptions the raster tests hand to the programs: one fixed draw with
 * predictable output and random draws derived from it. plainDraw fills the render words, RDP
 * state, tiles and frame data with fixed values and adds two grey triangles covering the whole
 * target. randomDraw starts from that, clears its vertices and overwrites most fields from a
 * caller-owned std::mt19937, so the same generator state and depthState reproduce the same draw.
 * Random bits are masked so that discarding or costly modes appear only in a fraction of draws,
 * and three depth bits come from depthState rather than the generator.
 */
#include "raster_draws.h"

namespace Vesk::test {

namespace {

// Target edge in pixels as a float, used for vertex positions and texture coordinates.
constexpr float Size = float(RasterHarness::Size);

uint32_t bits(std::mt19937& random, uint32_t count) {
    // Low `count` bits of one draw; count must stay below 32, since shifting by 32 is undefined.
    // bits(random, 2) is 0 one time in four, bits(random, 3) one time in eight.
    return random() & ((1u << count) - 1);
}

float uniform(std::mt19937& random, float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
}

hlsl::float4 randomColor(std::mt19937& random) {
    return {uniform(random, 0.0f, 1.0f), uniform(random, 0.0f, 1.0f), uniform(random, 0.0f, 1.0f),
            uniform(random, 0.0f, 1.0f)};
}

// Rectangles arrive in clip space (y still up, as the program negates it).
hlsl::float4 toClip(float x, float y, float z) {
    // Maps pixels to -1..1: x = 0 gives -1, x = Size/2 gives 0, x = Size gives 1; y is negated, so
    // y = 0 lands at +1 and y = Size at -1.
    return {(x - Size * 0.5f) / (Size * 0.5f), -(y - Size * 0.5f) / (Size * 0.5f), z, 1.0f};
}

void addTriangle(RasterDraw& draw, bool rectangle, const std::array<hlsl::float3, 3>& corners,
                 const std::array<hlsl::float2, 3>& texCoords, const std::array<hlsl::float4, 3>& colors) {
    for (int k = 0; k < 3; k++) {
        const hlsl::float3& c = corners[k];
        // Non-rectangle corners pass through unchanged with w = 1, still in pixel units.
        const hlsl::float4 position = rectangle ? toClip(c.x, c.y, c.z) : hlsl::float4(c.x, c.y, c.z, 1.0f);
        draw.vertices.push_back({position, texCoords[k], colors[k]});
    }
}

} // namespace

RasterDraw plainDraw() {
    RasterDraw draw;
    // Combined = shade in both cycles: a, b, c = 0 (combined, combined, 0), d = 4 (shade).
    draw.words.ccL = 0;
    draw.words.ccH = (4u << 15) | (4u << 6) | (4u << 9) | 4u;
    draw.words.omL = 0;
    draw.words.omH = 0;
    // Smooth shading, rectangle scaling off (not a rectangle).
    draw.words.flags = (1u << 3) | (1u << 27);
    draw.rdp.primColor = {1.0f, 1.0f, 1.0f, 1.0f};
    draw.rdp.envColor = {1.0f, 1.0f, 1.0f, 1.0f};
    draw.rdp.fogColor = {0.0f, 0.0f, 0.0f, 1.0f};
    draw.rdp.blendColor = {0.0f, 0.0f, 0.0f, 0.0f};
    draw.rdp.primDepth = {0.5f, 0.0f};
    for (interop::RDPTile& tile : draw.rdpTiles) {
        tile.fmt = 0;
        tile.siz = 2;
        tile.stride = 32;
        tile.shifts = 1.0f;
        tile.shiftt = 1.0f;
        tile.lrs = 60.0f;
        tile.lrt = 60.0f;
    }
    for (interop::GPUTile& tile : draw.gpuTiles) {
        tile.ulScale = {1.0f, 1.0f};
        tile.tcScale = {1.0f, 1.0f};
        tile.texelMask = {15, 15};
        tile.textureDimensions = {16.0f, 16.0f, 3.0f};
    }
    draw.indices.rdpTileCount = 1;
    draw.frame.frameCount = 1;
    draw.frame.ditherNoiseStrength = 1.0f;
    draw.framebuffer.resolution = {Size, Size};
    draw.framebuffer.resolutionScale = {1.0f, 1.0f};
    const hlsl::float4 grey(0.5f, 0.5f, 0.5f, 1.0f);
    // Two triangles splitting the Size square along its diagonal, all at depth 0.5, with texture
    // coordinates equal to the pixel positions.
    addTriangle(draw, false, {{{0, 0, 0.5f}, {Size, 0, 0.5f}, {0, Size, 0.5f}}}, {{{0, 0}, {Size, 0}, {0, Size}}},
                {grey, grey, grey});
    addTriangle(draw, false, {{{Size, 0, 0.5f}, {0, Size, 0.5f}, {Size, Size, 0.5f}}},
                {{{Size, 0}, {0, Size}, {Size, Size}}}, {grey, grey, grey});
    return draw;
}

RasterDraw randomDraw(std::mt19937& random, uint32_t depthState) {
    // Starting from plainDraw keeps its defaults for any field not overwritten below, and the
    // vertices are cleared because three new triangles are added at the end.
    RasterDraw draw = plainDraw();
    draw.vertices.clear();

    interop::RenderParams& w = draw.words;
    w.ccL = random();
    w.ccH = random();
    // Bits 4, 5 and 8 are cleared so that depthState is their only source.
    w.omL = random() & ~((1u << 4) | (1u << 5) | (1u << 8));
    // Alpha compare, decal depth and coverage times alpha discard much of a
    // draw: one draw in four each keeps them.
    const uint32_t discarding[] = {3u << 0, 1u << 11, 1u << 12};
    for (const uint32_t mask : discarding) {
        // A nonzero 2-bit value clears the mask, so each group can stay set only in about one draw
        // in four, and only where random() set its bits.
        if (bits(random, 2) != 0) {
            w.omL &= ~mask;
        }
    }
    // depthState bit 0 goes to omL bit 4, bit 1 to bit 5 and bit 2 to bit 8; e.g. depthState 5
    // sets bits 4 and 8 and leaves bit 5 clear.
    w.omL |= ((depthState & 1) << 4) | (((depthState >> 1) & 1) << 5) | (((depthState >> 2) & 1) << 8);
    // Cycle type, texture filter, palette type, LOD, sharpen, detail and
    // perspective: bits 12 to 21.
    w.omH = bits(random, 10) << 12;
    uint32_t flags = random();
    // Single sample, 8-bit colour targets.
    flags &= ~((3u << 30) | (1u << 29));
    // Rectangles, per-tile sampling, TMEM overflow and hardware samplers come
    // up one draw in eight each, as they are the costly cases for the
    // driver's compiler; per-tile sampling leaves the draw-wide addressing
    // and native-sampler bits clear.
    const uint32_t rare[] = {1u << 0, 1u << 7, 1u << 8, 15u << 19, 15u << 23};
    for (const uint32_t mask : rare) {
        // Each mask survives only when bits(random, 3) is 0, one draw in eight.
        if (bits(random, 3) != 0) {
            flags &= ~mask;
        }
    }
    // When bit 7 survives, the 8-bit fields at 9 and 19 are cleared as well, which also removes
    // any bits of 15 << 19 and 15 << 23 kept above, since 0xFF << 19 covers bits 19 to 26.
    if ((flags & (1u << 7)) != 0) {
        flags &= ~((0xFFu << 9) | (0xFFu << 19));
    }
    w.flags = flags;
    const bool rectangle = (flags & 1) != 0;

    draw.rdp.primColor = randomColor(random);
    draw.rdp.envColor = randomColor(random);
    draw.rdp.fogColor = randomColor(random);
    draw.rdp.blendColor = randomColor(random);
    draw.rdp.primLOD = {uniform(random, 0.0f, 1.0f), uniform(random, 0.0f, 2.0f)};
    draw.rdp.primDepth = {uniform(random, 0.1f, 0.9f), uniform(random, 0.0f, 0.01f)};
    draw.rdp.keyCenter = {uniform(random, 0.0f, 1.0f), uniform(random, 0.0f, 1.0f), uniform(random, 0.0f, 1.0f)};
    draw.rdp.keyScale = {uniform(random, 0.0f, 1.0f), uniform(random, 0.0f, 1.0f), uniform(random, 0.0f, 1.0f)};
    for (int32_t& k : draw.rdp.convertK) {
        // random() % 384 gives 0..383, so each value lies in -128..255.
        k = int32_t(random() % 384) - 128;
    }

    const float scales[3] = {0.5f, 1.0f, 2.0f};
    // gpuTiles is indexed with the rdpTiles index, so it must be at least as long as rdpTiles.
    for (size_t i = 0; i < draw.rdpTiles.size(); i++) {
        interop::RDPTile& t = draw.rdpTiles[i];
        t.fmt = int32_t(random() % 5);
        t.siz = int32_t(random() % 4);
        // Stride is a multiple of 8 from 8 to 64, and address a multiple of 8 from 0 to 4088.
        t.stride = int32_t(8 * (1 + random() % 8));
        t.address = int32_t(8 * (random() % 512));
        t.palette = int32_t(random() % 16);
        t.masks = int32_t(random() % 17);
        t.maskt = int32_t(random() % 17);
        t.shifts = scales[random() % 3];
        t.shiftt = scales[random() % 3];
        t.uls = float(random() % 64);
        t.ult = float(random() % 64);
        // The lower-right is never below the upper-left: lrs lies from uls to uls + 127, and lrt
        // likewise.
        t.lrs = t.uls + float(random() % 128);
        t.lrt = t.ult + float(random() % 128);
        t.cms = int32_t(random() % 4);
        t.cmt = int32_t(random() % 4);
        t.nativeSampler = random() % 11;
        interop::GPUTile& g = draw.gpuTiles[i];
        g.flags = bits(random, 6);
        // Only 1.0 or 2.0 is picked here, never the 0.5 at index 0.
        g.tcScale = {scales[1 + random() % 2], scales[1 + random() % 2]};
        g.textureIndex = random() % BoundedTextureTableSize;
        // Fetched texels stay inside the smallest level a tile samples.
        const bool mipmapped = (g.flags & (1u << 4)) != 0;
        g.texelMask = mipmapped ? hlsl::uint2(3, 3) : hlsl::uint2(15, 15);
    }
    // One to eight tiles.
    draw.indices.rdpTileCount = 1 + random() % 8;
    draw.indices.highlightColor = bits(random, 1) != 0 ? random() : 0;
    draw.frame.frameCount = random();
    draw.framebuffer.resolutionScale = bits(random, 1) != 0 ? hlsl::float2(2.0f, 2.0f) : hlsl::float2(1.0f, 1.0f);
    draw.framebuffer.horizontalMisalignment = float(bits(random, 1));

    // A quad of two triangles of opposite winding and one triangle across it.
    auto z = [&]() { return uniform(random, 0.05f, 0.95f); };
    auto tc = [&]() { return hlsl::float2(uniform(random, -8.0f, 40.0f), uniform(random, -8.0f, 40.0f)); };
    auto color = [&]() { return randomColor(random); };
    // Positions are fixed; only depth, texture coordinates and colours are random, and the
    // rectangle flag decides whether positions go through toClip.
    addTriangle(draw, rectangle, {{{0, 0, z()}, {Size, 0, z()}, {0, Size, z()}}}, {tc(), tc(), tc()},
                {color(), color(), color()});
    addTriangle(draw, rectangle, {{{Size, 0, z()}, {0, Size, z()}, {Size, Size, z()}}}, {tc(), tc(), tc()},
                {color(), color(), color()});
    addTriangle(draw, rectangle, {{{4, 6, z()}, {28, 10, z()}, {12, 30, z()}}}, {tc(), tc(), tc()},
                {color(), color(), color()});
    return draw;
}

} // namespace Vesk::test
