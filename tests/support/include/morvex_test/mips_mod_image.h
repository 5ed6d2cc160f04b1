#pragma once
// A linked MIPS program turned into what a mod symbol file describes, the way a
// mod tool does it: the bytes of chosen ELF sections as the mod's sections of
// one code image, and the relocations the linker kept (-Wl,-q) as the symbol
// file names them. Symbols outside the mod (imports, events the code raises,
// game functions it calls) are named by the caller and become relocations to
// those targets.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "N64Morvex/context.h"

namespace morvex::test {

// Where a call to a symbol outside the mod leads.
struct OutsideTarget {
    uint16_t target_section = 0;  // IMPORT/EVENT_SECTION_INDEX or a game section (reference section index)
    uint32_t symbol_index = 0;    // the import or event index
    uint32_t target_offset = 0;   // for a game function: its offset in its section
};

// Appends one mod section per ELF section name (its bytes to `image`), and
// with `with_relocations` the relocations of each. Empty on success, else what
// could not be converted.
std::string describe_mod_sections(const std::filesystem::path& elf, const std::vector<std::string>& names,
                                  bool with_relocations, std::vector<uint8_t>& image, N64Morvex::Context& context,
                                  const std::map<std::string, OutsideTarget>& outside = {});

// The mod section that holds an address; an address just past a section's end
// (a pointer to its end) belongs to that section.
std::optional<size_t> section_holding(const N64Morvex::Context& context, uint32_t address);

} // namespace morvex::test
