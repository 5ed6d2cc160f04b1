#pragma once
// Drawing with the raster programs on lavapipe: the raster pipeline layout
// (four sets and the 32-byte push constants), the bounded texture tables this
// device needs, the per-draw records, and the two ways of drawing one
// description: the dynamic ubershader, and the specialization-constant
// programs respecialized for it. The pipeline state follows the raster shader
// rules (depth, culling, blending with the second source's alpha, coverage
// accumulation).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "programs_on_device.h"
#include "pryne/pryne.h"
#include "vesk_programs/vesk_shader_program.h"
#include "vesk_programs/vesk_raster_descriptor_sets.h"
#include "vesk_programs/vesk_shader_records.h"

namespace Vesk::test {

struct RasterVertex {
    hlsl::float4 position;
    hlsl::float2 texCoord;
    hlsl::float4 color;
};

// One draw: the five words, its records and its triangles.
struct RasterDraw {
    interop::RenderParams words;
    interop::RDPParams rdp;
    std::array<interop::RDPTile, 8> rdpTiles = {};
    std::array<interop::GPUTile, 8> gpuTiles = {};
    interop::RenderIndices indices;
    // The push constants' index of the draw's RenderIndices.
    uint32_t renderIndex = 0;
    interop::FrameParams frame;
    interop::FramebufferParams framebuffer;
    std::vector<RasterVertex> vertices;
};

// The fixed-function state a description implies.
struct RasterState {
    bool alphaBlend = false;
    bool culling = false;
    bool noDepthClip = false;
    bool zCmp = false;
    bool zUpd = false;
    bool cvgAdd = false;
};

RasterState rasterStateOf(const interop::RenderParams& words);

struct RasterImage {
    std::vector<uint32_t> color;
    std::vector<float> depth;
};

class RasterHarness : public ProgramsOnDevice {
public:
    static constexpr uint32_t Size = 32;
    static constexpr uint32_t TextureSize = 16;

    // 1, or 4 for multisampled targets: the multisampled programs then read a
    // multisampled background, the targets start cleared to one colour and
    // depth, and an image holds the resolved colour and no depth.
    explicit RasterHarness(uint32_t sampleCount = 1) : sampleCount(sampleCount) {}

    void SetUp() override;
    void TearDown() override;

    // The image a draw leaves over the scene's starting colour and depth.
    RasterImage drawDynamic(const RasterDraw& draw);
    // Pixels whose colour or depth the draw changed.
    uint32_t changedPixels(const RasterImage& image) const;
    // The draw through the ubershader's vertex program and another pixel
    // program, with no depth test and no blending.
    RasterImage drawWithPixelProgram(const ShaderProgram& program, const RasterDraw& draw);
    // False when the programs cannot be respecialized or the pipeline built.
    bool drawSpecialized(const RasterDraw& draw, RasterImage& image);

    // The respecialized vertex and pixel programs of a description.
    bool respecialize(const interop::RenderParams& words, std::vector<uint8_t>& vertexProgram,
                      std::vector<uint8_t>& pixelProgram) const;

    // The colour and depth a pixel holds before a draw, and the level-0 texels
    // of each texture slot (RGBA8, red in the low byte).
    uint32_t startColorAt(uint32_t x, uint32_t y) const { return startColor[y * Size + x]; }
    float startDepthAt(uint32_t x, uint32_t y) const { return startDepth[y * Size + x]; }
    uint32_t texelAt(uint32_t slot, uint32_t x, uint32_t y) const { return slotTexels[slot][y * TextureSize + x]; }

    // The programs the respecializer works on (parsed once).
    pryne::Shader vertex;
    pryne::Shader vertexFlat;
    pryne::Shader pixel;
    pryne::Shader pixelFlat;

private:
    std::unique_ptr<sorvo::RenderPipeline> createPipeline(const sorvo::RenderShader* vertexShader,
                                                          const sorvo::RenderShader* pixelShader,
                                                          const RasterState& state) const;
    RasterImage render(const RasterDraw& draw, const sorvo::RenderPipeline* pipeline);

    const uint32_t sampleCount;
    std::unique_ptr<sorvo::RenderPipelineLayout> layout;
    std::unique_ptr<sorvo::RenderShader> dynamicVertex;
    std::unique_ptr<sorvo::RenderShader> dynamicPixel;
    std::map<uint32_t, std::unique_ptr<sorvo::RenderPipeline>> dynamicPipelines;
    std::vector<std::unique_ptr<sorvo::RenderTexture>> textures;
    std::vector<std::unique_ptr<sorvo::RenderTexture>> tmemImages;
    std::unique_ptr<sorvo::RenderTexture> backgroundDepth;
    std::vector<uint32_t> startColor;
    std::vector<std::vector<uint32_t>> slotTexels;
    std::vector<float> startDepth;
};

} // namespace Vesk::test
