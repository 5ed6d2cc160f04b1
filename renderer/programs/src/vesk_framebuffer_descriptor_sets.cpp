/*
 * Builds the layouts of the framebuffer-transfer programs: change tracking, reads and writes
 * between buffers and textures, format reinterpretation, plain texture input and the box filter.
 * Each constructor runs begin, then add calls whose returned slot goes into a field, then end and
 * create. The numbers given to the add calls are the program's binding indices, which is why some
 * sets start at 0 and others at 1.
 */
#include "vesk_programs/vesk_framebuffer_descriptor_sets.h"

namespace Vesk {

FramebufferClearChangesDescriptorSet::FramebufferClearChangesDescriptorSet(sorvo::RenderDevice* device) {
    builder.begin();
    // A read-write counter buffer sits at binding 0 here and at binding 3 in the read set below;
    // each program declares it under its own index.
    gOutputCount = builder.addReadWriteStructuredBuffer(0);
    builder.end();
    create(device);
}

FramebufferReadChangesDescriptorBufferSet::FramebufferReadChangesDescriptorBufferSet(sorvo::RenderDevice* device) {
    builder.begin();
    gNewInput = builder.addFormattedBuffer(1);
    gCurInput = builder.addFormattedBuffer(2);
    gOutputCount = builder.addReadWriteStructuredBuffer(3);
    builder.end();
    create(device);
}

FramebufferReadChangesDescriptorChangesSet::FramebufferReadChangesDescriptorChangesSet(sorvo::RenderDevice* device) {
    builder.begin();
    // Colour, depth and boolean sit at bindings 0 to 2, the same order in which the draw-changes
    // set declares its three textures at 1 to 3.
    gOutputChangeColor = builder.addReadWriteTexture(0);
    gOutputChangeDepth = builder.addReadWriteTexture(1);
    gOutputChangeBoolean = builder.addReadWriteTexture(2);
    builder.end();
    create(device);
}

FramebufferWriteDescriptorBufferSet::FramebufferWriteDescriptorBufferSet(sorvo::RenderDevice* device) {
    builder.begin();
    gOutput = builder.addReadWriteFormattedBuffer(1);
    builder.end();
    create(device);
}

FramebufferWriteDescriptorTextureSet::FramebufferWriteDescriptorTextureSet(sorvo::RenderDevice* device) {
    builder.begin();
    gInput = builder.addTexture(0);
    builder.end();
    create(device);
}

FramebufferDrawChangesDescriptorSet::FramebufferDrawChangesDescriptorSet(sorvo::RenderDevice* device) {
    builder.begin();
    gColor = builder.addTexture(1);
    gDepth = builder.addTexture(2);
    gBoolean = builder.addTexture(3);
    builder.end();
    create(device);
}

ReinterpretDescriptorSet::ReinterpretDescriptorSet(sorvo::RenderDevice* device) {
    builder.begin();
    gInputColor = builder.addTexture(1);
    gInputTLUT = builder.addTexture(2);
    gOutput = builder.addReadWriteTexture(3);
    builder.end();
    create(device);
}

InputTextureDescriptorSet::InputTextureDescriptorSet(sorvo::RenderDevice* device) {
    builder.begin();
    gInput = builder.addTexture(1);
    builder.end();
    create(device);
}

BoxFilterDescriptorSet::BoxFilterDescriptorSet(sorvo::RenderDevice* device) {
    builder.begin();
    gInput = builder.addTexture(1);
    gOutput = builder.addReadWriteTexture(2);
    builder.end();
    create(device);
}

} // namespace Vesk
