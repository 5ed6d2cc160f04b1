/*
 * Copies zero-terminated strings between host std::string and guest RDRAM one byte at a time,
 * reading until a zero or an uncommitted byte and writing into a fresh mod-heap block.
 */
#include "guest_strings.h"

#include "morvex/heap.h"
#include "morvex_abi/guest_memory.h"
#include "morvex_abi/rdram.h"

namespace morvex::mods {

std::string read_guest_string(uint8_t* rdram, uint64_t register_value) {
    const uint32_t address = static_cast<uint32_t>(register_value);
    std::string text;
    // The byte at A lives at A ^ 3, inside the same committed word as A.
    for (uint32_t at = address; guest_range_committed(at, 1); at++) {
        const char c = static_cast<char>(read_u8(rdram, at));
        if (c == '\0') {
            break;
        }
        text.push_back(c);
    }
    return text;
}

uint64_t new_guest_string(uint8_t* rdram, const std::string& text) {
    // Rounding down and adding 16 always leaves room for the terminator: 5 characters take 16
    // bytes, 16 characters take 32.
    const size_t block_size = (text.size() & ~size_t(15)) + 16;
    uint8_t* block = static_cast<uint8_t*>(morvex::alloc(rdram, block_size));
    if (block == nullptr) {
        return 0;
    }
    // The guest address is the block's offset within RDRAM above the KSEG0 base.
    const uint32_t address = rdram_kseg0_base + static_cast<uint32_t>(block - rdram);
    for (size_t i = 0; i < text.size(); i++) {
        write_u8(rdram, address + static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
    }
    write_u8(rdram, address + static_cast<uint32_t>(text.size()), 0);
    return sign_extend_32(address);
}

} // namespace morvex::mods
