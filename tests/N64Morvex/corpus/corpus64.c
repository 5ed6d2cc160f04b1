/* 64-bit register code (n32 ABI): doubleword arithmetic, shifts, multiply and
   divide, unaligned doubleword access and conversions from 64-bit integers. */

typedef unsigned long long u64;
typedef long long s64;
typedef unsigned int u32;
typedef unsigned char u8;

u64 results[1024];
int result_count;

/* Appends at result_count, so the order of put calls fixes each value's index in results. */
static void put(u64 value) { results[result_count++] = value; }

#include "freestanding.h"

/* volatile makes every read load from memory, so the operations below run at run time instead of
   being folded into constants. */
volatile s64 v[] = {0,
                    1,
                    -1,
                    0x123456789ALL,
                    -0x0FEDCBA987654321LL,
                    0x7FFFFFFFFFFFFFFFLL,
                    (s64)0x8000000000000000ULL,
                    1000000007LL,
                    0x00000000FFFFFFFFLL,
                    -3};

static void arithmetic(void) {
    for (int i = 0; i < 10; i++) {
        /* b is three entries further on, wrapping: i = 7 pairs v[7] with v[0] = 0. */
        s64 a = v[i], b = v[(i + 3) % 10];
        put((u64)(a + b));
        put((u64)(a - b));
        put((u64)(a * b));
        /* Shift counts spread over 0 to 63: i = 9 gives 63 here and 53 for the right shift below. */
        put((u64)(a << (i * 7 % 64)));
        put((u64)(a >> (i * 13 % 64)));
        put((u64)a >> (i * 5 % 64));
        put((u64)(a << 40));
        put((u64)(a >> 36));
        put((u64)a >> 33);
        put(a < b);
        put((u64)a < (u64)b);
        put((u64)(a & ~b));
        /* Skips a zero divisor and the one signed pair whose quotient does not fit in 64 bits; i =
           7 divides nothing, so fewer results follow. */
        if (b != 0 && !(a == (s64)0x8000000000000000ULL && b == -1)) {
            put((u64)(a / b));
            put((u64)(a % b));
            put((u64)a / (u64)b);
            put((u64)a % (u64)b);
        }
        put((u64)(int)a); /* sign-extension of the low word */
    }
}

/* Packed: value starts at byte 1 and other at byte 12 of each 20-byte record, so no doubleword is
   8-byte aligned. */
struct __attribute__((packed)) Record {
    u8 tag;
    s64 value;
    u8 more[3];
    s64 other;
};

static struct Record records[4];

static void unaligned(void) {
    for (int i = 0; i < 4; i++) {
        records[i].tag = (u8)i;
        records[i].value = v[i + 3] * 5;
        records[i].other = v[9 - i] ^ 0x0F0F0F0F0F0F0F0FLL;
        records[i].more[0] = (u8)(i + 1);
    }
    for (int i = 0; i < 4; i++) {
        put((u64)records[i].value);
        put((u64)records[i].other);
    }
}

static void conversions(void) {
    for (int i = 0; i < 10; i++) {
        union {
            double d;
            u64 u;
        } d = {(double)v[i]};
        union {
            float f;
            u32 u;
        } f = {(float)v[i]};
        put(d.u);
        put(f.u);
    }
}

/* Resetting the count first lets a repeated run overwrite results from index 0. */
void run_all(void) {
    result_count = 0;
    arithmetic();
    unaligned();
    conversions();
}
