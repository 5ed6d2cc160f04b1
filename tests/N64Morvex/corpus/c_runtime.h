// The macros and runtime functions that code printed by the C-source back end
// names, for compiling the test corpus on the host. Address arithmetic follows
// the recompiler: a guest address is the sign-extended low 32 bits of base +
// offset, RDRAM holds big-endian words in host order.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "morvex_abi/context.h"

// Printed functions get internal linkage; the harness's extern "C" wrappers expose them.
#define MORVEX_FUNC static

// S32 sign-extends the low 32 bits: S32(0x80000000) is 0xFFFFFFFF80000000.
#define S32(x) ((int64_t)(int32_t)(x))
#define U32(x) ((uint32_t)(x))
#define S64(x) ((int64_t)(x))
#define U64(x) ((uint64_t)(x))
#define SIGNED(x) ((int64_t)(x))
// The addition is done on unsigned 32-bit values, so it wraps without signed overflow, and then
// the result is sign-extended: ADD32(0x7FFFFFFF, 1) is 0xFFFFFFFF80000000.
#define ADD32(a, b) ((uint64_t)(int64_t)(int32_t)((uint32_t)(a) + (uint32_t)(b)))
#define SUB32(a, b) ((uint64_t)(int64_t)(int32_t)((uint32_t)(a) - (uint32_t)(b)))

// Host offset of a guest address from rdram.
#define ADDR(a, b) ((int64_t)(int32_t)((uint32_t)(a) + (uint32_t)(b)) + 0x80000000LL)
// For example, base 0x80001000 plus offset 8 is guest 0x80001008. Sign-extended that is
// -0x7FFFEFF8, and adding 0x80000000 gives host offset 0x1008. Words are read in host order.
#define MEM_W(a, b) (*(int32_t*)(rdram + ADDR(a, b)))
#define MEM_WU(a, b) (*(uint32_t*)(rdram + ADDR(a, b)))
// On a little-endian host, with words kept in host order, guest byte k of a word lies at host byte
// k ^ 3 and a halfword at k ^ 2.
#define MEM_H(a, b) (*(int16_t*)(rdram + (ADDR(a, b) ^ 2)))
#define MEM_HU(a, b) (*(uint16_t*)(rdram + (ADDR(a, b) ^ 2)))
#define MEM_B(a, b) (*(int8_t*)(rdram + (ADDR(a, b) ^ 3)))
#define MEM_BU(a, b) (*(uint8_t*)(rdram + (ADDR(a, b) ^ 3)))
// A doubleword is two host-order words, the high one at the lower address. LD adds 4 to the
// offset, and SD splits value the same way.
#define LD(a, b) ((((uint64_t)MEM_WU(a, b)) << 32) | (uint64_t)MEM_WU((a) + 4, b))
#define SD(value, a, b) (MEM_WU(a, b) = (uint32_t)((uint64_t)(value) >> 32), MEM_WU((a) + 4, b) = (uint32_t)(value))

// Reads the aligned unit holding an address: a word comes back sign-extended, and a doubleword is
// put together from two words, high one first.
static inline uint64_t unit_at(uint8_t* rdram, int64_t offset, bool word) {
    if (word) return (uint64_t)(int64_t) * (int32_t*)(rdram + offset);
    return ((uint64_t) * (uint32_t*)(rdram + offset) << 32) | *(uint32_t*)(rdram + offset + 4);
}

// Merges part of the aligned unit into out, as lwl, lwr, ldl and ldr do; k is the address's byte
// position in the unit. For lwl with k = 1: s is 8, the mask is 0xFFFFFF00 sign-extended, and
// guest bytes 1 to 3 fill the register's top three bytes while out's low byte stays. For lwr with
// k = 0: s is 24, so only the low byte changes.
static inline uint64_t partial_load(uint8_t* rdram, uint64_t out, uint64_t a, uint64_t b, bool word, bool left) {
    int64_t address = ADDR(a, b);
    int unit = word ? 4 : 8;
    int k = int(address & (unit - 1));
    uint64_t m = unit_at(rdram, address & -unit, word);
    int s = 8 * (left ? k : unit - 1 - k);
    uint64_t mask = word ? (uint64_t)(int64_t)(int32_t)(left ? 0xFFFFFFFFu << s : 0xFFFFFFFFu >> s)
                         : (left ? ~0ull << s : ~0ull >> s);
    uint64_t v = left ? m << s : m >> s;
    // lwl replaces bit 31, so the merged word is sign-extended into the upper half.
    if (word && left) v = (uint64_t)(int64_t)(int32_t)v;
    return (out & ~mask) | (v & mask);
}

