/*
 * Wraps the mips-linux-gnu gcc and binutils through run_shell and parses their text output. It
 * covers compiling, disassembling one section into words, reading symbols with sizes and a
 * function flag, grouping relocations by section, and extracting a section's raw bytes with its
 * load address. Parsing goes line by line with regular expressions. Lines that do not match are
 * skipped, so an unexpected format yields fewer entries rather than an error.
 */
#include "morvex_test/mips_toolchain.h"

#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace morvex::test {

std::filesystem::path mips_prelude_dir() { return MORVEX_MIPS_PRELUDE_DIR; }

// Empty on success. On failure it returns the compiler's output, or a fixed message when that
// output is empty.
std::optional<std::string> mips_gcc(const std::filesystem::path& source_file, const std::string& flags,
                                    const std::filesystem::path& output_file) {
    ShellResult result =
        run_shell("mips-linux-gnu-gcc " + flags + " -o " + output_file.string() + " " + source_file.string());
    if (result.status != 0) {
        return result.output.empty() ? std::string("mips-linux-gnu-gcc failed") : result.output;
    }
    return std::nullopt;
}

std::vector<DisassembledWord> objdump_section(const std::filesystem::path& file, const std::string& section,
                                              const std::string& options) {
    // -z keeps runs of zero words listed rather than elided, so every word of the section appears.
    std::string command = "mips-linux-gnu-objdump -d -z -j " + section;
    if (!options.empty()) {
        command += " -M " + options;
    }
    ShellResult result = run_shell(command + " " + file.string());
    std::vector<DisassembledWord> words;
    // A failing objdump returns the same empty list as a section without instructions.
    if (result.status != 0) {
        return words;
    }
    // Matches address, an eight-digit word, a mnemonic and optional operands. A trailing
    // "<symbol>" note is then stripped, so "jal 80001000 <f>" keeps only "jal 80001000".
    static const std::regex line_form(R"(^\s*([0-9a-f]+):\t([0-9a-f]{8}) \t([^\t]+)(?:\t(.*))?$)");
    static const std::regex note_form(R"(\s*<[^>]*>$)");
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (!std::regex_match(line, match, line_form)) {
            continue;
        }
        DisassembledWord word;
        word.address = static_cast<uint32_t>(std::stoul(match[1].str(), nullptr, 16));
        word.word = static_cast<uint32_t>(std::stoul(match[2].str(), nullptr, 16));
        word.text = match[3].str();
        std::string operands = std::regex_replace(match[4].str(), note_form, "");
        if (!operands.empty()) {
            word.text += ' ' + operands;
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::map<std::string, SymbolInfo> read_symbols(const std::filesystem::path& file) {
    std::map<std::string, SymbolInfo> symbols;
    ShellResult result = run_shell("mips-linux-gnu-nm -S " + file.string());
    std::istringstream lines(result.output);
    std::string line;
    // Addresses of KSEG0 symbols may print sign-extended to 64 bits.
    static const std::regex sized(R"(^([0-9a-f]{8,16}) ([0-9a-f]{8,16}) (\w) (\S+)$)");
    static const std::regex unsized(R"(^([0-9a-f]{8,16}) (\w) (\S+)$)");
    auto parse = [](const std::string& digits) { return static_cast<uint32_t>(std::stoull(digits, nullptr, 16)); };
    while (std::getline(lines, line)) {
        std::smatch match;
        SymbolInfo info;
        if (std::regex_match(line, match, sized)) {
            info.address = parse(match[1].str());
            info.size = parse(match[2].str());
            // kind is nm's type letter. A name printed twice keeps the values from its last line.
            info.kind = match[3].str()[0];
            symbols[match[4].str()] = info;
        } else if (std::regex_match(line, match, unsized)) {
            info.address = parse(match[1].str());
            info.kind = match[2].str()[0];
            symbols[match[3].str()] = info;
        }
    }
    // objdump -t marks function symbols with an F in the flag columns.
    ShellResult table = run_shell("mips-linux-gnu-objdump -t " + file.string());
    std::istringstream table_lines(table.output);
    // Only symbols that nm already listed get the function flag. Names that only objdump shows are
    // ignored.
    static const std::regex function_line(R"(^[0-9a-f]+ .{6}F \S+\t[0-9a-f]+ (\S+)$)");
    while (std::getline(table_lines, line)) {
        std::smatch match;
        if (std::regex_match(line, match, function_line)) {
            if (auto found = symbols.find(match[1].str()); found != symbols.end()) {
                found->second.function = true;
            }
        }
    }
    return symbols;
}

std::map<std::string, std::vector<RelocationInfo>> read_relocations(const std::filesystem::path& file) {
    std::map<std::string, std::vector<RelocationInfo>> relocations;
    ShellResult result = run_shell("mips-linux-gnu-readelf -rW " + file.string());
    std::istringstream lines(result.output);
    std::string line;
    // Strips the .rel or .rela prefix, so both ".rel.text" and ".rela.text" store under ".text".
    static const std::regex section_line(R"(^Relocation section '\.rela?(\S+)' .*$)");
    // Offset, info, type name, symbol value, symbol name.
    static const std::regex entry_line(R"(^([0-9a-f]{8}) +([0-9a-f]{8}) +\S+ +[0-9a-f]+ +(\S+).*$)");
    std::vector<RelocationInfo>* current = nullptr;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_match(line, match, section_line)) {
            current = &relocations[match[1].str()];
        } else if (current && std::regex_match(line, match, entry_line)) {
            RelocationInfo info;
            info.address = static_cast<uint32_t>(std::stoul(match[1].str(), nullptr, 16));
            // The low 8 bits of the ELF32 info field hold the relocation type. The symbol name is
            // the field after the symbol value.
            info.type = static_cast<uint32_t>(std::stoul(match[2].str(), nullptr, 16) & 0xFF);
            info.symbol = match[3].str();
            current->push_back(std::move(info));
        }
    }
    return relocations;
}

std::optional<SectionBytes> read_section(const std::filesystem::path& file, const std::string& section) {
    ShellResult headers = run_shell("mips-linux-gnu-objdump -h " + file.string());
    std::istringstream lines(headers.output);
    std::string line;
    SectionBytes out;
    bool found = false;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string index, name, size, vma;
        // Fields are index, name, size and VMA. The first line whose name matches gives the load
        // address.
        if (fields >> index >> name >> size >> vma && name == section) {
            out.address = static_cast<uint32_t>(std::stoul(vma, nullptr, 16));
            found = true;
            break;
        }
    }
    if (!found) {
        return std::nullopt;
    }
    std::filesystem::path raw = file;
    // The temporary file sits next to the ELF and includes the process id, so parallel test
    // processes do not clash.
    raw += "." + std::to_string(getpid()) + ".section";
    ShellResult copy = run_shell("mips-linux-gnu-objcopy -O binary --only-section=" + section + " " + file.string() +
                                 " " + raw.string());
    if (copy.status != 0) {
        return std::nullopt;
    }
    std::ifstream in(raw, std::ios::binary);
    out.bytes.assign(std::istreambuf_iterator<char>(in), {});
    in.close();
    // Removed once read. A failed objcopy returns nullopt before this point.
    std::filesystem::remove(raw);
    return out;
}

} // namespace morvex::test
