/* Loops that keep many values live at once, so the recompiler holds guest
   registers in host registers across them: unaligned loads and stores, calls
   that read and change registers, multiply and divide, float compares and
   conversions, all inside loops. run_all() fills results[] as in corpus.c. */

typedef unsigned long long u64;
typedef long long s64;
typedef unsigned int u32;
typedef int s32;
typedef unsigned char u8;

u64 results[256];
int result_count;

static void put(u64 value) { results[result_count++] = value; }

#include "freestanding.h"

struct __attribute__((packed)) unaligned_word {
    u32 value;
};

static u8 bytes[300];

/* Unaligned loads and stores (lwl/lwr, swl/swr) with a dozen live values. */
__attribute__((noinline, noclone)) static u32 unaligned_mix(int count) {
    for (int i = 0; i < (int)sizeof(bytes); i++) bytes[i] = (u8)(i * 37 + 11);
    u32 a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8, k = 9;
    for (int i = 0; i < count; i++) {
        struct unaligned_word* p = (struct unaligned_word*)(bytes + (i % 250) + 1);
        u32 v = p->value;
        a += v;
        b ^= v >> 3;
        c = c * 33 + a;
        d -= b;
        e += (v & 0xFF) << 2;
        f ^= e + d;
        g += c >> 7;
        h = h * 5 + f;
        k += a ^ g ^ h;
        p->value = v + k;
    }
    return a ^ b ^ c ^ d ^ e ^ f ^ g ^ h ^ k;
}

s32 counter;

__attribute__((noinline, noclone)) static s32 step(s32 x, s32 y) {
    counter += x;
    return x * 3 - y;
}

/* Calls inside a loop: values live across each call, the callee changes a
   global the caller then reads. */
__attribute__((noinline, noclone)) static u32 calls_in_loop(int count) {
    s32 total = 0, previous = 1, twice = 0;
    counter = 0;
    for (int i = 0; i < count; i++) {
        s32 r = step(i, previous);
        twice += r * 2 + counter;
        total ^= r + twice;
        previous = r & 0xFFF;
    }
    return (u32)(total + twice + counter);
}

/* Multiply and divide (hi and lo) with the divisor never zero. */
__attribute__((noinline, noclone)) static u32 divisions(int count) {
    u32 acc = 12345;
    s32 signed_acc = -9876;
    for (int i = 1; i <= count; i++) {
        acc = acc * 2654435761u + (acc / (u32)i) + (acc % (u32)(i + 7));
        signed_acc = signed_acc / (i % 5 + 1) * 3 - signed_acc % (i + 2) + i * 1000;
    }
    return acc ^ (u32)signed_acc;
}

volatile float float_inputs[] = {0.5f, -1.25f, 3.75f, 100.0f, -0.125f, 7.0f};

/* Floats and doubles in a loop: products, compares, conversions both ways. */
__attribute__((noinline, noclone)) static u32 floats(int count) {
    float x = 1.0f, y = 0.0f;
    double z = 0.5;
    int above = 0;
    for (int i = 0; i < count; i++) {
        float in = float_inputs[i % 6];
        x = x * 0.75f + in;
        y += x * in - (float)i;
        z = z * 1.5 - (double)x + (double)(i & 3);
        if (x > y) above++;
        if (z < -100.0 || z > 100.0) z = z / 16.0;
    }
    return (u32)(s32)x ^ (u32)(s32)(y / 8.0f) ^ (u32)(s32)z ^ (u32)above;
}

void run_all(void) {
    result_count = 0;
    put(unaligned_mix(1000));
    put(calls_in_loop(200));
    put(divisions(300));
    put(floats(500));
    put((u32)counter);
}
