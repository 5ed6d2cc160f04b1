#pragma once

#include <cstdint>
#include <string>

#include "sorvo/render_enums.h"
#include "sorvo/render_format.h"

namespace sorvo {

// Plain records without ownership: pointers inside them are borrowed for the
// duration of the call that receives the record; a callee copies what it keeps.

struct RenderBuffer;
struct RenderTexture;
struct RenderTextureView;
struct RenderSampler;
struct RenderShader;
struct RenderPipelineLayout;

struct RenderColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

// Covers x in [left, right) and y in [top, bottom).
struct RenderRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Copy source region: the first three inclusive, the last three exclusive.
struct RenderBox {
    int32_t left = 0;
    int32_t top = 0;
    int32_t front = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t back = 0;
};

// Byte offsets, end exclusive.
struct RenderRange {
    uint64_t begin = 0;
    uint64_t end = 0;
};

struct RenderViewport {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minDepth = 0.0f;
    float maxDepth = 1.0f;
};

// A sample position in sixteenths of a pixel from the pixel centre, -8 to 7.
struct RenderMultisamplingLocation {
    int8_t x = 0;
    int8_t y = 0;
};

struct RenderMultisampling {
    uint32_t sampleCount = 1;
    RenderMultisamplingLocation sampleLocations[16] = {};
    // Positions apply only when set and the device reports sampleLocations.
    bool sampleLocationsEnabled = false;
};

struct RenderSpecConstant {
    uint32_t index = 0;
    uint32_t value = 0;
};

struct RenderBufferReference {
    const RenderBuffer* ref = nullptr;
    uint64_t offset = 0;

    RenderBufferReference() = default;
    RenderBufferReference(const RenderBuffer* ref, uint64_t offset = 0) : ref(ref), offset(offset) {}
};

struct RenderIndexBufferView {
    RenderBufferReference buffer;
    uint32_t size = 0;
    RenderFormat format = RenderFormat::UNKNOWN;
};

struct RenderVertexBufferView {
    RenderBufferReference buffer;
    uint32_t size = 0;
};

struct RenderInputSlot {
    uint32_t index = 0;
    // Bytes between elements; 0 means one constant element for all vertices.
    uint32_t stride = 0;
    RenderInputSlotClassification classification = RenderInputSlotClassification::PER_VERTEX_DATA;
};

struct RenderInputElement {
    const char* semanticName = nullptr;
    uint32_t semanticIndex = 0;
    uint32_t location = 0;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t slotIndex = 0;
    uint32_t alignedByteOffset = 0;
};

// One RenderSwizzle byte per channel, r in the lowest byte.
struct RenderComponentMapping {
    RenderSwizzle r = RenderSwizzle::IDENTITY;
    RenderSwizzle g = RenderSwizzle::IDENTITY;
    RenderSwizzle b = RenderSwizzle::IDENTITY;
    RenderSwizzle a = RenderSwizzle::IDENTITY;
};
static_assert(sizeof(RenderComponentMapping) == 4);

// The binding starts at structureByteStride * firstElement.
struct RenderBufferStructuredView {
    uint32_t structureByteStride = 0;
    uint32_t firstElement = 0;
};

struct RenderClearValue {
    RenderFormat format = RenderFormat::UNKNOWN;
    union {
        RenderColor color;
        struct {
            float depth;
            uint32_t stencil;
        };
    };

    RenderClearValue() : color() {}
};

// window: the native window (an SDL_Window on Linux); view: the drawing layer
// where the platform has one (a CAMetalLayer on macOS; unused with SDL).
struct RenderWindow {
    void* window = nullptr;
    void* view = nullptr;
};

struct RenderTextureBarrier {
    RenderTexture* texture = nullptr;
    RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
};

struct RenderBufferBarrier {
    RenderBuffer* buffer = nullptr;
    // 1 read or 2 write; no backend reads it.
    uint32_t access = 0;
};

struct RenderPushConstantRange {
    uint32_t binding = 0;
    uint32_t set = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t stageFlags = 0;
};

// Program index of a ray-tracing pipeline; 0 for any other pipeline.
struct RenderPipelineProgram {
    uint32_t programIndex = 0;
};

// Descriptions of objects to create.

struct RenderBufferDesc {
    uint64_t size = 0;
    RenderHeapType heapType = RenderHeapType::UNKNOWN;
    uint32_t flags = RenderBufferFlag::NONE;
    // Memory of its own instead of a share of a larger allocation.
    bool committed = false;

