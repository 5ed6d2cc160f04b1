// Text of the C-source back end for single instructions.

#include <gtest/gtest.h>

#include <sstream>

#include "N64Morvex/cgenerator.h"
#include "N64Morvex/live_recompiler_init.h"
#include "N64Morvex/recompiler.h"
#include "assembled_context.h"

namespace {

using namespace N64Morvex;

// Assembles body followed by a jr $31; nop return as function f at the default base 0x80001000, so
// the body's first instruction sits at that address. It returns the printed C text. A refusal is
// reported as a test failure, but whatever text was printed is still returned.
std::string c_text(const std::string& body) {
    live_recompiler_init();
    Context context = n64morvex_test::assemble_context({{"f", body + "\njr $31\nnop"}});
    std::ostringstream out;
    // The recompiler's standard output is captured and thrown away to keep the test log quiet.
    testing::internal::CaptureStdout();
    bool ok = recompile_function(context, 0, out, {}, true);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok);
    return out.str();
}

// An assembly body, and text that must appear somewhere in its output.
struct TextCase {
    const char* body;
    const char* text;
};

// The .word cases give the instruction as a raw encoding with its mnemonic in the trailing
// comment. The break case prints the instruction's address in decimal: 0x80001000 is 2147487744.
TEST(CGenerator, PrintsEachInstructionInTheRuntimesMacros) {
    // clang-format off
    const TextCase cases[] = {
        {"addiu $2,$4,-16", "ctx->r2 = ADD32(ctx->r4, -0X10);\n"},
        {"addu $2,$4,$0", "ctx->r2 = ADD32(ctx->r4, 0);\n"},
        {"slt $3,$4,$5", "ctx->r3 = SIGNED(ctx->r4) < SIGNED(ctx->r5) ? 1 : 0;\n"},
        {"sltiu $3,$4,-1", "ctx->r3 = ctx->r4 < -0X1 ? 1 : 0;\n"},
        {"bltz $4,1f\nnop\n1: nop", "if (SIGNED(ctx->r4) < 0) {\n"},
        {"beq $4,$0,1f\nnop\n1: nop", "if (ctx->r4 == 0) {\n"},
        {"bc1f 1f\nnop\n1: nop", "if (!c1cs) {\n"},
        {"bc1t 1f\nnop\n1: nop", "if (c1cs) {\n"},
        {".word 0x44841800 # mtc1 $4,$f3", "ctx->f_odd[(3 - 1) * 2] = ctx->r4;\n"},
        {"mtc1 $4,$f2", "ctx->f2.u32l = ctx->r4;\n"},
        {"mfc1 $4,$f2", "ctx->r4 = (int32_t)ctx->f2.u32l;\n"},
        {"lui $2,0x8000", "ctx->r2 = S32(0X8000 << 16);\n"},
        {"sra $2,$3,4", "ctx->r2 = S32(SIGNED(ctx->r3) >> 4);\n"},
        {"srlv $2,$3,$4", "ctx->r2 = S32(U32(ctx->r3) >> (ctx->r4 & 31));\n"},
        {"nor $2,$3,$4", "ctx->r2 = ~(ctx->r3 | ctx->r4);\n"},
        {"lw $2,8($29)", "ctx->r2 = MEM_W(ctx->r29, 0X8);\n"},
        {"lwl $2,1($4)", "ctx->r2 = do_lwl(rdram, ctx->r2, ctx->r4, 0X1);\n"},
        {"sw $2,-4($4)", "MEM_W(-0X4, ctx->r4) = ctx->r2;\n"},
        {".word 0xFFA20008 # sd $2,8($29)", "SD(ctx->r2, 0X8, ctx->r29);\n"},
        {"swr $2,3($4)", "do_swr(rdram, 0X3, ctx->r4, ctx->r2);\n"},
        {".word 0xE4830000 # swc1 $f3,0($4)", "MEM_W(0X0, ctx->r4) = ctx->f_odd[(3 - 1) * 2];\n"},
        {"add.s $f0,$f2,$f4", "NAN_CHECK(ctx->f2.fl); NAN_CHECK(ctx->f4.fl); \n"},
        {"mul.d $f0,$f2,$f4", "ctx->f0.d = MUL_D(ctx->f2.d, ctx->f4.d);\n"},
        {"c.lt.s $f2,$f4", "c1cs = ctx->f2.fl < ctx->f4.fl;\n"},
        {"c.un.d $f2,$f4", "c1cs = 0;\n"},
        {"trunc.w.s $f0,$f2", "ctx->f0.u32l = TRUNC_W_S(ctx->f2.fl);\n"},
        {"mtc0 $2,$12\nnop", "cop0_status_write(ctx, ctx->r2);    // 0x80001004: nop\n"},
        {"mult $4,$5", "result = S64(S32(ctx->r4)) * S64(S32(ctx->r5)); lo = S32(result >> 0); hi = S32(result >> 32);\n"},
        {"divu $0,$4,$5", "if (U32(ctx->r5) == 0) { lo = ~0ULL; hi = S32(ctx->r4); } else { "
                          "lo = S32(U32(ctx->r4) / U32(ctx->r5)); hi = S32(U32(ctx->r4) % U32(ctx->r5)); }\n"},
        {"div $0,$4,$5", "if (U32(ctx->r5) == 0) { lo = S32(ctx->r4) < 0 ? 1 : -1; hi = S32(ctx->r4); } else { "
                         "lo = S32(S64(S32(ctx->r4)) / S64(S32(ctx->r5))); hi = S32(S64(S32(ctx->r4)) % S64(S32(ctx->r5))); }\n"},
        {"round.w.s $f0,$f2", "ctx->f0.u32l = ROUND_W_S(ctx->f2.fl);\n"},
        {"sync", "// 0x80001000: sync\n\n"},
        {"break", "do_break(2147487744);\n"},
        {"syscall", "morvex_syscall_handler(rdram, ctx, 0x80001000);\n    return;\n"},
        {"jalr $25\nnop", "LOOKUP_FUNC(ctx->r25)(rdram, ctx);\n        goto after_0;\n"},
    };
    // clang-format on
    for (const TextCase& c : cases) {
        std::string text = c_text(c.body);
        // A case passes if its expected text appears anywhere in the output; an exact match is not
        // required.
        EXPECT_NE(text.find(c.text), std::string::npos) << c.body << "\n" << text;
    }
}

