#pragma once

#include <cstdint>

#include "metal_standin/foundation.h"

// Metal's enumerations and small value records, as far as the backend uses
// them. Pixel and vertex formats carry Metal's documented numbers; the other
// values only need to be distinct.
namespace MTL {

// The values have gaps, so an integer cast to PixelFormat may match no enumerator. The
// block-compressed formats run from PixelFormatBC1_RGBA (130) to PixelFormatBC7_RGBAUnorm_sRGB
// (153) with no other format in between. The blit encoder relies on that to detect them with one
// range comparison.
enum PixelFormat : NS::UInteger {
    PixelFormatInvalid = 0,
    PixelFormatR8Unorm = 10,
    PixelFormatR8Snorm = 12,
    PixelFormatR8Uint = 13,
    PixelFormatR8Sint = 14,
    PixelFormatR16Unorm = 20,
    PixelFormatR16Snorm = 22,
    PixelFormatR16Uint = 23,
    PixelFormatR16Sint = 24,
    PixelFormatR16Float = 25,
    PixelFormatRG8Unorm = 30,
    PixelFormatRG8Snorm = 32,
    PixelFormatRG8Uint = 33,
    PixelFormatRG8Sint = 34,
    PixelFormatR32Uint = 53,
    PixelFormatR32Sint = 54,
    PixelFormatR32Float = 55,
    PixelFormatRG16Unorm = 60,
    PixelFormatRG16Snorm = 62,
    PixelFormatRG16Uint = 63,
    PixelFormatRG16Sint = 64,
    PixelFormatRG16Float = 65,
    PixelFormatRGBA8Unorm = 70,
    PixelFormatRGBA8Unorm_sRGB = 71,
    PixelFormatRGBA8Snorm = 72,
    PixelFormatRGBA8Uint = 73,
    PixelFormatRGBA8Sint = 74,
    PixelFormatBGRA8Unorm = 80,
    PixelFormatBGRA8Unorm_sRGB = 81,
    PixelFormatRG32Uint = 103,
    PixelFormatRG32Sint = 104,
    PixelFormatRG32Float = 105,
    PixelFormatRGBA16Unorm = 110,
    PixelFormatRGBA16Snorm = 112,
    PixelFormatRGBA16Uint = 113,
    PixelFormatRGBA16Sint = 114,
    PixelFormatRGBA16Float = 115,
    PixelFormatRGBA32Uint = 123,
    PixelFormatRGBA32Sint = 124,
    PixelFormatRGBA32Float = 125,
    PixelFormatBC1_RGBA = 130,
    PixelFormatBC1_RGBA_sRGB = 131,
    PixelFormatBC2_RGBA = 132,
    PixelFormatBC2_RGBA_sRGB = 133,
    PixelFormatBC3_RGBA = 134,
    PixelFormatBC3_RGBA_sRGB = 135,
    PixelFormatBC4_RUnorm = 140,
    PixelFormatBC4_RSnorm = 141,
    PixelFormatBC5_RGUnorm = 142,
    PixelFormatBC5_RGSnorm = 143,
    PixelFormatBC6H_RGBFloat = 150,
    PixelFormatBC6H_RGBUfloat = 151,
    PixelFormatBC7_RGBAUnorm = 152,
    PixelFormatBC7_RGBAUnorm_sRGB = 153,
    // The depth and stencil formats all sit at 250 and above, after every colour and compressed
    // format.
    PixelFormatDepth16Unorm = 250,
    PixelFormatDepth32Float = 252,
    PixelFormatStencil8 = 253,
    PixelFormatDepth32Float_Stencil8 = 260,
};

// The numbering has gaps between enumerators, so a format cannot be computed from a component type
// and count. Each case has to be translated explicitly.
enum VertexFormat : NS::UInteger {
    VertexFormatInvalid = 0,
    VertexFormatUChar2 = 1,
    VertexFormatUChar4 = 3,
    VertexFormatChar2 = 4,
    VertexFormatChar4 = 6,
    VertexFormatUChar2Normalized = 7,
    VertexFormatUChar4Normalized = 9,
    VertexFormatChar2Normalized = 10,
    VertexFormatChar4Normalized = 12,
    VertexFormatUShort2 = 13,
    VertexFormatUShort4 = 15,
    VertexFormatShort2 = 16,
    VertexFormatShort4 = 18,
    VertexFormatUShort2Normalized = 19,
    VertexFormatUShort4Normalized = 21,
    VertexFormatShort2Normalized = 22,
    VertexFormatShort4Normalized = 24,
    VertexFormatHalf2 = 25,
    VertexFormatHalf4 = 27,
    VertexFormatFloat = 28,
    VertexFormatFloat2 = 29,
    VertexFormatFloat3 = 30,
    VertexFormatFloat4 = 31,
    VertexFormatInt = 32,
    VertexFormatInt2 = 33,
    VertexFormatInt3 = 34,
    VertexFormatInt4 = 35,
    VertexFormatUInt = 36,
    VertexFormatUInt2 = 37,
    VertexFormatUInt3 = 38,
    VertexFormatUInt4 = 39,
    VertexFormatUChar4Normalized_BGRA = 42,
    VertexFormatUChar = 45,
    VertexFormatChar = 46,
    VertexFormatUCharNormalized = 47,
    VertexFormatCharNormalized = 48,
    VertexFormatUShort = 49,
    VertexFormatShort = 50,
    VertexFormatUShortNormalized = 51,
    VertexFormatShortNormalized = 52,
    VertexFormatHalf = 53,
};

enum VertexStepFunction : NS::UInteger {
    VertexStepFunctionConstant = 0,
    VertexStepFunctionPerVertex = 1,
    VertexStepFunctionPerInstance = 2,
};

// This is coarser than PrimitiveType: a list and a strip of the same kind, such as
// PrimitiveTypeTriangle and PrimitiveTypeTriangleStrip, fall under one class.
enum PrimitiveTopologyClass : NS::UInteger {
    PrimitiveTopologyClassUnspecified = 0,
    PrimitiveTopologyClassPoint = 1,
    PrimitiveTopologyClassLine = 2,
    PrimitiveTopologyClassTriangle = 3,
};

enum PrimitiveType : NS::UInteger {
    PrimitiveTypePoint = 0,
    PrimitiveTypeLine = 1,
    PrimitiveTypeLineStrip = 2,
    PrimitiveTypeTriangle = 3,
    PrimitiveTypeTriangleStrip = 4,
};

// The index width follows from this value: UInt16 reads two bytes per index and UInt32 reads four.
enum IndexType : NS::UInteger { IndexTypeUInt16 = 0, IndexTypeUInt32 = 1 };

enum CullMode : NS::UInteger { CullModeNone = 0, CullModeFront = 1, CullModeBack = 2 };

enum Winding : NS::UInteger { WindingClockwise = 0, WindingCounterClockwise = 1 };

enum DepthClipMode : NS::UInteger { DepthClipModeClip = 0, DepthClipModeClamp = 1 };

enum TriangleFillMode : NS::UInteger { TriangleFillModeFill = 0, TriangleFillModeLines = 1 };

// The eight functions are numbered 0 to 7 without gaps, so the value can index an eight-entry
// table directly.
enum CompareFunction : NS::UInteger {
    CompareFunctionNever = 0,
    CompareFunctionLess = 1,
    CompareFunctionEqual = 2,
    CompareFunctionLessEqual = 3,
    CompareFunctionGreater = 4,
    CompareFunctionNotEqual = 5,
    CompareFunctionGreaterEqual = 6,
    CompareFunctionAlways = 7,
};

enum StencilOperation : NS::UInteger {
    StencilOperationKeep = 0,
    StencilOperationZero = 1,
    StencilOperationReplace = 2,
    StencilOperationIncrementClamp = 3,
    StencilOperationDecrementClamp = 4,
    StencilOperationInvert = 5,
    StencilOperationIncrementWrap = 6,
    StencilOperationDecrementWrap = 7,
};

// Values 13 and 14 are unnamed, so this enumeration cannot index a dense table. The Source1
// factors refer to the second colour output of a fragment function (dual-source blending).
enum BlendFactor : NS::UInteger {
    BlendFactorZero = 0,
    BlendFactorOne = 1,
    BlendFactorSourceColor = 2,
    BlendFactorOneMinusSourceColor = 3,
    BlendFactorSourceAlpha = 4,
    BlendFactorOneMinusSourceAlpha = 5,
    BlendFactorDestinationColor = 6,
    BlendFactorOneMinusDestinationColor = 7,
    BlendFactorDestinationAlpha = 8,
    BlendFactorOneMinusDestinationAlpha = 9,
    BlendFactorSourceAlphaSaturated = 10,
    BlendFactorBlendColor = 11,
    BlendFactorOneMinusBlendColor = 12,
    BlendFactorSource1Color = 15,
    BlendFactorOneMinusSource1Color = 16,
    BlendFactorSource1Alpha = 17,
    BlendFactorOneMinusSource1Alpha = 18,
};

enum BlendOperation : NS::UInteger {
    BlendOperationAdd = 0,
    BlendOperationSubtract = 1,
    BlendOperationReverseSubtract = 2,
    BlendOperationMin = 3,
    BlendOperationMax = 4,
};

// Each channel is one bit, with alpha lowest and red highest, which is the reverse of the name
// order. For example, red plus green is 0x8 | 0x4 = 0xC, and All is 0x1 | 0x2 | 0x4 | 0x8 = 0xF.
enum ColorWriteMask : NS::UInteger {
    ColorWriteMaskNone = 0,
    ColorWriteMaskAlpha = 0x1,
    ColorWriteMaskBlue = 0x2,
    ColorWriteMaskGreen = 0x4,
    ColorWriteMaskRed = 0x8,
    ColorWriteMaskAll = 0xF,
};

enum LoadAction : NS::UInteger { LoadActionDontCare = 0, LoadActionLoad = 1, LoadActionClear = 2 };

enum StoreAction : NS::UInteger { StoreActionDontCare = 0, StoreActionStore = 1, StoreActionMultisampleResolve = 2 };

enum TextureType : NS::UInteger {
    TextureType1D = 0,
    TextureType1DArray = 1,
    TextureType2D = 2,
    TextureType2DArray = 3,
    TextureType2DMultisample = 4,
    TextureTypeCube = 5,
    TextureTypeCubeArray = 6,
    TextureType3D = 7,
    TextureType2DMultisampleArray = 8,
    TextureTypeTextureBuffer = 9,
};

// These are flags combined with bitwise OR; 0x8 has no name here.
enum TextureUsage : NS::UInteger {
    TextureUsageUnknown = 0,
    TextureUsageShaderRead = 0x1,
    TextureUsageShaderWrite = 0x2,
    TextureUsageRenderTarget = 0x4,
    TextureUsagePixelFormatView = 0x10,
};

enum StorageMode : NS::UInteger {
    StorageModeShared = 0,
    StorageModeManaged = 1,
    StorageModePrivate = 2,
};

// The storage mode sits in the bits from bit 4 upward: Shared gives 0x00, Managed 0x10 and Private
// 0x20. Untracked hazard tracking is bit 8 (0x100), so it can be ORed with any storage mode
// without overlap. Because Shared is 0, options without storage bits mean shared storage.
enum ResourceOptions : NS::UInteger {
    ResourceStorageModeShared = StorageModeShared << 4,
    ResourceStorageModeManaged = StorageModeManaged << 4,
    ResourceStorageModePrivate = StorageModePrivate << 4,
    ResourceHazardTrackingModeUntracked = 1 << 8,
};

enum SamplerMinMagFilter : NS::UInteger { SamplerMinMagFilterNearest = 0, SamplerMinMagFilterLinear = 1 };

enum SamplerMipFilter : NS::UInteger {
    SamplerMipFilterNotMipmapped = 0,
    SamplerMipFilterNearest = 1,
    SamplerMipFilterLinear = 2,
};

// Value 4 is unnamed. ClampToBorderColor is the only mode whose result depends on a
// SamplerBorderColor.
enum SamplerAddressMode : NS::UInteger {
    SamplerAddressModeClampToEdge = 0,
    SamplerAddressModeMirrorClampToEdge = 1,
    SamplerAddressModeRepeat = 2,
    SamplerAddressModeMirrorRepeat = 3,
    SamplerAddressModeClampToBorderColor = 5,
};

enum SamplerBorderColor : NS::UInteger {
    SamplerBorderColorTransparentBlack = 0,
    SamplerBorderColorOpaqueBlack = 1,
    SamplerBorderColorOpaqueWhite = 2,
};

// Stored in one byte, so the four channels of TextureSwizzleChannels fit in four bytes.
enum TextureSwizzle : uint8_t {
    TextureSwizzleZero = 0,
    TextureSwizzleOne = 1,
    TextureSwizzleRed = 2,
    TextureSwizzleGreen = 3,
    TextureSwizzleBlue = 4,
    TextureSwizzleAlpha = 5,
};

// By default each output channel reads its own source channel, so a default-constructed value
// leaves a texture unchanged.
struct TextureSwizzleChannels {
    TextureSwizzle red = TextureSwizzleRed;
    TextureSwizzle green = TextureSwizzleGreen;
    TextureSwizzle blue = TextureSwizzleBlue;
    TextureSwizzle alpha = TextureSwizzleAlpha;

