#include "morvex_test/guest_memory.h"

#include <cstring>
#include <stdexcept>

#include "morvex/rdram.h"

namespace morvex::test {

Rdram::Rdram() : base_(reserve_rdram()) {
    if (base_ == nullptr) {
        throw std::runtime_error("RDRAM reservation failed");
    }
}

Rdram::~Rdram() { release_rdram(base_); }

uint32_t Rdram::u32(uint32_t address) const {
    uint32_t value;
    std::memcpy(&value, host(address), sizeof(value));
    return value;
}

uint16_t Rdram::u16(uint32_t address) const {
    uint16_t value;
    std::memcpy(&value, host(address ^ 2), sizeof(value));
    return value;
}

uint8_t Rdram::u8(uint32_t address) const { return *host(address ^ 3); }

uint64_t Rdram::u64(uint32_t address) const { return (static_cast<uint64_t>(u32(address)) << 32) | u32(address + 4); }

void Rdram::set_u32(uint32_t address, uint32_t value) { std::memcpy(host(address), &value, sizeof(value)); }

void Rdram::set_u16(uint32_t address, uint16_t value) { std::memcpy(host(address ^ 2), &value, sizeof(value)); }

void Rdram::set_u8(uint32_t address, uint8_t value) { *host(address ^ 3) = value; }

void Rdram::set_u64(uint32_t address, uint64_t value) {
    set_u32(address, static_cast<uint32_t>(value >> 32));
    set_u32(address + 4, static_cast<uint32_t>(value));
}

void Rdram::write_bytes(uint32_t address, std::span<const uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); i++) {
        set_u8(address + static_cast<uint32_t>(i), bytes[i]);
    }
}

void Rdram::read_bytes(uint32_t address, std::span<uint8_t> out) const {
    for (size_t i = 0; i < out.size(); i++) {
        out[i] = u8(address + static_cast<uint32_t>(i));
    }
}

std::unique_ptr<morvex_context> make_context(uint32_t stack_top) {
    auto ctx = std::make_unique<morvex_context>();
    std::memset(ctx.get(), 0, sizeof(morvex_context));
    ctx->f_odd = &ctx->f0.u32h;
    ctx->r29 = sext32(stack_top);
    return ctx;
}

} // namespace morvex::test
