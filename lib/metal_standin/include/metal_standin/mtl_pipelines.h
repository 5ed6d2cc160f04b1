/*
 * Descriptors gather pipeline, vertex, colour-attachment and depth/stencil settings into plain
 * settings structs that their setters write directly, with no checking. A device turns a
 * descriptor into a state that keeps its own copy of those structs, so later changes to the
 * descriptor do not reach states already made. Vertex layouts and attributes sit in fixed arrays
 * of MaxVertexBuffers entries and colour attachments in MaxColorAttachments entries. Each object()
 * call indexes with at(), so an index past the end throws std::out_of_range instead of growing the
 * array.
 */
#pragma once

#include <array>
#include <string>

#include "metal_standin/mtl_library.h"

// Pipeline descriptors and the states made from them. Every state keeps a
// copy of the settings it was made with.
namespace MTL {

// Sizes both the layout array and the attribute array, so valid buffer indices and attribute
// indices alike run from 0 to 30.
constexpr NS::UInteger MaxVertexBuffers = 31;
constexpr NS::UInteger MaxColorAttachments = 8;

// A layout's values as its setters left them; set stays false until any setter runs, so an
// untouched layout can be told apart from one given the default values on purpose.
struct VertexBufferLayoutSettings {
    NS::UInteger stride = 0;
    VertexStepFunction stepFunction = VertexStepFunctionPerVertex;
    NS::UInteger stepRate = 1;
    bool set = false;
};

class VertexBufferLayoutDescriptor {
public:
    // Each setter stores its value and marks the layout as set in one statement; setStride(16)
    // alone leaves stepFunction PerVertex and stepRate 1, but set becomes true.
    void setStride(NS::UInteger value) { settings.stride = value, settings.set = true; }
    void setStepFunction(VertexStepFunction value) { settings.stepFunction = value, settings.set = true; }
    void setStepRate(NS::UInteger value) { settings.stepRate = value, settings.set = true; }
    VertexBufferLayoutSettings settings;
};

class VertexBufferLayoutDescriptorArray {
public:
    // Returns a pointer into the fixed array, valid as long as the owning vertex descriptor lives;
    // index 31 or above throws.
    VertexBufferLayoutDescriptor* object(NS::UInteger index) { return &layouts.at(index); }
    std::array<VertexBufferLayoutDescriptor, MaxVertexBuffers> layouts;
};

struct VertexAttributeSettings {
    VertexFormat format = VertexFormatInvalid;
    NS::UInteger offset = 0;
    NS::UInteger bufferIndex = 0;
};

// Unlike layouts, attributes carry no set flag: format stays VertexFormatInvalid until setFormat
// is called, and that is the only mark of an attribute left alone.
class VertexAttributeDescriptor {
public:
    void setFormat(VertexFormat value) { settings.format = value; }
    void setOffset(NS::UInteger value) { settings.offset = value; }
    void setBufferIndex(NS::UInteger value) { settings.bufferIndex = value; }
    VertexAttributeSettings settings;
};

class VertexAttributeDescriptorArray {
public:
    VertexAttributeDescriptor* object(NS::UInteger index) { return &attributes.at(index); }
    std::array<VertexAttributeDescriptor, MaxVertexBuffers> attributes;
};

// Its constructor is private, so instances come only from vertexDescriptor(); layouts() and
// attributes() hand out pointers into this object itself.
class VertexDescriptor : public NS::Referencing<VertexDescriptor> {
public:
    // Autoreleased.
    static VertexDescriptor* vertexDescriptor();
    VertexBufferLayoutDescriptorArray* layouts() { return &layoutArray; }
    VertexAttributeDescriptorArray* attributes() { return &attributeArray; }