    // Arguments are taken in red, green, blue, alpha order. For example, Make(Zero, Zero, Zero,
    // Red) moves red into alpha and zeroes the rest.
    static TextureSwizzleChannels Make(TextureSwizzle r, TextureSwizzle g, TextureSwizzle b, TextureSwizzle a) {
        return TextureSwizzleChannels{r, g, b, a};
    }
};

// The few data types listed are sparse, so their values cannot be derived from one another.
enum DataType : NS::UInteger {
    DataTypeNone = 0,
    DataTypeUInt = 33,
    DataTypeTexture = 58,
    DataTypeSampler = 59,
    DataTypePointer = 60,
    DataTypePrimitiveAccelerationStructure = 116,
};

enum ResourceUsage : NS::UInteger { ResourceUsageRead = 0x1, ResourceUsageWrite = 0x2 };

enum RenderStages : NS::UInteger { RenderStageVertex = 0x1, RenderStageFragment = 0x2 };

enum DispatchType : NS::UInteger { DispatchTypeSerial = 0, DispatchTypeConcurrent = 1 };

// Unspecified is every bit set, the largest NS::UInteger, so it cannot collide with the small
// values above.
enum DeviceLocation : NS::UInteger {
    DeviceLocationBuiltIn = 0,
    DeviceLocationSlot = 1,
    DeviceLocationExternal = 2,
    DeviceLocationUnspecified = ~NS::UInteger(0),
};

// This enumeration is signed, unlike the others. Within a std::set<GPUFamily>, such as
// GpuProfile's families, it orders the Apple families first, then Mac2, then Metal3.
enum GPUFamily : NS::Integer {
    GPUFamilyApple1 = 1001,
    GPUFamilyApple2 = 1002,
    GPUFamilyApple3 = 1003,
    GPUFamilyApple4 = 1004,
    GPUFamilyApple5 = 1005,
    GPUFamilyApple6 = 1006,
    GPUFamilyApple7 = 1007,
    GPUFamilyApple8 = 1008,
    GPUFamilyApple9 = 1009,
    GPUFamilyMac2 = 2002,
    GPUFamilyMetal3 = 5001,
};

enum ArgumentBuffersTier : NS::UInteger { ArgumentBuffersTier1 = 0, ArgumentBuffersTier2 = 1 };

// The values are 0, 1, 2 and 4, so AtStageBoundary is 0 and the others are distinct single bits.
enum CounterSamplingPoint : NS::UInteger {
    CounterSamplingPointAtStageBoundary = 0,
    CounterSamplingPointAtDrawBoundary = 1,
    CounterSamplingPointAtDispatchBoundary = 2,
    CounterSamplingPointAtBlitBoundary = 4,
};

enum PipelineOption : NS::UInteger { PipelineOptionNone = 0 };

// The states increase in the order a buffer passes through them. The command buffer tests "state
// >= CommandBufferStatusCommitted" to catch Committed, Scheduled and Completed at once, so this
// order must be kept.
enum CommandBufferStatus : NS::UInteger {
    CommandBufferStatusNotEnqueued = 0,
    CommandBufferStatusEnqueued = 1,
    CommandBufferStatusCommitted = 2,
    CommandBufferStatusScheduled = 3,
    CommandBufferStatusCompleted = 4,
};

// A zero in any dimension makes the size empty. The compute encoder reports a dispatch whose
// thread-group product width * height * depth is 0.
struct Size {
    NS::UInteger width = 0;
    NS::UInteger height = 0;
    NS::UInteger depth = 0;

