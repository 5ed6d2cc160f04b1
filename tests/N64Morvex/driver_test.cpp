// The translation driver, instruction translation and control transfer, seen
// through the calls a recording generator receives.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "N64Morvex/live_recompiler_init.h"
#include "N64Morvex/recompiler.h"
#include "assembled_context.h"
#include "recording_generator.h"

namespace {

using namespace N64Morvex;
using namespace n64morvex_test;
using Calls = std::vector<std::string>;

// Holds one translate run: the driver's result, the generator's calls split into comment lines and
// other calls, captured stdout and stderr, and the text the driver wrote to its own stream.
struct Translation {
    bool ok = false;
    Calls calls; // comments left out
    // These are the calls that start with "// ", in the order the generator received them. They
    // hold each instruction's address and disassembly, e.g. "// 0x80001000: beq a0,a1,L_80001010".
    Calls comments;
    std::string out, err, stream;
};

// Translates one function, chosen by its index in context.functions, with a fresh
// RecordingGenerator each time. statics defaults to an empty span; a test that expects static
// functions passes one vector per section and reads back the addresses the driver appends to it.
Translation translate(const Context& context, size_t index, std::span<std::vector<uint32_t>> statics = {}) {
    live_recompiler_init();
    RecordingGenerator generator;
    std::ostringstream stream;
    Translation run;
    // The capture has to start before the driver runs so that its messages land in run.out and
    // run.err. GetCapturedStdout/GetCapturedStderr end the capture and return its text.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // On failure the generator keeps the calls made before the failure; the failing-case tests
    // compare exactly those calls.
    run.ok = recompile_function_custom(generator, context, index, stream, statics, true);
    run.err = testing::internal::GetCapturedStderr();
    run.out = testing::internal::GetCapturedStdout();
    run.stream = stream.str();
    // rfind(prefix, 0) == 0 matches "// " only at position 0, so a call that holds "//" further in
    // stays in calls.
    for (const std::string& call : generator.calls) {
        (call.rfind("// ", 0) == 0 ? run.comments : run.calls).push_back(call);
    }
    return run;
}

// Builds a context with the single function "f" and translates index 0. The expected strings in
// these tests place f at 0x80001000.
Translation translate_body(const std::string& body) { return translate(assemble_context({{"f", body}}), 0); }

// Checks that sequence appears in calls as one contiguous run, in order. std::search returns
// calls.begin() for an empty sequence, so an empty sequence matches any non-empty list but not an
// empty one.
bool contains(const Calls& calls, const Calls& sequence) {
    return std::search(calls.begin(), calls.end(), sequence.begin(), sequence.end()) != calls.end();
}

// A stubbed function produces only start and end, and translation succeeds although the body would
// translate.
TEST(Driver, StubbedFunctionIsStartAndEnd) {
    Context context = assemble_context({{"f", "jr $31\nnop"}});
    context.functions[0].stubbed = true;
    Translation run = translate(context, 0);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.calls, (Calls{"start f 0", "end"}));
}

// Offset 2 from sp is not a multiple of 4, so analysis fails. Only "start f 0" is recorded, and
// stderr gets the alignment line and then the analysis failure line.
TEST(Driver, FailedAnalysisStopsAfterStart) {
    Translation run = translate_body("sw $2, 2($29)\njr $31\nnop");
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.calls, (Calls{"start f 0"}));
    EXPECT_EQ(run.err, "Invalid alignment on offset for sw to stack: 2\nFailed to analyze f\n");
}