    VertexBufferLayoutDescriptorArray layoutArray;
    VertexAttributeDescriptorArray attributeArray;

private:
    VertexDescriptor() = default;
};

// The defaults leave blending off, and even when it is turned on, One times source plus Zero times
// destination passes the source colour through unchanged; every channel is written.
struct ColorAttachmentSettings {
    PixelFormat pixelFormat = PixelFormatInvalid;
    bool blendingEnabled = false;
    BlendFactor sourceRGBBlendFactor = BlendFactorOne;
    BlendFactor destinationRGBBlendFactor = BlendFactorZero;
    BlendOperation rgbBlendOperation = BlendOperationAdd;
    BlendFactor sourceAlphaBlendFactor = BlendFactorOne;
    BlendFactor destinationAlphaBlendFactor = BlendFactorZero;
    BlendOperation alphaBlendOperation = BlendOperationAdd;
    // Stored as an integer so that OR-ed mask bits fit; writeMask() converts it back to
    // ColorWriteMask.
    NS::UInteger writeMask = ColorWriteMaskAll;
};

class RenderPipelineColorAttachmentDescriptor {
public:
    void setPixelFormat(PixelFormat value) { settings.pixelFormat = value; }
    PixelFormat pixelFormat() const { return settings.pixelFormat; }
    void setBlendingEnabled(bool value) { settings.blendingEnabled = value; }
    void setSourceRGBBlendFactor(BlendFactor value) { settings.sourceRGBBlendFactor = value; }
    void setDestinationRGBBlendFactor(BlendFactor value) { settings.destinationRGBBlendFactor = value; }
    void setRgbBlendOperation(BlendOperation value) { settings.rgbBlendOperation = value; }
    void setSourceAlphaBlendFactor(BlendFactor value) { settings.sourceAlphaBlendFactor = value; }
    void setDestinationAlphaBlendFactor(BlendFactor value) { settings.destinationAlphaBlendFactor = value; }
    void setAlphaBlendOperation(BlendOperation value) { settings.alphaBlendOperation = value; }
    void setWriteMask(ColorWriteMask value) { settings.writeMask = value; }
    ColorWriteMask writeMask() const { return ColorWriteMask(settings.writeMask); }
    ColorAttachmentSettings settings;
};

class RenderPipelineColorAttachmentDescriptorArray {
public:
    RenderPipelineColorAttachmentDescriptor* object(NS::UInteger index) { return &attachments.at(index); }
    const RenderPipelineColorAttachmentDescriptor* object(NS::UInteger index) const { return &attachments.at(index); }
    std::array<RenderPipelineColorAttachmentDescriptor, MaxColorAttachments> attachments;
};

// Function pointers are held raw here; only the state made from these settings keeps its functions
// retained, so a descriptor does not keep them alive.
struct RenderPipelineSettings {
    const Function* vertexFunction = nullptr;
    const Function* fragmentFunction = nullptr;
    bool hasVertexDescriptor = false;
    std::array<VertexBufferLayoutSettings, MaxVertexBuffers> layouts;
    std::array<VertexAttributeSettings, MaxVertexBuffers> attributes;
    std::array<ColorAttachmentSettings, MaxColorAttachments> colorAttachments;
    PixelFormat depthAttachmentPixelFormat = PixelFormatInvalid;
    PixelFormat stencilAttachmentPixelFormat = PixelFormatInvalid;
    NS::UInteger rasterSampleCount = 1;
    bool alphaToCoverageEnabled = false;
    PrimitiveTopologyClass inputPrimitiveTopology = PrimitiveTopologyClassUnspecified;
};

// Colour-attachment setters write colorArray, not settings.colorAttachments, so reading settings
// directly shows default attachments; read snapshot() whenever attachments matter.
class RenderPipelineDescriptor : public NS::Referencing<RenderPipelineDescriptor> {
public:
    static RenderPipelineDescriptor* alloc();
    RenderPipelineDescriptor* init() { return this; }
    void setVertexFunction(const Function* value) { settings.vertexFunction = value; }
    void setFragmentFunction(const Function* value) { settings.fragmentFunction = value; }
    // Copies the vertex descriptor's settings.
    void setVertexDescriptor(const VertexDescriptor* value);
    RenderPipelineColorAttachmentDescriptorArray* colorAttachments() { return &colorArray; }
    const RenderPipelineColorAttachmentDescriptorArray* colorAttachments() const { return &colorArray; }
    void setDepthAttachmentPixelFormat(PixelFormat value) { settings.depthAttachmentPixelFormat = value; }
    PixelFormat depthAttachmentPixelFormat() const { return settings.depthAttachmentPixelFormat; }
    void setStencilAttachmentPixelFormat(PixelFormat value) { settings.stencilAttachmentPixelFormat = value; }
    PixelFormat stencilAttachmentPixelFormat() const { return settings.stencilAttachmentPixelFormat; }
    void setRasterSampleCount(NS::UInteger value) { settings.rasterSampleCount = value; }
    NS::UInteger rasterSampleCount() const { return settings.rasterSampleCount; }
    void setAlphaToCoverageEnabled(bool value) { settings.alphaToCoverageEnabled = value; }
    void setInputPrimitiveTopology(PrimitiveTopologyClass value) { settings.inputPrimitiveTopology = value; }

