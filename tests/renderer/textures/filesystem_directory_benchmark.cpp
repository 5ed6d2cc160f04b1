// A folder pack of tens of thousands of files must list and answer lookups in
// time proportional to its size. Packs of 1k, 10k and 100k files, 100 files to
// a folder; the fitted complexity printed beside the times must not exceed
// N log N.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <fstream>
#include <map>
#include <memory>

#include "morvex_test/temp_folder.h"
#include "vesk_textures/vesk_filesystem.h"

namespace {

namespace fs = std::filesystem;

std::string fileName(int64_t i) { return fmt::format("group{:04}/texture{:06}.png", i / 100, i); }

// One pack per size, made on first use and kept for the whole run.
const fs::path& pack(int64_t count) {
    static std::map<int64_t, std::unique_ptr<morvex::test::TempFolder>> made;
    auto& folder = made[count];
    if (!folder) {
        folder = std::make_unique<morvex::test::TempFolder>();
        for (int64_t i = 0; i < count; i++) {
            if (i % 100 == 0) {
                fs::create_directories(folder->path() / fmt::format("group{:04}", i / 100));
            }
            std::ofstream(folder->path() / fileName(i), std::ios::binary) << "sixteen bytes..";
        }
    }
    return folder->path();
}

void BM_ListFolderPack(benchmark::State& state) {
    const fs::path& root = pack(state.range(0));
    for (auto _ : state) {
        Vesk::FileSystemDirectory directory(root);
        int64_t listed = 0;
        for (auto it = directory.begin(), end = directory.end(); it != end; ++it) {
            listed++;
        }
        if (listed != state.range(0)) {
            state.SkipWithError("the listing missed files");
            return;
        }
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ListFolderPack)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// What pack loading does for each file the database names: the canonical name,
// then whether it exists and its size.
void BM_LookUpEveryFile(benchmark::State& state) {
    const fs::path& root = pack(state.range(0));
    Vesk::FileSystemDirectory directory(root);
    for (auto _ : state) {
        for (int64_t i = 0; i < state.range(0); i++) {
            std::string name = fileName(i);
            if (directory.makeCanonical(name) != name || directory.getSize(name) != 15) {
                state.SkipWithError("a lookup failed");
                return;
            }
        }
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LookUpEveryFile)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

} // namespace
