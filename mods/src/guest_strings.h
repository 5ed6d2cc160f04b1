#pragma once
// Text crossing between mod code and the host. Guest addresses arrive as
// 64-bit register values of which only the sign-extended low 32 bits count;
// nothing is read or written outside the committed part of RDRAM.

#include <cstdint>
#include <string>

namespace morvex::mods {

// The zero-terminated guest string at a register's address. It ends at its
// zero byte or at the end of committed RDRAM; an address outside it reads as
// the empty string.
std::string read_guest_string(uint8_t* rdram, uint64_t register_value);

// A copy of text in a new mod-heap block of (length rounded down to 16) + 16
// bytes, zero-terminated: its guest address sign-extended, or 0 when the heap
// has no room.
uint64_t new_guest_string(uint8_t* rdram, const std::string& text);

} // namespace morvex::mods