// Writes part of a register into the aligned unit, as swl, swr, sdl and sdr do, keeping the unit's
// other bytes. For swl with k = 1: s is 8, the mask is 0x00FFFFFF, and guest bytes 1 to 3 get the
// register's bits 31 down to 8. For swr with k = 0: s is 24, and only guest byte 0 gets the low
// byte.
static inline void partial_store(uint8_t* rdram, uint64_t a, uint64_t b, uint64_t value, bool word, bool left) {
    int64_t address = ADDR(a, b);
    int unit = word ? 4 : 8;
    int k = int(address & (unit - 1));
    int64_t aligned = address & -unit;
    uint64_t m = unit_at(rdram, aligned, word);
    int s = 8 * (left ? k : unit - 1 - k);
    uint64_t v = left ? value >> s : value << s;
    uint64_t mask =
        word ? (uint64_t)(uint32_t)(left ? 0xFFFFFFFFu >> s : 0xFFFFFFFFu << s) : (left ? ~0ull >> s : ~0ull << s);
    uint64_t merged = (v & mask) | (m & ~mask);
    if (word) {
        *(uint32_t*)(rdram + aligned) = (uint32_t)merged;
    } else {
        *(uint32_t*)(rdram + aligned) = (uint32_t)(merged >> 32);
        *(uint32_t*)(rdram + aligned + 4) = (uint32_t)merged;
    }
}

// Loads take the register's old value, because the bytes outside the loaded span are kept. ADDR
// adds base and offset, so their order in the printed call does not matter.
static inline uint64_t do_lwl(uint8_t* rdram, uint64_t out, uint64_t a, uint64_t b) {
    return partial_load(rdram, out, a, b, true, true);
}
static inline uint64_t do_lwr(uint8_t* rdram, uint64_t out, uint64_t a, uint64_t b) {
    return partial_load(rdram, out, a, b, true, false);
}
static inline uint64_t do_ldl(uint8_t* rdram, uint64_t out, uint64_t a, uint64_t b) {
    return partial_load(rdram, out, a, b, false, true);
}
static inline uint64_t do_ldr(uint8_t* rdram, uint64_t out, uint64_t a, uint64_t b) {
    return partial_load(rdram, out, a, b, false, false);
}
static inline void do_swl(uint8_t* rdram, uint64_t a, uint64_t b, uint64_t v) {
    partial_store(rdram, a, b, v, true, true);
}
static inline void do_swr(uint8_t* rdram, uint64_t a, uint64_t b, uint64_t v) {
    partial_store(rdram, a, b, v, true, false);
}
static inline void do_sdl(uint8_t* rdram, uint64_t a, uint64_t b, uint64_t v) {
    partial_store(rdram, a, b, v, false, true);
}
static inline void do_sdr(uint8_t* rdram, uint64_t a, uint64_t b, uint64_t v) {
    partial_store(rdram, a, b, v, false, false);
}

// These are plain host operations, rounding in whatever mode set_cop1_cs last chose.
#define MUL_S(a, b) ((a) * (b))
#define MUL_D(a, b) ((a) * (b))
#define DIV_S(a, b) ((a) / (b))
#define DIV_D(a, b) ((a) / (b))

// Saturates a converted value: NaN gives 0, anything at or above 2^(bits-1) gives max, anything at
// or below min gives min, and otherwise the cast truncates. For example, TRUNC_W_S(3e9f) gives
// 2147483647.
template <typename Int>
static inline Int saturate(double value) {
    if (std::isnan(value)) return 0;
    if (value >= -(double)std::numeric_limits<Int>::min()) return std::numeric_limits<Int>::max();
    if (value <= (double)std::numeric_limits<Int>::min()) return std::numeric_limits<Int>::min();
    return (Int)value;
}

#define CVT_S_W(x) ((float)(int32_t)(x))
#define CVT_D_W(x) ((double)(int32_t)(x))
#define CVT_S_L(x) ((float)(int64_t)(x))
#define CVT_D_L(x) ((double)(int64_t)(x))
#define CVT_D_S(x) ((double)(x))
#define CVT_S_D(x) ((float)(x))
// nearbyint rounds in the current host mode. The value is clamped to the 64-bit range, and the
// int32_t cast then keeps its low 32 bits.
#define CVT_W_S(x) ((int32_t)saturate<int64_t>(std::nearbyint((double)(x))))
#define CVT_W_D(x) ((int32_t)saturate<int64_t>(std::nearbyint((double)(x))))
#define CVT_L_S(x) (saturate<int64_t>(std::nearbyint((double)(x))))
#define CVT_L_D(x) (saturate<int64_t>(std::nearbyint((double)(x))))
// roundeven rounds ties to even whatever the current mode: 2.5 gives 2 and 3.5 gives 4.
#define ROUND_W_S(x) ((int32_t)saturate<int64_t>(::roundeven((double)(x))))
#define ROUND_W_D(x) ((int32_t)saturate<int64_t>(::roundeven((double)(x))))
#define ROUND_L_S(x) (saturate<int64_t>(::roundeven((double)(x))))
#define ROUND_L_D(x) (saturate<int64_t>(::roundeven((double)(x))))
#define TRUNC_W_S(x) (saturate<int32_t>(std::trunc((double)(x))))
#define TRUNC_W_D(x) (saturate<int32_t>(std::trunc((double)(x))))
#define TRUNC_L_S(x) (saturate<int64_t>(std::trunc((double)(x))))
#define TRUNC_L_D(x) (saturate<int64_t>(std::trunc((double)(x))))

