// The left/right load and store pairs read or write the part of an aligned word
// (or doubleword) that lies on one side of the effective address. Done as one
// aligned access plus shifts: the aligned word is a host word, so the shifts act
// on the big-endian value exactly as on the console.

#include "morvex/unaligned_access.h"
#include "morvex_abi/guest_memory.h"

namespace {

constexpr uint32_t word_ones = 0xFFFFFFFFu;
constexpr uint64_t doubleword_ones = ~0ull;

// The N64 address of the aligned unit holding the effective address.
uint32_t aligned_word(uint64_t address) { return static_cast<uint32_t>(address) & ~3u; }

uint32_t aligned_doubleword(uint64_t address) { return static_cast<uint32_t>(address) & ~7u; }

unsigned word_shift(uint64_t address) { return static_cast<unsigned>(address & 3) * 8; }

unsigned doubleword_shift(uint64_t address) { return static_cast<unsigned>(address & 7) * 8; }

} // namespace

extern "C" {

uint64_t do_lwl(uint8_t* rdram, uint64_t initial_value, uint64_t address) {
    unsigned shift = word_shift(address);
    uint32_t memory = morvex::read_u32(rdram, aligned_word(address));
    uint32_t kept = static_cast<uint32_t>(initial_value) & ~(word_ones << shift);
    return morvex::sign_extend_32((memory << shift) | kept);
}

uint64_t do_lwr(uint8_t* rdram, uint64_t initial_value, uint64_t address) {
    unsigned shift = 24 - word_shift(address);
    uint32_t memory = morvex::read_u32(rdram, aligned_word(address));
    uint32_t kept = static_cast<uint32_t>(initial_value) & ~(word_ones >> shift);
    return morvex::sign_extend_32((memory >> shift) | kept);
}

void do_swl(uint8_t* rdram, uint64_t value, uint64_t address) {
    unsigned shift = word_shift(address);
    uint32_t aligned = aligned_word(address);
    uint32_t memory = morvex::read_u32(rdram, aligned);
    uint32_t kept = memory & ~(word_ones >> shift);
    morvex::write_u32(rdram, aligned, kept | (static_cast<uint32_t>(value) >> shift));
}

void do_swr(uint8_t* rdram, uint64_t value, uint64_t address) {
    unsigned shift = 24 - word_shift(address);
    uint32_t aligned = aligned_word(address);
    uint32_t memory = morvex::read_u32(rdram, aligned);
    uint32_t kept = memory & ~(word_ones << shift);
    morvex::write_u32(rdram, aligned, kept | (static_cast<uint32_t>(value) << shift));
}

uint64_t do_ldl(uint8_t* rdram, uint64_t initial_value, uint64_t address) {
    unsigned shift = doubleword_shift(address);
    uint64_t memory = morvex::read_u64(rdram, aligned_doubleword(address));
    return (memory << shift) | (initial_value & ~(doubleword_ones << shift));
}

uint64_t do_ldr(uint8_t* rdram, uint64_t initial_value, uint64_t address) {
    unsigned shift = 56 - doubleword_shift(address);
    uint64_t memory = morvex::read_u64(rdram, aligned_doubleword(address));
    return (memory >> shift) | (initial_value & ~(doubleword_ones >> shift));
}

void do_sdl(uint8_t* rdram, uint64_t value, uint64_t address) {
    unsigned shift = doubleword_shift(address);
    uint32_t aligned = aligned_doubleword(address);
    uint64_t memory = morvex::read_u64(rdram, aligned);
    morvex::write_u64(rdram, aligned, (memory & ~(doubleword_ones >> shift)) | (value >> shift));
}

void do_sdr(uint8_t* rdram, uint64_t value, uint64_t address) {
    unsigned shift = 56 - doubleword_shift(address);
    uint32_t aligned = aligned_doubleword(address);
    uint64_t memory = morvex::read_u64(rdram, aligned);
    morvex::write_u64(rdram, aligned, (memory & ~(doubleword_ones << shift)) | (value << shift));
}

} // extern "C"
