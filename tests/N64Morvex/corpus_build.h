#pragma once
// A C program built into a mod the way a mod tool would: compiled for the
// VR4300, linked at a KSEG0 address, described by an N64MSYMS file; and the
// same object code run under qemu-mips.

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
// The optimisation level is chosen per build (CorpusOptions).
inline constexpr const char* corpus_flags =
    "-march=vr4300 -mabi=32 -mfp32 -mno-abicalls -fno-pic -mno-check-zero-division -ffreestanding "
    "-fno-builtin -fno-tree-loop-distribute-patterns -fno-math-errno";
// 64-bit registers and a 64-bit FPU (odd float registers are registers of their own).
inline constexpr const char* corpus_flags_n32 =
    "-march=vr4300 -mabi=n32 -mno-abicalls -fno-pic -G0 -mno-check-zero-division -ffreestanding "
    "-fno-builtin -fno-tree-loop-distribute-patterns -fno-math-errno";

struct CorpusOptions {
    std::string optimisation = "-O2";
    // 64-bit code run by qemu-mipsn32.
    bool n32 = false;
    // One mod section each for code, read-only data and data, with the
    // relocations between them, as a mod tool links a program of several
    // sections; otherwise everything in one section without relocations.
    bool separate_sections = false;
};

struct CorpusBuild {
    std::vector<uint8_t> image;
    std::vector<uint8_t> mod_symbols; // "mod_syms.bin"
    std::map<std::string, morvex::test::SymbolInfo> symbols;
    std::vector<std::string> section_names; // ELF names of the mod's sections, by section index
    std::vector<uint64_t> reference_results; // from qemu-mips
    std::string failure;
};

// `source` is a file path; `qemu_main` the file with test_main, or empty to
// skip the qemu run.
std::unique_ptr<CorpusBuild> build_corpus(const std::string& source, const std::string& qemu_main,
                                          const CorpusOptions& options = {});

// The context a mod loader makes from the mod's two files.
N64Morvex::Context load_mod(const CorpusBuild& build);

// Each section's link address, where a loader that keeps the link layout
// places it.
std::vector<int32_t> link_addresses(const N64Morvex::Context& context);

// What the mod loader does before code runs: copies each section's bytes to
// the address it is placed at and applies the R_MIPS_32 relocations (words
// that hold addresses inside the mod) for the sections' new places.
void place_sections(morvex::test::Rdram& rdram, const N64Morvex::Context& context,
                    const std::vector<int32_t>& placed);

// A live-translated batch of every function of a context, with the lookup
// that generated code uses for computed calls. The section addresses are the
// link addresses unless the inputs name others.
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
    std::vector<int32_t> section_addresses_;
    N64Morvex::LiveGeneratorOutput output_;
    std::unordered_map<uint32_t, morvex_func_t*> by_vram_;
};

std::vector<uint64_t> read_results(const morvex::test::Rdram& rdram, const CorpusBuild& build);

} // namespace n64morvex_test
