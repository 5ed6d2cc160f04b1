/* Cases where the recompiler once differed from the VR4300: round.w rounds
   halves to even, sync is a no-op, a branch-and-link to a label of its own
   function writes ra whether or not it branches, and gcc's own switch tables
   lie in read-only data, a section of their own in a mod of several sections.
   Built at -O0 and -O2; run_all() fills results[] as in corpus.c. */

typedef unsigned long long u64;
typedef unsigned int u32;
typedef int s32;
typedef unsigned char u8;

u64 results[512];
int result_count;

static void put(u64 value) { results[result_count++] = value; }

#include "freestanding.h"

/* Ties and their neighbours; 2147483646.5 is the largest tie a word holds. */
volatile float round_singles[] = {0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f, 3.5f, -3.5f, 2.4999998f, 8388607.5f};
volatile double round_doubles[] = {0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 3.5, 2147483646.5, -2147483647.5, 1e9 + 0.5};

static s32 round_w_s(float value) {
    s32 result;
    float word;
    __asm__ volatile("round.w.s %1,%2\n\tmfc1 %0,%1" : "=r"(result), "=f"(word) : "f"(value));
    return result;
}

static s32 round_w_d(double value) {
    s32 result;
    float word;
    __asm__ volatile("round.w.d %1,%2\n\tmfc1 %0,%1" : "=r"(result), "=f"(word) : "f"(value));
    return result;
}

static void rounding(void) {
    for (int i = 0; i < 10; i++) put((u32)round_w_s(round_singles[i]));
    for (int i = 0; i < 10; i++) put((u32)round_w_d(round_doubles[i]));
}

volatile u32 sync_inputs[] = {1, 0x7FFFFFFF, 0xDEADBEEF};

static u32 after_sync(u32 value) {
    u32 doubled = value * 2;
    __asm__ volatile("sync" ::: "memory");
    return doubled ^ 0x5A5A5A5A;
}

static void memory_barrier(void) {
    for (int i = 0; i < 3; i++) put(after_sync(sync_inputs[i]));
}

/* ra minus the address of the branch's target label (the link is the
   address after the delay slot, so -8 on both paths), and the path: 1 not
   taken, 2 taken, plus 4 when the delay slot ran. */
#define LINK_BRANCH(name, instruction)                                                                                 \
    static u32 name(s32 value, u32* path) {                                                                            \
        u32 distance, saved, ran;                                                                                      \
        __asm__ volatile(".set noreorder\n\t"                                                                          \
                         "move %1,$31\n\t"                                                                             \
                         "move %2,$0\n\t" instruction " %3,1f\n\t"                                                     \
                         "ori %2,%2,4\n\t"                                                                             \
                         "b 2f\n\t"                                                                                    \
                         "ori %2,%2,1\n"                                                                               \
                         "1:\tori %2,%2,2\n"                                                                           \
                         "2:\tla %0,1b\n\t"                                                                            \
                         "subu %0,$31,%0\n\t"                                                                          \
                         "move $31,%1\n\t"                                                                             \
                         ".set reorder"                                                                                \
                         : "=&r"(distance), "=&r"(saved), "=&r"(ran)                                                   \
                         : "r"(value));                                                                                \
        *path = ran;                                                                                                   \
        return distance;                                                                                               \
    }

LINK_BRANCH(link_bltzal, "bltzal")
LINK_BRANCH(link_bgezal, "bgezal")
LINK_BRANCH(link_bltzall, "bltzall")
LINK_BRANCH(link_bgezall, "bgezall")

volatile s32 link_inputs[] = {-3, 0, 5};

static void link_branches(void) {
    u32 (*const branches[])(s32, u32*) = {link_bltzal, link_bgezal, link_bltzall, link_bgezall};
    for (int b = 0; b < 4; b++) {
        for (int i = 0; i < 3; i++) {
            u32 path;
            put(branches[b](link_inputs[i], &path));
            put(path);
        }
    }
}

volatile s32 switch_inputs[] = {-2, 0, 1, 3, 4, 5, 6, 7, 8, 9, 12, 100, 101, 102, 103, 105, 106, 107, 108, 99};

__attribute__((noinline)) static s32 dense(s32 op, s32 x) {
    switch (op) {
    case 0: return x * 9 - 4;
    case 1: return (x + 13) ^ 0x77;
    case 2: return x >> 3;
    case 3: return ~x + 2;
    case 4: return x * x - x;
    case 5: return (u32)x >> 2;
    case 6: return x & 0x3C3;
    case 7: return x - 1000;
    case 8: return x | 0x101;
    default: return 42;
    }
}

__attribute__((noinline)) static s32 offset_cases(u32 key, s32 x) {
    switch (key) {
    case 100: return x * 5;
    case 101: return x + 1000;
    case 102: return x ^ 0x3C;
    case 104: return x >> 2;
    case 105: return x - 77;
    case 107: return ~x;
    case 108: return x * x;
    default: return -9;
    }
}

__attribute__((noinline)) static s32 fall_through(s32 n, s32 x) {
    s32 r = 1;
    switch (n) {
    case 0: r += x;
    case 1: r ^= 3;
    case 2: r *= 5; break;
    case 3: r = x - 1;
    case 4: r += 7; break;
    case 5: r = x * x;
    case 6: r -= 11;
    case 7: r <<= 1; break;
    default: r = -1;
    }
    return r;
}

/* A byte-code loop: a dense switch run many times, reading its program
   from read-only data (through a pointer the compiler cannot follow). */
static const u8 program_bytes[] = {1, 5, 2, 3, 6, 4, 7, 100, 10, 3, 2, 5, 1, 9, 8, 0, 0};
const u8* volatile program_pointer = program_bytes;

__attribute__((noinline)) static s32 interpret(s32 x) {
    const u8* program = program_pointer;
    s32 acc = x;
    u32 pc = 0;
    for (int steps = 0; steps < 64; steps++) {
        switch (program[pc++]) {
        case 0: return acc;
        case 1: acc += program[pc++]; break;
        case 2: acc *= program[pc++]; break;
        case 3: acc -= program[pc++]; break;
        case 4: acc ^= 0x1234; break;
        case 5: acc >>= 1; break;
        case 6: acc = -acc; break;
        case 7: pc = acc > (s32)program[pc] ? pc + 1 : program[pc + 1]; break;
        case 8: acc = acc * 7 + 3; break;
        default: acc += 1000; break;
        }
    }
    return acc;
}

static void switch_tables(void) {
    for (int i = 0; i < 20; i++) {
        s32 v = switch_inputs[i];
        put((u32)dense(v, v + 11));
        put((u32)offset_cases((u32)v, v - 3));
        put((u32)fall_through(v, v * 2));
    }
    for (int i = -3; i < 4; i++) put((u32)interpret(i * 17));
}

void run_all(void) {
    result_count = 0;
    rounding();
    memory_barrier();
    link_branches();
    switch_tables();
}
