/*
 * Holds the host-side o32 helpers to what a real MIPS compiler does. mips_dumps builds and runs
 * one guest program that calls an assembly probe once per signature; the probe records the twelve
 * argument places it sees. host_dump places the same argument words with CallArguments and reads
 * the same twelve places from the context and memory. The first test requires every word to sit at
 * the same index in both dumps. The remaining tests cover reading the running function's
 * arguments, setting results, and GuestFrame working with PreserveCalleeSaved to give back sp and
 * the callee-saved registers.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "morvex_abi/o32.h"
#include "morvex_test/guest_memory.h"
#include "morvex_test/mips_oracle.h"

namespace morvex {
namespace {

// One call signature as a string of argument kinds: i (32-bit integer),
// f (float), d (double), l (64-bit integer).
const std::vector<std::string> signatures = {"ff",     "fi", "if",   "dd",  "id",   "fd", "dii",
                                             "iiiiif", "il", "iiid", "fff", "ifff", "ddf"};

// The argument words of one kind at position p, unique across a signature.
std::vector<uint32_t> argument_words(char kind, size_t p) {
    // The values depend on p, so place_of can find each word by value. For example, 'i' at p=1
    // gives 0x11110001 and 'f' at p=1 gives the bits of 1.5f. A double is split high word first,
    // so 0.1 at p=0 gives 0x3FB99999 and then 0x9999999A.
    switch (kind) {
    case 'i': return {0x11110000u + static_cast<uint32_t>(p)};
    case 'f': return {std::bit_cast<uint32_t>(static_cast<float>(p) + 0.5f)};
    case 'd': {
        const uint64_t bits = std::bit_cast<uint64_t>(static_cast<double>(p) + 0.1);
        return {static_cast<uint32_t>(bits >> 32), static_cast<uint32_t>(bits)};
    }
    // Every other kind, which in practice means 'l', yields two words with the high word first.
    default: return {0x01020304u + static_cast<uint32_t>(p), 0x05060708u + static_cast<uint32_t>(p)};
    }
}

std::string c_type(char kind) {
    return kind == 'i' ? "int" : kind == 'f' ? "float" : kind == 'd' ? "double" : "long long";
}

// The place of every argument word after a real o32 call: a0..a3, f12, f13,
// f14, f15, then the stack words at sp + 0x10 .. sp + 0x1C.
constexpr size_t dump_words = 12;

std::vector<std::vector<uint32_t>> mips_dumps() {
    std::ostringstream program;
    // The probe stores $4..$7, then $f12..$f15, then the four stack words at 16..28($29), all into
    // dump. Indices 0..11 therefore follow the layout described above dump_words.
    program << R"(#include "prelude.h"
unsigned int dump[12];
__asm__(".text\n.globl probe\n.ent probe\nprobe:\n"
        "lui $8, %hi(dump)\naddiu $8, $8, %lo(dump)\n"
        "sw $4, 0($8)\nsw $5, 4($8)\nsw $6, 8($8)\nsw $7, 12($8)\n"
        "swc1 $f12, 16($8)\nswc1 $f13, 20($8)\nswc1 $f14, 24($8)\nswc1 $f15, 28($8)\n"
        "lw $9, 16($29)\nsw $9, 32($8)\nlw $9, 20($29)\nsw $9, 36($8)\n"
        "lw $9, 24($29)\nsw $9, 40($8)\nlw $9, 28($29)\nsw $9, 44($8)\n"
        "jr $31\nnop\n.end probe\n");
void probe(void);
static float flt(unsigned int u) { union { unsigned int u; float f; } v = {u}; return v.f; }
static double dbl(unsigned long long u) { union { unsigned long long u; double d; } v = {u}; return v.d; }
static void show(void) { for (int i = 0; i < 12; i++) { put_hex32(dump[i]); put_text(" "); } put_text("\n"); }
int test_main(void) {
)";
    for (const std::string& signature : signatures) {
        std::string types, values;
        for (size_t p = 0; p < signature.size(); p++) {
            const char kind = signature[p];
            types += (p ? ", " : "") + c_type(kind);
            std::ostringstream value;
            const std::vector<uint32_t> words = argument_words(kind, p);
            // Floats and doubles go through flt and dbl so that the exact bit pattern reaches the
            // call rather than a decimal rounding of it.
            if (kind == 'i')
                value << "(int)0x" << std::hex << words[0];
            else if (kind == 'f')
                value << "flt(0x" << std::hex << words[0] << "u)";
            else if (kind == 'd')
                value << "dbl(0x" << std::hex << std::setfill('0') << std::setw(8) << words[0] << std::setw(8)
                      << words[1] << "ull)";
            else
                value << "0x" << std::hex << std::setfill('0') << std::setw(8) << argument_words(kind, p)[0]
                      << std::setw(8) << argument_words(kind, p)[1] << "ll";
            values += (p ? ", " : "") + value.str();
        }
        // Casting probe to a function type with this signature makes the MIPS compiler lay the
        // arguments out by o32. show then prints one line per call, so output lines follow the
        // order of signatures.
        program << "    ((void (*)(" << types << "))probe)(" << values << "); show();\n";
    }
    program << "    return 0;\n}\n";
    std::string failure;
    auto run = morvex::test::run_mips_program(program.str(), morvex::test::MipsAbi::O32, &failure);
    EXPECT_TRUE(run.has_value()) << failure;
    std::vector<std::vector<uint32_t>> dumps;
    if (run) {
        std::istringstream lines(run->output);
        std::string line;
        // Each output line becomes one dump of hex words. If the run fails, dumps stays empty, and
        // the size assertion in the test catches that.
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::vector<uint32_t> dump;
            std::string word;
            while (words >> word) dump.push_back(static_cast<uint32_t>(std::stoul(word, nullptr, 16)));
            dumps.push_back(dump);
        }
    }
    return dumps;
}

std::vector<uint32_t> host_dump(const std::string& signature) {
    morvex::test::Rdram memory;
    auto ctx = morvex::test::make_context();
    CallArguments call(memory.base(), ctx.get());
    for (size_t p = 0; p < signature.size(); p++) {
        const std::vector<uint32_t> words = argument_words(signature[p], p);
        switch (signature[p]) {
        case 'i': call.u32(words[0]); break;
        case 'f': call.f32(std::bit_cast<float>(words[0])); break;
        // The 64-bit value is rebuilt from the high and low words, so its bits match what the
        // guest program passed through dbl or its hex constant.
        case 'd': call.f64(std::bit_cast<double>((uint64_t{words[0]} << 32) | words[1])); break;
        default: call.u64((uint64_t{words[0]} << 32) | words[1]); break;
        }
    }
    const uint32_t sp = stack_pointer(ctx.get());
    // The twelve words follow the guest dump's order. The low and high halves of f12 and f14 fill
    // the indices 4..7 that $f12..$f15 hold in the guest dump.
    return {static_cast<uint32_t>(ctx->r4),
            static_cast<uint32_t>(ctx->r5),
            static_cast<uint32_t>(ctx->r6),
            static_cast<uint32_t>(ctx->r7),
            ctx->f12.u32l,
            ctx->f12.u32h,
            ctx->f14.u32l,
            ctx->f14.u32h,
            memory.u32(sp + 0x10),
            memory.u32(sp + 0x14),
            memory.u32(sp + 0x18),
            memory.u32(sp + 0x1C)};
}

// A missing word returns dump.size(), which is never a valid index, so a lost word fails the
// comparison in the test.
size_t place_of(const std::vector<uint32_t>& dump, uint32_t word) {
    for (size_t i = 0; i < dump.size(); i++) {
        if (dump[i] == word) return i;
    }
    return dump.size();
}

// Every argument word lands where the MIPS compiler's own call puts it.
TEST(CallArguments, PlaceArgumentsAsTheO32Convention) {
    const auto dumps = mips_dumps();
    // Asserting here stops the test before it indexes past a short list of dumps.
    ASSERT_EQ(dumps.size(), signatures.size());
    for (size_t s = 0; s < signatures.size(); s++) {
        ASSERT_EQ(dumps[s].size(), dump_words);
        const std::vector<uint32_t> host = host_dump(signatures[s]);
        for (size_t p = 0; p < signatures[s].size(); p++) {
            for (uint32_t word : argument_words(signatures[s][p], p)) {
                // The oracle's index is the reference. A word the guest never saw yields
                // dump_words and trips the next assertion.
                const size_t expected = place_of(dumps[s], word);
                ASSERT_LT(expected, dump_words) << signatures[s] << ": the oracle lost an argument";
                EXPECT_EQ(place_of(host, word), expected)
                    << signatures[s] << " argument " << p << " word 0x" << std::hex << word;
            }
        }
    }
}

TEST(CallArguments, ArgumentsOfTheRunningFunctionComeFromRegistersAndStack) {
    morvex::test::Rdram memory;
    // Arguments 0..3 come from r4..r7, and argument n from 4 upward comes from sp + 4n. Index 2 is
    // therefore r6, and index 5 is the word at 0x80200014.
    auto ctx = morvex::test::make_context(0x80200000u);
    ctx->r6 = morvex::test::sext32(0x80001234u);
    memory.set_u32(0x80200014u, 0x44556677u);
    EXPECT_EQ(arg_u32(memory.base(), ctx.get(), 2), 0x80001234u);
    EXPECT_EQ(arg_u32(memory.base(), ctx.get(), 5), 0x44556677u);
    ctx->r7 = morvex::test::sext32(0x89ABCDEFu);
    memory.set_u32(0x80200010u, 0x01234567u);
    // A 64-bit argument at index n takes index n as its high word and n+1 as its low word. Index 2
    // pairs r6 with r7, and index 4 pairs sp+0x10 with sp+0x14.
    EXPECT_EQ(arg_u64(memory.base(), ctx.get(), 2), 0x80001234'89ABCDEFull) << "a pair in registers";
    EXPECT_EQ(arg_u64(memory.base(), ctx.get(), 4), 0x01234567'44556677ull) << "a pair on the stack";
    return_s32(ctx.get(), -2);
    EXPECT_EQ(ctx->r2, 0xFFFFFFFFFFFFFFFEull) << "32-bit results are sign-extended";
    return_u32_zero_extended(ctx.get(), 0x80000000u);
    EXPECT_EQ(ctx->r2, 0x80000000ull);
    // The high word goes to r2 and the low word to r3, each sign-extended as a 32-bit value. That
    // turns 0x80000000 into 0xFFFFFFFF80000000.
    return_u64(ctx.get(), 0x00000001'80000000ull);
    EXPECT_EQ(ctx->r2, 1u);
    EXPECT_EQ(ctx->r3, 0xFFFFFFFF80000000ull);
}

// Overwrites callee-saved registers, sp, ra and a result register. The test relies on
// PreserveCalleeSaved bringing the saved registers back when it leaves scope, while r2 keeps 0x77.
void clobbering_callee(uint8_t*, morvex_context* ctx) {
    PreserveCalleeSaved saved(ctx);
    ctx->r16 = 1;
    ctx->r23 = 2;
    ctx->r29 -= 0x40;
    ctx->r31 = 3;
    ctx->f20.u64 = 4;
    ctx->f30.u64 = 5;
    ctx->r2 = 0x77; // results are not callee-saved
}

TEST(GuestFrame, LocalsLieBelowTheCallersStackAndSpComesBack) {
    morvex::test::Rdram memory;
    auto ctx = morvex::test::make_context(0x80200000u);
    ctx->r16 = 0x1616;
    ctx->f22.u64 = 0x2222;
    const CalleeSaved before = CalleeSaved::capture(ctx.get());
    {
        // 0x1C rounds up to 0x20, so sp moves from 0x80200000 to 0x801FFFE0 and r29 holds it
        // sign-extended. local(offset) is sp plus the offset.
        GuestFrame frame(ctx.get(), 0x1C);
        EXPECT_EQ(frame.sp(), 0x80200000u - 0x20) << "frames are multiples of 8 bytes";
        EXPECT_EQ(ctx->r29, morvex::test::sext32(0x801FFFE0u));
        EXPECT_EQ(frame.local(0x18), 0x801FFFF8u);
        // The first four words go to a0..a3, and the fifth goes to the new sp + 0x10, which is
        // 0x801FFFF0.
        CallArguments(memory.base(), ctx.get()).u32(1).u32(2).u32(3).u32(4).u32(0xABCD);
        EXPECT_EQ(memory.u32(0x801FFFF0u), 0xABCDu) << "the fifth word goes to the frame's sp + 0x10";
        clobbering_callee(memory.base(), ctx.get());
        ctx->r29 = 0; // a callee that left sp wrong does not leak out of the frame
    }
    // Leaving the frame's scope restores sp and every callee-saved register captured before, even
    // after r29 was zeroed inside.
    EXPECT_EQ(CalleeSaved::capture(ctx.get()), before);
    EXPECT_EQ(ctx->r2, 0x77u);
}

} // namespace
} // namespace morvex
