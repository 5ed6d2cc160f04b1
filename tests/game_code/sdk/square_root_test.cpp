#include <gtest/gtest.h>

#include <bit>
#include <sstream>
#include <string>

#include "game_sdk/functions.h"
#include "morvex/cpu_state.h"
#include "morvex_test/guest_memory.h"
#include "morvex_test/mips_oracle.h"

namespace quellmar {
namespace {

// Inputs whose roots round differently by mode, plus the exact and the
// boundary cases. Negative inputs are left out: the console's default NaN
// differs from the host's, and the game takes no root of a negative length.
const uint32_t inputs[] = {0x40000000u /* 2 */, 0x40400000u /* 3 */,   0x3DCCCCCDu /* 0.1 */, 0x41100000u /* 9 */,
                           0x00000001u,         0x007FFFFFu,           0x7F7FFFFFu,           0x00000000u,
                           0x80000000u,         0x7F800000u /* inf */, 0x3F800001u,           0x4B7FFFFFu};

// The game's sqrtf gives the bits of the console's sqrt.s in each of the FPU's
// four rounding modes.
TEST(SquareRoot, MatchesTheFpuInEveryRoundingMode) {
    std::ostringstream program;
    program << "#include \"prelude.h\"\nstatic const unsigned int inputs[] = {";
    for (uint32_t bits : inputs) program << bits << "u,";
    program << R"(};
int test_main(void) {
    for (unsigned int mode = 0; mode < 4; mode++) {
        __asm__ volatile("ctc1 %0, $31" : : "r"(mode));
        for (unsigned int i = 0; i < sizeof(inputs) / sizeof(inputs[0]); i++) {
            float x, r;
            __builtin_memcpy(&x, &inputs[i], 4);
            __asm__ volatile("sqrt.s %0, %1" : "=f"(r) : "f"(x));
            unsigned int bits;
            __builtin_memcpy(&bits, &r, 4);
            put_hex32(bits); put_text(" ");
        }
    }
    __asm__ volatile("ctc1 %0, $31" : : "r"(0));
    return 0;
}
)";
    std::string failure;
    auto run = morvex::test::run_mips_program(program.str(), morvex::test::MipsAbi::O32, &failure);
    ASSERT_TRUE(run.has_value()) << failure;
    ASSERT_EQ(run->exit_status, 0) << run->diagnostic;

    auto ctx = morvex::test::make_context();
    std::string host;
    for (uint32_t mode = 0; mode < 4; mode++) {
        set_cop1_cs(mode);
        for (uint32_t bits : inputs) {
            ctx->f12.fl = std::bit_cast<float>(bits);
            sqrtf_morvex(nullptr, ctx.get());
            char text[10];
            std::snprintf(text, sizeof(text), "%08X ", std::bit_cast<uint32_t>(ctx->f0.fl));
            host += text;
        }
    }
    set_cop1_cs(0);
    EXPECT_EQ(host, run->output);
}

} // namespace
} // namespace quellmar
