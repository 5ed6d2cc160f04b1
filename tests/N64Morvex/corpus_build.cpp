/*
 * Builds a freestanding C corpus into a MIPS mod image with its symbol file and, optionally, a
 * reference run under qemu, then lets a test recompile and run that mod. build_corpus compiles the
 * source once, links the object with a linker script into mod.elf, turns its sections into the
 * image and a Context, registers every sized function, and serialises the symbols. load_mod parses
 * those bytes back into a Context that LiveBatch recompiles function by function. Before running,
 * a test calls place_sections to copy and relocate the sections in RDRAM and activate() so
 * computed calls find this batch; read_results then reads the program's results array back.
 */
#include "corpus_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "N64Morvex/live_recompiler_init.h"
#include "N64Morvex/recompiler.h"
#include "N64Morvex/symbol_file.h"
#include "morvex/cpu_state.h"
#include "morvex/traps.h"
#include "morvex_test/mips_mod_image.h"

namespace n64morvex_test {

using namespace N64Morvex;
using morvex::test::TempFolder;

namespace {

// Discarded by both layouts: what a mod image does not carry.
#define CORPUS_DISCARDS "/DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.comment) *(.gnu.attributes) *(.note*) *(.mdebug*) }"

// Everything lands in one output section at 0x80400000, so the mod has a single section that runs
// at its link address.
constexpr const char* one_section_script = R"(
SECTIONS {
    . = 0x80400000;
    .mod : { *(.text*) *(.rodata*) *(.data*) *(.sdata*) *(.sbss*) *(.bss*) *(COMMON) }
    )" CORPUS_DISCARDS R"(
}
)";

// Code, read-only data and writable data become three sections, with the last two aligned to 16
// bytes.
constexpr const char* separate_sections_script = R"(
SECTIONS {
    . = 0x80400000;
    .text : { *(.text*) }
    .rodata ALIGN(16) : { *(.rodata*) }
    .data ALIGN(16) : { *(.data*) *(.sdata*) *(.sbss*) *(.bss*) *(COMMON) }
    )" CORPUS_DISCARDS R"(
}
)";

} // namespace

