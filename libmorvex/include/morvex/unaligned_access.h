#pragma once
// Unaligned accesses with the MIPS semantics of LWL, LWR, SWL, SWR, LDL, LDR, SDL
// and SDR on top of the guest byte mapping. `address` is the effective address
// (base register plus offset) of which, as in translated code, the low 32 bits
// name the N64 address; loads take the target register's old value and return
// its new one (32-bit loads sign-extend their result).

#include <cstdint>

extern "C" {
uint64_t do_lwl(uint8_t* rdram, uint64_t initial_value, uint64_t address);
uint64_t do_lwr(uint8_t* rdram, uint64_t initial_value, uint64_t address);
void do_swl(uint8_t* rdram, uint64_t value, uint64_t address);
void do_swr(uint8_t* rdram, uint64_t value, uint64_t address);
uint64_t do_ldl(uint8_t* rdram, uint64_t initial_value, uint64_t address);
uint64_t do_ldr(uint8_t* rdram, uint64_t initial_value, uint64_t address);
void do_sdl(uint8_t* rdram, uint64_t value, uint64_t address);
void do_sdr(uint8_t* rdram, uint64_t value, uint64_t address);
}
