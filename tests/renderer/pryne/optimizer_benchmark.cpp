// Cost of respecializing the renderer's raster pixel program (what each new
// shader description pays on a compilation thread) and of parsing it once.
#include <pryne/pryne.h>
#include <vesk_programs/vesk_programs.h>

#include <benchmark/benchmark.h>

#include <random>

namespace {

void ParseRasterPixelProgram(benchmark::State& state) {
    pryne::Shader shader;
    for (auto _ : state) {
        benchmark::DoNotOptimize(shader.parse(Vesk::RasterPSSpecConstantBlobSPIRV, Vesk::RasterPSSpecConstantBlobSPIRV_size));
    }
}
BENCHMARK(ParseRasterPixelProgram);

void RespecializeRasterPixelProgram(benchmark::State& state) {
    const pryne::Shader shader(Vesk::RasterPSSpecConstantBlobSPIRV, Vesk::RasterPSSpecConstantBlobSPIRV_size);
    std::vector<pryne::SpecConstant> constants(5);
    std::mt19937 random(5);
    std::vector<uint8_t> output;
    for (auto _ : state) {
        for (uint32_t id = 0; id < constants.size(); ++id) {
            constants[id] = {id, {uint32_t(random())}};
        }
        benchmark::DoNotOptimize(pryne::Optimizer::run(shader, constants.data(), uint32_t(constants.size()), output,
                                                       pryne::Options{}));
    }
}
BENCHMARK(RespecializeRasterPixelProgram);

} // namespace