    // The whole settings, colour attachments included.
    RenderPipelineSettings snapshot() const;
    // Written directly by the plain setters and by setVertexDescriptor; its colorAttachments
    // member is left alone by the colour-attachment setters.
    RenderPipelineSettings settings;

private:
    // Private, so descriptors come only from alloc().
    RenderPipelineDescriptor() = default;
    RenderPipelineColorAttachmentDescriptorArray colorArray;
};

// Keeps its functions (retained) for tests to read.
class RenderPipelineState : public NS::Referencing<RenderPipelineState> {
public:
    // Takes a full settings copy, including colour attachments when built from snapshot();
    // settings is const, so the state cannot change after it is made.
    explicit RenderPipelineState(const RenderPipelineSettings& settings);
    ~RenderPipelineState() override;
    const RenderPipelineSettings settings;
};

// Holds the compute function as a raw pointer and the label as a copied std::string, so the label
// survives the NS::String it came from.
class ComputePipelineDescriptor : public NS::Referencing<ComputePipelineDescriptor> {
public:
    static ComputePipelineDescriptor* alloc();
    ComputePipelineDescriptor* init() { return this; }
    void setComputeFunction(const Function* value) { function = value; }
    const Function* computeFunction() const { return function; }
    void setLabel(const NS::String* value);
    std::string labelText() const { return label; }

private:
    ComputePipelineDescriptor() = default;
    const Function* function = nullptr;
    std::string label;
};

class ComputePipelineState : public NS::Referencing<ComputePipelineState> {
public:
    // Both members are const, fixed at construction from the function and label that are passed
    // in.
    ComputePipelineState(const Function* function, std::string label);
    ~ComputePipelineState() override;
    const Function* const function;
    const std::string label;
};

// The defaults keep the stored stencil value on every outcome and let every fragment pass, with
// all mask bits on for both reading and writing.
struct StencilSettings {
    StencilOperation stencilFailureOperation = StencilOperationKeep;
    StencilOperation depthFailureOperation = StencilOperationKeep;
    StencilOperation depthStencilPassOperation = StencilOperationKeep;
    CompareFunction stencilCompareFunction = CompareFunctionAlways;
    uint32_t readMask = 0xFFFFFFFF;
    uint32_t writeMask = 0xFFFFFFFF;
};

class StencilDescriptor : public NS::Referencing<StencilDescriptor> {
public:
    static StencilDescriptor* alloc();
    StencilDescriptor* init() { return this; }
    void setStencilFailureOperation(StencilOperation value) { settings.stencilFailureOperation = value; }
    void setDepthFailureOperation(StencilOperation value) { settings.depthFailureOperation = value; }
    void setDepthStencilPassOperation(StencilOperation value) { settings.depthStencilPassOperation = value; }
    void setStencilCompareFunction(CompareFunction value) { settings.stencilCompareFunction = value; }
    void setReadMask(uint32_t value) { settings.readMask = value; }
    void setWriteMask(uint32_t value) { settings.writeMask = value; }
    StencilSettings settings;

private:
    StencilDescriptor() = default;
};

// Depth testing defaults to Always with writes off, so a default state neither rejects nor records
// depth.
struct DepthStencilSettings {
    bool depthWriteEnabled = false;
    CompareFunction depthCompareFunction = CompareFunctionAlways;
    // Copies of the stencil descriptors; unset when none was given.
    bool frontFaceStencilSet = false;
    StencilSettings frontFaceStencil;
    bool backFaceStencilSet = false;
    StencilSettings backFaceStencil;
};

class DepthStencilDescriptor : public NS::Referencing<DepthStencilDescriptor> {
public:
    static DepthStencilDescriptor* alloc();
    DepthStencilDescriptor* init() { return this; }
    void setDepthWriteEnabled(bool value) { settings.depthWriteEnabled = value; }
    void setDepthCompareFunction(CompareFunction value) { settings.depthCompareFunction = value; }
    // Copies the given descriptor's settings into frontFaceStencil and marks it set; editing the
    // stencil descriptor afterwards does not change this one.
    void setFrontFaceStencil(const StencilDescriptor* value);
    void setBackFaceStencil(const StencilDescriptor* value);
    DepthStencilSettings settings;

private:
    DepthStencilDescriptor() = default;
};

class DepthStencilState : public NS::Referencing<DepthStencilState> {
public:
    // Copies the settings at construction; the const member keeps them fixed.
    explicit DepthStencilState(const DepthStencilSettings& settings) : settings(settings) {}
    const DepthStencilSettings settings;
};

} // namespace MTL
