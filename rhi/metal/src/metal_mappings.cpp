/*
 * Translates the backend-neutral render enums and descriptions into Metal values, alongside small
 * helpers for strings, error printing and feature probing. Each toMTL overload is a pure switch
 * whose default case supplies the fallback for values not listed, so an unknown input maps to a
 * neutral Metal value instead of failing. The texture-type helpers combine dimension, array size
 * and sample count, and the view variant forwards to the texture variant except for cubes.
 * Resource options pair untracked hazards with shared or private storage chosen from the heap
 * type.
 */
#include <cstdio>

#include "metal_common.h"

namespace sorvo {

// NS::String::string is a convenience constructor, so the result is autoreleased: an autorelease
// scope must be active, and the caller must retain the string to keep it beyond that scope.
NS::String* metalString(const char* text) { return NS::String::string(text, NS::UTF8StringEncoding); }

NS::String* metalString(const std::string& text) { return metalString(text.c_str()); }

// Writes one line to standard error; the error is optional, and when present the line carries its
// localized description.
void printMetalFailure(const char* call, const NS::Error* error) {
    if (error != nullptr) {
        fprintf(stderr, "%s failed with error %s.\n", call, error->localizedDescription()->utf8String());
    } else {
        fprintf(stderr, "%s failed.\n", call);
    }
}

// Asks the Objective-C runtime whether the device implements the selector, so newer methods can be
// probed before they are sent.
bool metalAnswers(const MTL::Device* device, const char* selector) {
    return device->respondsToSelector(sel_registerName(selector));
}

bool metalSupportsFamily(const MTL::Device* device, MTL::GPUFamily family) {
    // The selector check comes first and && short-circuits, so supportsFamily is never sent to a
    // device that lacks it; such a device reports no family at all.
    return metalAnswers(device, "supportsFamily:") && device->supportsFamily(family);
}

MTL::CompareFunction toMTL(RenderComparisonFunction function) {
    switch (function) {
    case RenderComparisonFunction::LESS: return MTL::CompareFunctionLess;
    case RenderComparisonFunction::EQUAL: return MTL::CompareFunctionEqual;
    case RenderComparisonFunction::LESS_EQUAL: return MTL::CompareFunctionLessEqual;
    case RenderComparisonFunction::GREATER: return MTL::CompareFunctionGreater;
    case RenderComparisonFunction::NOT_EQUAL: return MTL::CompareFunctionNotEqual;
    case RenderComparisonFunction::GREATER_EQUAL: return MTL::CompareFunctionGreaterEqual;
    case RenderComparisonFunction::ALWAYS: return MTL::CompareFunctionAlways;
    // NEVER and any value not listed fall through to CompareFunctionNever.
    default: return MTL::CompareFunctionNever;
    }
}

MTL::StencilOperation toMTL(RenderStencilOp op) {
    switch (op) {
    case RenderStencilOp::ZERO: return MTL::StencilOperationZero;
    case RenderStencilOp::REPLACE: return MTL::StencilOperationReplace;
    case RenderStencilOp::INCREMENT_AND_CLAMP: return MTL::StencilOperationIncrementClamp;
    case RenderStencilOp::DECREMENT_AND_CLAMP: return MTL::StencilOperationDecrementClamp;
    case RenderStencilOp::INVERT: return MTL::StencilOperationInvert;
    case RenderStencilOp::INCREMENT_AND_WRAP: return MTL::StencilOperationIncrementWrap;
    case RenderStencilOp::DECREMENT_AND_WRAP: return MTL::StencilOperationDecrementWrap;
    // Unlisted operations keep the stored stencil value.
    default: return MTL::StencilOperationKeep;
    }
}

MTL::BlendFactor toMTL(RenderBlend blend) {
    switch (blend) {
    case RenderBlend::ONE: return MTL::BlendFactorOne;
    case RenderBlend::SRC_COLOR: return MTL::BlendFactorSourceColor;
    case RenderBlend::INV_SRC_COLOR: return MTL::BlendFactorOneMinusSourceColor;
    case RenderBlend::SRC_ALPHA: return MTL::BlendFactorSourceAlpha;
    case RenderBlend::INV_SRC_ALPHA: return MTL::BlendFactorOneMinusSourceAlpha;
    case RenderBlend::DEST_ALPHA: return MTL::BlendFactorDestinationAlpha;
    case RenderBlend::INV_DEST_ALPHA: return MTL::BlendFactorOneMinusDestinationAlpha;
    case RenderBlend::DEST_COLOR: return MTL::BlendFactorDestinationColor;
    case RenderBlend::INV_DEST_COLOR: return MTL::BlendFactorOneMinusDestinationColor;
    case RenderBlend::SRC_ALPHA_SAT: return MTL::BlendFactorSourceAlphaSaturated;
    case RenderBlend::BLEND_FACTOR: return MTL::BlendFactorBlendColor;
    case RenderBlend::INV_BLEND_FACTOR: return MTL::BlendFactorOneMinusBlendColor;
    case RenderBlend::SRC1_COLOR: return MTL::BlendFactorSource1Color;
    case RenderBlend::INV_SRC1_COLOR: return MTL::BlendFactorOneMinusSource1Color;
    case RenderBlend::SRC1_ALPHA: return MTL::BlendFactorSource1Alpha;
    case RenderBlend::INV_SRC1_ALPHA: return MTL::BlendFactorOneMinusSource1Alpha;
    // Unlisted factors give BlendFactorZero.
    default: return MTL::BlendFactorZero;
    }
}

MTL::BlendOperation toMTL(RenderBlendOperation op) {
    switch (op) {
    case RenderBlendOperation::SUBTRACT: return MTL::BlendOperationSubtract;
    case RenderBlendOperation::REV_SUBTRACT: return MTL::BlendOperationReverseSubtract;
    case RenderBlendOperation::MIN: return MTL::BlendOperationMin;
    case RenderBlendOperation::MAX: return MTL::BlendOperationMax;
    // Unlisted operations add.
    default: return MTL::BlendOperationAdd;
    }
}

MTL::CullMode toMTL(RenderCullMode mode) {
    switch (mode) {
    case RenderCullMode::FRONT: return MTL::CullModeFront;
    case RenderCullMode::BACK: return MTL::CullModeBack;
    default: return MTL::CullModeNone;
    }
}

MTL::Winding toMTL(RenderFrontFace face) {
    // Only COUNTER_CLOCKWISE is special-cased; every other value, unknown ones included, yields
    // clockwise winding.
    return face == RenderFrontFace::COUNTER_CLOCKWISE ? MTL::WindingCounterClockwise : MTL::WindingClockwise;
}

MTL::PrimitiveType toMTL(RenderPrimitiveTopology topology) {
    switch (topology) {
    case RenderPrimitiveTopology::LINE_LIST: return MTL::PrimitiveTypeLine;
    case RenderPrimitiveTopology::LINE_STRIP: return MTL::PrimitiveTypeLineStrip;
    case RenderPrimitiveTopology::TRIANGLE_LIST: return MTL::PrimitiveTypeTriangle;
    case RenderPrimitiveTopology::TRIANGLE_STRIP: return MTL::PrimitiveTypeTriangleStrip;
    // Metal has no fans: TRIANGLE_FAN draws points.
    default: return MTL::PrimitiveTypePoint;
    }
}

// Groups the topologies the same way toMTL does, so a pipeline's topology class agrees with the
// primitive type it draws; fans and unknown topologies land in the point class here as well.
MTL::PrimitiveTopologyClass toMTLTopologyClass(RenderPrimitiveTopology topology) {
    switch (topology) {
    case RenderPrimitiveTopology::LINE_LIST:
    case RenderPrimitiveTopology::LINE_STRIP: return MTL::PrimitiveTopologyClassLine;
    case RenderPrimitiveTopology::TRIANGLE_LIST:
    case RenderPrimitiveTopology::TRIANGLE_STRIP: return MTL::PrimitiveTopologyClassTriangle;
    default: return MTL::PrimitiveTopologyClassPoint;
    }
}

MTL::SamplerMinMagFilter toMTL(RenderFilter filter) {
    // Any filter other than LINEAR, unknown ones included, becomes nearest.
    return filter == RenderFilter::LINEAR ? MTL::SamplerMinMagFilterLinear : MTL::SamplerMinMagFilterNearest;
}

MTL::SamplerMipFilter toMTL(RenderMipmapMode mode) {
    return mode == RenderMipmapMode::LINEAR ? MTL::SamplerMipFilterLinear : MTL::SamplerMipFilterNearest;
}

MTL::SamplerAddressMode toMTL(RenderTextureAddressMode mode) {
    switch (mode) {
    case RenderTextureAddressMode::MIRROR: return MTL::SamplerAddressModeMirrorRepeat;
    case RenderTextureAddressMode::CLAMP: return MTL::SamplerAddressModeClampToEdge;
    // BORDER samples the border colour, which toMTL(RenderBorderColor) supplies.
    case RenderTextureAddressMode::BORDER: return MTL::SamplerAddressModeClampToBorderColor;
    case RenderTextureAddressMode::MIRROR_ONCE: return MTL::SamplerAddressModeMirrorClampToEdge;
    // Unlisted modes repeat.
    default: return MTL::SamplerAddressModeRepeat;
    }
}

MTL::SamplerBorderColor toMTL(RenderBorderColor color) {
    switch (color) {
    case RenderBorderColor::OPAQUE_BLACK: return MTL::SamplerBorderColorOpaqueBlack;
    case RenderBorderColor::OPAQUE_WHITE: return MTL::SamplerBorderColorOpaqueWhite;
    default: return MTL::SamplerBorderColorTransparentBlack;
    }
}

// identity is the component the channel reads when unswizzled, for example TextureSwizzleGreen for
// the green channel, so IDENTITY returns it unchanged.
MTL::TextureSwizzle toMTL(RenderSwizzle swizzle, MTL::TextureSwizzle identity) {
    switch (swizzle) {
    case RenderSwizzle::IDENTITY: return identity;
    case RenderSwizzle::ZERO: return MTL::TextureSwizzleZero;
    case RenderSwizzle::ONE: return MTL::TextureSwizzleOne;
    case RenderSwizzle::R: return MTL::TextureSwizzleRed;
    case RenderSwizzle::G: return MTL::TextureSwizzleGreen;
    case RenderSwizzle::B: return MTL::TextureSwizzleBlue;
    case RenderSwizzle::A: return MTL::TextureSwizzleAlpha;
    default: return MTL::TextureSwizzleRed;
    }
}

// Builds the Metal mask bit by bit because the two enums' bit values need not match; for example,
// only RED and ALPHA set yields ColorWriteMaskRed | ColorWriteMaskAlpha, and 0 yields
// ColorWriteMaskNone.
MTL::ColorWriteMask toMTLWriteMask(uint8_t renderTargetWriteMask) {
    uint32_t mask = MTL::ColorWriteMaskNone;
    mask |= (renderTargetWriteMask & RenderColorWriteEnable::RED) ? uint32_t(MTL::ColorWriteMaskRed) : 0u;
    mask |= (renderTargetWriteMask & RenderColorWriteEnable::GREEN) ? uint32_t(MTL::ColorWriteMaskGreen) : 0u;
    mask |= (renderTargetWriteMask & RenderColorWriteEnable::BLUE) ? uint32_t(MTL::ColorWriteMaskBlue) : 0u;
    mask |= (renderTargetWriteMask & RenderColorWriteEnable::ALPHA) ? uint32_t(MTL::ColorWriteMaskAlpha) : 0u;
    return static_cast<MTL::ColorWriteMask>(mask);
}

// An arraySize of 0 or 1 selects the non-array type. TEXTURE_3D ignores both arraySize and
// sampleCount, and every other dimension, unknown ones included, is treated as 2D.
MTL::TextureType toMTLTextureType(RenderTextureDimension dimension, uint32_t arraySize, uint32_t sampleCount) {
    switch (dimension) {
    case RenderTextureDimension::TEXTURE_1D: return arraySize > 1 ? MTL::TextureType1DArray : MTL::TextureType1D;
    case RenderTextureDimension::TEXTURE_3D: return MTL::TextureType3D;
    default:
        // Sample count is only consulted for 2D, so a 1D texture with sampleCount 4 still maps to
        // a plain 1D type.
        if (sampleCount > 1) {
            return arraySize > 1 ? MTL::TextureType2DMultisampleArray : MTL::TextureType2DMultisample;
        }
        return arraySize > 1 ? MTL::TextureType2DArray : MTL::TextureType2D;
    }
}

MTL::TextureType toMTLTextureType(RenderTextureViewDimension dimension, uint32_t arraySize, uint32_t sampleCount) {
    switch (dimension) {
    case RenderTextureViewDimension::TEXTURE_1D:
        return toMTLTextureType(RenderTextureDimension::TEXTURE_1D, arraySize, sampleCount);
    case RenderTextureViewDimension::TEXTURE_3D:
        return toMTLTextureType(RenderTextureDimension::TEXTURE_3D, arraySize, sampleCount);
    case RenderTextureViewDimension::TEXTURE_CUBE:
        // The threshold of 6 treats arraySize as a face count: 6 gives a cube, and 12 gives a cube
        // array.
        return arraySize > 6 ? MTL::TextureTypeCubeArray : MTL::TextureTypeCube;
    default: return toMTLTextureType(RenderTextureDimension::TEXTURE_2D, arraySize, sampleCount);
    }
}

// UPLOAD, READBACK and GPU_UPLOAD need CPU access and get shared storage; every other heap type
// gets private, GPU-only storage.
MTL::ResourceOptions toMTLResourceOptions(RenderHeapType heapType) {
    const bool shared = heapType == RenderHeapType::UPLOAD || heapType == RenderHeapType::READBACK ||
                        heapType == RenderHeapType::GPU_UPLOAD;
    // With untracked hazards, Metal inserts no waits between work that touches these resources, so
    // ordering is left to the rest of the backend.
    return static_cast<MTL::ResourceOptions>(
        MTL::ResourceHazardTrackingModeUntracked |
        (shared ? MTL::ResourceStorageModeShared : MTL::ResourceStorageModePrivate));
}

} // namespace sorvo
