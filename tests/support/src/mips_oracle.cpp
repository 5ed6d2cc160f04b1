#include "morvex_test/mips_oracle.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "morvex_test/shell.h"
#include "morvex_test/temp_folder.h"

namespace morvex::test {

std::optional<MipsRun> run_mips_program(const std::string& c_source, MipsAbi abi, std::string* failure) {
    TempFolder folder;
    std::filesystem::path source = folder.write("program.c", c_source);
    std::filesystem::path binary = folder / "program";

    // o32 links the cross compiler's libgcc (MIPS32 objects) as the reference
    // for 64-bit arithmetic helpers; qemu's default CPU runs both.
    std::string abi_flags = abi == MipsAbi::O32 ? "-march=vr4300 -mabi=32 -mfp32" : "-march=vr4300 -mabi=n32";
    std::string libs = abi == MipsAbi::O32 ? "-Wl,--no-warn-mismatch -lgcc" : "";
    std::ostringstream compile;
    compile << "mips-linux-gnu-gcc " << abi_flags
            << " -mno-abicalls -fno-pic -nostdlib -ffreestanding -mno-check-zero-division -O1 -static"
            << " -I" << MORVEX_MIPS_PRELUDE_DIR << " -o " << binary << ' ' << source << ' ' << libs;
    ShellResult compiled = run_shell(compile.str());
    if (compiled.status != 0) {
        if (failure) *failure = compiled.output;
        return std::nullopt;
    }

    std::string emulator = abi == MipsAbi::O32 ? "qemu-mips" : "qemu-mipsn32 -cpu 5KEf";
    MipsRun run;
    // Standard error is kept apart so that emulator messages never mix with the
    // program's output.
    std::filesystem::path errors = folder / "stderr.txt";
    ShellResult ran = run_shell_stdout(emulator + " " + binary.string() + " 2>" + errors.string());
    run.exit_status = ran.status;
    run.output = std::move(ran.output);
    std::ifstream error_stream(errors);
    run.diagnostic.assign(std::istreambuf_iterator<char>(error_stream), {});
    return run;
}

} // namespace morvex::test
