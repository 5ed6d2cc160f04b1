// Registration and loading of code sections.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>

#include "morvex_abi/guest_memory.h"
#include "morvex_abi/stop.h"
#include "overlay_state.h"

// After init_overlays, points at the data of the per-section-index slots, so each entry reads as
// that section's current load address. init_overlays repoints it each time it resizes the slots.
uint32_t* section_addresses = nullptr;

namespace morvex::overlays {

// A function-local static built on first call; every function below shares this one record.
OverlayState& overlay_state() {
    static OverlayState state;
    return state;
}

namespace {

// Function rows in ascending offset order, for the lookups by section and
// offset. Stable, so of two rows at one offset the first listed stays first;
// the row numbers handed out later (patch functions) count this order.
void sort_functions_by_offset(SectionTableEntry& section) {
    // Views the section's function array in place, so the sort reorders the very table that was
    // registered.
    std::span<FuncEntry> rows(section.funcs, static_cast<size_t>(section.num_funcs));
    auto by_offset = [](const FuncEntry& a, const FuncEntry& b) { return a.offset < b.offset; };
    // A table that is already in order is left untouched.
    if (!std::is_sorted(rows.begin(), rows.end(), by_offset)) {
        std::stable_sort(rows.begin(), rows.end(), by_offset);
    }
}

std::span<SectionTableEntry> code_sections() {
    const OverlayState& state = overlay_state();
    return {state.sections.code_sections, static_cast<size_t>(state.sections.num_code_sections)};
}

// Keeps two address tables in step: slots are indexed by the section's index, and row_addresses by
// its row in the code-section table. An index past a table's size is skipped for that table only.
void set_section_address(uint64_t row, uint64_t section_index, uint32_t address) {
    OverlayState& state = overlay_state();
    if (section_index < state.section_address_slots.size()) {
        state.section_address_slots[section_index] = address;
    }
    if (row < state.row_addresses.size()) {
        state.row_addresses[row] = static_cast<int32_t>(address);
    }
}

// Removes the functions of one loaded instance and the instance itself; the
// section's slot goes back to its link address.
void unload_loaded_section(size_t list_index) {
    OverlayState& state = overlay_state();
    // Copied by value because the list entry is erased below.
    LoadedSection loaded = state.loaded_sections[list_index];
    const SectionTableEntry& section = state.sections.code_sections[loaded.section_table_index];
    for (uint64_t i = 0; i < section.num_funcs; i++) {
        // Keys are built as in load_overlay, from the load address plus each function offset. This
        // removes every entry that load added, along with any entry another load placed at the
        // same address.
        state.loaded_functions.erase(static_cast<int32_t>(loaded.loaded_ram_addr + section.funcs[i].offset));
    }
    set_section_address(loaded.section_table_index, section.index, section.ram_addr);
    state.loaded_sections.erase(state.loaded_sections.begin() + static_cast<ptrdiff_t>(list_index));
}

// Position in the loaded-section list of the first instance of a row.
std::optional<size_t> find_loaded_instance(uint64_t row) {
    const auto& list = overlay_state().loaded_sections;
    // A linear scan; when a row is loaded more than once, only the earliest instance is found.
    for (size_t i = 0; i < list.size(); i++) {
        if (list[i].section_table_index == row) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace

// Must run before init_overlays, which sorts and indexes these sections.
void register_overlays(const overlay_section_table_data_t& sections, const overlays_by_index_t& overlays) {
    OverlayState& state = overlay_state();
    state.sections = sections;
    state.overlays = overlays;
    for (SectionTableEntry& section : code_sections()) {
        sort_functions_by_offset(section);
    }
    // One address per row, all 0 until init_overlays fills them in.
    state.row_addresses.assign(static_cast<size_t>(sections.num_code_sections), 0);
}

void register_patches(const char* image, size_t size, SectionTableEntry* sections, size_t count) {
    OverlayState& state = overlay_state();
    state.patch_sections = sections;
    state.num_patch_sections = count;
    // The patch image is copied, so the caller's buffer need not outlive this call.
    state.patch_image.assign(reinterpret_cast<const uint8_t*>(image), reinterpret_cast<const uint8_t*>(image) + size);
    for (size_t i = 0; i < count; i++) {
        sort_functions_by_offset(sections[i]);
        // emplace keeps the first patch section when two share a ROM address.
        state.patch_rom_to_section.emplace(sections[i].rom_addr, static_cast<uint16_t>(i));
    }
}

void init_overlays() {
    OverlayState& state = overlay_state();
    state.loaded_functions.clear();
    // Every section index gets a slot, all starting at 0; section_addresses is repointed because
    // assign may reallocate.
    state.section_address_slots.assign(state.sections.total_num_sections, 0);
    section_addresses = state.section_address_slots.data();

    std::span<SectionTableEntry> sections = code_sections();
    // Rows are renumbered into ROM-address order here. The binary searches in load_overlays and
    // the rom_to_section map rely on this, and every later row number refers to this order.
    std::sort(sections.begin(), sections.end(),
              [](const SectionTableEntry& a, const SectionTableEntry& b) { return a.rom_addr < b.rom_addr; });
    for (size_t i = 0; i < sections.size(); i++) {
        // Every section starts at its link address.
        set_section_address(i, sections[i].index, sections[i].ram_addr);
        // operator[] overwrites, so when two rows share a ROM address the later row wins.
        state.rom_to_section[sections[i].rom_addr] = static_cast<uint16_t>(i);
    }

    // Patch functions are entered once at their fixed addresses, ahead of any overlay load; a
    // later load at the same address overwrites them.
    for (uint64_t p = 0; p < state.num_patch_sections; p++) {
        const SectionTableEntry& patch = state.patch_sections[p];
        for (uint64_t f = 0; f < patch.num_funcs; f++) {
            state.loaded_functions[static_cast<int32_t>(patch.ram_addr + patch.funcs[f].offset)] = patch.funcs[f].func;
        }
    }
}

void read_patch_data(uint8_t* rdram, uint64_t ram) {
    const std::vector<uint8_t>& image = overlay_state().patch_image;
    for (size_t i = 0; i < image.size(); i++) {
        // Writes one byte at a time through write_u8, to guest addresses ram, ram + 1 and onward.
        write_u8(rdram, static_cast<uint32_t>(ram + i), image[i]);
    }
}

} // namespace morvex::overlays

using namespace morvex::overlays;

extern "C" {

void load_overlay(size_t row, int32_t ram) {
    OverlayState& state = overlay_state();
    const SectionTableEntry& section = state.sections.code_sections[row];
    for (uint64_t i = 0; i < section.num_funcs; i++) {
        // The sum is computed in uint32_t and then cast, so it wraps; an existing entry at the
        // same address is replaced.
        state.loaded_functions[static_cast<int32_t>(static_cast<uint32_t>(ram) + section.funcs[i].offset)] =
            section.funcs[i].func;
    }
    // A row that is already loaded gets a second list entry rather than replacing the first.
    state.loaded_sections.push_back({ram, row});
    set_section_address(row, section.index, static_cast<uint32_t>(ram));
}

void load_overlays(uint32_t rom, uint32_t ram, uint32_t size) {
    std::span<SectionTableEntry> sections = code_sections();
    // first is the first row starting at or after rom, and last is the first row ending past rom +
    // size; this assumes row ends rise along with their starts. With rom 0x1000, size 0x3000, and
    // rows at 0x1000+0x800, 0x1800+0x2000 and 0x3800+0x1000, rows 0 and 1 load, the second at ram
    // + 0x800.
    auto first = std::lower_bound(sections.begin(), sections.end(), rom,
                                  [](const SectionTableEntry& row, uint32_t value) { return row.rom_addr < value; });
    uint32_t range_end = rom + size;
    auto last =
        std::upper_bound(sections.begin(), sections.end(), range_end,
                         [](uint32_t value, const SectionTableEntry& row) { return value < row.rom_addr + row.size; });
    for (auto row = first; row < last; ++row) {
        load_overlay(static_cast<size_t>(row - sections.begin()), static_cast<int32_t>(ram + (row->rom_addr - rom)));
    }
}

void unload_overlay_by_id(uint32_t id) {
    // id indexes the overlay table to get a row. Only the first loaded instance of that row is
    // removed, and nothing happens if none is loaded.
    int32_t row = overlay_state().overlays.table[id];
    if (auto instance = find_loaded_instance(static_cast<uint64_t>(row))) {
        unload_loaded_section(*instance);
    }
}

void load_overlay_by_id(uint32_t id, uint32_t ram) {
    OverlayState& state = overlay_state();
    size_t row = static_cast<size_t>(state.overlays.table[id]);
    const SectionTableEntry& section = state.sections.code_sections[row];
    // A section index with no slot falls back to its link address.
    uint32_t current = section.index < state.section_address_slots.size() ? state.section_address_slots[section.index]
                                                                          : section.ram_addr;
    // A slot still at the link address is taken to mean the section is not relocated, so ram is
    // used as the load address unchanged.
    if (current == section.ram_addr) {
        load_overlay(row, static_cast<int32_t>(ram));
        return;
    }
    // The section already runs elsewhere: move it, deriving the new address from
    // the one it was recorded at.
    if (auto instance = find_loaded_instance(row)) {
        unload_loaded_section(*instance);
    }
    // Otherwise ram is an offset from the current address: with current 0x80500000 and ram 0x100,
    // the section loads at 0x80500100.
    load_overlay(row, static_cast<int32_t>(current + ram));
}

void unload_overlays(int32_t ram, uint32_t size) {
    OverlayState& state = overlay_state();
    uint32_t range_start = static_cast<uint32_t>(ram);
    uint32_t range_end = range_start + size;
    size_t i = 0;
    // i advances only when an entry is kept, because unload_loaded_section erases entry i and
    // shifts the next one into its place.
    while (i < state.loaded_sections.size()) {
        const LoadedSection& loaded = state.loaded_sections[i];
        const SectionTableEntry& section = state.sections.code_sections[loaded.section_table_index];
        uint32_t start = static_cast<uint32_t>(loaded.loaded_ram_addr);
        uint32_t end = start + section.size;
        // Ranges are half-open [start, end) in uint32_t, so ranges that merely touch do not
        // overlap.
        if (end <= range_start || start >= range_end) {
            i++;
        } else if (start >= range_start && end <= range_end) {
            unload_loaded_section(i);
        } else {
            // A section that straddles an edge of the range is not partly removed; it is reported
            // through stop_with_line with EXIT_FAILURE.
            morvex::stop_with_line(stderr, EXIT_FAILURE,
                                   "Cannot partially unload section\n  rom: 0x%08X size: 0x%08X loaded_addr: 0x%08X\n"
                                   "  unloaded_ram: 0x%08X unloaded_size : 0x%08X\n",
                                   section.rom_addr, section.size, start, range_start, size);
        }
    }
}

} // extern "C"
