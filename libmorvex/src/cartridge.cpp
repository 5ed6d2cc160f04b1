#include "morvex/cartridge.h"

#include "morvex_abi/guest_memory.h"

namespace morvex {

namespace {

// The one ROM image of the process.
std::vector<uint8_t>& rom_image() {
    static std::vector<uint8_t> image;
    return image;
}

} // namespace

bool is_rom_loaded() { return !rom_image().empty(); }

void set_rom_contents(std::vector<uint8_t>&& rom) { rom_image() = std::move(rom); }

std::span<const uint8_t> get_rom() { return rom_image(); }

void do_rom_read(uint8_t* rdram, uint64_t ram, uint32_t physical, size_t size) {
    const std::vector<uint8_t>& rom = rom_image();
    uint32_t offset = physical - cartridge_rom_base;
    if (physical < cartridge_rom_base || offset >= rom.size()) {
        return;
    }
    size_t available = rom.size() - offset;
    size_t count = size < available ? size : available;
    // N64 addresses wrap at 32 bits, which keeps every byte inside the RDRAM
    // reservation whatever the destination.
    uint32_t destination = static_cast<uint32_t>(ram);
    for (size_t i = 0; i < count; i++) {
        write_u8(rdram, destination + static_cast<uint32_t>(i), rom[offset + i]);
    }
}

void do_rom_pio(uint8_t* rdram, uint64_t ram, uint32_t physical) { do_rom_read(rdram, ram, physical, 4); }

} // namespace morvex