    static Size Make(NS::UInteger width, NS::UInteger height, NS::UInteger depth) { return Size{width, height, depth}; }
};

struct Origin {
    NS::UInteger x = 0;
    NS::UInteger y = 0;
    NS::UInteger z = 0;

    static Origin Make(NS::UInteger x, NS::UInteger y, NS::UInteger z) { return Origin{x, y, z}; }
};

// setViewports logs these six doubles in exactly this field order.
struct Viewport {
    double originX = 0.0;
    double originY = 0.0;
    double width = 0.0;
    double height = 0.0;
    double znear = 0.0;
    double zfar = 0.0;
};

// The fields are unsigned, so a rect cannot start left of or above the origin. The render encoder
// checks each rect against its pass.
struct ScissorRect {
    NS::UInteger x = 0;
    NS::UInteger y = 0;
    NS::UInteger width = 0;
    NS::UInteger height = 0;
};

// The default is all zeros including alpha, that is, transparent black.
struct ClearColor {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 0.0;

    static ClearColor Make(double red, double green, double blue, double alpha) {
        return ClearColor{red, green, blue, alpha};
    }
};

struct SamplePosition {
    float x = 0.0f;
    float y = 0.0f;

    static SamplePosition Make(float x, float y) { return SamplePosition{x, y}; }
};

// The handle of a texture or sampler written into an argument buffer.
struct ResourceID {
    // Zero by default. The value is opaque and is copied as a whole.
    uint64_t _impl = 0;
};

// A GPU address.
using GPUAddress = uint64_t;

} // namespace MTL
