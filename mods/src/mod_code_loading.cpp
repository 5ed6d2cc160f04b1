/*
 * Loads a mod's code in two phases on ModContext. init_mod_code reads the symbol and binary files
 * and parses them into the mod's recompiler context. It then copies each movable section into
 * RDRAM from the load address on, applies 32-bit relocations, and registers events and hook slots.
 * load_mod_code relies on that context and on the filled section_load_addresses. It matches
 * replacements to hook slots, builds a native-library or live-recompiled code handle, loads the
 * native libraries, and registers each function's RAM address with the overlay table.
 */
#include <span>

#include "N64Morvex/symbol_file.h"
#include "morvex/overlays.h"
#include "morvex_abi/guest_memory.h"
#include "morvex_abi/rdram.h"
#include "morvex_mods/mod_context.h"

namespace morvex::mods {
namespace {

constexpr uint32_t section_gap = 0x400; // left free after every placed section

// The cursor may have been moved past 32 bits by sizes a symbol file gave.
bool in_rdram(uint64_t address, uint64_t size) {
    // The start must be at or above the kseg0 base and fit in 32 bits, and the whole span is
    // passed to the committed-range check.
    return address >= rdram_kseg0_base && address <= UINT32_MAX && guest_range_committed(uint32_t(address), size);
}

std::span<const uint8_t> bytes_of(const std::vector<char>& data) {
    return {reinterpret_cast<const uint8_t*>(data.data()), data.size()};
}

} // namespace

CodeModLoadError ModContext::init_mod_code(uint8_t* rdram,
                                           const std::unordered_map<uint32_t, uint16_t>& section_vrom_map,
                                           ModHandle& mod, int32_t load_address, bool hooks_available,
                                           uint32_t& ram_used, std::string& error_param) {
    bool has_symbols = false;
    bool has_binary = false;
    const std::vector<char> symbols = mod.manifest.file_handle->read_file("mod_syms.bin", has_symbols);
    const std::vector<char> binary = mod.manifest.file_handle->read_file("mod_binary.bin", has_binary);
    // A binary alone and neither file both give BinaryWithoutSymbols; only symbols without a
    // binary give SymbolsWithoutBinary.
    if (!has_binary) {
        return has_symbols ? CodeModLoadError::SymbolsWithoutBinary : CodeModLoadError::BinaryWithoutSymbols;
    }
    if (!has_symbols) {
        return CodeModLoadError::BinaryWithoutSymbols;
    }
    N64Morvex::Context& context = *mod.recompiler_context;
    if (N64Morvex::parse_mod_symbols(bytes_of(symbols), bytes_of(binary), section_vrom_map, context) !=
        N64Morvex::ModSymbolsError::Good) {
        return CodeModLoadError::SymbolParseFailed;
    }
    // When hooks cannot be used, a mod that declares any hook is refused before anything is
    // written to RDRAM.
    if (!hooks_available && !context.hooks.empty()) {
        return CodeModLoadError::HooksUnavailable;
    }
    context.all_reference_sections_relocatable = true;
    context.skip_r26_addend_check = true;
    mod.populate_exports();
    mod.populate_events();

    for (const std::string& dependency : context.dependencies) {
        // "*" and "." are always allowed. Any other id the code names must be among the manifest's
        // declared dependencies, optional ones included.
        if (dependency != "*" && dependency != "." && !mod.manifest.dependencies_by_id.contains(dependency)) {
            error_param = dependency;
            return CodeModLoadError::UndeclaredDependency;
        }
    }

    // Sections and relocations come from the mod: every copy, every zeroed
    // area and every relocated word is checked against the code image, the
    // section and RDRAM before anything is written.
    const size_t count = context.sections.size();
    mod.section_load_addresses.assign(count, 0);
    uint64_t cursor = static_cast<uint32_t>(load_address);
    for (size_t i = 0; i < count; i++) {
        const N64Morvex::Section& section = context.sections[i];
        // Fixed sections keep their own RAM address, are not copied, and do not move the cursor.
        if (section.fixed_address) {
            mod.section_load_addresses[i] = section.ram_addr;
            continue;
        }
        const uint64_t placed_size = uint64_t(section.size) + section.bss_size;
        // The section's bytes must lie inside the binary, and the section plus its bss must fit in
        // RDRAM at the cursor.
        if (uint64_t(section.rom_addr) + section.size > binary.size() || !in_rdram(cursor, placed_size)) {
            return CodeModLoadError::SymbolParseFailed;
        }
        mod.section_load_addresses[i] = static_cast<uint32_t>(cursor);
        for (uint32_t byte = 0; byte < section.size; byte++) {
            write_u8(rdram, static_cast<uint32_t>(cursor + byte), static_cast<uint8_t>(binary[section.rom_addr + byte]));
        }
        for (uint32_t byte = 0; byte < section.bss_size; byte++) {
            write_u8(rdram, static_cast<uint32_t>(cursor + section.size + byte), 0);
        }
        // The next start is the end rounded up to 16 bytes plus the gap. A section at 0x80400000
        // with size 0x1230 and bss 0x10 ends at 0x80401240, which is already aligned, so the next
        // section starts at 0x80401640.
        cursor = ((cursor + placed_size + 15) & ~uint64_t(15)) + section_gap;
        if (!in_rdram(cursor, 0)) {
            return CodeModLoadError::SymbolParseFailed;
        }
    }

    for (size_t i = 0; i < count; i++) {
        const N64Morvex::Section& section = context.sections[i];
        for (const N64Morvex::Reloc& reloc : section.relocs) {
            // Only plain 32-bit word relocations are applied here; other kinds and
            // reference-symbol relocations are skipped.
            if (reloc.type != N64Morvex::R_MIPS_32 || reloc.reference_symbol) {
                continue;
            }
            // The offset is taken from the section's link address. The address check keeps a
            // wrapped 64-bit difference from passing the size test.
            const uint64_t offset = uint64_t(reloc.address) - section.ram_addr;
            if (reloc.target_section >= count || reloc.address < section.ram_addr || offset + 4 > section.size) {
                return CodeModLoadError::SymbolParseFailed;
            }
            const uint32_t word_address = static_cast<uint32_t>(mod.section_load_addresses[i] + offset);
            if (!in_rdram(word_address, 4) || word_address % 4 != 0) {
                return CodeModLoadError::SymbolParseFailed;
            }
            const N64Morvex::Section& target = context.sections[reloc.target_section];
            // The stored word moves by as much as the target section moved. A word holding
            // 0x80001010, whose target is linked at 0x80001000 and placed at 0x80400000, becomes
            // 0x80400010.
            write_u32(rdram, word_address,
                      read_u32(rdram, word_address) + mod.section_load_addresses[reloc.target_section] -
                          target.ram_addr);
        }
    }

    // Counted from the load address to the final cursor, so it includes the alignment padding and
    // the trailing gap.
    ram_used = static_cast<uint32_t>(cursor - static_cast<uint32_t>(load_address));
    event_count_ += context.event_symbols.size();
    for (const N64Morvex::FunctionHook& hook : context.hooks) {
        // Each new hook definition gets the next slot index, and a definition that is already
        // present keeps its slot. Flag bit 0 selects a return hook.
        hook_slots_.try_emplace(HookDefinition{hook.base_section_vrom, hook.base_vram, (hook.flags & 1) != 0},
                                hook_slots_.size());
    }
    context.rom.assign(binary.begin(), binary.end());
    return CodeModLoadError::Good;
}

CodeModLoadError ModContext::load_mod_code(ModHandle& mod, uint32_t base_event_index, std::string& error_param) {
    N64Morvex::Context& context = *mod.recompiler_context;
    // A function that replaces a hooked game function carries the hook itself.
    std::unordered_map<size_t, size_t> entry_hooks;
    std::unordered_map<size_t, size_t> return_hooks;
    for (const N64Morvex::FunctionReplacement& replacement : context.replacements) {
        // A replacement can claim both an entry slot and a return slot for the same game function,
        // and each claimed slot is marked processed.
        for (bool at_return : {false, true}) {
            auto slot = hook_slots_.find(HookDefinition{replacement.base_section_vrom, replacement.base_vram, at_return});
            if (slot != hook_slots_.end()) {
                (at_return ? return_hooks : entry_hooks)[replacement.func_index] = slot->second;
                processed_hook_slots_[slot->second] = true;
            }
        }
    }

    const ModCodeHandleInputs inputs = runtime_code_inputs(base_event_index);
    const std::filesystem::path& mod_path = mod.manifest.mod_root_path;
    const std::string file_name = mod_path.filename().string();
    const std::string offline_suffix = ".offline.mvm";
    // A mod path ending in ".offline.mvm" uses a prebuilt library beside it with the last
    // extension swapped, so "foo.offline.mvm" becomes "foo.offline.so".
    if (file_name.size() >= offline_suffix.size() &&
        file_name.compare(file_name.size() - offline_suffix.size(), offline_suffix.size(), offline_suffix) == 0) {
        if (!entry_hooks.empty() || !return_hooks.empty()) {
            return CodeModLoadError::OfflineFunctionHooked;
        }
        std::filesystem::path library_path = mod_path;
        library_path.replace_extension(".so");
        auto handle = std::make_unique<DynamicLibraryCodeHandle>(library_path, context, inputs);
        if (!handle->good()) {
            error_param = library_path.string();
            return CodeModLoadError::OfflineLibraryLoadFailed;
        }
        const std::string library_name = library_path.filename().string();
        if (CodeModLoadError error = validate_api_version(handle->get_api_version(), error_param);
            error != CodeModLoadError::Good) {
            // A missing version reports only the library name. Any other bad version gives
            // "name:version" printed as signed, for example "foo.offline.so:2".
            error_param = error == CodeModLoadError::MissingApiVersion
                              ? library_name
                              : library_name + ":" + std::to_string(int32_t(handle->get_api_version()));
            handle->set_bad();
            return error;
        }
        mod.code_handle = std::move(handle);
    } else {
        auto handle = std::make_unique<LiveRecompilerCodeHandle>(context, inputs, std::move(entry_hooks),
                                                                 std::move(return_hooks), std::vector<size_t>{}, false);
        // error_param is cleared so that no text from an earlier step is reported with this error.
        if (!handle->good()) {
            error_param.clear();
            return CodeModLoadError::RecompileFailed;
        }
        mod.code_handle = std::move(handle);
    }

    // A second load of the mod starts its native exports afresh.
    mod.native_library_exports.clear();
    for (const NativeLibraryManifest& library : mod.manifest.native_libraries) {
        if (CodeModLoadError error = mod.load_native_library(library, error_param); error != CodeModLoadError::Good) {
            return error;
        }
    }

    for (size_t i = 0; i < context.functions.size(); i++) {
        const N64Morvex::Function& function = context.functions[i];
        if (function.section_index >= context.sections.size()) {
            return CodeModLoadError::SymbolParseFailed;
        }
        // A function's runtime address is its offset within its section, moved to that section's
        // load address. vram 0x80001234 in a section linked at 0x80001000 and placed at 0x80400000
        // is registered at 0x80400234.
        const uint32_t address = function.vram - context.sections[function.section_index].ram_addr +
                                 mod.section_load_addresses[function.section_index];
        overlays::add_loaded_function(static_cast<int32_t>(address),
                                      std::get<morvex_func_t*>(mod.code_handle->get_function_handle(i)));
    }
    return CodeModLoadError::Good;
}

} // namespace morvex::mods
