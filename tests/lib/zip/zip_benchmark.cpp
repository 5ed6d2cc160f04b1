// Throughput of whole-entry reads, as texture streaming does them.
#include <benchmark/benchmark.h>

#include "morvex_test/zip_builder.h"
#include "zip/zip.h"

namespace {

using morvex::test::Bytes;

// A texture-like entry: 4 MiB of partly repetitive bytes.
const Bytes& sample_content() {
    // Built on first use and shared by all three benchmarks, so each reads the same 4 MiB.
    static const Bytes content = morvex::test::pattern_bytes(4 << 20, 42, true);
    return content;
}

// method 0 builds a stored entry and 8 a deflated one. Any other value builds zstd, and
// BM_ReadZstd passes 93.
void read_entry(benchmark::State& state, uint16_t method) {
    morvex::test::ZipBuilder builder;
    switch (method) {
    case 0: builder.stored("texture.dds", sample_content()); break;
    case 8: builder.deflated("texture.dds", sample_content()); break;
    default: builder.zstd("texture.dds", sample_content()); break;
    }
    const Bytes bytes = builder.build();
    zip::Archive archive;
    if (archive.open_memory(bytes) != zip::Error::None) {
        state.SkipWithError("archive did not open");
        return;
    }
    const zip::Entry& entry = archive.entries()[0];
    // The destination is allocated once, outside the timed loop, so only the read itself is
    // measured.
    Bytes destination(entry.uncompressed_size);
    for (auto _ : state) {
        if (archive.read(entry, destination) != zip::Error::None) {
            state.SkipWithError("read failed");
            return;
        }
        // Keeps the compiler from treating the filled buffer as unused and dropping the read.
        benchmark::DoNotOptimize(destination.data());
    }
    // Reports throughput in uncompressed bytes; for example, 10 iterations of 4 MiB count as 40
    // MiB.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(entry.uncompressed_size));
}

void BM_ReadStored(benchmark::State& state) { read_entry(state, 0); }
void BM_ReadDeflate(benchmark::State& state) { read_entry(state, 8); }
void BM_ReadZstd(benchmark::State& state) { read_entry(state, 93); }

BENCHMARK(BM_ReadStored);
BENCHMARK(BM_ReadDeflate);
BENCHMARK(BM_ReadZstd);

} // namespace
