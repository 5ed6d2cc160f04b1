/* A compute-heavy program for timing: CRC32 over 1 MiB, a 64x64 float matrix
   multiply and a heap sort of 100000 integers. Results go to results[]. */

typedef unsigned int u32;
typedef unsigned char u8;

/* Filled in call order by run_all, one entry per put. */
unsigned long long results[16];
int result_count;

static void put(unsigned long long value) { results[result_count++] = value; }

#include "freestanding.h"

static u8 buffer[1 << 20];
static u32 crc_table[256];

static u32 crc32(void) {
    for (u32 i = 0; i < 256; i++) {
        u32 c = i;
        /* Builds the reflected table: -(c & 1) is all ones only when the low bit is set, so the
           polynomial is XORed in only then. */
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & -(c & 1));
        crc_table[i] = c;
    }
    /* The 32-bit product wraps, and its top byte becomes the pattern byte. */
    for (u32 i = 0; i < sizeof(buffer); i++) buffer[i] = (u8)(i * 2654435761u >> 24);
    u32 crc = 0xFFFFFFFFu;
    /* Table-driven CRC-32, one byte per step, starting from all ones and inverted at the end. */
    for (u32 i = 0; i < sizeof(buffer); i++) crc = crc_table[(crc ^ buffer[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

#define N 64
static float ma[N * N], mb[N * N], mc[N * N];

static u32 matmul(void) {
    for (int i = 0; i < N * N; i++) {
        ma[i] = (float)(i % 13) * 0.25f - 1.0f;
        mb[i] = (float)(i % 7) * 0.5f + 0.125f;
    }
    for (int i = 0; i < N; i++)
        for (int j = 0; j < N; j++) {
            float s = 0.0f;
            for (int k = 0; k < N; k++) s += ma[i * N + k] * mb[k * N + j];
            mc[i * N + j] = s;
        }
    /* The sum is returned as its bit pattern, so results compare exactly. */
    union {
        float f;
        u32 u;
    } sum = {0.0f};
    for (int i = 0; i < N * N; i++) sum.f += mc[i];
    return sum.u;
}

#define COUNT 100000
static int data[COUNT];

static void sift_down(int* a, int start, int end) {
    int root = start;
    while (2 * root + 1 <= end) {
        int child = 2 * root + 1;
        if (child + 1 <= end && a[child] < a[child + 1]) child++;
        if (a[root] >= a[child]) return;
        int t = a[root];
        a[root] = a[child];
        a[child] = t;
        root = child;
    }
}

static u32 heap_sort(void) {
    /* Xorshift32 with shifts 13, 17 and 5, from a fixed seed so every run sorts the same data. */
    u32 seed = 2463534242u;
    for (int i = 0; i < COUNT; i++) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        data[i] = (int)seed;
    }
    /* Builds a max-heap from the last parent, (100000 - 2) / 2 = 49999, down to the root. */
    for (int start = (COUNT - 2) / 2; start >= 0; start--) sift_down(data, start, COUNT - 1);
    for (int end = COUNT - 1; end > 0; end--) {
        int t = data[0];
        data[0] = data[end];
        data[end] = t;
        sift_down(data, 0, end - 1);
    }
    u32 check = 0;
    /* Every 997th element goes into the checksum. Any pair out of order makes the result 0. */
    for (int i = 0; i < COUNT; i += 997) check = check * 31 + (u32)data[i];
    for (int i = 1; i < COUNT; i++)
        if (data[i - 1] > data[i]) return 0;
    return check;
}

/* Each run starts writing at results[0], with results in a fixed order. */
void run_all(void) {
    result_count = 0;
    put(crc32());
    put(matmul());
    put(heap_sort());
}
