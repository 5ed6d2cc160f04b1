#pragma once

// Apple's interfaces in their C++ shape: the real frameworks on macOS, the
// stand-in of lib/metal_standin elsewhere (SORVO_METAL_STANDIN, set by the
// build). The backend's sources are the same for both.
#if SORVO_METAL_STANDIN
#include "metal_standin/metal.h"
#else
#include <Foundation/Foundation.hpp>
#include <IOKit/IOKitLib.h>
#include <Metal/Metal.hpp>
#include <QuartzCore/QuartzCore.hpp>
#include <dispatch/dispatch.h>
#endif

#include "sorvo/render_interface.h"

namespace sorvo {

// Every public operation of a Metal object runs inside a pool of its own, so
// that what Metal autoreleases on the caller's thread is freed when the
// operation returns; renderer threads have no pool of their own.
class AutoreleaseScope {
public:
    AutoreleaseScope() : pool(NS::AutoreleasePool::alloc()->init()) {}
    ~AutoreleaseScope() { pool->release(); }
    AutoreleaseScope(const AutoreleaseScope&) = delete;
    AutoreleaseScope& operator=(const AutoreleaseScope&) = delete;

private:
    NS::AutoreleasePool* pool;
};

// An autoreleased string.
NS::String* metalString(const char* text);
NS::String* metalString(const std::string& text);

// Prints "<call> failed with error <description>.\n", or "<call> failed.\n"
// when Metal gave no error, on standard error.
void printMetalFailure(const char* call, const NS::Error* error = nullptr);

// Whether the GPU answers a message (older systems lack some); a question it
// cannot answer counts as a no.
bool metalAnswers(const MTL::Device* device, const char* selector);
bool metalSupportsFamily(const MTL::Device* device, MTL::GPUFamily family);

// The Metal pixel format of a RenderFormat (invalid outside 1 to 74); the
// three-channel 32-bit formats become four-channel ones.
MTL::PixelFormat toMTL(RenderFormat format);
// The Metal vertex format (invalid for formats that cannot be attributes).
MTL::VertexFormat toMTLVertexFormat(RenderFormat format);
// The typed RenderFormat of a Metal pixel format; UNKNOWN for others.
RenderFormat toRenderFormat(MTL::PixelFormat format);

// Mappings from interface enumerations to Metal; a value the interface does
// not list maps to the default named after each.
MTL::CompareFunction toMTL(RenderComparisonFunction function);                    // never
MTL::StencilOperation toMTL(RenderStencilOp op);                                  // keep
MTL::BlendFactor toMTL(RenderBlend blend);                                        // zero
MTL::BlendOperation toMTL(RenderBlendOperation op);                               // add
MTL::CullMode toMTL(RenderCullMode mode);                                         // none
MTL::Winding toMTL(RenderFrontFace face);                                         // clockwise for every value but 2
MTL::PrimitiveType toMTL(RenderPrimitiveTopology topology);                       // point
MTL::PrimitiveTopologyClass toMTLTopologyClass(RenderPrimitiveTopology topology); // point
MTL::SamplerMinMagFilter toMTL(RenderFilter filter);                              // nearest
MTL::SamplerMipFilter toMTL(RenderMipmapMode mode);                               // nearest
MTL::SamplerAddressMode toMTL(RenderTextureAddressMode mode);                     // repeat
MTL::SamplerBorderColor toMTL(RenderBorderColor color);                           // transparent black
MTL::TextureSwizzle toMTL(RenderSwizzle swizzle, MTL::TextureSwizzle identity);   // red above 6
// RED 0x1 ... ALPHA 0x8 become Metal's red 0x8 ... alpha 0x1.
MTL::ColorWriteMask toMTLWriteMask(uint8_t renderTargetWriteMask);
MTL::TextureType toMTLTextureType(RenderTextureDimension dimension, uint32_t arraySize, uint32_t sampleCount);
MTL::TextureType toMTLTextureType(RenderTextureViewDimension dimension, uint32_t arraySize, uint32_t sampleCount);
// Storage of a buffer on a heap: shared for UPLOAD, READBACK and GPU_UPLOAD,
// private otherwise; hazards are tracked by the command lists' fences.
MTL::ResourceOptions toMTLResourceOptions(RenderHeapType heapType);

} // namespace sorvo