std::unique_ptr<CorpusBuild> build_corpus(const std::string& source, const std::string& qemu_main,
                                          const CorpusOptions& options) {
    auto build = std::make_unique<CorpusBuild>();
    // Small data would be reached through gp, which a mod does not set up.
    const std::string flags_base =
        std::string(options.n32 ? corpus_flags_n32 : corpus_flags) + " -G0 " + options.optimisation;
    TempFolder folder;
    std::ofstream(folder / "mod.ld") << (options.separate_sections ? separate_sections_script : one_section_script);
    // The object is compiled once and linked twice, for the mod and for the qemu program, so both
    // run the same code.
    if (auto failure = morvex::test::mips_gcc(source, flags_base + " -c", folder / "corpus.o")) {
        build->failure = *failure;
        return build;
    }
    // -Wl,-q keeps the relocations in the linked file. -e run_all gives the entry, since -nostdlib
    // links no start file.
    if (auto failure = morvex::test::mips_gcc(folder / "corpus.o",
                                              flags_base + " -nostdlib -static -Wl,-q -Wl,--build-id=none "
                                                           "-Wl,-e,run_all -T " + (folder / "mod.ld").string(),
                                              folder / "mod.elf")) {
        build->failure = *failure;
        return build;
    }
    build->symbols = morvex::test::read_symbols(folder / "mod.elf");

    // The symbol file: every function exported under its name.
    Context context;
    std::vector<std::string> names =
        options.separate_sections ? std::vector<std::string>{".text", ".rodata", ".data"} : std::vector<std::string>{".mod"};
    // One section at its link address has nothing to relocate.
    build->failure =
        morvex::test::describe_mod_sections(folder / "mod.elf", names, options.separate_sections, build->image, context);
    // The check runs only when the sections were described without error, since sections[0] is
    // read only then.
    if (build->failure.empty() && context.sections[0].ram_addr != corpus_base) {
        build->failure = "the code does not start at the corpus address";
    }
    if (!build->failure.empty()) {
        return build;
    }
    build->section_names = names;
    std::vector<std::pair<uint32_t, std::string>> functions;
    // Only function symbols with a nonzero size count, so each piece the fall_through assembly
    // ends with .size becomes a function of its own.
    for (const auto& [name, symbol] : build->symbols) {
        if (symbol.function && symbol.size > 0) {
            functions.emplace_back(symbol.address, name);
        }
    }
    // The pairs sort by address first, so functions are added in address order within each
    // section.
    std::sort(functions.begin(), functions.end());
    for (const auto& [address, name] : functions) {
        std::optional<size_t> section = morvex::test::section_holding(context, address);
        if (!section) {
            build->failure = "function " + name + " outside the mod";
            return build;
        }
        Function function;
        function.vram = address;
        // The function's offset in its section is added to the section's image offset: a section
        // linked at 0x80400000 with rom_addr 0 puts a function at 0x80400040 at image offset 0x40.
        function.rom_addr = context.sections[*section].rom_addr + (address - context.sections[*section].ram_addr);
        function.section_index = uint16_t(*section);
        function.name = name;
        // One entry per 4-byte instruction, sized from the symbol's byte size. The entries stay
        // zero here.
        function.words.resize(build->symbols[name].size / 4);
        // The index is taken before the push_back, so it is the new function's index in all three
        // lists.
        context.section_functions[*section].push_back(context.functions.size());
        context.exported_funcs.push_back(context.functions.size());
        context.functions.push_back(std::move(function));
    }
    build->mod_symbols = symbols_to_bin_v1(context);

    // An empty qemu_main skips the reference run, and reference_results stays empty.
    if (!qemu_main.empty()) {
        std::string flags =
            flags_base + " -nostdlib -static -I" + morvex::test::mips_prelude_dir().string() + " " + qemu_main;
        if (auto failure = morvex::test::mips_gcc(folder / "corpus.o", flags, folder / "program")) {
            build->failure = *failure;
            return build;
        }
        // n32 code needs the n32 emulator and a 64-bit CPU model.
        std::string emulator = options.n32 ? "qemu-mipsn32 -cpu 5KEf " : "qemu-mips ";
        auto run = morvex::test::run_shell(emulator + (folder / "program").string());
        if (run.status != 0) {
            build->failure = "qemu-mips failed: " + run.output;
            return build;
        }
        std::istringstream lines(run.output);
        std::string line;
        // Each output line is read as hexadecimal; std::stoull throws on a line that is not a
        // number.
        while (std::getline(lines, line)) {
            build->reference_results.push_back(std::stoull(line, nullptr, 16));
        }
    }
    return build;
}

Context load_mod(const CorpusBuild& build) {
    Context context;
    // The parser's stdout is captured so its messages appear only in the failure text of the check
    // below.
    testing::internal::CaptureStdout();
    ModSymbolsError error = parse_mod_symbols(build.mod_symbols, build.image, {}, context);
    std::string messages = testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, ModSymbolsError::Good) << messages;
    context.all_reference_sections_relocatable = true;
    context.skip_r26_addend_check = true;
    context.rom = build.image;
    return context;
}

namespace {

// Computed calls of the batch under test.
const std::unordered_map<uint32_t, morvex_func_t*>* active_functions = nullptr;

// Keys are placed addresses. vram arrives as int32_t, so 0x80400000 comes in negative and is cast
// back to uint32_t. An address with no function prints a message and exits the process.
morvex_func_t* lookup(int32_t vram) {
    auto found = active_functions->find(uint32_t(vram));
    if (found == active_functions->end()) {
        std::printf("Failed to find function at 0x%08X\n", uint32_t(vram));
        std::exit(1);
    }
    return found->second;
}

} // namespace

// These are the sections' link addresses, used as the default placement.
std::vector<int32_t> link_addresses(const Context& context) {
    std::vector<int32_t> addresses;
    for (const Section& section : context.sections) {
        addresses.push_back(int32_t(section.ram_addr));
    }
    return addresses;
}

