/*
 * Declares the bindings of the RSP compute passes' descriptor sets. Each constructor opens the set
 * builder, adds its bindings in slot order starting at 1, closes the builder and calls create with
 * the device. The shader library builds these sets with a null device and uses only their layout
 * descriptions.
 */
#include "vesk_programs/vesk_rsp_descriptor_sets.h"

namespace Vesk {

RSPProcessDescriptorSet::RSPProcessDescriptorSet(sorvo::RenderDevice* device) {
    builder.begin();
    // Inputs read through typed views are formatted buffers in slots 1 to 12. Slots 13 to 18 hold
    // read-only structured data, and the three outputs are read-write buffers in slots 19 to 21.
    srcPos = builder.addFormattedBuffer(1);
    srcVel = builder.addFormattedBuffer(2);
    srcTc = builder.addFormattedBuffer(3);
    srcTcVel = builder.addFormattedBuffer(4);
    srcCol = builder.addFormattedBuffer(5);
    srcNorm = builder.addFormattedBuffer(6);
    srcViewProjIndices = builder.addFormattedBuffer(7);
    srcWorldIndices = builder.addFormattedBuffer(8);
    srcFogIndices = builder.addFormattedBuffer(9);
    srcLightIndices = builder.addFormattedBuffer(10);
    srcLightCounts = builder.addFormattedBuffer(11);
    srcLookAtIndices = builder.addFormattedBuffer(12);
    rspViewportVector = builder.addStructuredBuffer(13);
    rspFogVector = builder.addStructuredBuffer(14);
    rspLightVector = builder.addStructuredBuffer(15);
    rspLookAtVector = builder.addStructuredBuffer(16);
    viewProjTransforms = builder.addStructuredBuffer(17);
    worldTransforms = builder.addStructuredBuffer(18);
    dstPos = builder.addReadWriteStructuredBuffer(19);
    dstTc = builder.addReadWriteStructuredBuffer(20);
    dstCol = builder.addReadWriteStructuredBuffer(21);
    builder.end();
    create(device);
}

RSPModifyDescriptorSet::RSPModifyDescriptorSet(sorvo::RenderDevice* device) {
    builder.begin();
    srcModifyPos = builder.addFormattedBuffer(1);
    screenPos = builder.addReadWriteStructuredBuffer(2);
    builder.end();
    create(device);
}

RSPWorldDescriptorSet::RSPWorldDescriptorSet(sorvo::RenderDevice* device) {
    builder.begin();
    srcPos = builder.addFormattedBuffer(1);
    srcVel = builder.addFormattedBuffer(2);
    srcNorm = builder.addFormattedBuffer(3);
    srcIndices = builder.addFormattedBuffer(4);
    worldMats = builder.addStructuredBuffer(5);
    invTWorldMats = builder.addStructuredBuffer(6);
    prevWorldMats = builder.addStructuredBuffer(7);
    dstPos = builder.addReadWriteStructuredBuffer(8);
    dstNorm = builder.addReadWriteStructuredBuffer(9);
    dstVel = builder.addReadWriteStructuredBuffer(10);
    builder.end();
    create(device);
}

RSPSmoothNormalDescriptorSet::RSPSmoothNormalDescriptorSet(sorvo::RenderDevice* device) {
    builder.begin();
    // Smoothing reads world positions, colours and face indices as structured data and writes only
    // the world normals.
    srcWorldPos = builder.addStructuredBuffer(1);
    srcCol = builder.addStructuredBuffer(2);
    srcFaceIndices = builder.addStructuredBuffer(3);
    dstWorldNorm = builder.addReadWriteStructuredBuffer(4);
    builder.end();
    create(device);
}

RSPVertexTestZDescriptorSet::RSPVertexTestZDescriptorSet(sorvo::RenderDevice* device) {
    builder.begin();
    // In the shader library this set is paired with the framebuffer set as a second set, so its
    // bindings cover only the vertex data: screen positions and face indices in, filtered face
    // indices out.
    screenPos = builder.addStructuredBuffer(1);
    srcFaceIndices = builder.addStructuredBuffer(2);
    dstFaceIndices = builder.addReadWriteStructuredBuffer(3);
    builder.end();
    create(device);
}

} // namespace Vesk
