/*
 * Builds a mod image and section table from a linked MIPS ELF. describe_mod_sections appends each
 * named section's bytes to image and records its image offset, RAM address and size in context. It
 * can then turn the ELF's relocations into Reloc entries for those sections. add_relocations
 * recovers each target address from the instruction or data word and maps it to a section and
 * offset with section_holding. Symbols listed in outside take their target from that map instead.
 */
#include "morvex_test/mips_mod_image.h"

#include <algorithm>

#include "morvex_test/mips_toolchain.h"

namespace morvex::test {

using namespace N64Morvex;

namespace {

// Reads four bytes big-endian. offset + 3 must lie inside image.
uint32_t big_endian_word(const std::vector<uint8_t>& image, size_t offset) {
    return uint32_t(image[offset]) << 24 | uint32_t(image[offset + 1]) << 16 | uint32_t(image[offset + 2]) << 8 |
           uint32_t(image[offset + 3]);
}

// The relocations the linker kept as the symbol file names them: each
// relocation's target is the section holding the address its instruction or
// word ends up with, and the target's offset in that section. An R_MIPS_HI16
// and the R_MIPS_LO16 that complete one address name the same symbol; the
// compiler may move either, so each is paired with the nearest partner at or
// before it (a following one when there is none). A call to a symbol outside
// the mod, or its address taken, leads where `outside` says. Empty on success, else what could not be
// converted.
std::string add_relocations(Context& context, const std::vector<uint8_t>& image, size_t section_index,
                            const std::vector<RelocationInfo>& relocations,
                            const std::map<std::string, OutsideTarget>& outside) {
    Section& section = context.sections[section_index];
    auto word_at = [&](uint32_t address) {
        return big_endian_word(image, section.rom_addr + (address - section.ram_addr));
    };
    // Looks among this section's relocations of the opposite type for the same symbol. A HI16 at
    // 0x10 with LO16s at 0x08 and 0x18 pairs with 0x08, and with only 0x18 it pairs with 0x18.
    auto partner = [&](const RelocationInfo& relocation, uint32_t type) -> std::optional<uint32_t> {
        std::optional<uint32_t> before, after;
        for (const auto& other : relocations) {
            if (other.type != type || other.symbol != relocation.symbol) continue;
            if (other.address <= relocation.address && (!before || other.address > *before)) before = other.address;
            if (other.address > relocation.address && (!after || other.address < *after)) after = other.address;
        }
        return before ? before : after;
    };
    for (const RelocationInfo& relocation : relocations) {
        Reloc reloc;
        reloc.address = relocation.address;
        reloc.type = uint8_t(relocation.type);
        if (auto target = outside.find(relocation.symbol); target != outside.end()) {
            // Only jumps and HI16/LO16 pairs may name an outside symbol. Any other type is
            // reported as not converted.
            if (relocation.type != R_MIPS_26 && relocation.type != R_MIPS_HI16 && relocation.type != R_MIPS_LO16) {
                return "relocation type " + std::to_string(relocation.type) + " of " + relocation.symbol;
            }
            reloc.target_section = target->second.target_section;
            reloc.symbol_index = target->second.symbol_index;
            reloc.target_section_offset = target->second.target_offset;
            reloc.reference_symbol = true;
            section.relocs.push_back(reloc);
            continue;
        }
        uint32_t word = word_at(relocation.address);
        uint32_t target = 0;
        if (relocation.type == R_MIPS_32) {
            target = word;
        } else if (relocation.type == R_MIPS_26) {
            // Jump target: the top 4 bits of the delay-slot address plus the 26-bit field times 4.
            // A jump at 0x80000FFC with field 0x400 targets 0x80001000.
            target = ((relocation.address + 4) & 0xF0000000u) | (word & 0x3FFFFFFu) << 2;
        } else if (relocation.type == R_MIPS_HI16 || relocation.type == R_MIPS_LO16) {
            bool high = relocation.type == R_MIPS_HI16;
            std::optional<uint32_t> other = partner(relocation, high ? R_MIPS_LO16 : R_MIPS_HI16);
            if (!other) {
                return "an unpaired R_MIPS_HI16/LO16 of " + relocation.symbol;
            }
            uint32_t upper = (high ? word : word_at(*other)) << 16;
            uint32_t lower = high ? word_at(*other) : word;
            // The low half is sign-extended before it is added. Upper 0x8001 with lower 0x8000
            // gives 0x80010000 + 0xFFFF8000 = 0x80008000.
            target = upper + uint32_t(int32_t(int16_t(lower)));
        } else {
            return "relocation type " + std::to_string(relocation.type) + " of " + relocation.symbol;
        }
        // A target exactly at a section's end is accepted too; see section_holding.
        std::optional<size_t> holder = section_holding(context, target);
        if (!holder) {
            return "a relocation target outside the mod, of " + relocation.symbol;
        }
        reloc.target_section = uint16_t(*holder);
        reloc.target_section_offset = target - context.sections[*holder].ram_addr;
        section.relocs.push_back(reloc);
    }
    // Sorted by address, so outside and inside relocations end up interleaved. Ties keep their
    // input order.
    std::stable_sort(section.relocs.begin(), section.relocs.end(),
                     [](const Reloc& a, const Reloc& b) { return a.address < b.address; });
    return {};
}

} // namespace

// The first pass finds a section that contains the address. The second accepts an address one past
// a section's end, so end-of-section symbols still resolve. Containment always wins over an end
// match.
std::optional<size_t> section_holding(const Context& context, uint32_t address) {
    for (size_t i = 0; i < context.sections.size(); i++) {
        const Section& section = context.sections[i];
        if (address >= section.ram_addr && address - section.ram_addr < section.size) return i;
    }
    for (size_t i = 0; i < context.sections.size(); i++) {
        if (address == context.sections[i].ram_addr + context.sections[i].size) return i;
    }
    return std::nullopt;
}

std::string describe_mod_sections(const std::filesystem::path& elf, const std::vector<std::string>& names,
                                  bool with_relocations, std::vector<uint8_t>& image, Context& context,
                                  const std::map<std::string, OutsideTarget>& outside) {
    // Index of the first section this call adds. Relocations are applied only to these sections,
    // not to ones added earlier.
    const size_t first = context.sections.size();
    for (const std::string& name : names) {
        auto bytes = read_section(elf, name);
        if (!bytes) return "no " + name + " section";
        Section section;
        section.rom_addr = uint32_t(image.size());
        section.ram_addr = bytes->address;
        section.size = uint32_t(bytes->bytes.size());
        image.insert(image.end(), bytes->bytes.begin(), bytes->bytes.end());
        context.sections.push_back(section);
        // One empty function list per section keeps section_functions parallel to sections.
        context.section_functions.emplace_back();
    }
    if (!with_relocations) return {};
    // Keys are section names without the .rel or .rela prefix. A section with no relocations gets
    // an empty list through operator[]. On failure, the sections already appended stay in image
    // and context.
    auto relocations = read_relocations(elf);
    for (size_t i = 0; i < names.size(); i++) {
        std::string failure = add_relocations(context, image, first + i, relocations[names[i]], outside);
        if (!failure.empty()) return names[i] + ": " + failure;
    }
    return {};
}

} // namespace morvex::test
