/*
 * Builds shader records in up to three stages: a pipeline layout from push constants and
 * descriptor sets, then the shader programs, then a compute or full-screen graphics pipeline.
 * buildCompute runs all three stages itself. buildFullScreenPipeline expects buildLayout to have
 * filled the record's layout already, and takes shaders the caller created, for example through
 * createProgram. Each stage checks both for null and for isValid; on failure, fail prints the
 * record's name and resets pipeline and layout, so a record ends with either a pipeline and its
 * layout or nothing. The single layoutBuilder is shared by every record and is refilled between
 * begin and end for each one.
 */
#include "vesk_shader_record_builder.h"

#include <cstdio>

#include "vesk_programs/vesk_render_target_formats.h"

namespace Vesk {

ShaderRecordBuilder::ShaderRecordBuilder(sorvo::RenderDevice* device, sorvo::RenderShaderFormat format)
    : device(device), format(format) {}

void ShaderRecordBuilder::fail(ShaderRecord& record, const char* name) {
    fprintf(stderr, "Shader library: the %s pipeline could not be built; it stays unused.\n", name);
    // The pipeline is released before the layout it was built against.
    record.pipeline.reset();
    record.pipelineLayout.reset();
}

bool ShaderRecordBuilder::buildLayout(ShaderRecord& record, const char* name, uint32_t pushConstantSize,
                                      uint32_t pushConstantStages, Sets sets) {
    layoutBuilder.begin();
    // A size of 0 adds no push-constant range, so pushConstantStages is then ignored.
    if (pushConstantSize > 0) {
        layoutBuilder.addPushConstant(pushConstantSize, pushConstantStages);
    }
    // Sets are added in the order listed. Each pointer is dereferenced, so none may be null.
    for (const sorvo::RenderDescriptorSetDesc* set : sets) {
        layoutBuilder.addDescriptorSet(*set);
    }
    layoutBuilder.end();
    // The old pipeline is dropped before the old layout is replaced, so a failure below leaves the
    // record fully empty rather than holding a stale pipeline.
    record.pipeline.reset();
    record.pipelineLayout = device->createPipelineLayout(layoutBuilder.getPipelineLayoutDesc());
    if (record.pipelineLayout == nullptr || !record.pipelineLayout->isValid()) {
        fail(record, name);
        return false;
    }
    return true;
}

std::unique_ptr<sorvo::RenderShader> ShaderRecordBuilder::createProgram(const ShaderProgram& program,
                                                                       const char* entryPoint) const {
    // Every program uses the format given at construction, so all shaders from one builder target
    // the same backend.
    return createShaderProgram(device, format, program, entryPoint);
}

void ShaderRecordBuilder::buildCompute(ShaderRecord& record, const char* name, const ShaderProgram& program,
                                       std::array<uint32_t, 3> threadGroupSize, uint32_t pushConstantSize,
                                       Sets sets) {
    // Push constants are visible to the compute stage only. A failed layout has already been
    // reported and emptied by buildLayout.
    if (!buildLayout(record, name, pushConstantSize, sorvo::RenderShaderStageFlag::COMPUTE, sets)) {
        return;
    }
    // The shader is needed only while the pipeline is created; it is released when this function
    // returns.
    const std::unique_ptr<sorvo::RenderShader> shader = createProgram(program, ComputeEntryPoint);
    if (shader == nullptr || !shader->isValid()) {
        fail(record, name);
        return;
    }
    sorvo::RenderComputePipelineDesc desc;
    desc.pipelineLayout = record.pipelineLayout.get();
    desc.computeShader = shader.get();
    // For example, {8, 8, 1} gives 64 threads per group.
    desc.threadGroupSizeX = threadGroupSize[0];
    desc.threadGroupSizeY = threadGroupSize[1];
    desc.threadGroupSizeZ = threadGroupSize[2];
    record.pipeline = device->createComputePipeline(desc);
    // The layout built above is dropped here as well, through fail.
    if (record.pipeline == nullptr || !record.pipeline->isValid()) {
        fail(record, name);
    }
}

void ShaderRecordBuilder::buildFullScreenPipeline(ShaderRecord& record, const char* name,
                                                  const sorvo::RenderShader* vertexShader,
                                                  const sorvo::RenderShader* pixelShader,
                                                  const FullScreenState& state) {
    // Only the layout's presence is checked, not its validity, because buildLayout already empties
    // a record whose layout is invalid.
    if (record.pipelineLayout == nullptr || vertexShader == nullptr || !vertexShader->isValid() ||
        pixelShader == nullptr || !pixelShader->isValid()) {
        fail(record, name);
        return;
    }
    sorvo::RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = record.pipelineLayout.get();
    desc.vertexShader = vertexShader;
    desc.pixelShader = pixelShader;
    // Triangle list, no culling and no depth clipping are the same for every full-screen record.
    desc.primitiveTopology = sorvo::RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = sorvo::RenderCullMode::NONE;
    desc.depthClipEnabled = false;
    desc.multisampling = state.multisampling;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = state.targetFormat;
    // With the depth test set to ALWAYS and writes on, every covered pixel overwrites the stored
    // depth whatever it held.
    if (state.writesDepth) {
        desc.depthTargetFormat = RenderTargetFormats::depthBufferFormat();
        desc.depthEnabled = true;
        desc.depthWriteEnabled = true;
        desc.depthFunction = sorvo::RenderComparisonFunction::ALWAYS;
    }
    // For example, a source alpha of 0.25 keeps 75% of the target colour and adds 25% of the
    // source colour.
    if (state.alphaBlend) {
        sorvo::RenderBlendDesc& blend = desc.renderTargetBlend[0];
        blend.blendEnabled = true;
        blend.srcBlend = sorvo::RenderBlend::SRC_ALPHA;
        blend.dstBlend = sorvo::RenderBlend::INV_SRC_ALPHA;
        blend.blendOp = sorvo::RenderBlendOperation::ADD;
        blend.srcBlendAlpha = sorvo::RenderBlend::ONE;
        blend.dstBlendAlpha = sorvo::RenderBlend::INV_SRC_ALPHA;
        blend.blendOpAlpha = sorvo::RenderBlendOperation::ADD;
    }
    record.pipeline = device->createGraphicsPipeline(desc);
    if (record.pipeline == nullptr || !record.pipeline->isValid()) {
        fail(record, name);
    }
}

} // namespace Vesk
