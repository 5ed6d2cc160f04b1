// Functions whose last instruction is no return, through both back ends: a
// stored mod file may hold them. Control that leaves a function past its end
// goes on in the function of its section that starts there, as the CPU runs
// on into that code; where none starts, the program stops with one line
// naming the function and the address. Nothing else runs: in particular not
// the host code laid out after the function.

#include <gtest/gtest.h>

#include <unistd.h>

#include "N64Morvex/symbol_file.h"
#include "assembled_context.h"
#include "morvex_test/guest_memory.h"
#include "translated_functions.h"

namespace {

using namespace N64Morvex;
using namespace n64morvex_test;

struct EndCase {
    const char* name;
    std::vector<AsmFunction> functions; // laid out in this order from 0x80001000
    const char* entry;
    uint64_t r2;                // what `entry` returns
    const char* stop = nullptr; // or the line the program stops with
};

// clang-format off
const EndCase end_cases[] = {
    // hi lives in a slot of the frame; code running on into another
    // function's host entry would return through that slot.
    {"hi_in_its_frame_slot_then_a_call",
     {{"f", "lui $2,0x4142\nori $2,$2,0x4344\nmthi $2\njal g\nnop"}, {"g", "addiu $2,$2,1\njr $31\nnop"}},
     "f", 0x41424346},
    {"size_zero_runs_the_function_at_its_address",
     {{"f", ""}, {"g", "jr $31\naddiu $2,$0,42"}}, "f", 42},
    {"size_zero_at_the_end_of_its_section_stops",
     {{"g", "jr $31\nnop"}, {"f", ""}}, "f", 0, "Ran off the end of f at original vram 0x80001008"},
    {"the_last_function_without_a_return_stops",
     {{"f", "addiu $2,$0,1"}}, "f", 0, "Ran off the end of f at original vram 0x80001004"},
    {"runs_on_after_a_call",
     {{"f", "jal g\nnop"}, {"h", "addiu $2,$2,1\njr $31\nnop"}, {"g", "addiu $2,$0,5\njr $31\nnop"}}, "f", 6},
    {"delay_slot_in_the_next_function",
     {{"f", "addiu $2,$0,1\njr $31"}, {"g", "addiu $2,$2,100\njr $31\nnop"}}, "f", 101},
    {"delay_slot_past_the_last_function_stops",
     {{"f", "addiu $2,$0,1\njr $31"}}, "f", 0, "Ran off the end of f at original vram 0x80001008"},
    {"branch_taken_at_the_end",
     {{"f", "addiu $2,$0,6\nb 2f\nnop\n1: jr $31\nnop\n2: beq $2,$2,1b"}, {"g", "addiu $2,$2,100\njr $31\nnop"}},
     "f", 106},
    // The call's slot is h; the call returns past it, into k.
    {"call_at_the_end",
     {{"f", "addiu $2,$0,3\njal g"}, {"h", "addiu $2,$2,10"}, {"k", "addiu $2,$2,100\njr $31\nnop"},
      {"g", "jr $31\nsll $2,$2,1"}},
     "f", 126},
    {"likely_branch_not_taken_at_the_end_skips_the_slot",
     {{"f", "addiu $2,$0,1\n1: beql $2,$0,1b"}, {"h", "addiu $2,$2,10"}, {"k", "addiu $2,$2,100\njr $31\nnop"}},
     "f", 101},
};
// clang-format on

class FunctionEnd : public testing::TestWithParam<std::tuple<EndCase, Backend>> {};

TEST_P(FunctionEnd, RunsOnAsTheCpuWouldOrStops) {
    const auto& [c, backend] = GetParam();
    // The functions as a mod loader reads them from the mod's symbol file:
    // the reader keeps them as they are.
    Context assembled = assemble_context(c.functions);
    for (size_t i = 0; i < assembled.functions.size(); i++) assembled.exported_funcs.push_back(i);
    Context context;
    testing::internal::CaptureStdout();
    ModSymbolsError read = parse_mod_symbols(symbols_to_bin_v1(assembled), assembled.rom, {}, context);
    ASSERT_EQ(read, ModSymbolsError::Good) << testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStdout();
    context.rom = assembled.rom;
    TranslatedFunctions translated(backend, context);
    ASSERT_EQ(translated.failure(), "");
    morvex::test::Rdram rdram;
    rdram.write_bytes(context.sections[0].ram_addr, context.rom);
    auto ctx = morvex::test::make_context();
    morvex_func_t* entry = translated.function(c.entry);
    if (c.stop) {
        // The line goes to standard output, which death tests do not read.
        EXPECT_EXIT((dup2(STDERR_FILENO, STDOUT_FILENO), entry(rdram.base(), ctx.get())), testing::ExitedWithCode(1),
                    std::string("^") + c.stop + "\n$");
    } else {
        entry(rdram.base(), ctx.get());
        EXPECT_EQ(ctx->r2, c.r2);
    }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, FunctionEnd,
                         testing::Combine(testing::ValuesIn(end_cases), testing::Values(Backend::Live, Backend::C)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    backend_name(std::get<1>(info.param));
                         });

} // namespace
