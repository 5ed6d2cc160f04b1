/*
 * Rdram owns one reserved guest memory block for its whole lifetime and forwards typed reads,
 * writes and byte spans to the guest memory helpers with that base. make_context builds a zeroed
 * register context whose stack pointer is set from stack_top.
 */
#include "morvex_test/guest_memory.h"

#include <cstring>
#include <stdexcept>

#include "morvex/rdram.h"
#include "morvex_abi/guest_memory.h"

namespace morvex::test {

// Construction throws if the reservation fails, so every constructed Rdram holds a non-null base,
// which the destructor releases.
Rdram::Rdram() : base_(reserve_rdram()) {
    if (base_ == nullptr) {
        throw std::runtime_error("RDRAM reservation failed");
    }
}

Rdram::~Rdram() { release_rdram(base_); }

uint8_t* Rdram::host(uint32_t address) const { return guest_pointer(base_, address); }

uint32_t Rdram::u32(uint32_t address) const { return read_u32(base_, address); }

uint16_t Rdram::u16(uint32_t address) const { return read_u16(base_, address); }

uint8_t Rdram::u8(uint32_t address) const { return read_u8(base_, address); }

uint64_t Rdram::u64(uint32_t address) const { return read_u64(base_, address); }

void Rdram::set_u32(uint32_t address, uint32_t value) { write_u32(base_, address, value); }

void Rdram::set_u16(uint32_t address, uint16_t value) { write_u16(base_, address, value); }

void Rdram::set_u8(uint32_t address, uint8_t value) { write_u8(base_, address, value); }

void Rdram::set_u64(uint32_t address, uint64_t value) { write_u64(base_, address, value); }

void Rdram::write_bytes(uint32_t address, std::span<const uint8_t> bytes) {
    morvex::write_bytes(base_, address, bytes);
}

void Rdram::read_bytes(uint32_t address, std::span<uint8_t> out) const { morvex::read_bytes(base_, address, out); }

std::unique_ptr<morvex_context> make_context(uint32_t stack_top) {
    auto ctx = std::make_unique<morvex_context>();
    std::memset(ctx.get(), 0, sizeof(morvex_context));
    // f_odd points into the same heap object, so it stays valid only while this allocation lives.
    ctx->f_odd = &ctx->f0.u32h;
    ctx->r29 = sext32(stack_top);
    return ctx;
}

} // namespace morvex::test
