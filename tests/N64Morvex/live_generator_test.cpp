// The native generator on hand-assembled functions: the recompiler's own rules
// where it differs from the hardware, the runtime traps, and batch linking.

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <sstream>

#include <unistd.h>

#include "N64Morvex/live_generator.h"
#include "N64Morvex/live_recompiler_init.h"
#include "N64Morvex/recompiler.h"
#include "assembled_context.h"
#include "morvex/cpu_state.h"
#include "morvex/traps.h"
#include "morvex_test/guest_memory.h"

namespace {

using namespace N64Morvex;
using namespace n64morvex_test;

// Fills in the six runtime entry points that generated code calls for break, switch errors, the
// status register and the FPU control word. translate_all uses these by default.
// UnsupportedRequestsFailTheWholeBatch shows that a generator built with empty inputs fails any
// batch that needs one of them.
LiveGeneratorInputs runtime_inputs() {
    LiveGeneratorInputs inputs;
    inputs.switch_error = switch_error;
    inputs.do_break = do_break;
    inputs.cop0_status_read = cop0_status_read;
    inputs.cop0_status_write = cop0_status_write;
    inputs.set_cop1_cs = set_cop1_cs;
    inputs.get_cop1_cs = get_cop1_cs;
    return inputs;
}

// Translates every function of `context` in one batch.
LiveGeneratorOutput translate_all(const Context& context, const LiveGeneratorInputs& inputs = runtime_inputs()) {
    // Called before each batch, so every test can translate on its own, in any order.
    live_recompiler_init();
    // Sized with the function count, so that output.functions[i] answers to context.functions[i].
    // In the tests that run a single function, that function is index 0.
    LiveGenerator generator(context.functions.size(), inputs);
    for (size_t i = 0; i < context.functions.size(); i++) {
        // The stream is fresh for each function and is never read afterwards; only the generator's
        // output is used.
        std::ostringstream stream;
        // EXPECT rather than ASSERT, so a function that fails to translate is named and the loop
        // still moves on to the rest. The caller then checks output.good.
        EXPECT_TRUE(recompile_function_live(generator, context, i, stream, {}, true)) << context.functions[i].name;
    }
    // Linking happens here, once, for the whole batch. Callers must check output.good before they
    // take any function pointer from the output.
    return generator.finish();
}

// One guest machine per test: RDRAM holding the assembled section and a fresh register context.
// Nothing is carried between tests except through the globals further down.
struct Machine {
    morvex::test::Rdram rdram;
    std::unique_ptr<morvex_context> ctx = morvex::test::make_context();

