/*
 * Declares the descriptor-set records of the five RSP compute programs. Each record derives from
 * DescriptorSetRecord and keeps one uint32_t per binding, which stays 0 until its constructor
 * assigns it.
 */
#pragma once
// Descriptor sets of the GPU side of the RSP vertex work. Each takes the
// device, or none to describe a layout only.

#include <cstdint>

#include "vesk_base/vesk_descriptor_set.h"

namespace Vesk {

// RSPProcessCS: bindings 1 to 21.
struct RSPProcessDescriptorSet : DescriptorSetRecord {
    // There are twenty-one slots here, one per binding in the range named above, so any binding
    // added to RSPProcessCS needs a field here as well.
    uint32_t srcPos = 0;
    uint32_t srcVel = 0;
    uint32_t srcTc = 0;
    uint32_t srcTcVel = 0;
    uint32_t srcCol = 0;
    uint32_t srcNorm = 0;
    uint32_t srcViewProjIndices = 0;
    uint32_t srcWorldIndices = 0;
    uint32_t srcFogIndices = 0;
    uint32_t srcLightIndices = 0;
    uint32_t srcLightCounts = 0;
    uint32_t srcLookAtIndices = 0;
    uint32_t rspViewportVector = 0;
    uint32_t rspFogVector = 0;
    uint32_t rspLightVector = 0;
    uint32_t rspLookAtVector = 0;
    uint32_t viewProjTransforms = 0;
    uint32_t worldTransforms = 0;
    uint32_t dstPos = 0;
    uint32_t dstTc = 0;
    uint32_t dstCol = 0;
    explicit RSPProcessDescriptorSet(sorvo::RenderDevice* device);
};

// RSPModifyCS.
struct RSPModifyDescriptorSet : DescriptorSetRecord {
    // Only the source and screen positions are bound here; the number of modified entries reaches
    // the program through RSPModifyCB instead.
    uint32_t srcModifyPos = 0;
    uint32_t screenPos = 0;
    explicit RSPModifyDescriptorSet(sorvo::RenderDevice* device);
};

// RSPWorldCS: bindings 1 to 10.
struct RSPWorldDescriptorSet : DescriptorSetRecord {
    uint32_t srcPos = 0;
    uint32_t srcVel = 0;
    uint32_t srcNorm = 0;
    uint32_t srcIndices = 0;
    uint32_t worldMats = 0;
    uint32_t invTWorldMats = 0;
    uint32_t prevWorldMats = 0;
    uint32_t dstPos = 0;
    uint32_t dstNorm = 0;
    uint32_t dstVel = 0;
    explicit RSPWorldDescriptorSet(sorvo::RenderDevice* device);
};

// RSPSmoothNormalCS.
struct RSPSmoothNormalDescriptorSet : DescriptorSetRecord {
    uint32_t srcWorldPos = 0;
    uint32_t srcCol = 0;
    uint32_t srcFaceIndices = 0;
    uint32_t dstWorldNorm = 0;
    explicit RSPSmoothNormalDescriptorSet(sorvo::RenderDevice* device);
};

// Set 0 of RSPVertexTestZCS and RSPVertexTestZCSMS.
struct RSPVertexTestZDescriptorSet : DescriptorSetRecord {
    // One set serves both the single-sample and the multisampled Z-test programs, so a binding
    // added here must be declared by both of them.
    uint32_t screenPos = 0;
    uint32_t srcFaceIndices = 0;
    uint32_t dstFaceIndices = 0;
    explicit RSPVertexTestZDescriptorSet(sorvo::RenderDevice* device);
};

} // namespace Vesk