    static RenderBufferDesc DefaultBuffer(uint64_t size, uint32_t flags = RenderBufferFlag::NONE) {
        return {size, RenderHeapType::DEFAULT, flags, false};
    }
    static RenderBufferDesc UploadBuffer(uint64_t size, uint32_t flags = RenderBufferFlag::NONE) {
        return {size, RenderHeapType::UPLOAD, flags, false};
    }
    static RenderBufferDesc ReadbackBuffer(uint64_t size, uint32_t flags = RenderBufferFlag::NONE) {
        return {size, RenderHeapType::READBACK, flags, false};
    }
};

struct RenderTextureDesc {
    RenderTextureDimension dimension = RenderTextureDimension::UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t mipLevels = 0;
    uint32_t arraySize = 0;
    RenderMultisampling multisampling;
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureArrangement textureArrangement = RenderTextureArrangement::UNKNOWN;
    // No backend reads it.
    const RenderClearValue* optimizedClearValue = nullptr;
    uint32_t flags = RenderTextureFlag::NONE;
    bool committed = false;

    static RenderTextureDesc Texture2D(uint32_t width, uint32_t height, uint32_t mipLevels, RenderFormat format,
                                       uint32_t flags = RenderTextureFlag::NONE) {
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_2D;
        desc.width = width;
        desc.height = height;
        desc.depth = 1;
        desc.mipLevels = mipLevels;
        desc.arraySize = 1;
        desc.format = format;
        desc.flags = flags;
        return desc;
    }
};

struct RenderTextureViewDesc {
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureViewDimension dimension = RenderTextureViewDimension::UNKNOWN;
    // Clamped to the levels after mipSlice; the default takes them all.
    uint32_t mipLevels = 0xFFFFFFFFu;
    uint32_t mipSlice = 0;
    // Clamped to the slices after arrayIndex; the default takes them all.
    uint32_t arraySize = 0xFFFFFFFFu;
    uint32_t arrayIndex = 0;
    RenderComponentMapping componentMapping;
};

struct RenderSamplerDesc {
    RenderFilter minFilter = RenderFilter::LINEAR;
    RenderFilter magFilter = RenderFilter::LINEAR;
    RenderMipmapMode mipmapMode = RenderMipmapMode::LINEAR;
    RenderTextureAddressMode addressU = RenderTextureAddressMode::WRAP;
    RenderTextureAddressMode addressV = RenderTextureAddressMode::WRAP;
    RenderTextureAddressMode addressW = RenderTextureAddressMode::WRAP;
    float mipLODBias = 0.0f;
    uint32_t maxAnisotropy = 16;
    bool anisotropyEnabled = false;
    RenderComparisonFunction comparisonFunc = RenderComparisonFunction::NEVER;
    bool comparisonEnabled = false;
    RenderBorderColor borderColor = RenderBorderColor::OPAQUE_BLACK;
    float minLOD = 0.0f;
    float maxLOD = 3.402823466e+38f;
};

struct RenderDescriptorRange {
    RenderDescriptorRangeType type = RenderDescriptorRangeType::UNKNOWN;
    uint32_t count = 0;
    uint32_t binding = 0;
    // count sampler pointers baked into the layout, or null.
    const RenderSampler** immutableSampler = nullptr;
};

struct RenderDescriptorSetDesc {
    const RenderDescriptorRange* descriptorRanges = nullptr;
    uint32_t descriptorRangesCount = 0;
    // The last range is a variable-size array of boundlessRangeSize descriptors.
    bool lastRangeIsBoundless = false;
    uint32_t boundlessRangeSize = 0;
};

struct RenderPipelineLayoutDesc {
    const RenderPushConstantRange* pushConstantRanges = nullptr;
    uint32_t pushConstantRangesCount = 0;
    // Set number = position.
    const RenderDescriptorSetDesc* descriptorSetDescs = nullptr;
    uint32_t descriptorSetDescsCount = 0;
    // Root descriptors of other interfaces; the builder leaves them empty and
    // neither backend reads them.
    const void* rootDescriptorDescs = nullptr;
    uint32_t rootDescriptorDescsCount = 0;
    bool allowInputLayout = false;
    bool isLocal = false;
};

struct RenderComputePipelineDesc {
    const RenderPipelineLayout* pipelineLayout = nullptr;
    const RenderShader* computeShader = nullptr;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
    // The shader's thread-group size, which Metal needs at dispatch.
    uint32_t threadGroupSizeX = 0;
    uint32_t threadGroupSizeY = 0;
    uint32_t threadGroupSizeZ = 0;
};

struct RenderBlendDesc {
    bool blendEnabled = false;
    RenderBlend srcBlend = RenderBlend::ONE;
    RenderBlend dstBlend = RenderBlend::ZERO;
    RenderBlendOperation blendOp = RenderBlendOperation::ADD;
    RenderBlend srcBlendAlpha = RenderBlend::ONE;
    RenderBlend dstBlendAlpha = RenderBlend::ZERO;
    RenderBlendOperation blendOpAlpha = RenderBlendOperation::ADD;
    uint8_t renderTargetWriteMask = RenderColorWriteEnable::ALL;
};

struct RenderStencilFaceDesc {
    RenderStencilOp passOp = RenderStencilOp::KEEP;
    RenderStencilOp failOp = RenderStencilOp::KEEP;
    RenderStencilOp depthFailOp = RenderStencilOp::KEEP;
    RenderComparisonFunction compareFunction = RenderComparisonFunction::ALWAYS;
};

constexpr uint32_t RenderMaxRenderTargets = 8;

struct RenderGraphicsPipelineDesc {
    const RenderPipelineLayout* pipelineLayout = nullptr;
    const RenderShader* vertexShader = nullptr;
    const RenderShader* geometryShader = nullptr;
    const RenderShader* pixelShader = nullptr;
    RenderComparisonFunction depthFunction = RenderComparisonFunction::LESS;
    bool depthClipEnabled = false;
    int32_t depthBias = 0;
    float depthBiasClamp = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    bool dynamicDepthBiasEnabled = false;
    bool depthEnabled = false;
    bool depthWriteEnabled = false;
    bool stencilEnabled = false;
    uint32_t stencilReadMask = 0xFF;
    uint32_t stencilWriteMask = 0xFF;
    uint32_t stencilReference = 0;
    RenderStencilFaceDesc stencilFrontFace;
    RenderStencilFaceDesc stencilBackFace;
    RenderMultisampling multisampling;
    bool alphaToCoverageEnabled = false;
    RenderPrimitiveTopology primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    RenderCullMode cullMode = RenderCullMode::NONE;
    RenderFrontFace frontFace = RenderFrontFace::CLOCKWISE;
    RenderFormat renderTargetFormat[RenderMaxRenderTargets] = {};
    RenderBlendDesc renderTargetBlend[RenderMaxRenderTargets] = {};
    uint32_t renderTargetCount = 0;
    bool logicOpEnabled = false;
    RenderLogicOperation logicOp = RenderLogicOperation::NOOP;
    RenderFormat depthTargetFormat = RenderFormat::UNKNOWN;
    const RenderInputSlot* inputSlots = nullptr;
    uint32_t inputSlotsCount = 0;
    const RenderInputElement* inputElements = nullptr;
    uint32_t inputElementsCount = 0;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

struct RenderFramebufferDesc {
    const RenderTexture** colorAttachments = nullptr;
    // One per attachment, or null; a view, when set, is what is rendered to.
    const RenderTextureView** colorAttachmentViews = nullptr;
    uint32_t colorAttachmentsCount = 0;
    const RenderTexture* depthAttachment = nullptr;
    const RenderTextureView* depthAttachmentView = nullptr;
    bool depthAttachmentReadOnly = false;
};

struct RenderSwapChainDesc {
    RenderWindow renderWindow;
    RenderFormat format = RenderFormat::B8G8R8A8_UNORM;
    uint32_t textureCount = 2;
    bool presentWaitEnabled = false;
    uint32_t maxFrameLatency = 1;
};

struct RenderPoolDesc {
    RenderHeapType heapType = RenderHeapType::DEFAULT;
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0;
    bool useLinearAlgorithm = false;
    // Callers may set it; no backend reads it.
    bool allowOnlyCommittedResources = false;
};

struct RenderTextureCopyLocation {
    const RenderTexture* texture = nullptr;
    const RenderBuffer* buffer = nullptr;
    RenderTextureCopyType type = RenderTextureCopyType::UNKNOWN;
    union {
        struct {
            uint32_t mipLevel;
            uint32_t arrayIndex;
        } subresource;
        struct {
            RenderFormat format;
            uint32_t width;
            uint32_t height;
            uint32_t depth;
            // Texels per row, at least width.
            uint32_t rowWidth;
        } placedFootprint;
    };
    uint64_t offset = 0;

