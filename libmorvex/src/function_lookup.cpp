// Lookups of translated functions: by N64 address on every indirect call, and by
// section and offset while mods load.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "morvex_abi/stop.h"
#include "overlay_state.h"

namespace morvex::overlays {

namespace {

// The rows of a section are in ascending offset order (registration sorts
// them), so a lookup is a binary search.
bool find_entry_in_section(const SectionTableEntry& section, uint32_t offset, FuncEntry& out) {
    // An offset at or past the section size cannot be a function start, so it fails before the
    // search.
    if (offset >= section.size) {
        return false;
    }
    const FuncEntry* end = section.funcs + section.num_funcs;
    const FuncEntry* found = std::lower_bound(static_cast<const FuncEntry*>(section.funcs), end, offset,
                                              [](const FuncEntry& row, uint32_t value) { return row.offset < value; });
    // lower_bound returns the first row not below offset. Only an exact match counts, so an
    // address inside a function body fails.
    if (found == end || found->offset != offset) {
        return false;
    }
    out = *found;
    return true;
}

} // namespace

// Assigning by index replaces any function already recorded at that address.
void add_loaded_function(int32_t vram, morvex_func_t* func) { overlay_state().loaded_functions[vram] = func; }

bool get_func_entry_by_section_index_function_offset(uint16_t section, uint32_t offset, FuncEntry& out) {
    const OverlayState& state = overlay_state();
    // The section number indexes code_sections directly, and an out-of-range number returns false.
    if (section >= state.sections.num_code_sections) {
        return false;
    }
    return find_entry_in_section(state.sections.code_sections[section], offset, out);
}

morvex_func_t* get_func_by_section_index_function_offset(uint16_t section, uint32_t offset) {
    FuncEntry entry;
    if (get_func_entry_by_section_index_function_offset(section, offset, entry)) {
        return entry.func;
    }
    // When no section function matches, an absolute-section offset whose top byte is 0x8F falls
    // back to the table filled by register_manual_patch_symbols.
    if (section == absolute_section_index && (offset >> 24) == 0x8F) {
        return find_manual_patch_symbol(offset);
    }
    return nullptr;
}

morvex_func_t* get_func_by_section_rom_function_vram(uint32_t section_rom, uint32_t vram) {
    const OverlayState& state = overlay_state();
    auto found = state.rom_to_section.find(section_rom);
    if (found == state.rom_to_section.end()) {
        return nullptr;
    }
    uint16_t row = found->second;
    // Subtracting the section's RAM address turns the vram into an offset. A section at 0x80100000
    // and vram 0x80100040 give offset 0x40. A vram below the section wraps to a huge offset and
    // fails the size check.
    return get_func_by_section_index_function_offset(row, vram - state.sections.code_sections[row].ram_addr);
}

const std::unordered_map<uint32_t, uint16_t>& get_vrom_to_section_map() { return overlay_state().rom_to_section; }

const int32_t* get_section_addresses_by_row() { return overlay_state().row_addresses.data(); }

const std::unordered_map<uint32_t, uint16_t>& get_patch_vrom_to_section_map() {
    return overlay_state().patch_rom_to_section;
}

// The row is indexed without a range check, so the caller must pass one below num_code_sections.
uint32_t get_section_ram_addr(uint16_t row) { return overlay_state().sections.code_sections[row].ram_addr; }

std::span<const RelocEntry> get_section_relocs(uint16_t row) {
    const OverlayState& state = overlay_state();
    if (row >= state.sections.num_code_sections) {
        return {};
    }
    const SectionTableEntry& section = state.sections.code_sections[row];
    return {section.relocs, static_cast<size_t>(section.num_relocs)};
}

uint64_t num_patch_code_sections() { return overlay_state().num_patch_sections; }

uint32_t get_patch_section_ram_addr(uint16_t index) {
    const OverlayState& state = overlay_state();
    // 0xFFFFFFFF is returned for an index past the last patch section, as in
    // get_patch_section_rom_addr.
    return index < state.num_patch_sections ? state.patch_sections[index].ram_addr : 0xFFFFFFFFu;
}

uint32_t get_patch_section_rom_addr(uint16_t index) {
    const OverlayState& state = overlay_state();
    return index < state.num_patch_sections ? state.patch_sections[index].rom_addr : 0xFFFFFFFFu;
}

// Returns a pointer into the patch section's own table, or null when either index is out of range.
FuncEntry* get_patch_function_entry(uint16_t index, size_t row) {
    const OverlayState& state = overlay_state();
    if (index >= state.num_patch_sections || row >= state.patch_sections[index].num_funcs) {
        return nullptr;
    }
    return &state.patch_sections[index].funcs[row];
}

bool get_patch_func_entry_by_section_index_function_offset(uint16_t index, uint32_t offset, FuncEntry& out) {
    const OverlayState& state = overlay_state();
    if (index >= state.num_patch_sections) {
        return false;
    }
    return find_entry_in_section(state.patch_sections[index], offset, out);
}

std::span<const RelocEntry> get_patch_section_relocs(uint16_t index) {
    const OverlayState& state = overlay_state();
    if (index >= state.num_patch_sections) {
        return {};
    }
    const SectionTableEntry& section = state.patch_sections[index];
    return {section.relocs, static_cast<size_t>(section.num_relocs)};
}

std::span<const uint8_t> get_patch_binary() { return overlay_state().patch_image; }

// First maps every patch function to its patch section and row. Then it keeps only those functions
// that also appear in some base code section's table.
std::unordered_map<morvex_func_t*, BasePatchedFunction> get_base_patched_funcs() {
    const OverlayState& state = overlay_state();
    std::unordered_map<morvex_func_t*, BasePatchedFunction> patch_functions;
    for (uint64_t p = 0; p < state.num_patch_sections; p++) {
        const SectionTableEntry& patch = state.patch_sections[p];
        for (uint64_t f = 0; f < patch.num_funcs; f++) {
            patch_functions.emplace(patch.funcs[f].func, BasePatchedFunction{p, f});
        }
    }
    std::unordered_map<morvex_func_t*, BasePatchedFunction> result;
    for (uint64_t s = 0; s < state.sections.num_code_sections; s++) {
        const SectionTableEntry& section = state.sections.code_sections[s];
        for (uint64_t f = 0; f < section.num_funcs; f++) {
            auto found = patch_functions.find(section.funcs[f].func);
            if (found != patch_functions.end()) {
                result.emplace(found->first, found->second);
            }
        }
    }
    return result;
}

} // namespace morvex::overlays

// Called on every indirect call. An address with no loaded function stops the process with a
// message on stderr, so this never returns null.
extern "C" morvex_func_t* get_function(int32_t vram) {
    const auto& functions = morvex::overlays::overlay_state().loaded_functions;
    auto found = functions.find(vram);
    if (found == functions.end()) {
        morvex::stop_with_line(stderr, EXIT_FAILURE, "Failed to find function at 0x%08X\n",
                               static_cast<uint32_t>(vram));
    }
    return found->second;
}
