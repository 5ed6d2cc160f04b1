#pragma once
// The generated tables that describe translated code: code sections with their
// functions and relocations. The build's code generator emits them as writable
// data; the runtime uses the rows in place and never copies them.

#include <cstddef>
#include <cstdint>

#include "morvex_abi/context.h"

// One translated function of a section.
struct FuncEntry {
    morvex_func_t* func;
    uint32_t offset;   // from the section's ram_addr to the function's first instruction
    uint32_t rom_size; // bytes of MIPS code; 0 for SDK routines the runtime replaces
};

// One relocation of a section; read only when hooked game functions are rebuilt.
struct RelocEntry {
    uint32_t offset;
    uint32_t target_section_offset;
    uint16_t target_section;
    uint32_t type; // MIPS ELF relocation type
};

// One code section.
struct SectionTableEntry {
    uint32_t rom_addr; // cartridge offset (game) or patch-image offset (patch code)
    uint32_t ram_addr; // N64 address the section is linked at
    uint32_t size;
    FuncEntry* funcs;
    uint64_t num_funcs;
    RelocEntry* relocs; // ascending offset
    uint64_t num_relocs;
    uint64_t index; // the section's number in the game's own numbering
};

// A name under which mod code imports a patch-code function.
struct FunctionExport {
    const char* name; // null ends the table
    uint32_t ram_addr;
};

// A host function placed at a fixed N64 address in 0x8F000000..0x8FFFFFFF.
struct ManualPatchSymbol {
    uint32_t ram_addr;
    morvex_func_t* func; // null ends the table
};

namespace morvex::overlays {

struct overlay_section_table_data_t {
    SectionTableEntry* code_sections;
    uint64_t num_code_sections;
    uint64_t total_num_sections; // size of the game's section numbering
};

// Entry i is the code-section row that overlay id i loads (-1 where none).
struct overlays_by_index_t {
    int32_t* table;
    uint64_t len;
};

// A game function whose generated row points at a patch-code function.
struct BasePatchedFunction {
    uint64_t patch_section;
    uint64_t function_index;
};

} // namespace morvex::overlays
