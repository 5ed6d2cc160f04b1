// Writer of the version-1 mod symbol file, the inverse of the reader.

#include <cstdio>

#include "N64Morvex/symbol_file.h"
#include "symbol_file_format.h"

namespace N64Morvex {
namespace {

namespace layout = symbol_file;

// Accumulates the file image. Every number goes through u32 as four little-endian bytes and raw
// copies bytes unchanged, so the buffer grows in exactly the order the writer calls them.
class Output {
public:
    // Bytes go out lowest first, so 0x11223344 becomes 44 33 22 11. Anything above bit 31 is
    // dropped, so 0x100000005 writes 05 00 00 00.
    void u32(uint64_t value) {
        // Size-typed values are stored as their low 32 bits.
        for (int shift = 0; shift < 32; shift += 8) {
            bytes_.push_back(static_cast<uint8_t>(value >> shift));
        }
    }
    // Copies the text with no terminator or length prefix; the length has to be stored elsewhere.
    void raw(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
    // Moves the buffer out, so call it once, after the last write.
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// Names laid out one after another, each remembered by its offset.
struct StringData {
    std::string bytes;
    std::vector<uint32_t> dependency_offsets, import_offsets, dependency_event_offsets, export_offsets, event_offsets;

    // Appends the name with no terminator and returns where it starts, so a record needs both the
    // offset and the length. For example, "ab" then "cde" get offsets 0 and 2 in "abcde". Equal
    // names are stored twice.
    uint32_t add(const std::string& name) {
        uint32_t offset = static_cast<uint32_t>(bytes.size());
        bytes += name;
        return offset;
    }
};

// Writes four words per relocation: its offset from the section's RAM start, its type, a symbol
// index or target offset, and a word that tags the target. Returns false at the first bad target,
// leaving a partial record that the caller discards by returning an empty vector.
bool write_relocs(Output& out, const Context& context, const Section& section, size_t section_index) {
    for (size_t k = 0; k < section.relocs.size(); k++) {
        const Reloc& reloc = section.relocs[k];
        out.u32(reloc.address - section.ram_addr);
        out.u32(reloc.type);
        // Event and import targets are tested before the absolute and range checks, so their
        // symbol_index is written without a bounds check.
        if (reloc.target_section == EVENT_SECTION_INDEX) {
            out.u32(reloc.symbol_index);
            out.u32(layout::event_target);
        } else if (reloc.target_section == IMPORT_SECTION_INDEX) {
            out.u32(reloc.symbol_index);
            out.u32(layout::import_target);
        } else if (reloc.target_section == ABSOLUTE_SECTION_INDEX) {
            std::printf("Internal error: reloc %zu in section %zu references an absolute symbol and should have been "
                        "relocated already. Please report this issue.\n",
                        k, section_index);
            return false;
        } else if (reloc.reference_symbol) {
            if (reloc.target_section >= context.reference_sections.size()) {
                std::printf("Internal error: reloc %zu in section %zu references reference section %u, but only %zu "
                            "exist. Please report this issue.\n",
                            k, section_index, unsigned(reloc.target_section), context.reference_sections.size());
                return false;
            }
            // Reference targets are tagged with the referenced section's ROM address rather than
            // its index.
            out.u32(reloc.target_section_offset);
            out.u32(context.reference_sections[reloc.target_section].rom_addr);
        } else {
            if (reloc.target_section >= context.sections.size()) {
                std::printf("Internal error: reloc %zu in section %zu references section %u, but only %zu exist. "
                            "Please report this issue.\n",
                            k, section_index, unsigned(reloc.target_section), context.sections.size());
                return false;
            }
            out.u32(reloc.target_section_offset);
            // Local targets are tagged with the section index combined with local_section_bit.
            out.u32(layout::local_section_bit | reloc.target_section);
        }
    }
    return true;
}

} // namespace

// Builds the whole file in memory. An empty result means failure, because a success always writes
// at least the eleven header words (44 bytes). The layout is the header counts, the string blob,
// each section followed by its functions and relocations, and then the tables in the same order as
// their counts.
std::vector<uint8_t> symbols_to_bin_v1(const Context& context) {
    // Export indices are checked before any string is collected, because the string pass below
    // indexes functions by them.
    for (size_t function_index : context.exported_funcs) {
        if (function_index >= context.functions.size()) {
            std::printf("Internal error: export of function %zu, but only %zu exist. Please report this issue.\n",
                        function_index, context.functions.size());
            return {};
        }
    }

    StringData strings;
    // Each offset list is filled in the same order its table is written later, so entry i of a
    // list belongs to record i of that table.
    for (const std::string& name : context.dependencies) {
        strings.dependency_offsets.push_back(strings.add(name));
    }
    for (const ImportSymbol& symbol : context.import_symbols) {
        strings.import_offsets.push_back(strings.add(symbol.name));
    }
    for (const DependencyEvent& event : context.dependency_events) {
        strings.dependency_event_offsets.push_back(strings.add(event.event_name));
    }
    for (size_t function_index : context.exported_funcs) {
        strings.export_offsets.push_back(strings.add(context.functions[function_index].name));
    }
    for (const EventSymbol& event : context.event_symbols) {
        strings.event_offsets.push_back(strings.add(event.name));
    }
    // Rounds the blob up to a multiple of four, for example 13 bytes to 16 with three zero bytes,
    // so the words after it stay aligned. The header stores this padded length.
    strings.bytes.resize((strings.bytes.size() + 3) & ~size_t(3), '\0');

    Output out;
    out.raw(layout::magic);
    out.u32(layout::version);
    out.u32(context.sections.size());
    out.u32(context.dependencies_by_name.size());
    out.u32(context.import_symbols.size());
    out.u32(context.dependency_events.size());
    out.u32(context.replacements.size());
    out.u32(context.exported_funcs.size());
    out.u32(context.callbacks.size());
    out.u32(context.event_symbols.size());
    out.u32(context.hooks.size());
    out.u32(strings.bytes.size());
    out.raw(strings.bytes);

    for (size_t i = 0; i < context.sections.size(); i++) {
        const Section& section = context.sections[i];
        // A context without a function list for a section has no functions there.
        static const std::vector<size_t> none;
        const std::vector<size_t>& functions =
            i < context.section_functions.size() ? context.section_functions[i] : none;
        out.u32(0);
        out.u32(section.rom_addr);
        out.u32(section.ram_addr);
        out.u32(section.size);
        out.u32(section.bss_size);
        out.u32(functions.size());
        out.u32(section.relocs.size());
        for (size_t function_index : functions) {
            if (function_index >= context.functions.size()) {
                std::printf("Internal error: section %zu lists function %zu, but only %zu exist. Please report this "
                            "issue.\n",
                            i, function_index, context.functions.size());
                return {};
            }
            const Function& function = context.functions[function_index];
            // The function start is stored relative to the section's RAM address, and its size in
            // bytes, so 10 words become 40.
            out.u32(function.vram - section.ram_addr);
            out.u32(function.words.size() * 4);
        }
        // A section's relocations follow directly after its function records, before the next
        // section begins.
        if (!write_relocs(out, context, section, i)) {
            return {};
        }
    }

    for (size_t i = 0; i < context.dependencies.size(); i++) {
        out.u32(0);
        out.u32(strings.dependency_offsets[i]);
        out.u32(context.dependencies[i].size());
    }
    for (size_t i = 0; i < context.import_symbols.size(); i++) {
        out.u32(strings.import_offsets[i]);
        out.u32(context.import_symbols[i].name.size());
        out.u32(context.import_symbols[i].dependency_index);
    }
    for (size_t i = 0; i < context.dependency_events.size(); i++) {
        out.u32(strings.dependency_event_offsets[i]);
        out.u32(context.dependency_events[i].event_name.size());
        out.u32(context.dependency_events[i].dependency_index);
    }
    for (const FunctionReplacement& replacement : context.replacements) {
        out.u32(replacement.func_index);
        out.u32(replacement.base_section_vrom);
        out.u32(replacement.base_vram);
        // Only bit 0 of the flags is kept; higher bits never reach the file.
        out.u32(replacement.flags & 1);
    }
    for (size_t i = 0; i < context.exported_funcs.size(); i++) {
        out.u32(context.exported_funcs[i]);
        out.u32(strings.export_offsets[i]);
        // The length is taken from the same function name that the string pass stored, so offset
        // and length describe one name.
        out.u32(context.functions[context.exported_funcs[i]].name.size());
    }
    for (const Callback& callback : context.callbacks) {
        out.u32(callback.dependency_event_index);
        out.u32(callback.function_index);
    }
    for (size_t i = 0; i < context.event_symbols.size(); i++) {
        out.u32(strings.event_offsets[i]);
        out.u32(context.event_symbols[i].name.size());
    }
    for (const FunctionHook& hook : context.hooks) {
        out.u32(hook.func_index);
        out.u32(hook.base_section_vrom);
        out.u32(hook.base_vram);
        // As with replacements, only bit 0 of the hook flags is written.
        out.u32(hook.flags & 1);
    }
    return out.take();
}

} // namespace N64Morvex
