// Jump tables of switch statements compiled by mips-linux-gnu-gcc: the analysis
// must find every table the compiler emitted, at its address, with exactly its
// words, and name the instructions of each dispatch.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "N64Morvex/analysis.h"
#include "N64Morvex/live_recompiler_init.h"
#include "morvex_test/mips_toolchain.h"

namespace {

using namespace N64Morvex;
using morvex::test::TempFolder;

// There are five switches in four functions, because two_switches holds two. The test's compiler
// flags include -fno-tree-switch-conversion.
constexpr const char* switch_source = R"(
int g(int);
int dense(int x, int y) {
    switch (x) {
    case 0: return y + 1; case 1: return y * 3; case 2: return y - 7; case 3: return y ^ 0x55;
    case 4: return y << 2; case 5: return y >> 1; case 6: return -y; default: return 0;
    }
}
int offset_range(unsigned x, int y) {
    switch (x) {
    case 100: return g(y); case 101: return g(y + 1) * 2; case 102: return y & 12; case 104: return y | 3;
    case 105: return g(y) - y; case 107: return y * y; default: return 9;
    }
}
int two_switches(int x, int y) {
    int r = 0;
    switch (x) {
    case 1: r = y + 3; break; case 2: r = y * 5; break; case 3: r = y - 11; break;
    case 4: r = y << 3; break; case 5: r = g(y); break; default: r = 1; break;
    }
    switch (y) {
    case 0: r += 7; break; case 1: r *= 9; break; case 2: r -= 13; break; case 3: r ^= 17; break;
    case 4: r += g(r); break; case 5: r >>= 2; break; case 6: r = -r; break;
    }
    return r;
}
int with_loop(const int* data, int count) {
    int total = 0;
    for (int i = 0; i < count; i++) {
        switch (data[i] & 7) {
        case 0: total += 3; break; case 1: total -= data[i]; break; case 2: total *= 3; break;
        case 3: total ^= i; break; case 4: total += g(i); break; case 5: total >>= 1; break;
        default: total++; break;
        }
    }
    return total;
}
int g(int v) { return v * 31 + 7; }
)";

// A jump table as found in the linked .rodata: its address and the words stored there.
struct ExpectedTable {
    uint32_t vram;
    std::vector<uint32_t> entries;
};

// The jump tables as the compiler wrote them: word counts of the .word blocks
// under each label of the read-only data, in output order.
std::vector<size_t> table_word_counts(const std::string& assembly) {
    // A label inside read-only data starts a new count, and each `.word $Ln` line after it adds
    // one. A label with no such words leaves a 0 count, which is erased at the end.
    std::vector<size_t> counts;
    std::istringstream lines(assembly);
    std::string line;
    bool in_rdata = false;
    size_t* current = nullptr;
    // The line must end right after the label, so words holding plain numbers are not counted.
    static const std::regex word_line(R"(^\s*\.word\s+\$L\d+$)");
    static const std::regex label_line(R"(^\$L\d+:$)");
    while (std::getline(lines, line)) {
        if (line.find(".rdata") != std::string::npos || line.find(".section\t.rodata") != std::string::npos) {
            in_rdata = true;
        } else if (line.find("\t.text") == 0 || line.find("\t.section") == 0) {
            in_rdata = false;
            current = nullptr;
        } else if (in_rdata && std::regex_match(line, label_line)) {
            counts.push_back(0);
            current = &counts.back();
        } else if (in_rdata && current && std::regex_match(line, word_line)) {
            ++*current;
        }
    }
    std::erase(counts, 0);
    return counts;
}

// Reads four bytes as one big-endian word, the byte order of the target's sections.
uint32_t big_endian_at(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 | uint32_t(bytes[offset + 2]) << 8 |
           uint32_t(bytes[offset + 3]);
}

class SwitchTables : public testing::TestWithParam<const char*> {};

