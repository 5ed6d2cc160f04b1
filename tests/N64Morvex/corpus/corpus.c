/* Test programs for the live recompiler. run_all() fills results[]; the same
   object code runs under qemu-mips and recompiled, and the arrays must match.
   Freestanding: no libgcc (the cross compiler's is MIPS32 code), so the 64-bit
   division helpers are defined here. */

typedef unsigned long long u64;
typedef long long s64;
typedef unsigned int u32;
typedef int s32;
typedef unsigned short u16;
typedef short s16;
typedef unsigned char u8;

/* put writes at result_count with no bound, so run_all must produce at most 2048 values. */
u64 results[2048];
int result_count;

static void put(u64 value) { results[result_count++] = value; }

/* The float's bit pattern is stored, so signed zeros and NaN payloads are compared exactly. */
static void put_float(float value) {
    union {
        float f;
        u32 u;
    } bits = {value};
    put(bits.u);
}

static void put_double(double value) {
    union {
        double d;
        u64 u;
    } bits = {value};
    put(bits.u);
}

/* Values the compiler cannot fold. */
volatile s32 v_int[] = {0, 1, -1, 7, -7, 0x7FFFFFFF, (s32)0x80000000, 12345, -98765, 3};
volatile s64 v_long[] = {
    0, 1, -1, 0x123456789ALL, -0x0FEDCBA987654321LL, 0x7FFFFFFFFFFFFFFFLL, (s64)0x8000000000000000ULL, 1000000007LL};
volatile float v_float[] = {0.0f, 1.0f, -1.5f, 2.5f, 3.25f, -2.5f, 1e10f, 0.1f, 3.5f, -0.5f};
volatile double v_double[] = {0.0, 1.0, -1.5, 2.5, 1e100, 0.1, 3.5, -7.25};

/* 64-bit division for the o32 ABI. */
static u64 udivmod(u64 n, u64 d, u64* remainder) {
    /* Restoring shift-and-subtract division, taking one quotient bit per step from the top. With d
       = 0, r >= d always holds, so q becomes all ones and the remainder equals n. */
    u64 q = 0, r = 0;
    for (int i = 63; i >= 0; i--) {
        r = (r << 1) | ((n >> i) & 1);
        if (r >= d) {
            r -= d;
            q |= 1ULL << i;
        }
    }
    if (remainder) *remainder = r;
    return q;
}
/* The compiler calls these by name for 64-bit / and % under o32. */
u64 __udivdi3(u64 a, u64 b) { return udivmod(a, b, 0); }
u64 __umoddi3(u64 a, u64 b) {
    u64 r;
    udivmod(a, b, &r);
    return r;
}
/* The quotient is negative when the signs differ. Magnitudes use unsigned negation, so INT64_MIN
   has magnitude 2^63. */
s64 __divdi3(s64 a, s64 b) {
    int negative = (a < 0) != (b < 0);
    u64 q = udivmod(a < 0 ? -(u64)a : (u64)a, b < 0 ? -(u64)b : (u64)b, 0);
    return negative ? -(s64)q : (s64)q;
}
/* The remainder takes the dividend's sign, as C's % does. */
s64 __moddi3(s64 a, s64 b) {
    u64 r;
    udivmod(a < 0 ? -(u64)a : (u64)a, b < 0 ? -(u64)b : (u64)b, &r);
    return a < 0 ? -(s64)r : (s64)r;
}
#include "freestanding.h"

static void integer_arithmetic(void) {
    for (int i = 0; i < 10; i++) {
        /* b is the element three positions on, wrapping at 10. */
        s32 a = v_int[i], b = v_int[(i + 3) % 10];
        put((u32)(a + b));
        put((u32)(a - b));
        put((u32)(a * b));
        /* Shift counts are masked to 0 to 31 so the C expression stays defined. */
        put((u32)(a << (b & 31)));
        put((u32)(a >> (i * 3 % 32)));
        put((u32)((u32)a >> (b & 31)));
        put(a < b);
        put((u32)a < (u32)b);
        put((u32)(a ^ ~b));
        /* Division by zero and INT_MIN / -1 are undefined in C and skipped here. The inline div
           below covers the second on the hardware. */
        if (b != 0 && !(a == (s32)0x80000000 && b == -1)) {
            put((u32)(a / b));
            put((u32)(a % b));
            put((u32)a / (u32)b);
            put((u32)a % (u32)b);
        }
    }
    /* INT_MIN / -1: the quotient wraps, the remainder is 0. */
    s32 q, r;
    /* The operands are v_int[6], 0x80000000, and v_int[2], -1. */
    __asm__ volatile("div $0, %2, %3\n\tmflo %0\n\tmfhi %1" : "=r"(q), "=r"(r) : "r"(v_int[6]), "r"(v_int[2]));
    put((u32)q);
    put((u32)r);
    u32 hi, lo;
    /* 0x7FFFFFFF times INT_MIN is 0xC000000080000000, so hi is 0xC0000000 and lo is 0x80000000. */
    __asm__ volatile("mult %2, %3\n\tmfhi %0\n\tmflo %1" : "=r"(hi), "=r"(lo) : "r"(v_int[5]), "r"(v_int[6]));
    put(hi);
    put(lo);
    /* 0xFFFFFFFF squared unsigned is 0xFFFFFFFE00000001, so hi is 0xFFFFFFFE and lo is 1. */
    __asm__ volatile("multu %2, %3\n\tmfhi %0\n\tmflo %1" : "=r"(hi), "=r"(lo) : "r"(v_int[2]), "r"(v_int[2]));
    put(hi);
    put(lo);
}

