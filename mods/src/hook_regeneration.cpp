/*
 * Recompiles hooked functions with their hook calls built in and redirects the originals to the
 * new code. build_regen_list walks hooks sorted by section ROM and function vram, groups them into
 * sections and functions, gathers each function's relocations and records which hook slot runs at
 * entry or at return; hooks on game functions the port already replaced are set aside as
 * patch_code_hooks. context_from_regenerated_list turns such a list plus a ROM image into a
 * recompiler context, and apply_regenlist compiles it and writes a jump over each original entry.
 * regenerate_with_hooks runs this once for game code, then again for the patch code those
 * set-aside hooks land on.
 */
#include "morvex_mods/hook_regeneration.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "morvex_mods/function_patch.h"
#include "morvex_mods/mod_context.h"

namespace morvex::mods {
namespace {

// The detail carries the section ROM and function vram so the failing hook can be identified.
ModLoadErrorDetails hook_error(CodeModLoadError error, const HookDefinition& definition) {
    char detail[64];
    std::snprintf(detail, sizeof(detail), "section: 0x%x func: 0x%08x", definition.section_rom,
                  definition.function_vram);
    return {"", ModLoadError::CodeLoadFailed, code_load_error_param(error, detail)};
}

// The code sections of the game or of the port's patch code, by section index.
template <bool PatchCode>
struct SectionTables {
    static uint32_t ram_addr(uint16_t index) {
        return PatchCode ? overlays::get_patch_section_ram_addr(index) : overlays::get_section_ram_addr(index);
    }
    static std::span<const RelocEntry> relocs(uint16_t index) {
        return PatchCode ? overlays::get_patch_section_relocs(index) : overlays::get_section_relocs(index);
    }
    static bool entry(uint16_t index, uint32_t offset, FuncEntry& out) {
        return PatchCode ? overlays::get_patch_func_entry_by_section_index_function_offset(index, offset, out)
                         : overlays::get_func_entry_by_section_index_function_offset(index, offset, out);
    }
};

ModLoadErrorDetails internal_error() {
    return {"", ModLoadError::CodeLoadFailed, error_to_string(CodeModLoadError::InternalError)};
}

} // namespace

// Requires sorted_hooks ordered by section_rom then function_vram: a new Section is opened
// whenever section_rom changes and consecutive hooks on one vram are merged, so an unsorted list
// would record a section or function more than once. Stops at the first hook that cannot be placed
// and returns that one error; success returns an empty vector.
template <bool PatchCode>
std::vector<ModLoadErrorDetails> build_regen_list(
    const std::vector<std::pair<HookDefinition, size_t>>& sorted_hooks,
    const std::unordered_map<uint32_t, uint16_t>& section_vrom_map,
    const std::unordered_map<morvex_func_t*, overlays::BasePatchedFunction>& base_patched_funcs,
    RegeneratedList& out) {
    using Tables = SectionTables<PatchCode>;
    std::optional<uint32_t> previous_section_rom;
    std::optional<uint32_t> previous_vram;
    bool previous_redirected = false;
    // Set only when a function is redirected, and read only while previous_redirected is true, so
    // later hooks on the same vram follow the same redirect.
    std::optional<overlays::BasePatchedFunction> redirect_target;
    size_t reloc_cursor = 0;
    std::span<const RelocEntry> section_relocs;

    for (const auto& [definition, slot] : sorted_hooks) {
        if (definition.section_rom != previous_section_rom) {
            auto found = section_vrom_map.find(definition.section_rom);
            if (found == section_vrom_map.end()) {
                return {hook_error(CodeModLoadError::MissingHookedFunction, definition)};
            }
            section_relocs = Tables::relocs(found->second);
            // The patch code is read to its link address and never moves.
            out.sections.push_back({definition.section_rom, Tables::ram_addr(found->second), found->second,
                                    out.functions.size(), out.relocs.size(), !PatchCode && !section_relocs.empty()});
            previous_section_rom = definition.section_rom;
            previous_vram.reset();
            reloc_cursor = 0;
        }
        const RegeneratedList::Section& section = out.sections.back();

        // A second hook on the same function, such as one at entry and one at return, reuses the
        // last function index or follows the same redirect instead of adding the function again.
        if (definition.function_vram == previous_vram) {
            if (previous_redirected) {
                out.patch_code_hooks.push_back({*redirect_target, definition, slot});
            } else {
                (definition.at_return ? out.return_hooks : out.entry_hooks)[out.functions.size() - 1] = slot;
            }
            continue;
        }
        previous_vram = definition.function_vram;
        previous_redirected = false;

        // Offset within the section: a function at 0x80401020 in a section at 0x80400000 sits at
        // 0x1020.
        const uint32_t offset = definition.function_vram - section.ram_addr;
        FuncEntry entry{};
        if (!Tables::entry(section.index, offset, entry)) {
            return {hook_error(CodeModLoadError::MissingHookedFunction, definition)};
        }
        // A function with no ROM size has no code to recompile, so it cannot take a hook.
        if (entry.rom_size == 0) {
            return {hook_error(CodeModLoadError::NotHookable, definition)};
        }
        if (!PatchCode) {
            // A function the port replaced runs patch code instead, so its hook is queued for the
            // patch-code pass rather than regenerated here.
            if (auto patched = base_patched_funcs.find(entry.func); patched != base_patched_funcs.end()) {
                redirect_target = patched->second;
                previous_redirected = true;
                out.patch_code_hooks.push_back({patched->second, definition, slot});
                continue;
            }
        }
        // The jump over this function must not cover code of anything else.
        if (!is_patchable(entry.func)) {
            return {hook_error(CodeModLoadError::NotHookable, definition)};
        }
        // This index matches the function's position in functions_to_patch and in the compiled
        // handle's functions.
        const size_t function_index = out.functions.size();
        out.functions.push_back({offset, entry.rom_size});
        out.functions_to_patch.push_back(entry.func);
        // Relocations are sorted by offset and functions come in ascending
        // order, so one cursor walks each section's table once.
        while (reloc_cursor < section_relocs.size() && section_relocs[reloc_cursor].offset < offset) {
            reloc_cursor++;
        }
        // Takes the relocations with offsets in [offset, offset + rom_size); the 64-bit sum keeps
        // the end from wrapping.
        while (reloc_cursor < section_relocs.size() &&
               uint64_t(section_relocs[reloc_cursor].offset) < uint64_t(offset) + entry.rom_size) {
            const RelocEntry& reloc = section_relocs[reloc_cursor];
            out.relocs.push_back({reloc.offset, reloc.target_section, reloc.target_section_offset, reloc.type});
            reloc_cursor++;
        }
        (definition.at_return ? out.return_hooks : out.entry_hooks)[function_index] = slot;
    }
    return {};
}

template std::vector<ModLoadErrorDetails> build_regen_list<false>(
    const std::vector<std::pair<HookDefinition, size_t>>&, const std::unordered_map<uint32_t, uint16_t>&,
    const std::unordered_map<morvex_func_t*, overlays::BasePatchedFunction>&, RegeneratedList&);
template std::vector<ModLoadErrorDetails> build_regen_list<true>(
    const std::vector<std::pair<HookDefinition, size_t>>&, const std::unordered_map<uint32_t, uint16_t>&,
    const std::unordered_map<morvex_func_t*, overlays::BasePatchedFunction>&, RegeneratedList&);

// Builds one context section per list section and one function per list function, copying each
// function's words from the image at section rom_addr plus offset; returns nothing when a size is
// not a multiple of 4 or the code runs past the image.
std::optional<N64Morvex::Context> context_from_regenerated_list(const RegeneratedList& list,
                                                                std::span<const uint8_t> image) {
    N64Morvex::Context context;
    context.rom.assign(image.begin(), image.end());
    for (size_t i = 0; i < list.sections.size(); i++) {
        const RegeneratedList::Section& record = list.sections[i];
        // The last section runs to the end of the flat lists.
        const size_t functions_end = i + 1 < list.sections.size() ? list.sections[i + 1].first_function
                                                                  : list.functions.size();
        const size_t relocs_end = i + 1 < list.sections.size() ? list.sections[i + 1].first_reloc : list.relocs.size();
        N64Morvex::Section& section = context.sections.emplace_back();
        section.rom_addr = record.rom_addr;
        section.ram_addr = record.ram_addr;
        section.name = "patch_section_" + std::to_string(i);
        section.relocatable = record.relocatable;
        std::vector<size_t>& section_functions = context.section_functions.emplace_back();

        for (size_t f = record.first_function; f < functions_end; f++) {
            const RegeneratedList::Function& entry = list.functions[f];
            const uint64_t rom = uint64_t(record.rom_addr) + entry.offset;
            // For example, rom_addr 0x1000, offset 0x20 and size 0x40 need an image of at least
            // 0x1060 bytes.
            if (entry.size % 4 != 0 || rom + entry.size > image.size()) {
                return std::nullopt;
            }
            N64Morvex::Function& function = context.functions.emplace_back();
            function.vram = record.ram_addr + entry.offset;
            function.rom_addr = static_cast<uint32_t>(rom);
            function.words.resize(entry.size / 4);
            std::memcpy(function.words.data(), image.data() + rom, entry.size);
            function.name = "patch_function_" + std::to_string(f);
            function.section_index = static_cast<uint16_t>(i);
            // Functions are appended in list order, so context function f is list function f,
            // which lets get_function_handle(i) line up with functions_to_patch[i].
            section_functions.push_back(f);
            context.functions_by_vram[function.vram].push_back(f);
        }
        for (size_t r = record.first_reloc; r < relocs_end; r++) {
            const RegeneratedList::Reloc& entry = list.relocs[r];
            N64Morvex::Reloc& reloc = section.relocs.emplace_back();
            reloc.address = record.ram_addr + entry.offset;
            reloc.target_section_offset = entry.target_offset;
            reloc.target_section = static_cast<uint16_t>(entry.target_section);
            // Event relocations carry their event index in target_offset, which becomes the symbol
            // index.
            reloc.symbol_index = reloc.target_section == N64Morvex::EVENT_SECTION_INDEX ? entry.target_offset : 0;
            reloc.type = static_cast<uint8_t>(entry.type);
            reloc.reference_symbol = true;
        }
    }
    return context;
}

std::unique_ptr<LiveRecompilerCodeHandle> ModContext::apply_regenlist(RegeneratedList& list,
                                                                      std::span<const uint8_t> image) {
    std::optional<N64Morvex::Context> context = context_from_regenerated_list(list, image);
    if (!context) {
        return nullptr;
    }
    context->all_reference_sections_relocatable = true;
    context->use_lookup_for_all_function_calls = true;
    std::vector<size_t> section_indices;
    for (const RegeneratedList::Section& section : list.sections) {
        section_indices.push_back(section.index);
    }
    auto handle = std::make_unique<LiveRecompilerCodeHandle>(*context, runtime_code_inputs(0), list.entry_hooks,
                                                             list.return_hooks, std::move(section_indices), true);
    // The error detail is not needed; only whether every reference resolved matters.
    std::string ignored;
    if (!handle->good() || handle->populate_reference_symbols(*context, ignored) != CodeModLoadError::Good) {
        return nullptr;
    }
    // Each jump is recorded, so unloading undoes it before the code goes away.
    for (size_t i = 0; i < list.functions_to_patch.size(); i++) {
        morvex_func_t* function = list.functions_to_patch[i];
        // The entry bytes are read before the jump is written so unpatch_func can put them back.
        const auto original = read_entry(function);
        if (!patch_func(function, std::get<morvex_func_t*>(handle->get_function_handle(i)))) {
            // The jumps already written by this call are undone and their records erased, so a
            // failed list leaves no jumps behind; the failing function itself was not written.
            for (size_t undo = 0; undo < i; undo++) {
                morvex_func_t* written = list.functions_to_patch[undo];
                unpatch_func(written, regenerated_patches_.at(written).original_bytes);
                regenerated_patches_.erase(written);
            }
            return nullptr;
        }
        regenerated_patches_.emplace(function, PatchData{original, ""});
    }
    return handle;
}

// Regenerates game functions first, then the patch-code functions that stand in for game functions
// which had hooks; each pass stores its compiled code in its own member.
std::vector<ModLoadErrorDetails> ModContext::regenerate_with_hooks(
    const std::vector<HookRegeneration>& sorted_unprocessed_hooks,
    const std::unordered_map<uint32_t, uint16_t>& section_vrom_map,
    const std::unordered_map<morvex_func_t*, overlays::BasePatchedFunction>& base_patched_funcs,
    std::span<const uint8_t> rom_view) {
    RegeneratedList game_list;
    if (auto errors = build_regen_list<false>(sorted_unprocessed_hooks, section_vrom_map, base_patched_funcs, game_list);
        !errors.empty()) {
        return errors;
    }
    // The game pass compiles nothing when every hook was redirected to patch code.
    if (!game_list.functions.empty()) {
        regenerated_game_code_ = apply_regenlist(game_list, rom_view);
        if (regenerated_game_code_ == nullptr) {
            return {internal_error()};
        }
    }
    if (game_list.patch_code_hooks.empty()) {
        return {};
    }

    std::vector<HookRegeneration> patch_hooks;
    // Each set-aside hook is retargeted at the replacing patch-code function: its section's ROM
    // address and its link address plus the function's offset, keeping at_return and the slot.
    for (const RegeneratedList::PatchCodeHook& hook : game_list.patch_code_hooks) {
        const uint16_t section = static_cast<uint16_t>(hook.patched_function.patch_section);
        const FuncEntry* entry =
            overlays::get_patch_function_entry(section, static_cast<size_t>(hook.patched_function.function_index));
        if (entry == nullptr) {
            return {internal_error()};
        }
        patch_hooks.emplace_back(HookDefinition{overlays::get_patch_section_rom_addr(section),
                                                overlays::get_patch_section_ram_addr(section) + entry->offset,
                                                hook.definition.at_return},
                                 hook.slot);
    }
    // build_regen_list needs the same section-then-vram order for this pass.
    std::sort(patch_hooks.begin(), patch_hooks.end(), [](const HookRegeneration& a, const HookRegeneration& b) {
        return std::tie(a.first.section_rom, a.first.function_vram) <
               std::tie(b.first.section_rom, b.first.function_vram);
    });
    RegeneratedList patch_list;
    const std::unordered_map<uint32_t, uint16_t> patch_sections = overlays::get_patch_vrom_to_section_map();
    // An empty map is passed because the patch-code pass never looks for a further redirect.
    if (auto errors = build_regen_list<true>(patch_hooks, patch_sections, {}, patch_list); !errors.empty()) {
        return errors;
    }
    regenerated_patch_code_ = apply_regenlist(patch_list, overlays::get_patch_binary());
    if (regenerated_patch_code_ == nullptr) {
        // The caller unloads, which takes the game code's jumps back too.
        return {internal_error()};
    }
    return {};
}

} // namespace morvex::mods
