#pragma once
// The renderer's fixed GPU pipelines (copies, conversions, filters, TMEM
// decoding, compositing, the GPU side of the RSP vertex work and the
// video-interface pass) and its shared samplers. Built once after the device
// exists; the multisampling-dependent records again whenever antialiasing
// changes. Every other part of the renderer binds a record's pipeline and
// layout and never creates these pipelines itself.
//
// Threads: set-up runs on the renderer's set-up thread; afterwards the library
// is read without locks by the workload, present and texture threads. Only
// setupMultisamplingShaders replaces records, and its caller runs it while
// those threads are idle; the hardware-resolve switch alone changes while they
// run.

#include <atomic>
#include <memory>

#include "sorvo/render_interface.h"
#include "vesk_programs/vesk_sampler_library.h"

namespace Vesk {

// One pipeline with its own layout object. A record whose build failed holds
// neither: no pass may bind it.
struct ShaderRecord {
    std::unique_ptr<sorvo::RenderPipeline> pipeline;
    std::unique_ptr<sorvo::RenderPipelineLayout> pipelineLayout;

    ShaderRecord() = default;
    ShaderRecord(const ShaderRecord&) = delete;
    ShaderRecord& operator=(const ShaderRecord&) = delete;
    // The pipeline goes before the layout it was built with.
    ~ShaderRecord();

    bool isBuilt() const { return pipeline != nullptr; }
};

class ShaderLibrary {
public:
    SamplerLibrary samplerLibrary;
    // Colour targets use the RGBA 16-bit format.
    bool usesHDR = false;
    // Render targets resolve with the device's command instead of textureResolve.
    // Stored by the game editor (Gfx Thread) the moment the developer changes
    // the setting; loaded by whichever thread records a resolve (workload,
    // present, Gfx). Relaxed: it orders nothing else, as both ways use only
    // the target's own textures and records built at set-up; and a change
    // landing between two resolves of one frame leaves each of them whole
    // (each records its own barriers and writes the same averaged samples).
    std::atomic<bool> usesHardwareResolve{false};

    // Members are destroyed from the last to the first.
    ShaderRecord bicubicScaling;
    ShaderRecord boxFilter;
    ShaderRecord compose;
    ShaderRecord debug;
    ShaderRecord fbChangesClear;
    ShaderRecord fbChangesDrawColor;
    ShaderRecord fbChangesDrawDepth;
    ShaderRecord fbReadAnyChanges;
    ShaderRecord fbReadAnyFull;
    ShaderRecord fbReinterpret;
    ShaderRecord fbWriteColor;
    ShaderRecord fbWriteDepth;
    ShaderRecord fbWriteDepthMS;
    ShaderRecord gaussianFilterRGB3x3;
    ShaderRecord histogramAverage;
    ShaderRecord histogramClear;
    ShaderRecord histogramSet;
    ShaderRecord idle;
    ShaderRecord luminanceHistogram;
    ShaderRecord postProcess;
    ShaderRecord rspModify;
    ShaderRecord rspProcess;
    ShaderRecord rspSmoothNormal;
    ShaderRecord rspVertexTestZ;
    ShaderRecord rspVertexTestZMS;
    ShaderRecord rspWorld;
    ShaderRecord rtCopyColorToDepth;
    ShaderRecord rtCopyDepthToColor;
    ShaderRecord rtCopyColorToDepthMS;
    ShaderRecord rtCopyDepthToColorMS;
    ShaderRecord textureDecode;
    ShaderRecord textureCopy;
    ShaderRecord textureResolve;
    ShaderRecord videoInterfaceLinear;
    ShaderRecord videoInterfaceNearest;
    ShaderRecord videoInterfacePixel;

    ShaderLibrary(bool usesHDR, bool usesHardwareResolve);
    ShaderLibrary(const ShaderLibrary&) = delete;
    ShaderLibrary& operator=(const ShaderLibrary&) = delete;

    // vesk_shader_library.cpp: the samplers and every record that does not
    // depend on multisampling. A record that cannot be built is left empty and
    // named in one line on standard error; set-up goes on with the others.
    void setupCommonShaders(sorvo::RenderInterface* renderInterface, sorvo::RenderDevice* device);

    // vesk_shader_library_multisampling.cpp: the records drawn into (or reading)
    // the game's targets at their sample count. With one sample the
    // multisampled copy and resolve records keep what they held.
    void setupMultisamplingShaders(sorvo::RenderInterface* renderInterface, sorvo::RenderDevice* device,
                                   const sorvo::RenderMultisampling& multisampling);
};

} // namespace Vesk
