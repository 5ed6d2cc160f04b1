#pragma once
// The translated game's code-section table, generated from every unit's
// function list, for the runtime's section and function lookup, and the
// catalogues of listed functions and named globals.

#include <cstddef>
#include <cstdint>

#include "morvex/sections.h"

namespace quellmar::code {

// Rows sorted by address; functions not written yet point at their traps.
extern FuncEntry section_3_main_funcs[];
extern SectionTableEntry section_table[];
extern int32_t overlay_sections_by_index[];
// The records handed to morvex::overlays::register_overlays.
extern const morvex::overlays::overlay_section_table_data_t section_table_data;
extern const morvex::overlays::overlays_by_index_t overlays_by_index;

struct FunctionInfo {
    const char* name;
    const char* unit;
    uint32_t vram;
    uint32_t size;  // MIPS bytes (0 for routines the runtime replaces)
    bool data_only; // reached only through data
    bool unwritten; // links to a trap
};
extern const FunctionInfo function_list[];
extern const size_t function_list_size;

struct GlobalInfo {
    const char* name;
    const char* unit;
    uint32_t address;
    uint32_t width; // bytes of one element
    uint32_t count; // elements
};
extern const GlobalInfo global_list[];
extern const size_t global_list_size;

// The N64 address the game starts at (its boot entry), sign-extended.
uint64_t get_entrypoint_address();

} // namespace quellmar::code
