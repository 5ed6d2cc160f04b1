// The decoder against the GNU disassembler: every instruction form the decoder
// knows, and whole programs compiled for the VR4300, must read the same.

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "instruction_forms.h"
#include "mips_decoder/instruction.h"
#include "morvex_test/mips_toolchain.h"

namespace {

using morvex::test::DisassembledWord;
using morvex::test::TempFolder;

// Selects no alias names, numbered coprocessor 0 registers and 32-bit ABI general register names,
// the naming the decoder's text is compared against.
constexpr const char* objdump_options = "no-aliases,cp0-names=numeric,gpr-names=32";

// objdump's no-aliases output still uses a few alias names; the decoder keeps
// only negu among them.
mips::DecoderOptions no_aliases() {
    mips::DecoderOptions options;
    // Aliases that objdump's no-aliases text never shows are switched off, so those words decode
    // to their base form.
    options.pseudo_b = options.pseudo_bal = options.pseudo_beqz = options.pseudo_bnez = false;
    options.pseudo_move = options.pseudo_not = false;
    options.pseudo_negu = true;
    return options;
}

// Maps an objdump line to the text the decoder should print. The decoder reads a zero word as nop
// under every option, so nop is expected whatever objdump printed.
std::string objdump_to_decoder_text(const DisassembledWord& line) {
    static const std::regex negated(R"(^(neg|dneg|dnegu) (\w+),(\w+)$)");
    if (line.word == 0) {
        return "nop";
    }
    std::smatch match;
    // objdump's two-operand neg, dneg and dnegu become the base form with zero in the middle, so
    // "neg v0,v1" becomes "sub v0,zero,v1". negu does not match the pattern and passes through
    // unchanged, agreeing with the decoder's kept negu alias.
    if (std::regex_match(line.text, match, negated)) {
        std::string base = match[1] == "neg" ? "sub" : match[1] == "dneg" ? "dsub" : "dsubu";
        return base + " " + match[2].str() + ",zero," + match[3].str();
    }
    return line.text;
}

// Compares every disassembled word with the decoder; returns the mismatches.
std::vector<std::string> compare(const std::vector<DisassembledWord>& lines, std::set<mips::InstrId>* seen) {
    std::vector<std::string> mismatches;
    for (const DisassembledWord& line : lines) {
        // Each word is decoded at its own address so that targets computed from it can match
        // objdump's.
        mips::Instruction instruction(line.word, line.address, no_aliases());
        // seen is optional; callers pass it to learn which identifiers came up.
        if (seen) seen->insert(instruction.id());
        std::string expected = objdump_to_decoder_text(line);
        std::string actual = instruction.disassemble();
        if (actual != expected) {
            std::ostringstream text;
            text << std::hex << line.address << " " << line.word << ": objdump '" << expected << "' decoder '" << actual
                 << "'";
            mismatches.push_back(text.str());
        }
    }
    return mismatches;
}

// Replaces each placeholder with a random operand, so "beq %r,%r,%t" might become "beq $5,$17,L3".
// Registers run from $0 to $31 and %e takes only even float registers. %c runs from 1 to 1023, and
// %t names one of label_count labels. An unknown letter is copied without its %, and a trailing %
// is kept.
std::string expand(std::string_view form, std::mt19937& random, int label_count) {
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::string out;
    for (size_t i = 0; i < form.size(); i++) {
        if (form[i] != '%' || i + 1 == form.size()) {
            out += form[i];
            continue;
        }
        switch (form[++i]) {
        case 'r': out += "$" + std::to_string(pick(0, 31)); break;
        case 'f': out += "$f" + std::to_string(pick(0, 31)); break;
        case 'e': out += "$f" + std::to_string(pick(0, 15) * 2); break;
        case 'i': out += std::to_string(pick(-32768, 32767)); break;
        case 'u': out += std::to_string(pick(0, 65535)); break;
        case 's': out += std::to_string(pick(0, 31)); break;
        case 'c': out += std::to_string(pick(1, 1023)); break;
        case 't': out += "L" + std::to_string(pick(0, label_count - 1)); break;
        case 'o': out += std::to_string(pick(-32768, 32767)) + "($" + std::to_string(pick(0, 31)) + ")"; break;
        default: out += form[i]; break;
        }
    }
    return out;
}

TEST(ObjdumpAgreement, EveryInstructionFormReadsAsObjdumpReadsIt) {
    constexpr int variants = 4;
    constexpr int label_count = 8;
    // The fixed seed gives the same program on every run, so a mismatch repeats.
    std::mt19937 random(8);
    std::ostringstream source;
    // noreorder keeps the assembler from moving instructions or filling delay slots, and noat lets
    // the templates use $1 freely.
    source << ".set noreorder\n.set noat\n.text\n.globl start\nstart:\n";
    const auto& forms = mips::test::instruction_templates();
    size_t line_count = forms.size() * variants;
    size_t emitted = 0;
    int next_label = 0;
    for (int round = 0; round < variants; round++) {
        for (std::string_view form : forms) {
            // Labels spread over the code give backward and forward targets.
            if (emitted++ % (line_count / label_count) == 0 && next_label < label_count) {
                source << "L" << next_label++ << ":\n";
            }
            source << "    " << expand(form, random, label_count) << "\n";
        }
    }
    // Every label a %t can name must exist, or assembly fails.
    while (next_label < label_count) {
        source << "L" << next_label++ << ":\n";
    }
    // The program ends with a return and a nop in its delay slot.
    source << "    jr $31\n    nop\n";

    TempFolder folder;
    std::ofstream(folder / "forms.s") << source.str();
    auto failure = morvex::test::mips_gcc(folder / "forms.s",
                                          // n32 so that ld and sd are not split into word pairs.
                                          std::string("-march=vr4300 -mabi=n32 -mno-abicalls -fno-pic") +
                                              " -nostdlib -static -Wl,-Ttext=0x80001000 -Wl,-e,start",
                                          folder / "forms.elf");
    // failure holds the error text when the build fails and tests false on success.
    ASSERT_FALSE(failure) << *failure;
    auto lines = morvex::test::objdump_section(folder / "forms.elf", ".text", objdump_options);
    // Each template line gives at least one word, and the return and its delay slot add two more.
    ASSERT_GE(lines.size(), line_count);

    std::set<mips::InstrId> seen;
    auto mismatches = compare(lines, &seen);
    // The message streams only on failure, so front() is read only when there is a mismatch.
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatches, first: " << mismatches.front();

    // Every identifier except the aliases switched off here must have come up.
    const std::set<mips::InstrId> not_expected = {
        mips::InstrId::invalid,  mips::InstrId::cpu_b,    mips::InstrId::cpu_bal, mips::InstrId::cpu_beqz,
        mips::InstrId::cpu_bnez, mips::InstrId::cpu_move, mips::InstrId::cpu_not};
    // Walks every identifier below instr_id_count; a missing one means no template produced it.
    for (size_t i = 0; i < mips::instr_id_count; i++) {
        auto id = static_cast<mips::InstrId>(i);
        if (!not_expected.count(id)) {
            EXPECT_TRUE(seen.count(id)) << "no form of " << mips::instr_name(id) << " was tested";
        }
    }
}

// Name, compiler flags and C source of a program whose text section is compared word by word.
struct CompiledProgram {
    const char* name;
    const char* flags;
    const char* source;
};

// Programs built with the 32-bit ABI and with n32 give switch tables, loops, float and double
// code, and 64-bit arithmetic.
const CompiledProgram compiled_programs[] = {
    {"switch_and_loops", "-march=vr4300 -mabi=32 -mfp32 -mno-abicalls -fno-pic -O2", R"(
int classify(int op, int a, int b) {
    switch (op) {
    case 0: return a + b;
    case 1: return a - b;
    case 2: return a * b;
    case 3: return b ? a / b : 0;
    case 4: return b ? a % b : 0;
    case 5: return a << (b & 31);
    case 6: return a >> (b & 31);
    case 7: return (unsigned)a >> (b & 31);
    case 8: return a & b;
    case 9: return a | b;
    case 10: return a ^ b;
    default: return -1;
    }
}
unsigned crc32(const unsigned char* data, int length) {
    unsigned crc = 0xFFFFFFFFu;
    for (int i = 0; i < length; i++) {
        crc ^= data[i];
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & -(crc & 1));
    }
    return ~crc;
}
struct __attribute__((packed)) Packed { char c; int i; short s; long long l; };
long long packed_sum(struct Packed* p) { return p->i + p->s + p->l; }
void packed_set(struct Packed* p, int v) { p->i = v; p->s = v; p->l = v; }
int apply(int (*f)(int, int, int), int x) { return f(x, x + 1, x + 2) + f(x, 2, 3); }
)"},
    {"float_and_double", "-march=vr4300 -mabi=32 -mfp32 -mno-abicalls -fno-pic -O2", R"(
float lerp(float a, float b, float t) { return a + (b - a) * t; }
double norm(double x, double y) { return __builtin_sqrt(x * x + y * y); }
int to_int(float f) { return (int)f; }
float from_int(int i) { return (float)i; }
double widen(float f) { return f; }
int compare(double a, double b) { return a < b ? -1 : a == b ? 0 : a <= b + 1.0 ? 2 : 1; }
float absneg(float a) { return -__builtin_fabsf(a); }
void matmul(float* out, const float* a, const float* b, int n) {
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            float s = 0;
            for (int k = 0; k < n; k++) s += a[i * n + k] * b[k * n + j];
            out[i * n + j] = s;
        }
}
)"},
    {"sixty_four_bit", "-march=vr4300 -mabi=n32 -mno-abicalls -fno-pic -O2", R"(
long long mix(long long a, long long b) { return (a << 7) ^ (b >> 3) ^ ((unsigned long long)a >> 40); }
long long mul(long long a, long long b) { return a * b; }
long long quot(long long a, long long b) { return b ? a / b : 0; }
unsigned long long uquot(unsigned long long a, unsigned long long b) { return b ? a % b : 0; }
long long neg(long long a) { return -a; }
int dispatch(long long key, long long v) {
    switch (key) {
    case 10: return v; case 11: return v * 3; case 12: return v - 9; case 13: return v ^ 5;
    case 14: return v << 2; case 15: return v >> 1; case 16: return -v; default: return 0;
    }
}
double to_double(long long v) { return (double)v; }
long long from_double(double d) { return (long long)d; }
)"},
};

// Parameterized over compiled_programs; the instantiation below names each test after its program.
class CompiledAgreement : public ::testing::TestWithParam<CompiledProgram> {};

TEST_P(CompiledAgreement, TextSectionReadsAsObjdumpReadsIt) {
    const CompiledProgram& program = GetParam();
    TempFolder folder;
    std::ofstream(folder / "program.c") << program.source;
    // Compiled with -c only, so the object's text is read without linking.
    auto failure =
        morvex::test::mips_gcc(folder / "program.c", std::string(program.flags) + " -c", folder / "program.o");
    ASSERT_FALSE(failure) << *failure;
    auto lines = morvex::test::objdump_section(folder / "program.o", ".text", objdump_options);
    // Keeps an object with almost no code from passing trivially.
    ASSERT_GT(lines.size(), 20u);
    std::set<mips::InstrId> seen;
    auto mismatches = compare(lines, &seen);
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatches, first: " << mismatches.front();
    // Compiled code must contain no word the decoder calls invalid.
    EXPECT_FALSE(seen.count(mips::InstrId::invalid));
}

INSTANTIATE_TEST_SUITE_P(Programs, CompiledAgreement, ::testing::ValuesIn(compiled_programs),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
