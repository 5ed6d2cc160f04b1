#include "morvex_test/mips_oracle.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace morvex::test {
namespace {

// Runs a shell command, returning its exit status and its standard output (with
// standard error too unless the command redirects it).
std::pair<int, std::string> run_command(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {-1, "popen failed"};
    }
    std::array<char, 4096> chunk;
    size_t count;
    while ((count = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
        output.append(chunk.data(), count);
    }
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::filesystem::path make_work_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvex-mips-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

} // namespace

std::optional<MipsRun> run_mips_program(const std::string& c_source, MipsAbi abi, std::string* failure) {
    std::filesystem::path folder = make_work_folder();
    if (folder.empty()) {
        if (failure) *failure = "cannot create a work folder";
        return std::nullopt;
    }
    std::filesystem::path source = folder / "program.c";
    std::filesystem::path binary = folder / "program";
    std::ofstream(source) << c_source;

    // o32 links the cross compiler's libgcc (MIPS32 objects) as the reference
    // for 64-bit arithmetic helpers; qemu's default CPU runs both.
    std::string abi_flags = abi == MipsAbi::O32 ? "-march=vr4300 -mabi=32 -mfp32" : "-march=vr4300 -mabi=n32";
    std::string libs = abi == MipsAbi::O32 ? "-Wl,--no-warn-mismatch -lgcc" : "";
    std::ostringstream compile;
    compile << "mips-linux-gnu-gcc " << abi_flags
            << " -mno-abicalls -fno-pic -nostdlib -ffreestanding -mno-check-zero-division -O1 -static"
            << " -I" << MORVEX_MIPS_PRELUDE_DIR << " -o " << binary << ' ' << source << ' ' << libs << " 2>&1";
    auto [compile_status, compile_output] = run_command(compile.str());
    if (compile_status != 0) {
        if (failure) *failure = compile_output;
        std::filesystem::remove_all(folder);
        return std::nullopt;
    }

    std::string emulator = abi == MipsAbi::O32 ? "qemu-mips" : "qemu-mipsn32 -cpu 5KEf";
    MipsRun run;
    // Standard error is kept apart so that emulator messages never mix with the
    // program's output.
    std::filesystem::path errors = folder / "stderr.txt";
    std::tie(run.exit_status, run.output) = run_command(emulator + " " + binary.string() + " 2>" + errors.string());
    std::ifstream error_stream(errors);
    run.diagnostic.assign(std::istreambuf_iterator<char>(error_stream), {});
    std::filesystem::remove_all(folder);
    return run;
}

} // namespace morvex::test