// Both branches target label 1 at 0x80001010, the fifth instruction (0x80001000 + 4*4), and a
// single label call marks it. Each branch records its delay slot inside the if, before the goto,
// and again after close for the path where the branch is not taken; bne's nop slot records
// nothing.
TEST(Driver, BranchesShareOneLabelAndTranslateTheirDelaySlot) {
    Translation run = translate_body("beq $4,$5,1f\naddiu $2,$0,1\nbne $4,$0,1f\nnop\n1: jr $31\nnop");
    ASSERT_TRUE(run.ok) << run.err;
    // addiu $2,$0,1 records the source register $0 as rs0 and the destination $2 as rt2.
    const std::string addiu = "binary Add32 rd0 rs0 rt2 imm1";
    EXPECT_EQ(run.calls, (Calls{"start f 0", "if Eq rs4 rt5", addiu, "goto L_80001010", "close", addiu, "if Ne rs4 rt0",
                                "goto L_80001010", "close", "label L_80001010", "return", "end"}));
    EXPECT_EQ(run.comments.front(), "// 0x80001000: beq a0,a1,L_80001010");
}

// A likely branch runs its slot only when taken. After close, a goto skip_N jumps over the second
// copy of the slot; for bnel the nop slot leaves goto skip_1 directly before label skip_1. Five
// instructions end at 0x80001010 with no return, so ran_off names the next address, 0x80001014.
TEST(Driver, LikelyBranchesSkipTheDelaySlotsSecondCopy) {
    Translation run = translate_body("1: addiu $3,$3,1\nbeql $3,$4,1b\naddiu $2,$2,1\nbnel $2,$0,1b\nnop");
    ASSERT_TRUE(run.ok) << run.err;
    const std::string inc3 = "binary Add32 rd0 rs3 rt3 imm1";
    const std::string inc2 = "binary Add32 rd0 rs2 rt2 imm1";
    EXPECT_EQ(run.calls, (Calls{"start f 0", "label L_80001000", inc3, "if Eq rs3 rt4", inc2, "goto L_80001000",
                                "close", "goto skip_0", inc2, "label skip_0", "if Ne rs2 rt0", "goto L_80001000",
                                "close", "goto skip_1", "label skip_1", "ran_off f 80001014", "return", "end"}));
}

// Each jal records its delay slot, then "call 1" (g is function index 1), then goto after_N. The
// second copy of the slot sits between that goto and label after_N, so it is jumped over. N counts
// up per call: after_0, after_1.
TEST(Driver, CallsReturnThroughNumberedAfterLabels) {
    Context context =
        assemble_context({{"f", "jal g\naddiu $4,$0,1\njal g\naddiu $4,$0,2\njr $31\nnop"}, {"g", "jr $31\nnop"}});
    Translation run = translate(context, 0);
    ASSERT_TRUE(run.ok) << run.err;
    const std::string a1 = "binary Add32 rd0 rs0 rt4 imm1";
    const std::string a2 = "binary Add32 rd0 rs0 rt4 imm2";
    EXPECT_EQ(run.calls, (Calls{"start f 0", a1, "call 1", "goto after_0", a1, "label after_0", a2, "call 1",
                                "goto after_1", a2, "label after_1", "return", "end"}));
    // f is six instructions (0x18 bytes) long, so g starts at 0x80001000 + 0x18 = 0x80001018.
    EXPECT_EQ(run.comments.front(), "// 0x80001000: jal 0x80001018");
}

