#pragma once
// The MIPS cross toolchain as an oracle for code that reads MIPS machine code:
// build objects and linked images from C or assembly, and read them back the
// way the GNU tools see them (disassembly, symbols, section bytes).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "morvex_test/shell.h"
#include "morvex_test/temp_folder.h"

namespace morvex::test {

// Compiler flags for code built the way N64 games and mods are.
inline constexpr const char* vr4300_o32_flags = "-march=vr4300 -mabi=32 -mfp32 -mno-abicalls -fno-pic";

// The folder of "prelude.h", the freestanding start-up for programs run under qemu.
std::filesystem::path mips_prelude_dir();

// Runs mips-linux-gnu-gcc on `source_file` with `flags` into `output_file`.
// Returns the compiler's messages on failure.
std::optional<std::string> mips_gcc(const std::filesystem::path& source_file, const std::string& flags,
                                    const std::filesystem::path& output_file);

// One disassembled word as objdump prints it. `text` is "mnemonic operands"
// with one space after the mnemonic and any " <symbol+offset>" note removed.
struct DisassembledWord {
    uint32_t address = 0;
    uint32_t word = 0;
    std::string text;
};

// mips-linux-gnu-objdump -d of one section; `options` go to -M.
std::vector<DisassembledWord> objdump_section(const std::filesystem::path& file, const std::string& section,
                                              const std::string& options);

// Symbols of an ELF file by name (mips-linux-gnu-nm): address and size.
struct SymbolInfo {
    uint32_t address = 0;
    uint32_t size = 0;
    char kind = 0;         // nm's type letter
    bool function = false; // an ELF function symbol (STT_FUNC)
};
std::map<std::string, SymbolInfo> read_symbols(const std::filesystem::path& file);

// One relocation kept in a linked file (linked with -Wl,-q): the address it
// applies to, its MIPS ELF type number and the symbol it names.
struct RelocationInfo {
    uint32_t address = 0;
    uint32_t type = 0;
    std::string symbol;
};
// The relocations of each section (mips-linux-gnu-readelf -r), by the name of
// the section they apply to (".text" for ".rel.text"), in the file's order.
std::map<std::string, std::vector<RelocationInfo>> read_relocations(const std::filesystem::path& file);

// Address and contents (as stored, big-endian) of one section of an ELF file.
struct SectionBytes {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};
std::optional<SectionBytes> read_section(const std::filesystem::path& file, const std::string& section);

} // namespace morvex::test
