/*
 * Copies descriptor settings into plain settings values and keeps functions alive for pipeline
 * states. RenderPipelineDescriptor holds its color attachments apart from its settings, and
 * snapshot() merges them into the copy a pipeline is built from. Both pipeline-state types retain
 * their functions on construction and release them on destruction. Setters that take a descriptor
 * copy its settings, so later edits to that descriptor are not seen.
 */
#include "metal_standin/mtl_pipelines.h"

namespace MTL {

// Autoreleased, so the caller owns it only if it retains it.
VertexDescriptor* VertexDescriptor::vertexDescriptor() { return (new VertexDescriptor())->autorelease(); }

RenderPipelineDescriptor* RenderPipelineDescriptor::alloc() { return new RenderPipelineDescriptor(); }

void RenderPipelineDescriptor::setVertexDescriptor(const VertexDescriptor* value) {
    // A null descriptor clears the flag and resets every layout and attribute to defaults instead
    // of leaving earlier values.
    settings.hasVertexDescriptor = value != nullptr;
    for (NS::UInteger i = 0; i < MaxVertexBuffers; i++) {
        settings.layouts[i] = value != nullptr ? value->layoutArray.layouts[i].settings : VertexBufferLayoutSettings();
        settings.attributes[i] =
            value != nullptr ? value->attributeArray.attributes[i].settings : VertexAttributeSettings();
    }
}

RenderPipelineSettings RenderPipelineDescriptor::snapshot() const {
    // Color attachments are read at snapshot time, so edits made through colorArray afterwards do
    // not reach the copy.
    RenderPipelineSettings copy = settings;
    for (NS::UInteger i = 0; i < MaxColorAttachments; i++) {
        copy.colorAttachments[i] = colorArray.attachments[i].settings;
    }
    return copy;
}

RenderPipelineState::RenderPipelineState(const RenderPipelineSettings& settings) : settings(settings) {
    // Each non-null vertex or fragment function gets one retain here and one release in the
    // destructor. const_cast is needed because settings holds const pointers.
    for (const Function* function : {settings.vertexFunction, settings.fragmentFunction}) {
        if (function != nullptr) {
            const_cast<Function*>(function)->retain();
        }
    }
}

RenderPipelineState::~RenderPipelineState() {
    for (const Function* function : {settings.vertexFunction, settings.fragmentFunction}) {
        if (function != nullptr) {
            const_cast<Function*>(function)->release();
        }
    }
}

ComputePipelineDescriptor* ComputePipelineDescriptor::alloc() { return new ComputePipelineDescriptor(); }

void ComputePipelineDescriptor::setLabel(const NS::String* value) {
    label = value != nullptr ? value->utf8String() : "";
}

ComputePipelineState::ComputePipelineState(const Function* function, std::string label)
    : function(function), label(std::move(label)) {
    if (function != nullptr) {
        const_cast<Function*>(function)->retain();
    }
}

ComputePipelineState::~ComputePipelineState() {
    if (function != nullptr) {
        const_cast<Function*>(function)->release();
    }
}

StencilDescriptor* StencilDescriptor::alloc() { return new StencilDescriptor(); }

DepthStencilDescriptor* DepthStencilDescriptor::alloc() { return new DepthStencilDescriptor(); }

void DepthStencilDescriptor::setFrontFaceStencil(const StencilDescriptor* value) {
    // The flag separates a stencil that was never set, or was cleared, from one set to default
    // values.
    settings.frontFaceStencilSet = value != nullptr;
    settings.frontFaceStencil = value != nullptr ? value->settings : StencilSettings();
}

void DepthStencilDescriptor::setBackFaceStencil(const StencilDescriptor* value) {
    settings.backFaceStencilSet = value != nullptr;
    settings.backFaceStencil = value != nullptr ? value->settings : StencilSettings();
}

} // namespace MTL