    // Copies the section's whole image to its ram_addr, so data assembled after the code sits
    // where %hi/%lo point. For example, switch_body's ten instructions take 0x28 bytes, which puts
    // its table at 0x80001028.
    explicit Machine(const Context& context) { rdram.write_bytes(context.sections[0].ram_addr, context.rom); }
    // Generated functions take the host base of RDRAM and the context; results are read back from
    // ctx afterwards.
    void run(morvex_func_t* function) { function(rdram.base(), ctx.get()); }
    // For death tests: the traps print on standard output.
    void run_reporting_on_stderr(morvex_func_t* function) {
        // EXPECT_EXIT matches its pattern against standard error, and the traps print on standard
        // output. This runs in the death test's child process, so the test process's own standard
        // output is left alone.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        run(function);
    }
};

// Runs one function body (followed by jr ra) with the given register setup.
struct RuleCase {
    // Used both as the test-name suffix and as the SCOPED label when a case fails.
    const char* name;
    // Assembly only; the test appends "jr $31; nop", so the body must not return by itself.
    const char* body;
    // Runs on the fresh context before the call; registers it leaves alone stay as make_context
    // left them.
    std::function<void(morvex_context&)> setup;
    // Runs after the call and after the FPU control word has been reset to 0.
    std::function<void(const morvex_context&)> check;
};

// clang-format off
const RuleCase rule_cases[] = {
    {"div_by_zero_negative", "div $0,$4,$5\nmflo $2\nmfhi $3",
     [](morvex_context& c) { c.r4 = uint64_t(-7); c.r5 = 0; },
     [](const morvex_context& c) { EXPECT_EQ(c.r2, 1u); EXPECT_EQ(c.r3, uint64_t(-7)); }},
    {"div_by_zero_positive", "div $0,$4,$5\nmflo $2\nmfhi $3",
     [](morvex_context& c) { c.r4 = 7; c.r5 = 0; },
     [](const morvex_context& c) { EXPECT_EQ(c.r2, uint64_t(-1)); EXPECT_EQ(c.r3, 7u); }},
    {"divu_by_zero", "divu $0,$4,$5\nmflo $2\nmfhi $3",
     [](morvex_context& c) { c.r4 = 0x80000005u; c.r5 = 0; },
     [](const morvex_context& c) { EXPECT_EQ(c.r2, ~0ull); EXPECT_EQ(c.r3, 0xFFFFFFFF80000005ull); }},
    {"div_int_min_by_minus_one", "div $0,$4,$5\nmflo $2\nmfhi $3",
     [](morvex_context& c) { c.r4 = 0xFFFFFFFF80000000ull; c.r5 = uint64_t(-1); },
     [](const morvex_context& c) { EXPECT_EQ(c.r2, 0xFFFFFFFF80000000ull); EXPECT_EQ(c.r3, 0u); }},
    {"ddiv_int64_min_by_minus_one", "ddiv $0,$4,$5\nmflo $2\nmfhi $3",
     [](morvex_context& c) { c.r4 = 0x8000000000000000ull; c.r5 = uint64_t(-1); },
     [](const morvex_context& c) { EXPECT_EQ(c.r2, 0x8000000000000000ull); EXPECT_EQ(c.r3, 0u); }},
    {"ddivu_by_zero", "ddivu $0,$4,$5\nmflo $2\nmfhi $3",
     [](morvex_context& c) { c.r4 = 12345; c.r5 = 0; },
     [](const morvex_context& c) { EXPECT_EQ(c.r2, ~0ull); EXPECT_EQ(c.r3, 12345u); }},

    {"round_ties_to_even", "round.w.s $f0,$f12\nround.w.s $f2,$f14\nround.w.d $f4,$f16",
     [](morvex_context& c) { c.f12.fl = 2.5f; c.f14.fl = -2.5f; c.f16.d = 0.5; },
     [](const morvex_context& c) {
         // Ties go to even: 2.5 becomes 2, -2.5 becomes -2, and 0.5 becomes 0. Each result is in
         // the low word of the destination.
         EXPECT_EQ(int32_t(c.f0.u32l), 2);
         EXPECT_EQ(int32_t(c.f2.u32l), -2);
         EXPECT_EQ(int32_t(c.f4.u32l), 0);
     }},
    {"nan_compares_are_false", "c.un.s $f12,$f14\nbc1t 1f\nli $2,0\nli $2,7\n1: c.ueq.d $f16,$f16\nbc1t 2f\nli $3,0\nli $3,7\n2: nop",
     [](morvex_context& c) { c.f12.fl = std::nanf(""); c.f14.fl = 1.0f; c.f16.d = std::nan(""); },
     [](const morvex_context& c) { EXPECT_EQ(c.r2, 7u); EXPECT_EQ(c.r3, 7u); }},
    {"trunc_saturates", "trunc.w.s $f0,$f12\ntrunc.w.s $f2,$f14\ntrunc.w.d $f4,$f16\ntrunc.w.d $f6,$f18",
     [](morvex_context& c) { c.f12.fl = std::nanf(""); c.f14.fl = 3e9f; c.f16.d = -3e9; c.f18.d = -7.9; },
     [](const morvex_context& c) {
         // NaN becomes 0, 3e9 clamps to INT32_MAX, -3e9 clamps to INT32_MIN, and -7.9 truncates
         // toward zero to -7.
         EXPECT_EQ(int32_t(c.f0.u32l), 0);
         EXPECT_EQ(int32_t(c.f2.u32l), INT32_MAX);
         EXPECT_EQ(int32_t(c.f4.u32l), INT32_MIN);
         EXPECT_EQ(int32_t(c.f6.u32l), -7);
     }},
    {"cvt_keeps_low_word_of_saturated_long", "cvt.w.s $f0,$f12\ncvt.w.d $f2,$f16\ncvt.w.s $f4,$f14",
     [](morvex_context& c) { c.f12.fl = 1e10f; c.f16.d = 1e30; c.f14.fl = std::nanf(""); },
     [](const morvex_context& c) {
         // 1e10 converts to the long 10000000000 and keeps its low word. 1e30 saturates the long,
         // whose low word is all ones. NaN gives 0.
         EXPECT_EQ(c.f0.u32l, uint32_t(10000000000ll));
         EXPECT_EQ(c.f2.u32l, 0xFFFFFFFFu);
         EXPECT_EQ(c.f4.u32l, 0u);
     }},
    {"ceil_floor_saturate", "ceil.w.s $f0,$f12\nfloor.w.d $f2,$f16",
     [](morvex_context& c) { c.f12.fl = 3e9f; c.f16.d = -1e20; },
     [](const morvex_context& c) {
         // Both directions clamp: ceil of 3e9 gives INT32_MAX, and floor of -1e20 gives INT32_MIN.
         EXPECT_EQ(int32_t(c.f0.u32l), INT32_MAX);
         EXPECT_EQ(int32_t(c.f2.u32l), INT32_MIN);
     }},
    // round.w ignores the rounding mode: ties go to even under round-toward-zero too.
    {"rounding_mode_from_fcsr", "li $8,1\nctc1 $8,$31\ncvt.w.s $f0,$f12\nround.w.s $f2,$f14\ncfc1 $2,$31\nctc1 $0,$31",
     [](morvex_context& c) { c.f12.fl = 2.7f; c.f14.fl = 3.5f; },
     [](const morvex_context& c) {
         // With FCSR set to 1 (round toward zero), cvt.w.s of 2.7 gives 2, round.w.s of 3.5 still
         // gives 4, and cfc1 reads back the 1 written.
         EXPECT_EQ(int32_t(c.f0.u32l), 2);
         EXPECT_EQ(int32_t(c.f2.u32l), 4);
         EXPECT_EQ(c.r2, 1u);
     }},
    // Where a branch is not taken its delay slot runs after the block that
    // ran it on the taken path: what the block learnt about the registers
    // must not be used there.
    {"delay_slot_value_not_carried_past_the_block", "li $2,5\nbne $4,$0,1f\naddiu $2,$2,1\nnop\n1: nop",
     [](morvex_context& c) { c.r4 = 0; },
     [](const morvex_context& c) { EXPECT_EQ(c.r2, 6u); }},
    {"delay_slot_extension_not_carried_past_the_block", "beq $4,$0,1f\nsra $2,$2,4\nnop\n1: nop",
     [](morvex_context& c) { c.r4 = 1; c.r2 = 0x0000000F80000000ull; },
     [](const morvex_context& c) { EXPECT_EQ(c.r2, 0xFFFFFFFFF8000000ull); }},
    // What is known of a register a loop never writes holds across the loop,
    // unless the loop is also entered in its middle, or at its head from
    // before.
    {"loop_keeps_what_is_known_of_a_register_it_never_writes",
     "li $8,100\nli $9,3\n1: addu $2,$2,$8\naddiu $9,$9,-1\nbne $9,$0,1b\nnop",
     [](morvex_context& c) { c.r2 = 0; },
     [](const morvex_context& c) { EXPECT_EQ(c.r2, 300u); }},
    {"loop_entered_in_its_middle",
     "li $8,100\nbeq $4,$0,2f\nnop\nli $8,5\n1: addu $2,$2,$8\n2: addiu $9,$9,-1\nbne $9,$0,1b\nnop",
     [](morvex_context& c) { c.r2 = 0; c.r4 = 0; c.r9 = 3; },
     [](const morvex_context& c) { EXPECT_EQ(c.r2, 200u); }},
    {"loop_head_also_reached_from_before",
     "li $8,100\nbeq $4,$0,1f\nnop\nli $8,3\n1: addu $2,$2,$8\naddiu $9,$9,-1\nbne $9,$0,1b\nnop",
     [](morvex_context& c) { c.r2 = 0; c.r4 = 0; c.r9 = 2; },
     [](const morvex_context& c) { EXPECT_EQ(c.r2, 200u); }},
    {"unaligned_doubleword_store_and_load", ".word 0xB0850003\n.word 0xB485000A\n.word 0x68820003\n.word 0x6C82000A",
     // sdl a1,3(a0) / sdr a1,10(a0) / ldl v0,3(a0) / ldr v0,10(a0)
     [](morvex_context& c) { c.r4 = 0xFFFFFFFF80100000ull; c.r5 = 0x0102030405060708ull; c.r2 = 0; },
     [](const morvex_context& c) { EXPECT_EQ(c.r2, 0x0102030405060708ull); }},
    {"sra_shifts_the_whole_register", "sra $2,$4,4\nsll $3,$4,0",
     [](morvex_context& c) { c.r4 = 0x0000000180000000ull; },
     [](const morvex_context& c) { EXPECT_EQ(c.r2, 0x18000000u); EXPECT_EQ(c.r3, 0xFFFFFFFF80000000ull); }},
    {"sltiu_against_all_ones", "sltiu $2,$4,-1\nsltiu $3,$5,-1",
     [](morvex_context& c) { c.r4 = ~0ull; c.r5 = 0x123; },
     [](const morvex_context& c) { EXPECT_EQ(c.r2, 0u); EXPECT_EQ(c.r3, 1u); }},
    {"addiu_wraps_on_32_bits", "addiu $2,$4,1\naddu $0,$4,$4",
     [](morvex_context& c) { c.r4 = 0x7FFFFFFF; },
     [](const morvex_context& c) { EXPECT_EQ(c.r2, 0xFFFFFFFF80000000ull); EXPECT_EQ(c.r0, 0u); }},
    {"odd_float_register_through_f_odd", "mtc1 $4,$f2\n.word 0x44852800\nmfc1 $2,$f2",
     [](morvex_context& c) { c.r4 = 0x11111111; c.r5 = 0x80000002; },
     [](const morvex_context& c) {
         // mfc1 reads $f2's low word back into v0, so the odd-register write between them did not
         // touch $f2.
         EXPECT_EQ(c.f2.u32l, 0x11111111u);
         EXPECT_EQ(c.f4.u32h, 0x80000002u); // $f5 is the high word of $f4 with FR clear
         EXPECT_EQ(c.r2, 0x11111111u);
     }},
};
// clang-format on

class LiveRule : public testing::TestWithParam<RuleCase> {};

// Each case is one function f at 0x80001000, translated alone and run once on a fresh machine.
TEST_P(LiveRule, FollowsTheRecompilersRule) {
    const RuleCase& c = GetParam();
    Context context = assemble_context({{"f", std::string(c.body) + "\njr $31\nnop"}});
    LiveGeneratorOutput output = translate_all(context);
    ASSERT_TRUE(output.good);
    Machine machine(context);
    c.setup(*machine.ctx);
    // Index 0 is f, the only function in the batch.
    machine.run(output.functions[0]);
    // Resets the FPU control state after the run, so a case that wrote FCSR, such as
    // rounding_mode_from_fcsr writing 1, cannot change how later cases and tests round.
    set_cop1_cs(0);
    c.check(*machine.ctx);
}

// Each instance is named after its case's name field, which must be a valid identifier and unique.
INSTANTIATE_TEST_SUITE_P(LiveGenerator, LiveRule, testing::ValuesIn(rule_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Scales a0 by 4, adds it to the table's high half, loads the entry at its low half and jumps
// there. c0 returns 10 and c1 returns 11, through the li in each delay slot. The callers supply
// the table (two entries, c0 then c1) as extra assembly, so any a0 from 2 up falls outside it.
const char* switch_body = R"(
        sll $4,$4,2
        lui $1,%hi(table)
        addu $1,$1,$4
        lw $1,%lo(table)($1)
        jr $1
        nop
    c0: jr $31
        li $2,10
    c1: jr $31
        li $2,11)";

// A table at a known address indexed by a shifted register: the address
// computation folds into the accesses, at their offsets, also for stores and
// for an index in the sign-extended upper half of the word range.
TEST(LiveGenerator, TableAccessesThroughAKnownAddress) {
    // r8 is the table base 0x80001100. With a0 = 3, r9 = 0x8000110C: lw 4 reads 0x80001110
    // (table[4]), and sw 8 writes 0x80001114, which lw 8 reads back. r10 = base + (3 - 8) * 4 =
    // 0x800010EC, below the table.
    const char* body = R"(
        lui $8,0x8000
        ori $8,$8,0x1100
        andi $9,$4,7
        sll $9,$9,2
        addu $9,$8,$9
        lw $2,4($9)
        sw $5,8($9)
        lw $3,8($9)
        addiu $10,$4,-8
        sll $10,$10,2
        addu $10,$8,$10
        lw $11,0($10))";
    Context context = assemble_context({{"f", std::string(body) + "\njr $31\nnop"}});
    LiveGeneratorOutput output = translate_all(context);
    ASSERT_TRUE(output.good);
    Machine machine(context);
    // Sixteen words 0x1000 + i from the table base, plus one word at 0x800010EC that only the
    // negative index reaches.
    for (uint32_t i = 0; i < 16; i++) machine.rdram.set_u32(0x80001100u + 4 * i, 0x1000 + i);
    machine.rdram.set_u32(0x800010ECu, 0xABCD);
    machine.ctx->r4 = 3;
    machine.ctx->r5 = 0x77;
    machine.run(output.functions[0]);
    EXPECT_EQ(machine.ctx->r2, 0x1004u); // table[3 + 1]
    // 0x80001114 is table[5], the word the store reached at offset 8.
    EXPECT_EQ(machine.rdram.u32(0x80001114u), 0x77u);
    EXPECT_EQ(machine.ctx->r3, 0x77u);
    EXPECT_EQ(machine.ctx->r11, 0xABCDu); // table[3 - 8]
}

// The same machine runs twice; only a0 changes between runs, to pick c1 and then c0.
TEST(LiveGenerator, SwitchJumpsThroughItsTable) {
    Context context = assemble_context({{"f", switch_body}}, "table: .word c0, c1");
    LiveGeneratorOutput output = translate_all(context);
    ASSERT_TRUE(output.good);
    // A single table shows that the generator recognised the lw/jr pair as a switch on "table".
    ASSERT_EQ(output.jump_tables.size(), 1u);
    Machine machine(context);
    machine.ctx->r4 = 1;
    machine.run(output.functions[0]);
    EXPECT_EQ(machine.ctx->r2, 11u);
    machine.ctx->r4 = 0;
    machine.run(output.functions[0]);
    EXPECT_EQ(machine.ctx->r2, 10u);
}

// Each trap runs in its own death-test child and must print its line and exit with status 1. For
// mtc0, a0 = 1 makes the status write change bits.
TEST(LiveGeneratorDeathTest, RuntimeTrapsEndTheProcess) {
    const struct {
        const char* body;
        uint64_t a0;
        const char* message;
    } cases[] = {
        {"break", 0, "Encountered break at original vram 0x80001000"},
        {"syscall", 0, "Encountered syscall at original vram 0x80001000"},
        {"mtc0 $4,$12", 1, "Unhandled status register bits changed"},
    };
    for (const auto& c : cases) {
        Context context = assemble_context({{"f", std::string(c.body) + "\njr $31\nnop"}});
        LiveGeneratorOutput output = translate_all(context);
        ASSERT_TRUE(output.good);
        Machine machine(context);
        machine.ctx->r4 = c.a0;
        EXPECT_EXIT(machine.run_reporting_on_stderr(output.functions[0]), testing::ExitedWithCode(1), c.message);
    }

    // a0 = 2 indexes past the table's two entries. The message names f, the jr at offset 0x10 (the
    // fifth instruction) and the table at 0x80001028.
    Context table = assemble_context({{"f", switch_body}}, "table: .word c0, c1");
    LiveGeneratorOutput output = translate_all(table);
    ASSERT_TRUE(output.good);
    Machine machine(table);
    machine.ctx->r4 = 2;
    EXPECT_EXIT(machine.run_reporting_on_stderr(output.functions[0]), testing::ExitedWithCode(1),
                "Switch-case out of bounds in f at 0x80001010 for jump table at 0x80001028");
}

// Two imports are declared so that index 1 ("b") exists. The reloc binds the jal at 0x80001000 to
// that index. No slot is ever filled here, so the call stops and names import 1.
TEST(LiveGeneratorDeathTest, UnfilledSlotNamesItself) {
    Context context = assemble_context({{"f", "jal 0\nnop\njr $31\nnop"}});
    context.add_dependency("*");
    context.add_import_symbol("a", 0);
    context.add_import_symbol("b", 0);
    context.sections[0].relocs = {Reloc{0x80001000, 0, 1, IMPORT_SECTION_INDEX, R_MIPS_26, true}};
    LiveGeneratorOutput output = translate_all(context);
    ASSERT_TRUE(output.good);
    Machine machine(context);
    EXPECT_EXIT(machine.run_reporting_on_stderr(output.functions[0]), testing::ExitedWithCode(1),
                "Call through unfilled slot of import 1");
}

// The section is placed at 0x80200000 and every reloc targets offset 0x8010 or 0x8014 within it.
TEST(LiveGenerator, RelocatedHalvesRebuildTheSectionAddress) {
    // lui/addiu, lw and sw against a section that now lives at 0x80208000;
    // the low half 0x8010 has bit 15 set, so the high half must carry.
    Context context =
        assemble_context({{"f", "lui $2,0\naddiu $2,$2,0\nlui $3,0\nlw $4,0($3)\nsw $4,4($3)\njr $31\nnop"}});
    context.sections[0].relocatable = true;
    // For 0x80208010 the low half, 0x8010, is negative once sign-extended, so the rebuilt high
    // half must be 0x8021: 0x80210000 - 0x7FF0 = 0x80208010.
    context.sections[0].relocs = {
        Reloc{0x80001000, 0x8010, 0, 0, R_MIPS_HI16, false}, Reloc{0x80001004, 0x8010, 0, 0, R_MIPS_LO16, false},
        Reloc{0x80001008, 0x8010, 0, 0, R_MIPS_HI16, false}, Reloc{0x8000100C, 0x8010, 0, 0, R_MIPS_LO16, false},
        Reloc{0x80001010, 0x8014, 0, 0, R_MIPS_LO16, false}};
    // One runtime address per local section, looked up by the reloc's section number (0 here).
    const int32_t section_addresses[] = {int32_t(0x80200000)};
    LiveGeneratorInputs inputs = runtime_inputs();
    inputs.local_section_addresses = section_addresses;
    LiveGeneratorOutput output = translate_all(context, inputs);
    ASSERT_TRUE(output.good);
    Machine machine(context);
    // lw sign-extends this word into r4, and sw writes it 4 bytes on, at the 0x8014 target.
    machine.rdram.set_u32(0x80208010, 0xCAFEF00D);
    machine.run(output.functions[0]);
    EXPECT_EQ(machine.ctx->r2, 0xFFFFFFFF80208010ull);
    EXPECT_EQ(machine.ctx->r4, 0xFFFFFFFFCAFEF00Dull);
    EXPECT_EQ(machine.rdram.u32(0x80208014), 0xCAFEF00Du);
}

// Indexed by hook slot; slots 0 (entry) and 1 (return) are the only ones used.
int hook_calls[2];
void count_hook(uint8_t*, morvex_context*, size_t slot) { hook_calls[slot]++; }
uint32_t last_event;
void record_event(uint8_t*, morvex_context*, uint32_t index) { last_event = index; }
int imported_calls;
// Adds 100 per call, so two calls from r2 = 0 leave 200. imported_calls is a global that only
// ReferenceSlotsKeepTheirDetails resets.
void imported(uint8_t*, morvex_context* ctx) {
    imported_calls++;
    ctx->r2 += 100;
}

// Three jals: the first two go through import 0, and the third goes to event symbol 3. The
// expected event is base_event_index 10 + 3 = 13. The entry and return hooks each fire once for
// function 0.
TEST(LiveGenerator, HooksEventsAndSlots) {
    Context context = assemble_context({{"f", "jal 0\nnop\njal 0\nnop\njal 0\nnop\njr $31\nnop"}});
    context.add_dependency("*");
    context.add_import_symbol("imported", 0);
    context.add_event_symbol("e");
    context.sections[0].relocs = {Reloc{0x80001000, 0, 0, IMPORT_SECTION_INDEX, R_MIPS_26, true},
                                  Reloc{0x80001008, 0, 0, IMPORT_SECTION_INDEX, R_MIPS_26, true},
                                  Reloc{0x80001010, 0, 3, EVENT_SECTION_INDEX, R_MIPS_26, true}};
    LiveGeneratorInputs inputs = runtime_inputs();
    inputs.run_hook = count_hook;
    inputs.entry_func_hooks = {{0, 0}};
    inputs.return_func_hooks = {{0, 1}};
    inputs.trigger_event = record_event;
    inputs.base_event_index = 10;
    LiveGeneratorOutput output = translate_all(context, inputs);
    ASSERT_TRUE(output.good);
    EXPECT_EQ(output.num_reference_symbol_jumps(), 0u);
    // Two call sites are kept under import index 0, one for each jal bound to it.
    EXPECT_EQ(output.import_jumps_by_index.count(0), 2u);
    output.populate_import_symbol_jumps(0, imported);
    // Index 5 has no call site, so this call changes nothing.
    output.populate_import_symbol_jumps(5, imported); // no call sites: ignored

    Machine machine(context);
    machine.run(output.functions[0]);
    EXPECT_EQ(imported_calls, 2);
    EXPECT_EQ(machine.ctx->r2, 200u);
    EXPECT_EQ(last_event, 13u);
    EXPECT_EQ(hook_calls[0], 1);
    EXPECT_EQ(hook_calls[1], 1);
}

// Two jals against the same reference (section 2, offset 0x40) get a slot each, and each slot
// keeps the section and offset it was made for.
TEST(LiveGenerator, ReferenceSlotsKeepTheirDetails) {
    Context context = assemble_context({{"f", "jal 0\nnop\njal 0\nnop\njr $31\nnop"}});
    context.reference_symbols.push_back(ReferenceSymbol{"base_fn", 0, 0x40});
    context.sections[0].relocs = {Reloc{0x80001000, 0x40, 0, 2, R_MIPS_26, true},
                                  Reloc{0x80001008, 0x40, 0, 2, R_MIPS_26, true}};
    LiveGeneratorOutput output = translate_all(context);
    ASSERT_TRUE(output.good);
    ASSERT_EQ(output.num_reference_symbol_jumps(), 2u);
    for (size_t slot = 0; slot < 2; slot++) {
        EXPECT_EQ(output.get_reference_symbol_jump_details(slot).section, 2u);
        EXPECT_EQ(output.get_reference_symbol_jump_details(slot).section_offset, 0x40u);
        output.set_reference_symbol_jump(slot, imported);
    }
    imported_calls = 0;
    Machine machine(context);
    machine.run(output.functions[0]);
    EXPECT_EQ(imported_calls, 2);

    // After the move, only moved holds the batch. The source reports itself empty: not good, no
    // code and no slots.
    LiveGeneratorOutput moved = std::move(output);
    EXPECT_TRUE(moved.good);
    EXPECT_FALSE(output.good);
    EXPECT_EQ(output.code, nullptr);
    EXPECT_EQ(output.num_reference_symbol_jumps(), 0u);
}

using Steps = std::function<void(const LiveGenerator&)>;

// Each case drives the generator by hand inside one function and must leave finish with no code at
// all, not a partial batch.
TEST(LiveGenerator, UnsupportedRequestsFailTheWholeBatch) {
    // clang-format off
    const std::pair<const char*, Steps> cases[] = {
        {"goto_never_placed",
         [](const LiveGenerator& g) { g.emit_goto("L_80001000"); }},
        {"two_open_blocks",
         [](const LiveGenerator& g) {
             // Two conditions are opened before either is closed.
             InstructionContext ctx;
             ConditionalBranchOp op = conditional_branch_ops.at(mips::InstrId::cpu_beq);
             g.emit_branch_condition(op, ctx);
             g.emit_branch_condition(op, ctx);
             g.emit_branch_close();
             g.emit_branch_close();
         }},
        {"close_without_block", [](const LiveGenerator& g) { g.emit_branch_close(); }},
        {"named_call", [](const LiveGenerator& g) { g.emit_named_function_call("static_0_80001000"); }},
        {"switch_target_without_label",
         [](const LiveGenerator& g) {
             // 0x80001000 is never emitted as a label, so the switch has nowhere to go.
             JumpTable table;
             table.vram = 0x80002000;
             table.entries = {0x80001000};
             g.emit_switch(Context(), table, 4);
         }},
        {"ori_with_lo16", [](const LiveGenerator& g) {
             // A LO16 reloc on ori is a request the generator refuses.
             InstructionContext ctx;
             ctx.rt = 2;
             ctx.reloc_type = R_MIPS_LO16;
             g.process_binary_op(binary_ops.at(mips::InstrId::cpu_ori), ctx);
         }},
        {"store_with_hi16", [](const LiveGenerator& g) {
             InstructionContext ctx;
             ctx.reloc_type = R_MIPS_HI16;
             g.process_store_op(store_ops.at(mips::InstrId::cpu_sw), ctx);
         }},
        {"call_to_function_never_started",
         [](const LiveGenerator& g) { g.emit_function_call(Context(), 1); }},
    };
    // clang-format on
    for (const auto& [name, steps] : cases) {
        // Sized for two functions, so that index 1 exists while only f at index 0 is started.
        LiveGenerator generator(2, runtime_inputs());
        generator.emit_function_start("f", 0);
        steps(generator);
        generator.emit_return(Context(), 0);
        generator.emit_function_end();
        LiveGeneratorOutput output = generator.finish();
        EXPECT_FALSE(output.good) << name;
        EXPECT_EQ(output.code, nullptr) << name;
    }

    // A runtime function the inputs lack fails the batch instead of calling address 0.
    const std::pair<const char*, Steps> needing_inputs[] = {
        {"break", [](const LiveGenerator& g) { g.emit_do_break(0x80001000); }},
        {"cfc1", [](const LiveGenerator& g) { g.emit_cop1_cs_read(2); }},
        {"ctc1", [](const LiveGenerator& g) { g.emit_cop1_cs_write(2); }},
    };
    for (const auto& [name, steps] : needing_inputs) {
        // Every runtime entry point is left empty.
        LiveGenerator missing(1, LiveGeneratorInputs{});
        missing.emit_function_start("f", 0);
        steps(missing);
        missing.emit_return(Context(), 0);
        missing.emit_function_end();
        EXPECT_FALSE(missing.finish().good) << name;
    }

    // A goto emitted before its label succeeds once the label is placed. Function 1 is never
    // started, so its pointer stays null and no slots exist.
    LiveGenerator plain(2, runtime_inputs());
    plain.emit_function_start("f", 0);
    plain.emit_goto("L_80001000");
    plain.emit_label("L_80001000");
    plain.emit_return(Context(), 0);
    plain.emit_function_end();
    LiveGeneratorOutput output = plain.finish();
    EXPECT_TRUE(output.good);
    EXPECT_NE(output.functions[0], nullptr);
    EXPECT_EQ(output.functions[1], nullptr);
    EXPECT_TRUE(output.reference_symbol_jumps.empty() && output.import_jumps_by_index.empty());
}

uint64_t shim_value;
// Receives the value the shim was built with as its third argument; setting r2 shows the shim
// shares the caller's context.
void shim_target(uint8_t*, morvex_context* ctx, uint64_t value) {
    shim_value = value;
    ctx->r2 = 5;
}

TEST(LiveGenerator, ShimPassesItsValue) {
    // The shim turns a target with an extra uint64 argument into a plain function pointer that
    // carries 0x123456789. Null RDRAM is passed because shim_target never reads it.
    ShimFunction shim(shim_target, 0x123456789ull);
    auto ctx = morvex::test::make_context();
    shim.get_func()(nullptr, ctx.get());
    EXPECT_EQ(shim_value, 0x123456789ull);
    EXPECT_EQ(ctx->r2, 5u);
}

} // namespace
