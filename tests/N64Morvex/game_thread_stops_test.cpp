// Translated code that cannot go on stops the program from the game thread
// running it, while the runtime's other threads run and the output goes into
// a pipe: the stop's line comes out whole and the process ends with status 1,
// never by an abort that loses both.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "assembled_context.h"
#include "corpus_build.h"
#include "morvex_test/game_thread_stop.h"

namespace {

using namespace N64Morvex;
using namespace n64morvex_test;

struct StopCase {
    const char* name;
    std::vector<AsmFunction> functions; // laid out from 0x80001000; the first runs
    std::function<void(Context&)> link; // what the mod loader would have set, or empty
    const char* line;
};

void import_two_symbols_called_through_the_second(Context& context) {
    context.add_dependency("*");
    context.add_import_symbol("a", 0);
    context.add_import_symbol("b", 0);
    context.sections[0].relocs = {Reloc{0x80001000, 0, 1, IMPORT_SECTION_INDEX, R_MIPS_26, true}};
}

// clang-format off
const StopCase stop_cases[] = {
    {"ran_off_the_end", {{"f", "addiu $2,$0,1"}}, {}, "Ran off the end of f at original vram 0x80001004\n"},
    {"calls_without_end", {{"f", "jal f\nnop\njr $31\nnop"}}, {},
     "Calls nested too deep for the host stack on entering f\n"},
    {"break", {{"f", "break\njr $31\nnop"}}, {}, "Encountered break at original vram 0x80001000\n"},
    {"syscall", {{"f", "syscall\njr $31\nnop"}}, {}, "Encountered syscall at original vram 0x80001000\n"},
    {"unfilled_import_slot", {{"f", "jal 0\nnop\njr $31\nnop"}}, import_two_symbols_called_through_the_second,
     "Call through unfilled slot of import 1\n"},
};
// clang-format on

TEST(GameThreadStops, TranslatedCodeEndsTheProcessWithItsLine) {
    for (const StopCase& c : stop_cases) {
        SCOPED_TRACE(c.name);
        Context context = assemble_context(c.functions);
        if (c.link) c.link(context);
        LiveBatch batch(context);
        ASSERT_TRUE(batch.good());
        morvex_func_t* entry = batch.function(c.functions.front().name);
        tessavarine::test::expect_stop_on_game_thread(
            [entry](uint8_t* rdram, morvex_context* ctx) { entry(rdram, ctx); }, c.line);
    }
}

} // namespace
