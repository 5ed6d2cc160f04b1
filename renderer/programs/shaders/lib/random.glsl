// Per-pixel random numbers: a seed from a few rounds of the Tiny Encryption
// Algorithm (the published TEA-based GPU seed) and a linear congruential
// generator stepped from it.
#ifndef VESK_RANDOM_GLSL
#define VESK_RANDOM_GLSL

uint initRand(uint val0, uint val1, uint backoff) {
    uint p = val0;
    uint q = val1;
    uint s = 0u;
    for (uint n = 0u; n < backoff; n++) {
        s += 0x9E3779B9u;
        p += ((q << 4) + 0xA341316Cu) ^ (q + s) ^ ((q >> 5) + 0xC8013EA4u);
        q += ((p << 4) + 0xAD90777Du) ^ (p + s) ^ ((p >> 5) + 0x7E95761Eu);
    }
    return p;
}

uint nextRand(uint x) {
    return 1664525u * x + 1013904223u;
}

// 24 bits of a generator state as a float in [0, 1).
float randFloat(uint x) {
    return float(x & 0xFFFFFFu) * (1.0 / 16777216.0);
}

vec3 randomColor(uint seed) {
    uint x0 = nextRand(seed);
    uint x1 = nextRand(x0);
    uint x2 = nextRand(x1);
    return vec3(randFloat(x0), randFloat(x1), randFloat(x2));
}

#endif