TEST_P(SwitchTables, AnalysisFindsWhatTheCompilerEmitted) {
    TempFolder folder;
    std::ofstream(folder / "switch.c") << switch_source;
    std::string flags = std::string(morvex::test::vr4300_o32_flags) + " " + GetParam() + " -fno-tree-switch-conversion";
    // Compiling to assembly first lets the tables be counted in the .s file. The same .s is then
    // linked, so the ELF holds exactly those tables.
    auto failure = morvex::test::mips_gcc(folder / "switch.c", flags + " -S", folder / "switch.s");
    ASSERT_FALSE(failure) << *failure;
    failure = morvex::test::mips_gcc(
        folder / "switch.s", flags + " -nostdlib -static -Wl,-Ttext=0x80000400 -Wl,-e,dense", folder / "switch.elf");
    ASSERT_FALSE(failure) << *failure;

    std::ifstream assembly_file(folder / "switch.s");
    std::string assembly((std::istreambuf_iterator<char>(assembly_file)), {});
    std::vector<size_t> counts = table_word_counts(assembly);
    // Five tables: one each in dense, offset_range and with_loop, and two in two_switches.
    ASSERT_EQ(counts.size(), 5u) << "the compiler made a different number of jump tables";

    auto text = morvex::test::read_section(folder / "switch.elf", ".text");
    auto rodata = morvex::test::read_section(folder / "switch.elf", ".rodata");
    ASSERT_TRUE(text && rodata);
    ASSERT_GT(rodata->address, text->address);

    // The tables, read from the linked file's words.
    std::vector<ExpectedTable> expected;
    // The tables are read end to end from the start of .rodata in output order. The padding check
    // below confirms nothing else follows them.
    size_t offset = 0;
    for (size_t count : counts) {
        ExpectedTable table{rodata->address + uint32_t(offset), {}};
        for (size_t i = 0; i < count; i++, offset += 4) {
            table.entries.push_back(big_endian_at(rodata->bytes, offset));
        }
        expected.push_back(std::move(table));
    }
    // The assembler pads the section to 16 bytes.
    ASSERT_LE(offset, rodata->bytes.size());
    // Fewer than 16 bytes may remain after the last table.
    ASSERT_LT(rodata->bytes.size() - offset, 16u);

    // One section from the start of the code to the end of the tables.
    Context context;
    Section section;
    section.ram_addr = text->address;
    // The section covers the code, any gap and the tables. For example, text at 0x80000400 and
    // 0x90 bytes of rodata at 0x80000600 give a size of 0x290.
    section.size = uint32_t(rodata->address + rodata->bytes.size() - text->address);
    context.rom.resize(section.size);
    std::copy(text->bytes.begin(), text->bytes.end(), context.rom.begin());
    // Bytes in the gap between .text and .rodata stay zero from the resize.
    std::copy(rodata->bytes.begin(), rodata->bytes.end(), context.rom.begin() + (rodata->address - text->address));
    context.sections.push_back(section);

    live_recompiler_init();
    // no-aliases keeps mnemonics such as addu from being shown as an alias. instruction_at takes
    // the first word of the line, or "?" when the address is not listed.
    auto objdump = morvex::test::objdump_section(folder / "switch.elf", ".text", "no-aliases,gpr-names=32");
    auto instruction_at = [&](uint32_t address) {
        for (const auto& line : objdump) {
            if (line.address == address) return line.text.substr(0, line.text.find(' '));
        }
        return std::string("?");
    };

    std::vector<JumpTable> found;
    for (const auto& [name, symbol] : morvex::test::read_symbols(folder / "switch.elf")) {
        // Only defined text symbols with a size are analysed as functions.
        if (symbol.kind != 'T' || symbol.size == 0) continue;
        Function function;
        function.vram = symbol.address;
        // The image begins at the text address, so a function's image position is its offset from
        // there.
        function.rom_addr = symbol.address - text->address;
        function.name = name;
        std::vector<mips::Instruction> instructions;
        for (uint32_t i = 0; i < symbol.size / 4; i++) {
            uint32_t word = big_endian_at(context.rom, function.rom_addr + 4 * i);
            function.words.push_back(word); // only the count matters to the analysis
            instructions.emplace_back(word, function.vram + 4 * i);
        }
        FunctionStats stats;
        // Whatever the analysis prints is captured so that it shows up in the failure message.
        testing::internal::CaptureStdout();
        bool ok = analyze_function(context, function, instructions, stats);
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << name << ": " << out;
        for (const JumpTable& table : stats.jump_tables) {
            // Each reported table must name real jr, lw and addu instructions in the disassembly.
            EXPECT_EQ(instruction_at(table.jr_vram), "jr") << name;
            EXPECT_EQ(instruction_at(table.lw_vram), "lw") << name;
            EXPECT_EQ(instruction_at(table.addu_vram), "addu") << name;
            // The table's image position matches its address's offset from the text start, because
            // the image starts there.
            EXPECT_EQ(table.rom, table.vram - text->address);
            for (uint32_t entry : table.entries) {
                // Every entry must land inside the function that dispatches through the table.
                EXPECT_TRUE(entry >= function.vram && entry < function.vram + symbol.size) << name;
            }
            found.push_back(table);
        }
    }

    // The expected tables are in ascending address order, so the found tables are sorted the same
    // way before they are compared pairwise.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.vram < b.vram; });
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); i++) {
        EXPECT_EQ(found[i].vram, expected[i].vram) << "table " << i;
        EXPECT_EQ(found[i].entries, expected[i].entries) << "table " << i;
    }
}

// Test names drop the leading dash: "-O2" gives "O2".
INSTANTIATE_TEST_SUITE_P(OptimisationLevels, SwitchTables, testing::Values("-O0", "-O1", "-O2", "-O3", "-Os"),
                         [](const auto& info) { return std::string(info.param + 1); });

} // namespace
