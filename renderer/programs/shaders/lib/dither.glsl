// Ordered and random dither values, 0 to 7, added to 8-bit channels before
// they are cut to 5 bits.
#ifndef VESK_DITHER_GLSL
#define VESK_DITHER_GLSL

const uint DitherPatternMagicSquare[16] = uint[16](0u, 6u, 1u, 7u, 4u, 2u, 5u, 3u, 3u, 5u, 2u, 4u, 7u, 1u, 6u, 0u);
const uint DitherPatternBayer[16] = uint[16](0u, 4u, 1u, 5u, 4u, 0u, 5u, 1u, 3u, 7u, 2u, 6u, 7u, 3u, 6u, 2u);

uint DitherPatternIndex(uvec2 coord) {
    return (coord.y & 3u) * 4u + (coord.x & 3u);
}

uint DitherPatternValue(uint pattern, uvec2 coord, uint randomSeed) {
    uint value = 0u;
    if (pattern == 0u) {
        value = DitherPatternMagicSquare[DitherPatternIndex(coord)];
    } else if (pattern == 1u) {
        value = DitherPatternBayer[DitherPatternIndex(coord)];
    } else if (pattern == 2u) {
        value = randomSeed & 7u;
    }
    return value;
}

#endif
