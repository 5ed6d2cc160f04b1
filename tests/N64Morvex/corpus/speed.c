/* The programs of the recompiler's speed benchmark, built once for the VR4300
   and once for the host with the same compiler options: CRC-32 over 1 MiB 300
   times, 64x64 float matrix products, a quicksort of 100,000 values. Each
   returns a checksum, so the builds can be compared. For the host,
   SPEED_PREFIX gives each build's functions names of their own. */

#ifdef SPEED_PREFIX
#define SPEED_JOIN(prefix, name) prefix##name
#define SPEED_EXPAND(prefix, name) SPEED_JOIN(prefix, name)
#define SPEED_NAME(name) SPEED_EXPAND(SPEED_PREFIX, name)
#else
#define SPEED_NAME(name) name
#endif

typedef unsigned int u32;
typedef unsigned char u8;

#ifdef __mips__
#include "freestanding.h"
#endif

#define CRC_BYTES (1 << 20)
#define CRC_PASSES 300

static u8 crc_data[CRC_BYTES];
static u32 crc_table[256];

u32 SPEED_NAME(speed_crc)(void) {
    for (u32 i = 0; i < 256; i++) {
        u32 c = i;
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & -(c & 1));
        crc_table[i] = c;
    }
    for (u32 i = 0; i < CRC_BYTES; i++) crc_data[i] = (u8)(i * 2654435761u >> 24);
    u32 check = 0;
    for (u32 pass = 0; pass < CRC_PASSES; pass++) {
        u32 crc = 0xFFFFFFFFu ^ pass;
        for (u32 i = 0; i < CRC_BYTES; i++) crc = crc_table[(crc ^ crc_data[i]) & 0xFF] ^ (crc >> 8);
        check = check * 31 + ~crc;
    }
    return check;
}

#define N 64
#define PRODUCTS 20

static float ma[N * N], mb[N * N], mc[N * N];

u32 SPEED_NAME(speed_matrix)(void) {
    for (int i = 0; i < N * N; i++) {
        ma[i] = (float)(i % 13) * 0.25f - 1.0f;
        mb[i] = (float)(i % 7) * 0.5f + 0.125f;
    }
    union {
        float f;
        u32 u;
    } sum = {0.0f};
    for (int product = 0; product < PRODUCTS; product++) {
        /* Each product differs from the last. */
        mb[product] += 1.0f;
        for (int i = 0; i < N; i++) {
            for (int j = 0; j < N; j++) {
                float s = 0.0f;
                for (int k = 0; k < N; k++) s += ma[i * N + k] * mb[k * N + j];
                mc[i * N + j] = s;
            }
        }
        for (int i = 0; i < N * N; i += 5) sum.f += mc[i];
    }
    return sum.u;
}

#define SORT_COUNT 100000

static int sort_data[SORT_COUNT];

static void quicksort(int* a, int count) {
    while (count > 16) {
        int middle = a[count / 2], first = a[0], last = a[count - 1];
        int pivot = first < middle ? (middle < last ? middle : (first < last ? last : first))
                                   : (first < last ? first : (middle < last ? last : middle));
        int i = 0, j = count - 1;
        for (;;) {
            while (a[i] < pivot) i++;
            while (a[j] > pivot) j--;
            if (i >= j) break;
            int t = a[i];
            a[i] = a[j];
            a[j] = t;
            i++;
            j--;
        }
        /* Recurse into the smaller part, loop on the larger. */
        if (j + 1 < count - j - 1) {
            quicksort(a, j + 1);
            a += j + 1;
            count -= j + 1;
        } else {
            quicksort(a + j + 1, count - j - 1);
            count = j + 1;
        }
    }
    for (int i = 1; i < count; i++) {
        int v = a[i], k = i - 1;
        while (k >= 0 && a[k] > v) {
            a[k + 1] = a[k];
            k--;
        }
        a[k + 1] = v;
    }
}

u32 SPEED_NAME(speed_sort)(void) {
    u32 seed = 2463534242u;
    for (int i = 0; i < SORT_COUNT; i++) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        sort_data[i] = (int)seed;
    }
    quicksort(sort_data, SORT_COUNT);
    u32 check = 0;
    for (int i = 0; i < SORT_COUNT; i += 997) check = check * 31 + (u32)sort_data[i];
    for (int i = 1; i < SORT_COUNT; i++)
        if (sort_data[i - 1] > sort_data[i]) return 0;
    return check;
}
