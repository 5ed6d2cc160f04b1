// Reading a mod symbol file must cost time in proportion to its size, also
// for files of many small sections (mod files come from anyone). Each case
// reads a file at three sizes a factor of ten apart; the fitted complexity
// printed beside the times must not exceed N log N.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "N64Morvex/symbol_file.h"

namespace {

using namespace N64Morvex;

struct ModFiles {
    std::vector<uint8_t> symbols;
    std::vector<uint8_t> image;
};

// A mod of `function_count` one-instruction functions, `per_section` to a
// section, each section with one relocation.
ModFiles make_mod(size_t function_count, size_t per_section) {
    Context context;
    size_t section_count = (function_count + per_section - 1) / per_section;
    uint32_t rom = 0;
    for (size_t s = 0; s < section_count; s++) {
        size_t count = std::min(per_section, function_count - s * per_section);
        Section section;
        section.rom_addr = rom;
        section.ram_addr = 0x80000000u + rom;
        section.size = uint32_t(4 * count);
        Reloc reloc;
        reloc.address = section.ram_addr;
        reloc.type = R_MIPS_LO16;
        reloc.target_section = uint16_t(s);
        section.relocs.push_back(reloc);
        context.section_functions.emplace_back();
        for (size_t f = 0; f < count; f++) {
            Function function;
            function.vram = section.ram_addr + uint32_t(4 * f);
            function.rom_addr = section.rom_addr + uint32_t(4 * f);
            function.words.resize(1);
            function.section_index = uint16_t(s);
            context.section_functions.back().push_back(context.functions.size());
            context.functions.push_back(std::move(function));
        }
        context.sections.push_back(std::move(section));
        rom += uint32_t(4 * count);
    }
    ModFiles files{symbols_to_bin_v1(context), std::vector<uint8_t>(rom, 0)};
    if (files.symbols.empty()) {
        std::fprintf(stderr, "could not write the symbol file\n");
        std::abort();
    }
    return files;
}

const ModFiles& mod(size_t function_count, size_t per_section) {
    static std::map<std::pair<size_t, size_t>, ModFiles> made;
    auto key = std::make_pair(function_count, per_section);
    auto found = made.find(key);
    if (found == made.end()) {
        found = made.emplace(key, make_mod(function_count, per_section)).first;
    }
    return found->second;
}

void read(benchmark::State& state, size_t per_section) {
    size_t count = size_t(state.range(0));
    const ModFiles& files = mod(count, per_section);
    for (auto _ : state) {
        Context context;
        if (parse_mod_symbols(files.symbols, files.image, {}, context) != ModSymbolsError::Good) {
            state.SkipWithError("the reader refused the file");
            return;
        }
        benchmark::DoNotOptimize(context.functions.data());
        // Freeing the context is not reading.
        state.PauseTiming();
        context = Context();
        state.ResumeTiming();
    }
    state.SetComplexityN(int64_t(count));
    state.SetBytesProcessed(int64_t(state.iterations() * files.symbols.size()));
}

// One function per section, the shape that was quadratic, up to the 65500
// sections that 16-bit section indices can name.
void BM_ReadOneFunctionPerSection(benchmark::State& state) { read(state, 1); }
BENCHMARK(BM_ReadOneFunctionPerSection)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// Large mods in sections of 4096 functions.
void BM_ReadSectionsOf4096Functions(benchmark::State& state) { read(state, 4096); }
BENCHMARK(BM_ReadSectionsOf4096Functions)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

} // namespace
