#pragma once
// Registries that connect host code to MIPS code outside the game's translated
// tables: functions mods import by name, the named events of the port's patch
// code, and host functions at fixed addresses in 0x8F000000..0x8FFFFFFF. Filled
// on the main thread before the game's threads exist; read-only afterwards.

#include <cstdint>
#include <string>

#include "morvex/sections.h"

namespace morvex::overlays {

// A host export that also receives the index of the mod calling it.
using ext_export_func_t = void(uint8_t* rdram, morvex_context* ctx, uint64_t mod_index);

// The first registration of a name wins; later ones have no effect.
void register_base_export(const std::string& name, morvex_func_t* func);
void register_ext_base_export(const std::string& name, ext_export_func_t* func);
// Registers each named patch-code function of a table ended by a null name.
void register_base_exports(const FunctionExport* table);
morvex_func_t* get_base_export(const std::string& name);
ext_export_func_t* get_ext_base_export(const std::string& name);

// An event's index is its position in the null-ended array; a repeated name keeps
// its first index.
void register_base_events(const char* const* names);
inline constexpr uint64_t no_event_index = ~0ull;
uint64_t get_base_event_index(const std::string& name);
size_t num_base_events();

// A repeated address is fatal (message box, then exit with status 1).
void register_manual_patch_symbols(const ManualPatchSymbol* table);

} // namespace morvex::overlays

extern "C" bool is_manual_patch_symbol(uint32_t vram);
