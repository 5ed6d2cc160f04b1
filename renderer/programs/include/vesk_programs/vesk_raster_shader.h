#pragma once
// One specialized raster pipeline: the built-in raster programs with a draw's
// shader description fixed as specialization constants (folded into the
// SPIR-V on the CPU by pryne; Metal does it through function constants), and
// the fixed-function state the description implies. Built on the raster
// shader cache's compilation threads; the same pipeline step builds the
// ubershader's generic pipelines.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pryne/pryne.h"
#include "sorvo/render_interface.h"
#include "vesk_dl/vesk_shader_description.h"
#include "vesk_programs/vesk_texture_tables.h"

namespace Vesk {

// The raster programs' three vertex streams: position, texture coordinates, colour.
extern const sorvo::RenderInputSlot RasterInputSlots[3];

struct PipelineCreation {
    sorvo::RenderDevice* device = nullptr;
    // The ubershader's layout, shared by every raster pipeline.
    const sorvo::RenderPipelineLayout* pipelineLayout = nullptr;
    const sorvo::RenderShader* vertexShader = nullptr;
    const sorvo::RenderShader* pixelShader = nullptr;
    // Blend with the target by the second source's alpha.
    bool alphaBlend = false;
    bool culling = false;
    bool noDepthClip = false;
    bool zCmp = false;
    bool zUpd = false;
    // Accumulate coverage in the alpha channel.
    bool cvgAdd = false;
    bool usesHDR = false;
    // Metal only.
    std::vector<sorvo::RenderSpecConstant> specConstants;
    sorvo::RenderMultisampling multisampling;
};

// The specialization-constant programs, each parsed once; read-only while
// compilation threads respecialize them.
struct OptimizerCacheSPIRV {
    pryne::Shader rasterVS;
    pryne::Shader rasterVSFlat;
    pryne::Shader rasterPS;
    pryne::Shader rasterPSMS;
    pryne::Shader rasterPSFlat;
    pryne::Shader rasterPSFlatMS;

    // The pixel programs in the device's form of texture tables.
    void initialize(TextureTableMode mode);
};

struct RasterShaderText {
    std::string vertexShader;
    std::string pixelShader;
};

class RasterShader {
public:
    // The pipeline stays null when the programs cannot be specialized or the
    // device refuses the pipeline (one line on standard error); the ubershader
    // then draws the description.
    RasterShader(sorvo::RenderDevice* device, const ShaderDescription& description,
                 const sorvo::RenderPipelineLayout* pipelineLayout, sorvo::RenderShaderFormat shaderFormat,
                 const sorvo::RenderMultisampling& multisampling, const OptimizerCacheSPIRV* optimizerCache);
    RasterShader(const RasterShader&) = delete;
    RasterShader& operator=(const RasterShader&) = delete;

    static std::unique_ptr<sorvo::RenderPipeline> createPipeline(const PipelineCreation& creation);
    // The description createPipeline builds (its input slots and elements are
    // static).
    static sorvo::RenderGraphicsPipelineDesc pipelineDesc(const PipelineCreation& creation);
    // The developer tools' text of the specialized programs' entry points.
    static RasterShaderText generateShaderText(const ShaderDescription& description);
    // One sample unless the device places samples; then the standard
    // positions for 2, 4 and 8 samples.
    static sorvo::RenderMultisampling generateMultisamplingPattern(uint32_t sampleCount, bool sampleLocationsSupported);
    // Whether the description's blender reads the target.
    static bool blendsWithMemory(const ShaderDescription& description);

    bool usable() const { return pipeline != nullptr && pipeline->isValid(); }

    ShaderDescription description;
    sorvo::RenderDevice* device;
    std::unique_ptr<sorvo::RenderPipeline> pipeline;
};

} // namespace Vesk
