#pragma once
// Hooked game functions are rebuilt from their MIPS code with the hook calls
// built in, and a jump to the rebuilt code is written over the compiled
// function, so every caller reaches it. A hook on a function that the port's
// patch code replaces moves to the patch function, rebuilt from the patch
// image; a hook on a function a mod replaces is compiled into the replacement
// and rebuilds nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "N64Morvex/context.h"
#include "morvex/overlays.h"
#include "morvex_mods/mod_loading.h"

namespace morvex::mods {

// What one rebuild translates: game (or patch) functions grouped by section,
// with the relocations inside them and their hook slots.
struct RegeneratedList {
    struct Section {
        uint32_t rom_addr = 0;
        uint32_t ram_addr = 0;
        uint16_t index = 0; // the runtime's section row (a patch section index for patch code)
        size_t first_function = 0;
        size_t first_reloc = 0;
        bool relocatable = false;
    };
    struct Function {
        uint32_t offset = 0; // from the section's N64 address
        uint32_t size = 0;   // bytes of MIPS code
    };
    struct Reloc {
        uint32_t offset = 0; // from the section's N64 address
        uint32_t target_section = 0;
        uint32_t target_offset = 0;
        uint32_t type = 0;
    };
    struct PatchCodeHook {
        overlays::BasePatchedFunction patched_function;
        HookDefinition definition;
        size_t slot = 0;
    };

    std::vector<Section> sections;
    std::vector<Function> functions;
    std::vector<Reloc> relocs;
    std::vector<morvex_func_t*> functions_to_patch; // the compiled function of each entry of functions
    std::unordered_map<size_t, size_t> entry_hooks;  // function index -> hook slot
    std::unordered_map<size_t, size_t> return_hooks; // function index -> hook slot
    std::vector<PatchCodeHook> patch_code_hooks;     // game lists only
};

// From hook points sorted by section ROM address, then function address. The
// game form reads the game code sections and moves hooks on functions the
// port's patch code replaces to patch_code_hooks; the patch form reads the
// patch code sections. The first failure is the only error: error 5 with the
// text of "Function to be hooked does not exist" or "Function is not hookable"
// (a function of no MIPS size, or one not built to be overwritten), ":", then
// "section: 0x<rom> func: 0x<8 hex digits>".
template <bool PatchCode>
std::vector<ModLoadErrorDetails> build_regen_list(
    const std::vector<std::pair<HookDefinition, size_t>>& sorted_hooks,
    const std::unordered_map<uint32_t, uint16_t>& section_vrom_map,
    const std::unordered_map<morvex_func_t*, overlays::BasePatchedFunction>& base_patched_funcs,
    RegeneratedList& out);

// The recompiler's input for a list, each function's words taken from the
// image at its ROM address; nothing when a function lies outside the image.
std::optional<N64Morvex::Context> context_from_regenerated_list(const RegeneratedList& list,
                                                                std::span<const uint8_t> image);

} // namespace morvex::mods
