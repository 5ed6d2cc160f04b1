#pragma once
// A C program built into a mod the way a mod tool would: compiled for the
// VR4300, linked at a KSEG0 address into one section, described by an
// N64MSYMS file; and the same object code run under qemu-mips.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "N64Morvex/context.h"
#include "N64Morvex/live_generator.h"
#include "morvex_test/guest_memory.h"
#include "morvex_test/mips_toolchain.h"

namespace n64morvex_test {

inline constexpr uint32_t corpus_base = 0x80400000;
inline constexpr const char* corpus_flags =
    "-march=vr4300 -mabi=32 -mfp32 -mno-abicalls -fno-pic -O2 -mno-check-zero-division -ffreestanding "
    "-fno-builtin -fno-tree-loop-distribute-patterns -fno-math-errno";
// 64-bit registers and a 64-bit FPU (odd float registers are registers of their own).
inline constexpr const char* corpus_flags_n32 =
    "-march=vr4300 -mabi=n32 -mno-abicalls -fno-pic -G0 -O2 -mno-check-zero-division -ffreestanding "
    "-fno-builtin -fno-tree-loop-distribute-patterns -fno-math-errno";

struct CorpusBuild {
    std::vector<uint8_t> image;
    std::vector<uint8_t> mod_symbols; // "mod_syms.bin"
    std::map<std::string, morvex::test::SymbolInfo> symbols;
    std::vector<uint64_t> reference_results; // from qemu-mips
    std::string failure;
};

// `source` is a file path; `qemu_main` the file with test_main, or empty to
// skip the qemu run. `n32` builds 64-bit code run by qemu-mipsn32.
std::unique_ptr<CorpusBuild> build_corpus(const std::string& source, const std::string& qemu_main, bool n32 = false);

// The context a mod loader makes from the mod's two files.
N64Morvex::Context load_mod(const CorpusBuild& build);

// A live-translated batch of every function of a context, with the lookup
// that generated code uses for computed calls.
class LiveBatch {
public:
    explicit LiveBatch(const N64Morvex::Context& context, N64Morvex::LiveGeneratorInputs inputs = {});
    bool good() const { return output_.good; }
    morvex_func_t* function(const std::string& name) const;
    N64Morvex::LiveGeneratorOutput& output() { return output_; }
    // Makes this batch's functions the ones computed calls find.
    void activate() const;

private:
    const N64Morvex::Context& context_;
    int32_t section_address_;
    N64Morvex::LiveGeneratorOutput output_;
    std::unordered_map<uint32_t, morvex_func_t*> by_vram_;
};

std::vector<uint64_t> read_results(const morvex::test::Rdram& rdram, const CorpusBuild& build);

} // namespace n64morvex_test
