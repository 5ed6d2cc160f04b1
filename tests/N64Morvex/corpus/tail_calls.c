/* Functions that end by jumping to another function, as gcc -O2 compiles
   calls in tail position: two that jump to each other a million times, a
   chain through a table of function pointers (jr to a register), and a
   conditional jump to another function. On the CPU none of this uses stack;
   run_all() fills results[] as in corpus.c. */

typedef unsigned long long u64;
typedef unsigned int u32;

u64 results[16];
int result_count;

static void put(u64 value) { results[result_count++] = value; }

#include "freestanding.h"

__attribute__((noinline)) u32 count_odd(u32 n, u32 sum);

__attribute__((noinline)) u32 count_even(u32 n, u32 sum) {
    if (n == 0) return sum;
    return count_odd(n - 1, sum + 2);
}

__attribute__((noinline)) u32 count_odd(u32 n, u32 sum) {
    if (n == 0) return sum;
    return count_even(n - 1, sum * 3 + 1);
}

/* The table comes in a0: a table the function loads itself would read as a
   switch's jump table. */
typedef u32 (*step_function)(const void* table, u32 n, u32 sum);
#define STEP(name, next_sum)                                                                                           \
    __attribute__((noinline)) u32 name(const void* table, u32 n, u32 sum) {                                            \
        if (n == 0) return sum;                                                                                        \
        return ((const step_function*)table)[n % 3](table, n - 1, next_sum);                                           \
    }
STEP(step_add, sum + n)
STEP(step_xor, sum ^ (n << 7))
STEP(step_rotate, (sum << 5) | (sum >> 27))

step_function const steps[3] = {step_add, step_xor, step_rotate};

/* Returns from one side of the branch and jumps to count_even from the other. */
__attribute__((noinline)) u32 even_when_large(u32 n) {
    if (n > 1000) return count_even(n, 0);
    return n;
}

void run_all(void) {
    result_count = 0;
    put(count_even(1000000, 1));
    put(count_odd(999999, 5));
    put(step_add(steps, 1000000, 0));
    put(step_rotate(steps, 300001, 0x12345678));
    put(even_when_large(7));
    put(even_when_large(500001));
}
