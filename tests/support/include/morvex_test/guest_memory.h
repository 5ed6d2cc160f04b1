#pragma once
// Test access to RDRAM and register records the way the N64 sees them:
// addresses are N64 KSEG0 addresses, values are big-endian guest values.

#include <cstdint>
#include <memory>
#include <span>

#include "morvex_abi/context.h"

namespace morvex::test {

// The real 4 GiB reservation with 512 MiB committed, so stray accesses fault.
class Rdram {
public:
    Rdram();
    ~Rdram();
    Rdram(const Rdram&) = delete;
    Rdram& operator=(const Rdram&) = delete;

    uint8_t* base() const { return base_; }
    uint8_t* host(uint32_t address) const;

    uint32_t u32(uint32_t address) const;
    uint16_t u16(uint32_t address) const;
    uint8_t u8(uint32_t address) const;
    uint64_t u64(uint32_t address) const;
    void set_u32(uint32_t address, uint32_t value);
    void set_u16(uint32_t address, uint16_t value);
    void set_u8(uint32_t address, uint8_t value);
    void set_u64(uint32_t address, uint64_t value);
    // Copies guest bytes in N64 order (byte i goes to address + i).
    void write_bytes(uint32_t address, std::span<const uint8_t> bytes);
    void read_bytes(uint32_t address, std::span<uint8_t> out) const;

private:
    uint8_t* base_;
};

// A zeroed register record with f_odd in FR-clear position, sp pointing at the
// top of a guest stack area, ready to hand to a translated function.
inline constexpr uint32_t default_guest_stack_top = 0x807FFF00u;
std::unique_ptr<morvex_context> make_context(uint32_t stack_top = default_guest_stack_top);

// Sign-extends a 32-bit guest value the way the register record stores it.
constexpr uint64_t sext32(uint32_t value) { return sign_extend_32(value); }

} // namespace morvex::test
