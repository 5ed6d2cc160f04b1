#pragma once
// Reference results from real MIPS code: a freestanding C program is built with
// the MIPS cross compiler and run under qemu user emulation. The program
// includes "prelude.h", defines `int test_main(void)` and prints with put_text,
// put_hex32 and put_hex64.

#include <optional>
#include <string>

namespace morvex::test {

enum class MipsAbi {
    O32, // 32-bit registers, run by qemu-mips (VR4300 code, libgcc linked)
    N32, // 64-bit registers (ld/sd, ldl/ldr ...), run by qemu-mipsn32
};

struct MipsRun {
    int exit_status = -1;
    std::string output;     // what the program wrote to standard output
    std::string diagnostic; // compiler or emulator messages when something failed
};

// Builds and runs `c_source`. Returns nothing when the build failed (the
// diagnostic is in `failure`).
std::optional<MipsRun> run_mips_program(const std::string& c_source, MipsAbi abi = MipsAbi::O32,
                                        std::string* failure = nullptr);

} // namespace morvex::test
