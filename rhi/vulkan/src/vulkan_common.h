#pragma once

#include <volk.h>

#include "sorvo/render_interface.h"

namespace sorvo {

// The Vulkan format of a RenderFormat; UNDEFINED outside 1 to 74.
VkFormat toVk(RenderFormat format);

// Mappings from interface enumerations to Vulkan. A value the interface does
// not list maps to the documented default (the first line of each comment) and
// prints one line naming the enumeration and the value, so that a bad value is
// seen instead of reaching the driver as an out-of-range enumerant.
VkImageLayout toVk(RenderTextureLayout layout);              // UNDEFINED, silently for UNKNOWN
VkFilter toVk(RenderFilter filter);                          // NEAREST
VkSamplerMipmapMode toVk(RenderMipmapMode mode);             // NEAREST
VkSamplerAddressMode toVk(RenderTextureAddressMode mode);    // REPEAT
VkBorderColor toVk(RenderBorderColor color);                 // FLOAT_TRANSPARENT_BLACK
VkCompareOp toVk(RenderComparisonFunction function);         // NEVER
VkStencilOp toVk(RenderStencilOp op);                        // KEEP
VkBlendFactor toVk(RenderBlend blend);                       // ZERO
VkBlendOp toVk(RenderBlendOperation op);                     // ADD
VkLogicOp toVk(RenderLogicOperation op);                     // NO_OP
VkPrimitiveTopology toVk(RenderPrimitiveTopology topology);  // POINT_LIST
VkCullModeFlags toVk(RenderCullMode mode);                   // NONE
VkFrontFace toVk(RenderFrontFace face);                      // CLOCKWISE for every value but 2
VkVertexInputRate toVk(RenderInputSlotClassification rate);  // VERTEX
VkDescriptorType toVk(RenderDescriptorRangeType type);       // UNIFORM_BUFFER
VkImageType toVkImageType(RenderTextureDimension dimension); // 2D
VkImageTiling toVk(RenderTextureArrangement arrangement);    // OPTIMAL
VkComponentSwizzle toVk(RenderSwizzle swizzle);              // IDENTITY for 0 and above 6, silently
VkShaderStageFlags toVkShaderStages(uint32_t renderShaderStageFlags);
VkSampleCountFlagBits toVkSampleCount(uint32_t sampleCount); // 1 bit

// TRIANGLE_STRIP and LINE_STRIP draw with primitive restart on.
bool usesPrimitiveRestart(RenderPrimitiveTopology topology);

// Index type of an index-buffer format: R32_UINT, R16_UINT, R8_UINT; other
// formats read as 16-bit indices with a printed line.
VkIndexType toVkIndexType(RenderFormat format);

// Prints "<call> failed with error code 0x%X.\n" on standard error.
void printVkFailure(const char* call, VkResult result);

// Reports an interface value a table does not list; one line each time.
void printUnknownValue(const char* enumeration, uint32_t value, const char* fallback);

} // namespace sorvo
