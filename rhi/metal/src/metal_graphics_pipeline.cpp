/*
 * Builds Metal compute and graphics pipeline states from engine pipeline descriptors. The compute
 * path specialises the shader's function, records the thread group size and asks the device for a
 * compute state. The graphics path first checks that the vertex input fits Metal's tables, then
 * fills a render pipeline descriptor with topology, sample count, attachment formats, functions,
 * vertex layout and per-target blending. It also builds a separate depth-stencil state and records
 * cull, winding, depth clip, stencil reference and depth bias in the pipeline's state struct. Each
 * failure prints a reason and leaves the affected state pointer null. The destructors release only
 * the states that were made.
 */
#include <cstdio>
#include <string>

#include "metal_device.h"
#include "metal_pipelines.h"

namespace sorvo {

// Names are not passed to Metal here, so the call changes nothing.
void MetalPipeline::setName(const std::string&) const {}

RenderPipelineProgram MetalPipeline::getProgram(const std::string&) const { return {}; }

MetalComputePipeline::MetalComputePipeline(MetalDevice* device, const RenderComputePipelineDesc& desc)
    : MetalPipeline(Type::Compute) {
    AutoreleaseScope scope;
    const auto* shader = static_cast<const MetalShader*>(desc.computeShader);
    // Without a shader, the constructor returns before recording the thread group size, and
    // state.state stays null.
    if (shader == nullptr) {
        fprintf(stderr, "MTLDevice newComputePipelineStateWithDescriptor: failed with error no compute shader.\n");
        return;
    }
    MTL::ComputePipelineDescriptor* descriptor = MTL::ComputePipelineDescriptor::alloc()->init();
    // The function is specialised with the pipeline's constants. It is owned here and released on
    // every path further down, whether or not the state was created.
    MTL::Function* function = shader->createFunction(desc.specConstants, desc.specConstantsCount);
    descriptor->setComputeFunction(function);
    descriptor->setLabel(shader->functionName);
    // The thread group size is recorded even when state creation fails below.
    state.threadGroupSizeX = desc.threadGroupSizeX;
    state.threadGroupSizeY = desc.threadGroupSizeY;
    state.threadGroupSizeZ = desc.threadGroupSizeZ;
    // Without a function the reason has been printed already.
    if (function != nullptr) {
        NS::Error* error = nullptr;
        // No reflection is requested, so the reflection out-parameter is null.
        state.state = device->mtl->newComputePipelineState(descriptor, MTL::PipelineOptionNone, nullptr, &error);
        if (state.state == nullptr) {
            printMetalFailure("MTLDevice newComputePipelineStateWithDescriptor:", error);
        }
    }
    if (function != nullptr) {
        function->release();
    }
    descriptor->release();
}

MetalComputePipeline::~MetalComputePipeline() {
    if (state.state != nullptr) {
        AutoreleaseScope scope;
        state.state->release();
    }
}

namespace {

std::string slotRefusal(uint32_t slot) {
    // For slot 9 this reads "vertex input slot 9 is past the " followed by the
    // MetalMaxVertexBuffers count and " vertex-buffer slots".
    return "vertex input slot " + std::to_string(slot) + " is past the " + std::to_string(MetalMaxVertexBuffers) +
           " vertex-buffer slots";
}

// Why the vertex input cannot be described to Metal (a slot past the vertex
// buffers, whose buffer index would be past Metal's table, or a location past
// its attributes); empty when it can.
std::string vertexInputRefusal(const RenderGraphicsPipelineDesc& desc) {
    // Slots are checked before elements, and the first problem found is the one reported.
    for (uint32_t i = 0; i < desc.inputSlotsCount; i++) {
        if (desc.inputSlots[i].index >= MetalMaxVertexBuffers) {
            return slotRefusal(desc.inputSlots[i].index);
        }
    }
    for (uint32_t i = 0; i < desc.inputElementsCount; i++) {
        const RenderInputElement& element = desc.inputElements[i];
        if (element.slotIndex >= MetalMaxVertexBuffers) {
            return slotRefusal(element.slotIndex);
        }
        if (element.location >= MetalMaxVertexAttributes) {
            return "vertex attribute location " + std::to_string(element.location) + " is past the " +
                   std::to_string(MetalMaxVertexAttributes) + " attributes";
        }
    }
    return {};
}

// Precondition: vertexInputRefusal(desc) is empty, so every slot and location indexes inside
// Metal's layout and attribute arrays. Vertex buffers start at MetalVertexBufferIndex in Metal's
// buffer table, so engine slot 2 becomes buffer MetalVertexBufferIndex + 2.
void describeVertexInput(MTL::RenderPipelineDescriptor* descriptor, const RenderGraphicsPipelineDesc& desc) {
    MTL::VertexDescriptor* vertexDescriptor = MTL::VertexDescriptor::vertexDescriptor();
    for (uint32_t i = 0; i < desc.inputSlotsCount; i++) {
        const RenderInputSlot& slot = desc.inputSlots[i];
        auto* layout = vertexDescriptor->layouts()->object(MetalVertexBufferIndex + slot.index);
        if (slot.stride == 0) {
            // One element read by every vertex and instance.
            layout->setStride(1);
            layout->setStepFunction(MTL::VertexStepFunctionConstant);
            // Metal's constant step function takes a step rate of 0.
            layout->setStepRate(0);
        } else {
            layout->setStride(slot.stride);
            // Every classification other than PER_INSTANCE_DATA steps per vertex; a step rate of 1
            // advances by one element per vertex or instance.
            layout->setStepFunction(slot.classification == RenderInputSlotClassification::PER_INSTANCE_DATA
                                        ? MTL::VertexStepFunctionPerInstance
                                        : MTL::VertexStepFunctionPerVertex);
            layout->setStepRate(1);
        }
    }
    for (uint32_t i = 0; i < desc.inputElementsCount; i++) {
        const RenderInputElement& element = desc.inputElements[i];
        auto* attribute = vertexDescriptor->attributes()->object(element.location);
        attribute->setOffset(element.alignedByteOffset);
        attribute->setBufferIndex(MetalVertexBufferIndex + element.slotIndex);
        // Engine formats whose vertex column is Invalid (depth, block-compressed and TYPELESS
        // formats) give VertexFormatInvalid here.
        attribute->setFormat(toMTLVertexFormat(element.format));
    }
    descriptor->setVertexDescriptor(vertexDescriptor);
}

void describeTargets(MTL::RenderPipelineDescriptor* descriptor, const RenderGraphicsPipelineDesc& desc) {
    // At most RenderMaxRenderTargets attachments are described; any further targets in desc are
    // ignored.
    for (uint32_t i = 0; i < desc.renderTargetCount && i < RenderMaxRenderTargets; i++) {
        const RenderBlendDesc& blend = desc.renderTargetBlend[i];
        auto* attachment = descriptor->colorAttachments()->object(i);
        attachment->setBlendingEnabled(blend.blendEnabled);
        attachment->setSourceRGBBlendFactor(toMTL(blend.srcBlend));
        attachment->setDestinationRGBBlendFactor(toMTL(blend.dstBlend));
        attachment->setRgbBlendOperation(toMTL(blend.blendOp));
        attachment->setSourceAlphaBlendFactor(toMTL(blend.srcBlendAlpha));
        attachment->setDestinationAlphaBlendFactor(toMTL(blend.dstBlendAlpha));
        attachment->setAlphaBlendOperation(toMTL(blend.blendOpAlpha));
        attachment->setWriteMask(toMTLWriteMask(blend.renderTargetWriteMask));
        attachment->setPixelFormat(toMTL(desc.renderTargetFormat[i]));
    }
}

// Both faces share desc's read and write masks; only the operations and compare function differ
// per face. The caller owns the returned descriptor and releases it.
MTL::StencilDescriptor* makeStencil(const RenderStencilFaceDesc& face, const RenderGraphicsPipelineDesc& desc) {
    MTL::StencilDescriptor* stencil = MTL::StencilDescriptor::alloc()->init();
    stencil->setStencilFailureOperation(toMTL(face.failOp));
    stencil->setDepthFailureOperation(toMTL(face.depthFailOp));
    stencil->setDepthStencilPassOperation(toMTL(face.passOp));
    stencil->setStencilCompareFunction(toMTL(face.compareFunction));
    stencil->setReadMask(desc.stencilReadMask);
    stencil->setWriteMask(desc.stencilWriteMask);
    return stencil;
}

// Metal's defaults (no test, no writes) without a depth target.
MTL::DepthStencilState* makeDepthStencilState(MTL::Device* device, const RenderGraphicsPipelineDesc& desc) {
    MTL::DepthStencilDescriptor* descriptor = MTL::DepthStencilDescriptor::alloc()->init();
    if (desc.depthTargetFormat != RenderFormat::UNKNOWN) {
        descriptor->setDepthWriteEnabled(desc.depthWriteEnabled);
        // With depthEnabled false every fragment passes the test, yet depthWriteEnabled still
        // decides whether depth is written.
        descriptor->setDepthCompareFunction(desc.depthEnabled ? toMTL(desc.depthFunction) : MTL::CompareFunctionAlways);
        // Stencil is configured only when there is a depth target format, so stencilEnabled alone
        // has no effect without one.
        if (desc.stencilEnabled) {
            MTL::StencilDescriptor* front = makeStencil(desc.stencilFrontFace, desc);
            MTL::StencilDescriptor* back = makeStencil(desc.stencilBackFace, desc);
            descriptor->setFrontFaceStencil(front);
            descriptor->setBackFaceStencil(back);
            front->release();
            back->release();
        }
    }
    MTL::DepthStencilState* state = device->newDepthStencilState(descriptor);
    descriptor->release();
    // The null state is returned as is, and the pipeline keeps it.
    if (state == nullptr) {
        printMetalFailure("MTLDevice newDepthStencilStateWithDescriptor:");
    }
    return state;
}

} // namespace

MetalGraphicsPipeline::MetalGraphicsPipeline(MetalDevice* device, const RenderGraphicsPipelineDesc& desc)
    : MetalPipeline(Type::Graphics) {
    AutoreleaseScope scope;
    MTL::RenderPipelineDescriptor* descriptor = MTL::RenderPipelineDescriptor::alloc()->init();
    descriptor->setInputPrimitiveTopology(toMTLTopologyClass(desc.primitiveTopology));
    descriptor->setRasterSampleCount(desc.multisampling.sampleCount);
    descriptor->setAlphaToCoverageEnabled(desc.alphaToCoverageEnabled);
    descriptor->setDepthAttachmentPixelFormat(toMTL(desc.depthTargetFormat));
    // Only the combined D32_FLOAT_S8_UINT format sets a stencil attachment format; D16_UNORM and
    // D32_FLOAT leave it unset.
    if (desc.depthTargetFormat == RenderFormat::D32_FLOAT_S8_UINT) {
        descriptor->setStencilAttachmentPixelFormat(toMTL(desc.depthTargetFormat));
    }

    const auto* vertexShader = static_cast<const MetalShader*>(desc.vertexShader);
    MTL::Function* vertexFunction = nullptr;
    if (vertexShader != nullptr) {
        vertexFunction = vertexShader->createFunction(desc.specConstants, desc.specConstantsCount);
    } else {
        // With no vertex shader, vertexFunction stays null, and that blocks pipeline creation
        // below.
        fprintf(stderr, "MTLDevice newRenderPipelineState: failed with error no vertex shader.\n");
    }
    descriptor->setVertexFunction(vertexFunction);
    // On a refusal, the vertex descriptor is left out entirely and pipeline creation is skipped.
    const std::string refusal = vertexInputRefusal(desc);
    if (refusal.empty()) {
        describeVertexInput(descriptor, desc);
    } else {
        fprintf(stderr, "MTLDevice newRenderPipelineState: failed with error %s.\n", refusal.c_str());
    }
    MTL::Function* fragmentFunction = nullptr;
    // The pixel shader is optional; a pipeline without one is made with no fragment function.
    if (desc.pixelShader != nullptr) {
        fragmentFunction = static_cast<const MetalShader*>(desc.pixelShader)
                               ->createFunction(desc.specConstants, desc.specConstantsCount);
        descriptor->setFragmentFunction(fragmentFunction);
    }
    describeTargets(descriptor, desc);

    // The depth-stencil state is made even when the render pipeline is not, and the destructor
    // releases it either way.
    state.depthStencilState = makeDepthStencilState(device->mtl, desc);
    state.cullMode = toMTL(desc.cullMode);
    state.depthClipMode = desc.depthClipEnabled ? MTL::DepthClipModeClip : MTL::DepthClipModeClamp;
    state.winding = toMTL(desc.frontFace);

    // Without a function the reason has been printed already.
    const bool functionsMade =
        vertexFunction != nullptr && (desc.pixelShader == nullptr || fragmentFunction != nullptr);
    NS::Error* error = nullptr;
    if (functionsMade && refusal.empty()) {
        state.renderPipelineState = device->mtl->newRenderPipelineState(descriptor, &error);
    }
    state.primitiveType = toMTL(desc.primitiveTopology);
    // The stencil reference is 0 unless stencil is enabled.
    state.stencilReference = desc.stencilEnabled ? desc.stencilReference : 0;
    state.dynamicDepthBiasEnabled = desc.dynamicDepthBiasEnabled;
    // Static bias is stored only when bias is not dynamic and some bias is non-zero; otherwise the
    // bias fields are left untouched. For example, depthBias 100 is stored as 100.0f.
    if (!desc.dynamicDepthBiasEnabled && (desc.depthBias != 0 || desc.slopeScaledDepthBias != 0.0f)) {
        state.depthBias = static_cast<float>(desc.depthBias);
        state.depthBiasClamp = desc.depthBiasClamp;
        state.slopeScaledDepthBias = desc.slopeScaledDepthBias;
    }
    // Failure is reported only when creation was actually attempted, so a missing shader or a
    // refused vertex input is not reported twice.
    if (functionsMade && refusal.empty() && state.renderPipelineState == nullptr) {
        printMetalFailure("MTLDevice newRenderPipelineState:", error);
    }
    // Both functions are released once the attempt is over, whatever its outcome.
    for (MTL::Function* function : {vertexFunction, fragmentFunction}) {
        if (function != nullptr) {
            function->release();
        }
    }
    descriptor->release();
}

MetalGraphicsPipeline::~MetalGraphicsPipeline() {
    AutoreleaseScope scope;
    if (state.renderPipelineState != nullptr) {
        state.renderPipelineState->release();
    }
    if (state.depthStencilState != nullptr) {
        state.depthStencilState->release();
    }
}

} // namespace sorvo
