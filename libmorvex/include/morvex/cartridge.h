#pragma once
// The cartridge ROM image: the stored, validated ROM in big-endian order, or the
// image mods patched. Written only before the game starts, read afterwards by
// game threads one at a time, so it takes no lock.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace morvex {

inline constexpr uint32_t cartridge_rom_base = 0x10000000u; // physical address of ROM byte 0
inline constexpr uint32_t sram_base = 0x08000000u;

bool is_rom_loaded();
void set_rom_contents(std::vector<uint8_t>&& rom);
std::span<const uint8_t> get_rom();

// Copies `size` bytes from physical address `physical` (cartridge ROM) to N64
// address `ram` through the byte mapping. Bytes past the end of the image are
// not copied: the destination keeps what it held.
void do_rom_read(uint8_t* rdram, uint64_t ram, uint32_t physical, size_t size);
// The same for exactly 4 bytes.
void do_rom_pio(uint8_t* rdram, uint64_t ram, uint32_t physical);

} // namespace morvex