TEST(CGenerator, FunctionFrame) {
    std::string text = c_text("nop");
    // rfind starting at position 0 can only match at 0, so this checks that the text begins with
    // the signature, the locals and the host stack check.
    EXPECT_EQ(text.rfind("MORVEX_FUNC void f(uint8_t* rdram, morvex_context* ctx) {\n"
                         "    uint64_t hi = 0, lo = 0, result = 0;\n    int c1cs = 0;\n"
                         "    check_host_stack(__func__);\n",
                         0),
              0u);
    // The last three characters show that the function closes right after a statement.
    EXPECT_EQ(text.substr(text.size() - 3), ";}\n");
}

TEST(CGenerator, RelocatedImmediates) {
    live_recompiler_init();
    Context context = n64morvex_test::assemble_context({{"f", "lui $2,0\naddiu $2,$2,0\njr $31\nnop"}});
    // Marking the section relocatable, with HI16 and LO16 relocations on the lui and addiu, makes
    // the printed text use the RELOC_ macros with section 0 and offset 0x10 in place of the
    // literal zeros.
    context.sections[0].relocatable = true;
    context.sections[0].relocs = {Reloc{0x80001000, 0x10, 0, 0, R_MIPS_HI16, false},
                                  Reloc{0x80001004, 0x10, 0, 0, R_MIPS_LO16, false}};
    std::ostringstream out;
    ASSERT_TRUE(recompile_function(context, 0, out, {}, true));
    EXPECT_NE(out.str().find("ctx->r2 = S32(RELOC_HI16(0, 0X10) << 16);"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("ctx->r2 = ADD32(ctx->r2, (int16_t)RELOC_LO16(0, 0X10));"), std::string::npos);
}

// A call of a symbol the context does not name, as a symbol file may hold
// one, is refused with the back end's own refusal, naming the index.
TEST(CGenerator, UnknownSymbolsAreRefused) {
    live_recompiler_init();
    Context context = n64morvex_test::assemble_context({{"f", "jal 0\nnop\njr $31\nnop"}});
    // Only the "*" dependency and one import exist. Import 7 and reference symbol 2 name nothing,
    // and each message states the index the relocation asked for.
    context.add_dependency("*");
    context.add_import_symbol("imported", 0);
    const Reloc calls[] = {Reloc{0x80001000, 0, 7, IMPORT_SECTION_INDEX, R_MIPS_26, true},
                           Reloc{0x80001000, 0, 2, 0, R_MIPS_26, true}};
    const char* messages[] = {"No name for import 7 of 1", "No name for reference symbol 2 of 0"};
    for (size_t i = 0; i < std::size(calls); i++) {
        context.sections[0].relocs = {calls[i]};
        std::ostringstream out;
        // If no exception is thrown, ADD_FAILURE reports it. An exception of any other type
        // escapes the catch and fails the test.
        try {
            recompile_function(context, 0, out, {}, true);
            ADD_FAILURE() << messages[i] << ": not refused";
        } catch (const CGeneratorRefusal& refusal) {
            EXPECT_STREQ(refusal.what(), messages[i]);
        }
    }
}

} // namespace
