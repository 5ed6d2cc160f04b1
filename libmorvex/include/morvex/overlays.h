#pragma once
// Which host function runs at which N64 address: code sections are registered
// once, loaded at game start (and by games that move code at run time), and every
// indirect call of translated code finds its target through get_function. No
// locks: registration happens before other threads start, later changes only on
// game threads, which run one at a time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>

#include "morvex/sections.h"

namespace morvex::overlays {

// Registration (main thread, before start-up). Each section's function rows
// are put in ascending offset order, in place, for the lookups by offset.
void register_overlays(const overlay_section_table_data_t& sections, const overlays_by_index_t& overlays);
void register_patches(const char* image, size_t size, SectionTableEntry* sections, size_t count);

// Game start: forgets loaded functions, sorts the code sections by ROM address and
// makes the patch code callable at its link address.
void init_overlays();
// Copies the patch image byte by byte to N64 address `ram` onward.
void read_patch_data(uint8_t* rdram, uint64_t ram);

// Sets (or replaces) the function at an N64 address; mod code and rebuilt hooked
// functions come in this way.
void add_loaded_function(int32_t vram, morvex_func_t* func);

morvex_func_t* get_func_by_section_index_function_offset(uint16_t section, uint32_t offset);
bool get_func_entry_by_section_index_function_offset(uint16_t section, uint32_t offset, FuncEntry& out);
morvex_func_t* get_func_by_section_rom_function_vram(uint32_t section_rom, uint32_t vram);
const std::unordered_map<uint32_t, uint16_t>& get_vrom_to_section_map();
// The N64 address each code section currently runs at, by row: the numbering of
// the lookups above and of get_vrom_to_section_map (section_addresses below
// counts the game's own section numbers instead). Mod code and rebuilt hooked
// functions read their game sections' places here. Sized at registration, so
// the pointer stays valid.
const int32_t* get_section_addresses_by_row();
const std::unordered_map<uint32_t, uint16_t>& get_patch_vrom_to_section_map();
// `row` must be below the number of code sections.
uint32_t get_section_ram_addr(uint16_t row);
std::span<const RelocEntry> get_section_relocs(uint16_t row);

uint64_t num_patch_code_sections();
uint32_t get_patch_section_ram_addr(uint16_t index); // 0xFFFFFFFF past the table
uint32_t get_patch_section_rom_addr(uint16_t index); // 0xFFFFFFFF past the table
FuncEntry* get_patch_function_entry(uint16_t index, size_t row);
bool get_patch_func_entry_by_section_index_function_offset(uint16_t index, uint32_t offset, FuncEntry& out);
std::span<const RelocEntry> get_patch_section_relocs(uint16_t index);
std::span<const uint8_t> get_patch_binary();
// Game functions whose row names a patch-code function, keyed by that function.
std::unordered_map<morvex_func_t*, BasePatchedFunction> get_base_patched_funcs();

// Section index that stands for absolute addresses in the section lookups.
inline constexpr uint16_t absolute_section_index = 0xFFFE;

} // namespace morvex::overlays

extern "C" {
// The N64 address each section number currently runs at (0 for numbers without a
// code section); read by mod code to find game sections.
extern uint32_t* section_addresses;

// The host function at an N64 address. A miss prints
// "Failed to find function at 0x%08X" and ends the process with status 1.
morvex_func_t* get_function(int32_t vram);

// Loads every code section lying wholly inside ROM [rom, rom + size), keeping its
// distance from rom.
void load_overlays(uint32_t rom, uint32_t ram, uint32_t size);
void load_overlay(size_t row, int32_t ram);
void load_overlay_by_id(uint32_t id, uint32_t ram);
void unload_overlay_by_id(uint32_t id);
// Unloads every loaded section inside [ram, ram + size); one that the range covers
// only in part is fatal.
void unload_overlays(int32_t ram, uint32_t size);
}