// f has 14 instructions (0x38 bytes), so the table follows at 0x80001038. The lw sits at
// 0x80001014 and the jr at 0x80001018. c0 is instruction 8 (0x80001020) and c1 is instruction 10
// (0x80001028); the entries c0, c1, c1 give cases 0, 1 and 2.
TEST(Driver, SwitchThroughAJumpTable) {
    Context context = assemble_context({{"f", R"(
        sltiu $1,$4,3
        beq $1,$0,9f
        sll $4,$4,2
        lui $1,%hi(table)
        addu $1,$1,$4
        lw $1,%lo(table)($1)
        jr $1
        nop
    c0: jr $31
        addiu $2,$0,10
    c1: jr $31
        addiu $2,$0,11
    9:  jr $31
        move $2,$0)"}},
                                       "table: .word c0, c1, c1");
    Translation run = translate(context, 0);
    ASSERT_TRUE(run.ok) << run.err;
    EXPECT_TRUE(contains(run.calls, {"addend 80001018 4", "binary Add32 rd1 rs1 rt4 imm821"}));
    // The entry load becomes the entry's address: addiu with the lw's operands.
    EXPECT_TRUE(contains(run.calls, {"binary Add32 rd2 rs1 rt1 imm1038"}));
    // switch_error carries the jr's address and the table's address. Both case labels must also
    // appear as labels in the body.
    EXPECT_TRUE(contains(run.calls, {"switch 80001038 1", "case 0 L_80001020", "case 1 L_80001028", "case 2 L_80001028",
                                     "switch_error 80001018 80001038", "switch_close"}));
    EXPECT_TRUE(contains(run.calls, {"label L_80001020"}));
    EXPECT_TRUE(contains(run.calls, {"label L_80001028"}));
    // The lw's offset 4152 is 0x1038, the table's low half. Its comment is recorded exactly once,
    // although its operands are reused for the entry address.
    EXPECT_EQ(std::count(run.comments.begin(), run.comments.end(), "// 0x80001014: lw at,4152(at)"), 1);
}

// One parameterised instruction case. The name field becomes the test name suffix through the
// lambda at 279, so each name must be unique and usable as an identifier.
struct InstructionCase {
    const char* name;
    const char* body; // followed by jr $31 / nop
    bool ok;
    Calls expected; // a run of calls that must appear (ok) or the calls before failure
    const char* err;
    // Compared exactly, so any extra [Info] or other line on stdout fails the case.
    const char* out = "";
};

// clang-format off
const InstructionCase instruction_cases[] = {
    {"nop", "nop", true, {"start f 0", "return", "end"}, ""},
    {"mfc0_status", "mfc0 $2,$12", true, {"status_read 2"}, ""},
    {"mfc0_other", "mfc0 $2,$9", false, {"start f 0"}, "Unhandled cop0 register in mfc0: 9\nError in recompiling f, clearing output file\n"},
    {"mtc0_status", "mtc0 $2,$12", true, {"status_write 2"}, ""},
    {"mtc0_other", "mtc0 $2,$13", false, {"start f 0"}, "Unhandled cop0 register in mtc0: 13\nError in recompiling f, clearing output file\n"},
    {"cfc1_fcsr", "cfc1 $2,$31", true, {"fcsr_read 2"}, ""},
    {"cfc1_other", "cfc1 $2,$0", false, {"start f 0"}, "Invalid FP control register for cfc1: 0\nError in recompiling f, clearing output file\n"},
    {"ctc1_fcsr", "ctc1 $2,$31", true, {"fcsr_write 2"}, ""},
    {"syscall", "syscall", true, {"syscall 80001000", "return"}, ""},
    {"break", "break", true, {"break 80001000", "return"}, ""},
    {"unhandled", "tlbp", false, {"start f 0"}, "Unhandled instruction: tlbp\nError in recompiling f, clearing output file\n"},
    {"sync_is_a_no_op", "sync\naddiu $2,$0,1", true, {"start f 0", "binary Add32 rd0 rs0 rt2 imm1"}, ""},
    {"mult", "mult $4,$5", true, {"muldiv mult 4 5"}, ""},
    {"div", "div $0,$4,$5", true, {"muldiv div 4 5"}, ""},
    {"ddivu", "ddivu $0,$6,$7", true, {"muldiv ddivu 6 7"}, ""},
    {"add_s", "add.s $f0,$f2,$f4", true, {"check_fr 0", "check_fr 2", "check_fr 4", "check_nan 2 false", "check_nan 4 false", "binary AddF32 rd2 rs16 rt4 imm1000"}, ""},
    {"c_lt_d", "c.lt.d $f2,$f4", true, {"check_fr 2", "check_fr 4", "binary LtF64 rd2 rs17 rt4 imm103C"}, ""},
    {"sdc1", "sdc1 $f4,8($29)", true, {"check_fr 4", "store 8 rt4 rs29"}, ""},
    {"lui", "lui $2,0x1234", true, {"unary 5 rt2 imm1234"}, ""},
    {"pause_self", "1: j 1b\nnop", true, {"start f 0", "label L_80001000", "pause_self", "return", "end"}, ""},
    {"jalr_ra", "jalr $25\naddiu $4,$0,7", true, {"binary Add32 rd0 rs0 rt4 imm7", "call_reg 25", "goto after_0", "binary Add32 rd0 rs0 rt4 imm7", "label after_0"}, ""},
    {"jalr_other", "jalr $1,$25\nnop", false, {"start f 0"}, "Invalid return address reg for jalr: f1\nError in recompiling f, clearing output file\n"},
    {"indirect_tail_call", "jr $25\nnop", true, {"tail", "call_reg 25", "return"}, "", "[Info] Indirect tail call in f\n"},
    {"unhandled_in_delay_slot", "jr $31\ntlbp", false, {"start f 0"}, "Unhandled instruction: tlbp\nError in recompiling f, clearing output file\n"},
    {"branch_in_delay_slot", "beq $4,$5,1f\nbne $6,$7,1f\nnop\n1: nop", true, {"if Eq rs4 rt5", "if Ne rs6 rt7", "goto L_8000100C", "close", "goto L_8000100C", "close"}, ""},
    // A branch-and-link to a label of the function writes ra (0x80001008) on
    // both paths and branches.
    {"bal_inside_is_a_branch_writing_ra", "bal 1f\nnop\n1: nop", true,
     {"if Ge rs0 rt17", "unary 5 rt31 imm8000", "binary Add32 rd0 rs31 rt31 imm1008", "goto L_80001008",
      "close", "unary 5 rt31 imm8000", "binary Add32 rd0 rs31 rt31 imm1008", "label L_80001008"}, ""},
    {"bltzall_inside_is_likely", "bltzall $4,1f\naddiu $2,$0,1\n1: nop", true,
     {"if Lt rs4 rt18", "unary 5 rt31 imm8000", "binary Add32 rd0 rs31 rt31 imm1008",
      "binary Add32 rd0 rs0 rt2 imm1", "goto L_80001008", "close", "unary 5 rt31 imm8000",
      "binary Add32 rd0 rs31 rt31 imm1008", "goto skip_0"}, ""},
};
// clang-format on

class InstructionTranslation : public testing::TestWithParam<InstructionCase> {};

// For a successful case, expected only has to appear as a contiguous run. For a failing case, the
// whole call list must equal expected, which is usually just "start f 0". stderr and stdout must
// match exactly in both cases.
TEST_P(InstructionTranslation, ProducesItsCalls) {
    const InstructionCase& c = GetParam();
    // "jr $31" and "nop" are appended so that every body returns. For a body that already ends in
    // jr with a slot, like "jr $31\ntlbp", the appended pair follows after it.
    Translation run = translate_body(std::string(c.body) + "\njr $31\nnop");
    EXPECT_EQ(run.ok, c.ok);
    if (c.ok) {
        EXPECT_TRUE(contains(run.calls, c.expected)) << testing::PrintToString(run.calls);
    } else {
        EXPECT_EQ(run.calls, c.expected);
    }
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(Driver, InstructionTranslation, testing::ValuesIn(instruction_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A nop records no call, but each instruction still gets a comment; 0x80001008 is commented twice.
// The stream must hold at least one line break.
TEST(Driver, NopWritesALineBreakAndNothingElse) {
    Translation run = translate_body("nop\njr $31\nnop");
    EXPECT_EQ(run.calls, (Calls{"start f 0", "return", "end"}));
    EXPECT_EQ(run.comments,
              (Calls{"// 0x80001000: nop", "// 0x80001004: jr ra", "// 0x80001008: nop", "// 0x80001008: nop"}));
    EXPECT_NE(run.stream.find('\n'), std::string::npos);
}

// The jal targets 0x80001010, a label inside f that starts no function. The driver names it
// static_0_80001010 from section 0 and the address, and appends the address to statics[0]. That is
// why the vector needs one entry per section.
TEST(Driver, CallInsideTheOwnSectionMakesAStaticFunction) {
    Context context = assemble_context({{"f", "jal 1f\nnop\njr $31\nnop\n1: jr $31\nnop"}});
    std::vector<std::vector<uint32_t>> statics(1);
    Translation run = translate(context, 0, statics);
    ASSERT_TRUE(run.ok) << run.err;
    EXPECT_TRUE(contains(run.calls, {"call_named static_0_80001010", "goto after_0"}));
    EXPECT_EQ(statics[0], std::vector<uint32_t>{0x80001010});
}

// f in section 0; functions at 0x80100000 in sections 1 and 2.
Context context_with_outside_functions(bool second_fixed, bool first_relocatable) {
    Context context = assemble_context({{"f", "jal 0x80100000\nnop\njr $31\nnop"}});
    // Adds two sections, both at 0x80100000 and 8 bytes long, each holding one function (outside0
    // at index 1, outside1 at index 2). Section 1 is relocatable when first_relocatable is set;
    // section 2 is relocatable when second_fixed is not set.
    for (int i = 0; i < 2; i++) {
        Section section;
        section.ram_addr = 0x80100000;
        section.size = 8;
        section.relocatable = i == 0 ? first_relocatable : !second_fixed;
        context.sections.push_back(section);
        Function function;
        function.vram = 0x80100000;
        function.words = {0x0800E003, 0};
        function.section_index = uint16_t(1 + i);
        function.name = "outside" + std::to_string(i);
        // The index is taken before push_back, so size() is the new function's index. Both
        // functions are listed under the same vram, which makes them two candidates for the jal.
        context.functions_by_vram[0x80100000].push_back(context.functions.size());
        context.functions.push_back(function);
    }
    return context;
}

// Traced by case. (true,false): both sections are fixed, so there are two candidates; the driver
// logs the ambiguity and falls back to a lookup. (false,false): only section 1 is fixed, so it
// emits "call 1" to outside0. (false,true): both are relocatable, so no candidate remains and
// translation fails. use_lookup_for_all_function_calls forces a lookup with no message.
TEST(Driver, CallTargetResolution) {
    Translation ambiguous = translate(context_with_outside_functions(true, false), 0);
    ASSERT_TRUE(ambiguous.ok) << ambiguous.err;
    EXPECT_TRUE(contains(ambiguous.calls, {"lookup 80100000"}));
    EXPECT_EQ(ambiguous.err, "[Info] Ambiguous jal target 0x80100000 in function f, falling back to function lookup\n");

    Translation single = translate(context_with_outside_functions(false, false), 0);
    ASSERT_TRUE(single.ok);
    EXPECT_TRUE(contains(single.calls, {"call 1"}));

    Translation none = translate(context_with_outside_functions(false, true), 0);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.err, "No function found for jal target: 0x80100000\nError in recompiling f, clearing output file\n");

    Context lookup_all = context_with_outside_functions(false, false);
    lookup_all.use_lookup_for_all_function_calls = true;
    Translation looked_up = translate(lookup_all, 0);
    EXPECT_TRUE(contains(looked_up.calls, {"lookup 80100000"}));
    EXPECT_EQ(looked_up.err, "");
}

// Each jal at 0 carries an R_MIPS_26 relocation. The one at 0x80001000 names the event section and
// becomes "trigger 3" from the reloc's third field. The one at 0x80001008 names the import section
// and becomes call_ref with symbol 2. Each still gets its own after_N label.
TEST(Driver, RelocatedCalls) {
    Context context = assemble_context({{"f", "jal 0\nnop\njal 0\nnop\njr $31\nnop"}});
    context.add_dependency("*");
    context.add_import_symbol("imported", 0);
    context.add_import_symbol("other", 0);
    context.add_import_symbol("third", 0);
    context.sections[0].relocs = {Reloc{0x80001000, 0, 3, EVENT_SECTION_INDEX, R_MIPS_26, true},
                                  Reloc{0x80001008, 0, 2, IMPORT_SECTION_INDEX, R_MIPS_26, true}};
    Translation run = translate(context, 0);
    ASSERT_TRUE(run.ok) << run.err;
    EXPECT_TRUE(contains(run.calls, {"trigger 3", "goto after_0"}));
    EXPECT_TRUE(contains(run.calls, {"call_ref FFFD 2 0", "goto after_1"}));

    // Changing the type of the call's relocation to R_MIPS_HI16, reported as type 5, makes
    // translation of the jal fail.
    context.sections[0].relocs[1].type = R_MIPS_HI16;
    Translation bad = translate(context, 0);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.err,
              "Unsupported reloc type 5 on jal instruction in f\nError in recompiling f, clearing output file\n");
}

// For each case, an R_MIPS_HI16 (type 5) or R_MIPS_LO16 (type 6) relocation on the lui at
// 0x80001000 or the addiu at 0x80001004 targets an import or an event. Each one fails with a
// message naming the address and the kind of target.
TEST(Driver, TheAddressOfAnImportOrAnEventIsRefused) {
    struct Case {
        uint16_t target;
        uint8_t type;
        uint32_t address;
        const char* err;
    };
    // clang-format off
    const Case cases[] = {
        {IMPORT_SECTION_INDEX, R_MIPS_HI16, 0x80001000, "Unsupported reloc type 5 at 0x80001000: the address of an import\n"},
        {IMPORT_SECTION_INDEX, R_MIPS_LO16, 0x80001004, "Unsupported reloc type 6 at 0x80001004: the address of an import\n"},
        {EVENT_SECTION_INDEX, R_MIPS_HI16, 0x80001000, "Unsupported reloc type 5 at 0x80001000: the address of an event\n"},
        {EVENT_SECTION_INDEX, R_MIPS_LO16, 0x80001004, "Unsupported reloc type 6 at 0x80001004: the address of an event\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        Context context = assemble_context({{"f", "lui $2,0\naddiu $2,$2,0\njr $31\nnop"}});
        context.add_dependency("*");
        context.add_import_symbol("imported", 0);
        context.add_event_symbol("raised");
        context.all_reference_sections_relocatable = true;
        context.sections[0].relocs = {Reloc{c.address, 0, 0, c.target, c.type, true}};
        Translation run = translate(context, 0);
        EXPECT_FALSE(run.ok) << c.err;
        EXPECT_EQ(run.err, std::string(c.err) + "Error in recompiling f, clearing output file\n");
    }
}

// With section 0 relocatable, the ra value 0x80001008 is built as lui 0x8000 plus addiu 0x1008.
// Each part carries an HI16 or LO16 relocation against section 0 with addend 8.
TEST(Driver, BranchAndLinkInAPlacedSectionRelocatesRa) {
    // ra is the address after the delay slot, 8 bytes into the section,
    // wherever the section is placed.
    Context context = assemble_context({{"f", "bal 1f\nnop\n1: jr $31\nnop"}});
    context.sections[0].relocatable = true;
    Translation run = translate(context, 0);
    ASSERT_TRUE(run.ok) << run.err;
    EXPECT_TRUE(contains(run.calls, {"if Ge rs0 rt17", "unary 5 rt31 imm8000 reloc5:0+8",
                                     "binary Add32 rd0 rs31 rt31 imm1008 reloc6:0+8", "goto L_80001008"}));
}

// While reference section 0 at 0x1000 is fixed, its relocations are dropped and the immediates
// stay 0. Making all reference sections relocatable keeps them, with addend 0x10 and the "ref"
// mark that the relocation's last field (true) gives.
TEST(Driver, RelocationsAgainstFixedTargetsAreDropped) {
    Context context = assemble_context({{"f", "lui $2,0\naddiu $2,$2,0\njr $31\nnop"}});
    context.reference_sections.push_back(ReferenceSection{0x1000, 0, 0, false});
    context.sections[0].relocs = {Reloc{0x80001000, 0x10, 0, 0, R_MIPS_HI16, true},
                                  Reloc{0x80001004, 0x10, 0, 0, R_MIPS_LO16, true}};
    Translation fixed = translate(context, 0);
    EXPECT_TRUE(contains(fixed.calls, {"unary 5 rt2 imm0", "binary Add32 rd0 rs2 rt2 imm0"}));

    context.all_reference_sections_relocatable = true;
    Translation relocatable = translate(context, 0);
    EXPECT_TRUE(contains(relocatable.calls,
                         {"unary 5 rt2 imm0 reloc5:0+10 ref", "binary Add32 rd0 rs2 rt2 imm0 reloc6:0+10 ref"}));

    // A local relocation into a section whose address is final is dropped too.
    context.sections[0].relocs = {Reloc{0x80001000, 0x10, 0, 0, R_MIPS_HI16, false}};
    // The local relocation (last field false) is dropped while section 0 is fixed. It is kept,
    // without "ref", once the section is relocatable.
    context.sections[0].relocatable = false;
    Translation local = translate(context, 0);
    EXPECT_TRUE(contains(local.calls, {"unary 5 rt2 imm0"}));
    context.sections[0].relocatable = true;
    Translation kept = translate(context, 0);
    EXPECT_TRUE(contains(kept.calls, {"unary 5 rt2 imm0 reloc5:0+10"}));
}

// A conditional branch to g's start becomes tail, call 1 and return inside the if, before close.
// The stdout line has no [Info] prefix and is compared exactly.
TEST(Driver, BranchToAnotherFunctionIsATailCallInsideTheCondition) {
    Context context = assemble_context({{"f", "beq $4,$0,g\nnop\njr $31\nnop"}, {"g", "jr $31\nnop"}});
    Translation run = translate(context, 0);
    ASSERT_TRUE(run.ok) << run.err;
    EXPECT_TRUE(contains(run.calls, {"if Eq rs4 rt0", "tail", "call 1", "return", "close"}));
    EXPECT_EQ(run.out, "Tail call in f to 0x80001010\n");
}

// g holds two nops and no return, and f is index 1. The target g+4 = 0x80001004 lies inside g but
// is not its start, so goto L_80001004 is recorded with no label anywhere, and stderr gets one
// warning.
TEST(Driver, TargetsOutsideTheFunctionGetNoLabel) {
    // A branch before the function's start that is no function's start.
    Context context = assemble_context({{"g", "nop\nnop"}, {"f", "beq $4,$0,g+4\nnop\njr $31\nnop"}});
    Translation run = translate(context, 1);
    ASSERT_TRUE(run.ok) << run.err;
    EXPECT_TRUE(std::none_of(run.calls.begin(), run.calls.end(),
                             [](const std::string& call) { return call.rfind("label", 0) == 0; }));
    EXPECT_TRUE(contains(run.calls, {"goto L_80001004"}));
    EXPECT_EQ(run.err, "[Warn] Function f is branching outside of the function (to 0x80001004)\n");
}

// j g records tail, call 1 and return, and logs one [Info] line.
TEST(Driver, JumpOutOfTheFunction) {
    Context tail = assemble_context({{"f", "j g\nnop"}, {"g", "jr $31\nnop"}});
    Translation run = translate(tail, 0);
    ASSERT_TRUE(run.ok);
    EXPECT_TRUE(contains(run.calls, {"tail", "call 1", "return"}));
    EXPECT_EQ(run.out, "[Info] Tail call in f to 0x80001008\n");

    // Running on into the next function is a tail call too.
    Context run_on = assemble_context({{"f", "addiu $2,$0,1"}, {"g", "jr $31\nnop"}});
    // f has no return and runs on into g, so the driver records a tail call to g right before end.
    EXPECT_TRUE(contains(translate(run_on, 0).calls, {"tail", "call 1", "return", "end"}));

    // 0x80001100 lies past f and starts no function, so translation fails with the branch's
    // address and target.
    Context nowhere = assemble_context({{"f", "j 0x80001100\nnop"}});
    Translation bad = translate(nowhere, 0);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.err,
              "Unhandled branch in f at 0x80001000 to 0x80001100\nError in recompiling f, clearing output file\n");
}

} // namespace
