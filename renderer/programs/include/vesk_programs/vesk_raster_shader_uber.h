#pragma once
// The generic raster pipelines: the dynamic raster programs, which read a
// draw's combiner, other mode and flags at run time, so they draw any game
// call while its specialized pipeline is not built yet. Only what a pipeline
// cannot change at draw time varies between them (depth test, depth write,
// coverage accumulation): eight pipelines, built on background threads while
// the renderer starts. Also owns the layout every raster pipeline uses and the
// three post-blend dither-noise pipelines.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sorvo/render_interface.h"
#include "vesk_programs/vesk_raster_shader.h"

namespace Vesk {

class ShaderLibrary;

class RasterShaderUber {
public:
    static constexpr uint32_t PipelineCount = 8;

    // Returns before the eight pipelines exist; nothing is built for a shader
    // format other than SPIR-V or a Metal library. At least one thread is used.
    RasterShaderUber(sorvo::RenderDevice* device, sorvo::RenderShaderFormat shaderFormat,
                     const sorvo::RenderMultisampling& multisampling, const ShaderLibrary* library,
                     uint32_t threadCount);
    ~RasterShaderUber();
    RasterShaderUber(const RasterShaderUber&) = delete;
    RasterShaderUber& operator=(const RasterShaderUber&) = delete;

    uint32_t pipelineStateIndex(bool zCmp, bool zUpd, bool cvgAdd) const {
        return uint32_t(zCmp) | uint32_t(zUpd) << 1 | uint32_t(cvgAdd) << 2;
    }
    // Only once waitForPipelineCreation returned.
    const sorvo::RenderPipeline* getPipeline(bool zCmp, bool zUpd, bool cvgAdd) const {
        return pipelines[pipelineStateIndex(zCmp, zUpd, cvgAdd)].get();
    }
    // Joins the creation threads; only the first call does anything.
    void waitForPipelineCreation();

    // Written by the creation threads (each index by one), read after they
    // were joined.
    std::array<std::unique_ptr<sorvo::RenderPipeline>, PipelineCount> pipelines;
    std::unique_ptr<sorvo::RenderPipeline> postBlendAddPipeline;
    std::unique_ptr<sorvo::RenderPipeline> postBlendSubPipeline;
    std::unique_ptr<sorvo::RenderPipeline> postBlendSubNegativePipeline;
    std::unique_ptr<sorvo::RenderPipelineLayout> pipelineLayout;

private:
    void threadCreatePipelines(uint32_t index);

    // Guards firstPipelineAttempted. The other threads start once pipeline 0
    // was attempted, whether or not the device built it, so a failed first
    // pipeline cannot hold them forever.
    std::mutex firstPipelineMutex;
    std::condition_variable firstPipelineCondition;
    bool firstPipelineAttempted = false;
    // Constructing thread only.
    bool pipelinesCreated = false;
    // Read-only while the threads run.
    std::vector<std::vector<PipelineCreation>> pipelineCreations;
    std::vector<std::thread> pipelineThreads;
    std::unique_ptr<sorvo::RenderShader> vertexShader;
    std::unique_ptr<sorvo::RenderShader> pixelShader;
};

} // namespace Vesk