// All sections are copied before any word is patched, so no later copy overwrites a relocated
// word. Each R_MIPS_32 word without a reference symbol gains its target section's move. A target
// linked at 0x80400100 and placed at 0x80500100 adds 0x100000; unsigned wrap-around handles moves
// downward.
void place_sections(morvex::test::Rdram& rdram, const Context& context, const std::vector<int32_t>& placed) {
    for (size_t i = 0; i < context.sections.size(); i++) {
        const Section& section = context.sections[i];
        rdram.write_bytes(uint32_t(placed[i]),
                          std::span<const uint8_t>(context.rom).subspan(section.rom_addr, section.size));
    }
    for (size_t i = 0; i < context.sections.size(); i++) {
        for (const Reloc& reloc : context.sections[i].relocs) {
            if (reloc.type != R_MIPS_32 || reloc.reference_symbol) continue;
            uint32_t address = uint32_t(placed[i]) + (reloc.address - context.sections[i].ram_addr);
            uint32_t moved = uint32_t(placed[reloc.target_section]) - context.sections[reloc.target_section].ram_addr;
            rdram.set_u32(address, rdram.u32(address) + moved);
        }
    }
}

// Only the callbacks the caller left empty get defaults. The default placement points into
// section_addresses_, which lives as long as the batch.
LiveBatch::LiveBatch(const Context& context, LiveGeneratorInputs inputs)
    : context_(context), section_addresses_(link_addresses(context)) {
    live_recompiler_init();
    if (!inputs.get_function) inputs.get_function = lookup;
    if (!inputs.switch_error) inputs.switch_error = switch_error;
    if (!inputs.do_break) inputs.do_break = do_break;
    if (!inputs.cop0_status_read) inputs.cop0_status_read = cop0_status_read;
    if (!inputs.cop0_status_write) inputs.cop0_status_write = cop0_status_write;
    if (!inputs.set_cop1_cs) inputs.set_cop1_cs = set_cop1_cs;
    if (!inputs.get_cop1_cs) inputs.get_cop1_cs = get_cop1_cs;
    if (!inputs.local_section_addresses) inputs.local_section_addresses = section_addresses_.data();
    LiveGenerator generator(context.functions.size(), inputs);
    for (size_t i = 0; i < context.functions.size(); i++) {
        std::ostringstream stream;
        bool ok = recompile_function_live(generator, context, i, stream, {}, true);
        EXPECT_TRUE(ok) << context.functions[i].name;
        // The first function that fails to recompile stops the constructor; later functions are
        // not tried and generator.finish() is not called.
        if (!ok) return;
    }
    output_ = generator.finish();
    // Computed calls reach a function where its section is placed.
    for (size_t i = 0; i < context.functions.size() && output_.good; i++) {
        const Function& function = context.functions[i];
        const Section& section = context.sections[function.section_index];
        uint32_t placed = uint32_t(inputs.local_section_addresses[function.section_index]);
        // The key is where the function sits once placed: a function linked at 0x80400040, in a
        // section linked at 0x80400000 and placed at 0x80600000, is keyed 0x80600040.
        by_vram_[placed + (function.vram - section.ram_addr)] = output_.functions[i];
    }
}

// Linear search by name; the first match wins and nullptr means no function has that name.
morvex_func_t* LiveBatch::function(const std::string& name) const {
    for (size_t i = 0; i < context_.functions.size(); i++) {
        if (context_.functions[i].name == name) return output_.functions[i];
    }
    return nullptr;
}

// active_functions is a single global, so only the most recently activated batch answers computed
// calls, and that batch must outlive them.
void LiveBatch::activate() const { active_functions = &by_vram_; }

// Both symbols are read at their link addresses. At most 2048 eight-byte results are read,
// whatever result_count holds.
std::vector<uint64_t> read_results(const morvex::test::Rdram& rdram, const CorpusBuild& build) {
    uint32_t count = rdram.u32(build.symbols.at("result_count").address);
    uint32_t address = build.symbols.at("results").address;
    std::vector<uint64_t> values;
    for (uint32_t i = 0; i < count && i < 2048; i++) {
        values.push_back(rdram.u64(address + 8 * i));
    }
    return values;
}

} // namespace n64morvex_test
