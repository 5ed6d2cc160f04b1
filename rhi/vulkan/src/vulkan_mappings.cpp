/*
 * Translates the backend-neutral render enums into Vulkan values and prints a message for values
 * it cannot translate. Most translations index a constexpr table through lookup(), which treats
 * interface value v as table entry v - 1. Each table must therefore list Vulkan values in the
 * order of the interface enum, starting at its value 1. Out-of-range inputs never fail: they print
 * the enum name, the raw value and the fallback's name, then return the fallback. A few
 * translations use switches or direct casts instead, and some map unknown inputs silently.
 */
#include "vulkan_common.h"

#include <array>
#include <cstdio>

namespace sorvo {

// Prints the failing call and its VkResult in hex. Negative error codes appear in their 32-bit
// unsigned form; for example, -1 prints 0xFFFFFFFF.
void printVkFailure(const char* call, VkResult result) {
    fprintf(stderr, "%s failed with error code 0x%X.\n", call, static_cast<unsigned>(result));
}

void printUnknownValue(const char* enumeration, uint32_t value, const char* fallback) {
    fprintf(stderr, "Unknown %s value %u; using %s.\n", enumeration, value, fallback);
}

namespace {

// Looks up value - 1 in a table of the interface values 1..N; anything else
// reports itself and takes the fallback.
template <typename Out, size_t N, typename In>
Out lookup(const std::array<Out, N>& table, In in, const char* enumeration, Out fallback, const char* fallbackName) {
    // Example: RenderFilter value 2 reads Table[1], VK_FILTER_LINEAR, while value 0 or 3 prints a
    // message and returns the fallback. Out must be the same type for both the table and the
    // fallback, which is why the cull-mode mapping converts its fallback explicitly.
    const auto value = static_cast<uint32_t>(in);
    if (value >= 1 && value <= N) {
        return table[value - 1];
    }
    printUnknownValue(enumeration, value, fallbackName);
    return fallback;
}

} // namespace

VkImageLayout toVk(RenderTextureLayout layout) {
    // Several entries repeat the same Vulkan layout, so distinct interface layouts can land on one
    // Vulkan layout.
    static constexpr std::array<VkImageLayout, 10> Table = {
        VK_IMAGE_LAYOUT_GENERAL,
        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
        VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
        VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
        VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL,
        VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
        VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
        VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
    };
    // UNKNOWN is a real choice here (contents not kept), so it is silent.
    if (layout == RenderTextureLayout::UNKNOWN) {
        return VK_IMAGE_LAYOUT_UNDEFINED;
    }
    // Values above 10 print a message and fall back to UNDEFINED, the same result that UNKNOWN
    // gives silently.
    return lookup(Table, layout, "RenderTextureLayout", VK_IMAGE_LAYOUT_UNDEFINED, "UNKNOWN");
}

VkFilter toVk(RenderFilter filter) {
    static constexpr std::array<VkFilter, 2> Table = {VK_FILTER_NEAREST, VK_FILTER_LINEAR};
    return lookup(Table, filter, "RenderFilter", VK_FILTER_NEAREST, "NEAREST");
}

VkSamplerMipmapMode toVk(RenderMipmapMode mode) {
    static constexpr std::array<VkSamplerMipmapMode, 2> Table = {VK_SAMPLER_MIPMAP_MODE_NEAREST,
                                                                 VK_SAMPLER_MIPMAP_MODE_LINEAR};
    return lookup(Table, mode, "RenderMipmapMode", VK_SAMPLER_MIPMAP_MODE_NEAREST, "NEAREST");
}

VkSamplerAddressMode toVk(RenderTextureAddressMode mode) {
    static constexpr std::array<VkSamplerAddressMode, 5> Table = {
        VK_SAMPLER_ADDRESS_MODE_REPEAT,
        VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT,
        VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
        VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER,
        VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE,
    };
    // The fallback's printed name is only message text; it is not checked against the table.
    return lookup(Table, mode, "RenderTextureAddressMode", VK_SAMPLER_ADDRESS_MODE_REPEAT, "WRAP");
}

VkBorderColor toVk(RenderBorderColor color) {
    static constexpr std::array<VkBorderColor, 3> Table = {
        VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK,
        VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK,
        VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE,
    };
    return lookup(Table, color, "RenderBorderColor", VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK, "TRANSPARENT_BLACK");
}

VkCompareOp toVk(RenderComparisonFunction function) {
    static constexpr std::array<VkCompareOp, 8> Table = {
        VK_COMPARE_OP_NEVER,
        VK_COMPARE_OP_LESS,
        VK_COMPARE_OP_EQUAL,
        VK_COMPARE_OP_LESS_OR_EQUAL,
        VK_COMPARE_OP_GREATER,
        VK_COMPARE_OP_NOT_EQUAL,
        VK_COMPARE_OP_GREATER_OR_EQUAL,
        VK_COMPARE_OP_ALWAYS,
    };
    return lookup(Table, function, "RenderComparisonFunction", VK_COMPARE_OP_NEVER, "NEVER");
}

VkStencilOp toVk(RenderStencilOp op) {
    static constexpr std::array<VkStencilOp, 8> Table = {
        VK_STENCIL_OP_KEEP,
        VK_STENCIL_OP_ZERO,
        VK_STENCIL_OP_REPLACE,
        VK_STENCIL_OP_INCREMENT_AND_CLAMP,
        VK_STENCIL_OP_DECREMENT_AND_CLAMP,
        VK_STENCIL_OP_INVERT,
        VK_STENCIL_OP_INCREMENT_AND_WRAP,
        VK_STENCIL_OP_DECREMENT_AND_WRAP,
    };
    return lookup(Table, op, "RenderStencilOp", VK_STENCIL_OP_KEEP, "KEEP");
}

VkBlendFactor toVk(RenderBlend blend) {
    static constexpr std::array<VkBlendFactor, 17> Table = {
        VK_BLEND_FACTOR_ZERO,
        VK_BLEND_FACTOR_ONE,
        VK_BLEND_FACTOR_SRC_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
        VK_BLEND_FACTOR_SRC_ALPHA,
        VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
        VK_BLEND_FACTOR_DST_ALPHA,
        VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
        VK_BLEND_FACTOR_DST_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
        VK_BLEND_FACTOR_SRC_ALPHA_SATURATE,
        VK_BLEND_FACTOR_CONSTANT_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR,
        VK_BLEND_FACTOR_SRC1_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR,
        VK_BLEND_FACTOR_SRC1_ALPHA,
        VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA,
    };
    return lookup(Table, blend, "RenderBlend", VK_BLEND_FACTOR_ZERO, "ZERO");
}

VkBlendOp toVk(RenderBlendOperation op) {
    static constexpr std::array<VkBlendOp, 5> Table = {
        VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT, VK_BLEND_OP_REVERSE_SUBTRACT, VK_BLEND_OP_MIN, VK_BLEND_OP_MAX,
    };
    return lookup(Table, op, "RenderBlendOperation", VK_BLEND_OP_ADD, "ADD");
}

// Unknown logic ops fall back to NO_OP.
VkLogicOp toVk(RenderLogicOperation op) {
    // clang-format off
    static constexpr std::array<VkLogicOp, 16> Table = {
        VK_LOGIC_OP_CLEAR,        VK_LOGIC_OP_SET,         VK_LOGIC_OP_COPY,          VK_LOGIC_OP_COPY_INVERTED,
        VK_LOGIC_OP_NO_OP,        VK_LOGIC_OP_INVERT,      VK_LOGIC_OP_AND,           VK_LOGIC_OP_NAND,
        VK_LOGIC_OP_OR,           VK_LOGIC_OP_NOR,         VK_LOGIC_OP_XOR,           VK_LOGIC_OP_EQUIVALENT,
        VK_LOGIC_OP_AND_REVERSE,  VK_LOGIC_OP_AND_INVERTED, VK_LOGIC_OP_OR_REVERSE,   VK_LOGIC_OP_OR_INVERTED,
    };
    // clang-format on
    return lookup(Table, op, "RenderLogicOperation", VK_LOGIC_OP_NO_OP, "NOOP");
}

VkPrimitiveTopology toVk(RenderPrimitiveTopology topology) {
    static constexpr std::array<VkPrimitiveTopology, 6> Table = {
        VK_PRIMITIVE_TOPOLOGY_POINT_LIST,    VK_PRIMITIVE_TOPOLOGY_LINE_LIST,      VK_PRIMITIVE_TOPOLOGY_LINE_STRIP,
        VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN,
    };
    return lookup(Table, topology, "RenderPrimitiveTopology", VK_PRIMITIVE_TOPOLOGY_POINT_LIST, "POINT_LIST");
}

bool usesPrimitiveRestart(RenderPrimitiveTopology topology) {
    // Only the two strip topologies report true; the graphics pipeline uses this to set primitive
    // restart.
    return topology == RenderPrimitiveTopology::LINE_STRIP || topology == RenderPrimitiveTopology::TRIANGLE_STRIP;
}

VkCullModeFlags toVk(RenderCullMode mode) {
    static constexpr std::array<VkCullModeFlags, 3> Table = {VK_CULL_MODE_NONE, VK_CULL_MODE_FRONT_BIT,
                                                             VK_CULL_MODE_BACK_BIT};
    // The fallback is wrapped in VkCullModeFlags so that lookup's Out type matches the table's
    // element type; the bare flag bit has a different type.
    return lookup(Table, mode, "RenderCullMode", VkCullModeFlags(VK_CULL_MODE_NONE), "NONE");
}

VkFrontFace toVk(RenderFrontFace face) {
    // Any value other than COUNTER_CLOCKWISE is treated as clockwise, without a message.
    return face == RenderFrontFace::COUNTER_CLOCKWISE ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
}

VkVertexInputRate toVk(RenderInputSlotClassification rate) {
    static constexpr std::array<VkVertexInputRate, 2> Table = {VK_VERTEX_INPUT_RATE_VERTEX,
                                                               VK_VERTEX_INPUT_RATE_INSTANCE};
    return lookup(Table, rate, "RenderInputSlotClassification", VK_VERTEX_INPUT_RATE_VERTEX, "PER_VERTEX_DATA");
}

VkDescriptorType toVk(RenderDescriptorRangeType type) {
    // Entries 7 to 10 all map to storage buffers.
    static constexpr std::array<VkDescriptorType, 11> Table = {
        VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,
        VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER,
        VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER,
        VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,
        VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,
        VK_DESCRIPTOR_TYPE_SAMPLER,
        VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
        VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
        VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
        VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
        VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR,
    };
    return lookup(Table, type, "RenderDescriptorRangeType", VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, "CONSTANT_BUFFER");
}

VkImageType toVkImageType(RenderTextureDimension dimension) {
    static constexpr std::array<VkImageType, 3> Table = {VK_IMAGE_TYPE_1D, VK_IMAGE_TYPE_2D, VK_IMAGE_TYPE_3D};
    return lookup(Table, dimension, "RenderTextureDimension", VK_IMAGE_TYPE_2D, "TEXTURE_2D");
}

VkImageTiling toVk(RenderTextureArrangement arrangement) {
    switch (arrangement) {
    // UNKNOWN selects optimal tiling and ROW_MAJOR selects linear tiling. Values outside the
    // switch reach the message below.
    case RenderTextureArrangement::UNKNOWN: return VK_IMAGE_TILING_OPTIMAL;
    case RenderTextureArrangement::ROW_MAJOR: return VK_IMAGE_TILING_LINEAR;
    }
    printUnknownValue("RenderTextureArrangement", static_cast<uint32_t>(arrangement), "UNKNOWN");
    return VK_IMAGE_TILING_OPTIMAL;
}

VkComponentSwizzle toVk(RenderSwizzle swizzle) {
    // ZERO..A have the Vulkan values 1..6 of the same meaning.
    const auto value = static_cast<uint32_t>(swizzle);
    // Out-of-range values, including 0, become IDENTITY without a message.
    return (value >= 1 && value <= 6) ? static_cast<VkComponentSwizzle>(value) : VK_COMPONENT_SWIZZLE_IDENTITY;
}

VkShaderStageFlags toVkShaderStages(uint32_t flags) {
    // Each interface bit maps to its Vulkan stage bit independently. Bits not listed are dropped,
    // and 0 gives 0.
    VkShaderStageFlags stages = 0;
    if (flags & RenderShaderStageFlag::VERTEX) stages |= VK_SHADER_STAGE_VERTEX_BIT;
    if (flags & RenderShaderStageFlag::GEOMETRY) stages |= VK_SHADER_STAGE_GEOMETRY_BIT;
    if (flags & RenderShaderStageFlag::PIXEL) stages |= VK_SHADER_STAGE_FRAGMENT_BIT;
    if (flags & RenderShaderStageFlag::COMPUTE) stages |= VK_SHADER_STAGE_COMPUTE_BIT;
    if (flags & RenderShaderStageFlag::RAYGEN) stages |= VK_SHADER_STAGE_RAYGEN_BIT_KHR;
    if (flags & RenderShaderStageFlag::ANY_HIT) stages |= VK_SHADER_STAGE_ANY_HIT_BIT_KHR;
    if (flags & RenderShaderStageFlag::CLOSEST_HIT) stages |= VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR;
    if (flags & RenderShaderStageFlag::MISS) stages |= VK_SHADER_STAGE_MISS_BIT_KHR;
    if (flags & RenderShaderStageFlag::CALLABLE) stages |= VK_SHADER_STAGE_CALLABLE_BIT_KHR;
    return stages;
}

VkSampleCountFlagBits toVkSampleCount(uint32_t sampleCount) {
    switch (sampleCount) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 32:
    // Vulkan sample count bits equal the counts they stand for, so the count itself is the flag;
    // for example, 4 is VK_SAMPLE_COUNT_4_BIT.
    case 64: return static_cast<VkSampleCountFlagBits>(sampleCount);
    // Any other count, such as 0 or 3, prints a message and uses one sample.
    default: printUnknownValue("RenderSampleCount", sampleCount, "1"); return VK_SAMPLE_COUNT_1_BIT;
    }
}

// Only the three unsigned integer formats are index types. Any other format prints a message and
// reads indices as 16-bit.
VkIndexType toVkIndexType(RenderFormat format) {
    switch (format) {
    case RenderFormat::R32_UINT: return VK_INDEX_TYPE_UINT32;
    case RenderFormat::R16_UINT: return VK_INDEX_TYPE_UINT16;
    case RenderFormat::R8_UINT: return VK_INDEX_TYPE_UINT8_EXT;
    default:
        printUnknownValue("index RenderFormat", static_cast<uint32_t>(format), "R16_UINT");
        return VK_INDEX_TYPE_UINT16;
    }
}

} // namespace sorvo
