/*
 * Keeps process-wide registries of what the base game exposes to mods: named exports, extended
 * exports, event indices and manual patch symbols keyed by address. register_base_exports resolves
 * a table of names by matching each row's RAM address against the functions in the loaded patch
 * sections. Overlay state must therefore be filled before it runs. Lookups return null or
 * no_event_index when a name or address is absent.
 */
#include "morvex/base_exports.h"

#include <cstdio>
#include <unordered_map>

#include "overlay_state.h"
#include "tessavarine/error_handling.h"

namespace morvex::overlays {

namespace {

struct ExportRegistries {
    std::unordered_map<std::string, morvex_func_t*> exports;
    std::unordered_map<std::string, ext_export_func_t*> ext_exports;
    std::unordered_map<std::string, uint64_t> events;
    std::unordered_map<uint32_t, morvex_func_t*> manual_patch_symbols;
};

// A function-local static, so the maps are built on first use and shared by every caller.
ExportRegistries& registries() {
    static ExportRegistries state;
    return state;
}

} // namespace

// emplace keeps the first function registered under a name, and later registrations of that name
// are ignored.
void register_base_export(const std::string& name, morvex_func_t* func) { registries().exports.emplace(name, func); }

void register_ext_base_export(const std::string& name, ext_export_func_t* func) {
    registries().ext_exports.emplace(name, func);
}

void register_base_exports(const FunctionExport* table) {
    const OverlayState& state = overlay_state();
    // Maps each patch function's absolute address, the section RAM address plus the function
    // offset, to its translated function.
    std::unordered_map<uint32_t, morvex_func_t*> patch_functions;
    for (uint64_t p = 0; p < state.num_patch_sections; p++) {
        const SectionTableEntry& patch = state.patch_sections[p];
        for (uint64_t f = 0; f < patch.num_funcs; f++) {
            patch_functions.emplace(patch.ram_addr + patch.funcs[f].offset, patch.funcs[f].func);
        }
    }
    // The table ends at the first row with a null name.
    for (const FunctionExport* row = table; row->name != nullptr; row++) {
        auto found = patch_functions.find(row->ram_addr);
        // The generated table only names starts of patch functions; a row that
        // does not is left out rather than registered as null.
        if (found != patch_functions.end()) {
            register_base_export(row->name, found->second);
        }
    }
}

morvex_func_t* get_base_export(const std::string& name) {
    auto found = registries().exports.find(name);
    return found == registries().exports.end() ? nullptr : found->second;
}

ext_export_func_t* get_ext_base_export(const std::string& name) {
    auto found = registries().ext_exports.find(name);
    return found == registries().ext_exports.end() ? nullptr : found->second;
}

// Indices follow table order from 0. A repeated name keeps its first index, but the counter still
// advances for it.
void register_base_events(const char* const* names) {
    uint64_t index = 0;
    for (const char* const* name = names; *name != nullptr; name++, index++) {
        registries().events.emplace(*name, index);
    }
}

uint64_t get_base_event_index(const std::string& name) {
    auto found = registries().events.find(name);
    return found == registries().events.end() ? no_event_index : found->second;
}

size_t num_base_events() { return registries().events.size(); }

// The table ends at the first row with a null func. A repeated address prints the address, shows a
// message box and exits the process.
void register_manual_patch_symbols(const ManualPatchSymbol* table) {
    for (const ManualPatchSymbol* row = table; row->func != nullptr; row++) {
        if (!registries().manual_patch_symbols.emplace(row->ram_addr, row->func).second) {
            std::printf("Duplicate manual patch symbol address: %08X\n", row->ram_addr);
            // The process ends without flushing, so the line must leave now.
            std::fflush(stdout);
            tessavarine::error_handling::message_box("Duplicate manual patch symbol address (syms.ld)!");
            tessavarine::error_handling::quick_exit(__FILE__, __LINE__, __func__, 1);
        }
    }
}

morvex_func_t* find_manual_patch_symbol(uint32_t vram) {
    auto found = registries().manual_patch_symbols.find(vram);
    return found == registries().manual_patch_symbols.end() ? nullptr : found->second;
}

} // namespace morvex::overlays

// True when the top byte is 0x8F. get_func_by_section_index_function_offset makes the same test
// before consulting manual patch symbols.
extern "C" bool is_manual_patch_symbol(uint32_t vram) { return (vram >> 24) == 0x8F; }