// The full 128-bit product is split in two: (-1) * 2 gives lo 0xFFFFFFFFFFFFFFFE and hi all ones.
static inline void DMULT(int64_t a, int64_t b, uint64_t* lo, uint64_t* hi) {
    __int128 p = (__int128)a * b;
    *lo = (uint64_t)p;
    *hi = (uint64_t)(p >> 64);
}
static inline void DMULTU(uint64_t a, uint64_t b, uint64_t* lo, uint64_t* hi) {
    unsigned __int128 p = (unsigned __int128)a * b;
    *lo = (uint64_t)p;
    *hi = (uint64_t)(p >> 64);
}
// A zero divisor sets hi to the dividend and lo to -1, or to 1 for a negative dividend. INT64_MIN
// / -1 becomes a division by 1, giving lo INT64_MIN and hi 0 without a host trap.
static inline void DDIV(int64_t a, int64_t b, uint64_t* lo, uint64_t* hi) {
    if (b == 0) {
        *hi = a;
        *lo = a >= 0 ? ~0ull : 1;
        return;
    }
    if (a == INT64_MIN && b == -1) b = 1;
    *lo = a / b;
    *hi = a % b;
}
// A zero divisor gives lo all ones and hi the dividend.
static inline void DDIVU(uint64_t a, uint64_t b, uint64_t* lo, uint64_t* hi) {
    if (b == 0) {
        *hi = a;
        *lo = ~0ull;
        return;
    }
    *lo = a / b;
    *hi = a % b;
}

// These hooks expand to nothing, so the printed checks and traces cost nothing in this build.
#define CHECK_FR(ctx, n)
#define NAN_CHECK(x)
#define TRACE_ENTRY()
#define TRACE_RETURN()

// The FCSR rounding field maps 0 to nearest, 1 to zero, 2 to up and 3 to down. Any other host mode
// reads back as 0.
static inline uint32_t get_cop1_cs() {
    switch (fegetround()) {
    case FE_TOWARDZERO: return 1;
    case FE_UPWARD: return 2;
    case FE_DOWNWARD: return 3;
    default: return 0;
    }
}
static inline void set_cop1_cs(uint32_t value) {
    static const int modes[] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    // Only the low two bits choose a mode, so the other bits of a written FCSR value have no
    // effect here.
    fesetround(modes[value & 3]);
}

// Prints the failure and ends the whole process.
[[noreturn]] static inline void switch_error(const char* function, uint32_t vram, uint32_t jtbl) {
    std::printf("Switch-case out of bounds in %s at 0x%08X for jump table at 0x%08X\n", function, vram, jtbl);
    std::exit(1);
}
[[noreturn]] static inline void ran_off_end(const char* function, uint32_t vram) {
    std::printf("Ran off the end of %s at original vram 0x%08X\n", function, vram);
    std::exit(1);
}
// The runtime's check on entering a function (N64Morvex::check_host_stack),
// filled in by the harness once the library is loaded, as the mod loader
// fills a native library's.
extern "C" {
void (*check_host_stack)(const char* function);
}
// The printed code passes the instruction's address, which is printed as the message's hex value.
[[noreturn]] static inline void do_break(uint32_t vram) {
    std::printf("Encountered break at original vram 0x%08X\n", vram);
    std::exit(1);
}

// Current section addresses, for relocated immediates: the high half is
// adjusted for the sign of the low half, as the two are added.
static const int32_t* section_addresses;
// For example, a section placed at 0x80400000 with offset 0x10 gives 0x80400010.
#define RELOC_ADDRESS(section, offset) ((uint32_t)section_addresses[section] + (uint32_t)(offset))
// Adding 0x8000 before the shift makes up for LO16 being sign-extended. For 0x80408010: lo 0x8010
// as int16 is -0x7FF0, hi is 0x8041, and 0x80410000 - 0x7FF0 is 0x80408010.
#define RELOC_HI16(section, offset) ((uint16_t)((RELOC_ADDRESS(section, offset) + 0x8000u) >> 16))
#define RELOC_LO16(section, offset) ((uint16_t)RELOC_ADDRESS(section, offset))

// Declared here and defined in the harness text that follows the printed functions. LOOKUP_FUNC
// keeps the low 32 bits of a register.
static morvex_func_t* lookup_function(uint32_t vram);
#define LOOKUP_FUNC(x) lookup_function((uint32_t)(x))
