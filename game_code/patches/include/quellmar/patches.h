#pragma once
// The port's patch code: a small MIPS image linked at 0x80801000 and its
// translation, with the tables through which the runtime registers it (the
// section, the names mods may import, the names of its events).

#include <cstddef>
#include <cstdint>

#include "morvex/sections.h"
#include "morvex_abi/function_patch.h"

namespace quellmar::patches {

inline constexpr uint32_t patch_code_address = 0x80801000u;

// The image as the cartridge would hold it: big-endian MIPS words.
extern const char kq_patches_bin[];
extern const size_t kq_patches_bin_size;

// One patch section; writable, the runtime keeps pointers to it.
extern SectionTableEntry section_table[];
inline constexpr size_t num_sections = 1;
// Ended by a row with a null name; this image exports nothing.
extern const FunctionExport export_table[];
// Ended by a null pointer; this image declares no events.
extern const char* const event_names[];

} // namespace quellmar::patches

// The translation of the image's one function (return, no-op); mods may hook it.
MORVEX_PATCHABLE void quellmar_patches_placeholder(uint8_t* rdram, morvex_context* ctx);
