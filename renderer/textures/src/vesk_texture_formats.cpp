// The hardware format of each DXGI format number a DDS file or a low-mip cache
// record may name. DXGI numbers without a hardware counterpart (packed 10- and
// 11-bit formats, sRGB RGBA8, the depth-stencil families, 16-bit BGR formats,
// BGRX) give the unknown format.
#include "vesk_textures/vesk_texture_cache.h"

#include <array>

namespace Vesk {

namespace {

using sorvo::RenderFormat;

struct FormatRun {
    uint32_t firstDXGI;
    uint32_t lastDXGI;
    uint32_t firstRender;
};

// Consecutive DXGI numbers map to consecutive render formats within a run.
constexpr FormatRun Runs[] = {
    {1, 18, 1},   // R32G32B32A32, R32G32B32, R16G16B16A16, R32G32
    {27, 28, 19}, // R8G8B8A8 typeless, unorm
    {30, 32, 21}, // R8G8B8A8 uint, snorm, sint
    {33, 38, 25}, // R16G16
    {39, 40, 31}, // R32_TYPELESS, D32_FLOAT
    {41, 43, 34}, // R32 float, uint, sint
    {48, 64, 37}, // R8G8, R16, D16_UNORM, R8
    {70, 84, 54}, // BC1 to BC5
    {87, 87, 24}, // B8G8R8A8_UNORM
    {94, 99, 69}, // BC6H, BC7
};

constexpr std::array<RenderFormat, 100> Table = [] {
    std::array<RenderFormat, 100> table{};
    for (const FormatRun& run : Runs) {
        for (uint32_t dxgi = run.firstDXGI; dxgi <= run.lastDXGI; dxgi++) {
            table[dxgi] = RenderFormat(run.firstRender + (dxgi - run.firstDXGI));
        }
    }
    return table;
}();

} // namespace

sorvo::RenderFormat toRenderFormat(uint32_t dxgiFormat) {
    return dxgiFormat < Table.size() ? Table[dxgiFormat] : RenderFormat::UNKNOWN;
}

} // namespace Vesk