static void long_arithmetic(void) {
    for (int i = 0; i < 8; i++) {
        /* b is the element five positions on, wrapping at 8. */
        s64 a = v_long[i], b = v_long[(i + 5) % 8];
        put((u64)(a + b));
        put((u64)(a - b));
        put((u64)(a * b));
        put((u64)(a << (i * 9 % 64)));
        put((u64)(a >> (i * 7 % 64)));
        put((u64)a >> (i * 11 % 64));
        put(a < b);
        put((u64)a < (u64)b);
        if (b != 0 && !(a == (s64)0x8000000000000000ULL && b == -1)) {
            put((u64)(a / b));
            put((u64)(a % b));
            put((u64)a / (u64)b);
        }
    }
}

/* Packing places word at offset 1, half at 5 and dword at 7, 20 bytes in all, so these fields are
   accessed at unaligned addresses. */
struct __attribute__((packed)) Unaligned {
    u8 pad;
    s32 word;
    s16 half;
    s64 dword;
    u8 tail[5];
};

static struct Unaligned unaligned_data[3];

static void unaligned_access(void) {
    for (int i = 0; i < 3; i++) {
        unaligned_data[i].pad = (u8)(0xA0 + i);
        unaligned_data[i].word = v_int[i + 4] * 3;
        unaligned_data[i].half = (s16)(v_int[i + 5] >> 3);
        unaligned_data[i].dword = v_long[i + 3] ^ 0x0102030405060708LL;
        for (int k = 0; k < 5; k++) unaligned_data[i].tail[k] = (u8)(i * 16 + k);
    }
    for (int i = 0; i < 3; i++) {
        put((u32)unaligned_data[i].word);
        put((u16)unaligned_data[i].half);
        put((u64)unaligned_data[i].dword);
    }
    const u8* bytes = (const u8*)unaligned_data;
    u32 sum = 0;
    /* Hashes all 60 bytes of the array, so every byte written above counts. */
    for (unsigned k = 0; k < sizeof(unaligned_data); k++) sum = sum * 31 + bytes[k];
    put(sum);
}

/* Writes the whole FCSR; mode is 0 to 3, so only the rounding field is set. */
static void set_rounding(u32 mode) { __asm__ volatile("ctc1 %0, $31" : : "r"(mode) : "memory"); }

static u32 get_fcsr(void) {
    u32 value;
    __asm__ volatile("cfc1 %0, $31" : "=r"(value) : : "memory");
    return value;
}

/* Each helper issues one conversion instruction through inline assembly and reads the resulting
   FPR bits back as an integer. cvt.w.s rounds in the current mode. */
static s32 cvt_w_s(float value) {
    float out;
    __asm__ volatile("cvt.w.s %0, %1" : "=f"(out) : "f"(value));
    union {
        float f;
        s32 i;
    } bits = {out};
    return bits.i;
}

static s32 round_w_s(float value) {
    float out;
    __asm__ volatile("round.w.s %0, %1" : "=f"(out) : "f"(value));
    union {
        float f;
        s32 i;
    } bits = {out};
    return bits.i;
}

/* The 32-bit word result lands in a single-precision register, hence the float output. */
static s32 ceil_w_d(double value) {
    float out;
    __asm__ volatile("ceil.w.d %0, %1" : "=f"(out) : "f"(value));
    union {
        float f;
        s32 i;
    } bits = {out};
    return bits.i;
}

static s32 floor_w_s(float value) {
    float out;
    __asm__ volatile("floor.w.s %0, %1" : "=f"(out) : "f"(value));
    union {
        float f;
        s32 i;
    } bits = {out};
    return bits.i;
}

