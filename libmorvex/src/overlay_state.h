#pragma once
// The module-wide record of registered and loaded code. One instance; touched on
// the main thread during registration, then by the Game Start Thread and game
// threads, which never run at the same time as each other.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "morvex/overlays.h"

namespace morvex::overlays {

struct LoadedSection {
    int32_t loaded_ram_addr;
    uint64_t section_table_index;
};

struct OverlayState {
    overlay_section_table_data_t sections{};
    overlays_by_index_t overlays{};
    SectionTableEntry* patch_sections = nullptr;
    uint64_t num_patch_sections = 0;
    std::vector<uint8_t> patch_image;
    // std::hash of an integer is the identity, which is what a lookup per
    // indirect call wants.
    std::unordered_map<int32_t, morvex_func_t*> loaded_functions;
    std::unordered_map<uint32_t, uint16_t> rom_to_section;
    std::unordered_map<uint32_t, uint16_t> patch_rom_to_section;
    std::vector<uint32_t> section_address_slots;
    std::vector<int32_t> row_addresses; // by row, one per code section
    std::vector<LoadedSection> loaded_sections;
};

OverlayState& overlay_state();

// Manual patch symbol at an absolute address, or null (kept with the export
// registries).
morvex_func_t* find_manual_patch_symbol(uint32_t vram);

} // namespace morvex::overlays