    RenderTextureCopyLocation() : placedFootprint() {}

    static RenderTextureCopyLocation Subresource(const RenderTexture* texture, uint32_t mipLevel = 0,
                                                 uint32_t arrayIndex = 0) {
        RenderTextureCopyLocation location;
        location.texture = texture;
        location.type = RenderTextureCopyType::SUBRESOURCE;
        location.subresource.mipLevel = mipLevel;
        location.subresource.arrayIndex = arrayIndex;
        return location;
    }

    static RenderTextureCopyLocation PlacedFootprint(const RenderBuffer* buffer, RenderFormat format, uint32_t width,
                                                     uint32_t height, uint32_t depth, uint32_t rowWidth,
                                                     uint64_t offset = 0) {
        RenderTextureCopyLocation location;
        location.buffer = buffer;
        location.type = RenderTextureCopyType::PLACED_FOOTPRINT;
        location.placedFootprint.format = format;
        location.placedFootprint.width = width;
        location.placedFootprint.height = height;
        location.placedFootprint.depth = depth;
        location.placedFootprint.rowWidth = rowWidth;
        location.offset = offset;
        return location;
    }
};

struct RenderAccelerationStructureDesc {
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;
    RenderBufferReference buffer;
    uint64_t size = 0;
};

// Reported once by an interface or a device; never changes afterwards.

struct RenderInterfaceCapabilities {
    RenderShaderFormat shaderFormat = RenderShaderFormat::UNKNOWN;
};

struct RenderDeviceDescription {
    std::string name = "Unknown";
    RenderDeviceType type = RenderDeviceType::UNKNOWN;
    uint32_t vendor = static_cast<uint32_t>(RenderDeviceVendor::UNKNOWN);
    uint64_t driverVersion = 0;
    uint64_t dedicatedVideoMemory = 0;
};

struct RenderDeviceCapabilities {
    bool geometryShader = false;
    bool raytracing = false;
    bool raytracingStateUpdate = false;
    bool sampleLocations = false;
    bool resolveModes = false;
    // Depth-bounds testing in pipelines; no component reads it.
    bool depthBounds = false;
    bool descriptorIndexing = false;
    bool scalarBlockLayout = false;
    bool bufferDeviceAddress = false;
    bool samplerMirrorClampToEdge = false;
    bool presentWait = false;
    bool displayTiming = false;
    uint64_t maxTextureSize = 0;
    bool preferHDR = false;
    // Vertex strides set at record time, and independent blending per render
    // target; no component reads either.
    bool dynamicVertexStride = false;
    bool independentBlend = true;
    bool uma = false;
    bool umaCoherent = false;
    bool timestampQueries = false;
};

} // namespace sorvo