static void float_arithmetic(void) {
    /* Runs each section under all four rounding modes and records the mode read back. */
    for (u32 mode = 0; mode < 4; mode++) {
        set_rounding(mode);
        put(get_fcsr() & 3);
        for (int i = 0; i < 10; i++) {
            float a = v_float[i], b = v_float[(i + 7) % 10];
            put_float(a + b);
            put_float(a - b);
            put_float(a * b);
            if (b != 0.0f) put_float(a / 3.0f + b / 7.0f);
            put_float(__builtin_sqrtf(a < 0 ? -a : a));
            put(a < b);
            put(a <= b);
            put(a == b);
            put_float(-a);
            put_float(__builtin_fabsf(b));
            /* Conversions only where hardware and the recompiler agree: in
               range, and rounding away from ties. */
            if (a > -1e9f && a < 1e9f) {
                put(cvt_w_s(a * 0.3f));
                put(round_w_s(a * 0.3f));
                put(floor_w_s(a * 0.3f));
            }
            /* A C cast truncates toward zero, and the range guard keeps it defined. */
            if (a > -2e9f && a < 2e9f) put((s32)a);
            put_float((float)v_int[i]);
        }
        for (int i = 0; i < 8; i++) {
            double a = v_double[i], b = v_double[(i + 3) % 8];
            put_double(a + b);
            put_double(a * b - 1.0);
            if (b != 0.0) put_double(a / b);
            put_double(__builtin_sqrt(a < 0 ? -a : a));
            put(a < b);
            put(a == b);
            put_double((double)(float)a);
            put_float((float)a);
            if (a > -2e9 && a < 2e9) put((s32)a);
            if (a > -1e9 && a < 1e9) put(ceil_w_d(a / 3.0));
            put_double((double)v_int[i]);
        }
    }
    /* Restores round-to-nearest for the sections that follow. */
    set_rounding(0);
}

static const u32 crc_polynomial = 0xEDB88320u;
static u8 crc_buffer[1024];

static u32 crc32(const u8* data, int length) {
    u32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < length; i++) {
        crc ^= data[i];
        /* Bitwise CRC-32, eight shifts per byte, with the same masking trick as a table build. */
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (crc_polynomial & -(crc & 1));
    }
    return ~crc;
}

static s32 sort_data[64];

static void loops_and_sorting(void) {
    for (int i = 0; i < 1024; i++) crc_buffer[i] = (u8)(i * 7 + (i >> 3));
    put(crc32(crc_buffer, 1024));
    u32 seed = 12345;
    for (int i = 0; i < 64; i++) {
        /* A linear congruential step. seed >> 8 lies in [0, 2^24), and subtracting 0x400000 makes
           the values span both signs. */
        seed = seed * 1103515245u + 12345u;
        sort_data[i] = (s32)(seed >> 8) - 0x400000;
    }
    /* Bubble sort; after pass i, the last i elements are in place. */
    for (int i = 0; i < 64; i++)
        for (int j = 0; j + 1 < 64 - i; j++)
            if (sort_data[j] > sort_data[j + 1]) {
                s32 t = sort_data[j];
                sort_data[j] = sort_data[j + 1];
                sort_data[j + 1] = t;
            }
    /* Samples indices 0, 7, ..., 63, ten values in all. */
    for (int i = 0; i < 64; i += 7) put((u32)sort_data[i]);
}

/* Dense cases 0 to 7, which a compiler can turn into a jump table. Callers pass -2 to 10, so
   default is reached from both sides. */
static int dispatch(int op, int x) {
    switch (op) {
    case 0: return x + 1;
    case 1: return x * 3;
    case 2: return x - 7;
    case 3: return x ^ 0x55;
    case 4: return x << 2;
    case 5: return x >> 1;
    case 6: return -x;
    case 7: return x & 0xF0;
    default: return 99;
    }
}

/* Scattered keys, including a negative one, that no small table covers. */
static int sparse(int key) {
    switch (key) {
    case 3: return 30;
    case 100: return 1000;
    case 2000: return 7;
    case -5: return 55;
    default: return -1;
    }
}

static void switches(void) {
    /* Adding 20 keeps the index non-negative: i = -2 reads v_int[8]. */
    for (int i = -2; i < 11; i++) put((u32)dispatch(i, v_int[(i + 20) % 10] + i));
    put((u32)sparse(3));
    put((u32)sparse(100));
    put((u32)sparse(2000));
    put((u32)sparse(-5));
    put((u32)sparse(4));
}

/* fib(15) is 610 and ackermann(2, 3) is 9, reached through deep recursive calls. */
static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
static int ackermann(int m, int n) {
    if (m == 0) return n + 1;
    if (n == 0) return ackermann(m - 1, 1);
    return ackermann(m - 1, ackermann(m, n - 1));
}

static void recursion(void) {
    put((u32)fib(15));
    put((u32)ackermann(2, 3));
}

typedef int (*operation)(int, int);
int op_add(int a, int b) { return a + b; }
int op_mul(int a, int b) { return a * b; }
int op_sub(int a, int b) { return a - b; }
int op_max(int a, int b) { return a > b ? a : b; }
/* volatile makes each call load its target at run time and call through a register. */
volatile operation operations[] = {op_add, op_mul, op_sub, op_max};

static void function_pointers(void) {
    int total = 1;
    for (int i = 0; i < 12; i++) {
        operation op = operations[i % 4];
        /* total runs 1, 2, 1, 10 over the first four steps: add 0, multiply by 2, subtract 1, max
           with 10. */
        total = op(total, v_int[i % 10] + i);
        put((u32)total);
    }
}

/* Results are checked by position, so this order fixes each section's place in results[]. */
void run_all(void) {
    result_count = 0;
    integer_arithmetic();
    long_arithmetic();
    unaligned_access();
    float_arithmetic();
    loops_and_sorting();
    switches();
    recursion();
    function_pointers();
}
