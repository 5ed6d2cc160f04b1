/*
 * Declares the value sets that the rendering interface passes between callers and backends. Scoped
 * enums name single choices, and 0 is UNKNOWN wherever an enum lists it. Flag sets are unscoped
 * enums inside namespaces, so a value is written as RenderBufferFlag::VERTEX yet converts to an
 * integer and combines with | into a plain mask. The one operator compares a texture dimension
 * with a view dimension.
 */
#pragma once

#include <cstdint>

namespace sorvo {

// All enumerations are 32-bit; 0 means unknown or none unless a value says
// otherwise. Backends map values they do not list to a documented default.

enum class RenderTextureDimension : uint32_t { UNKNOWN = 0, TEXTURE_1D = 1, TEXTURE_2D = 2, TEXTURE_3D = 3 };

// Matches RenderTextureDimension for values 1 to 3 and adds the cube view as 4, so operator==
// below can compare the two by number.
enum class RenderTextureViewDimension : uint32_t {
    UNKNOWN = 0,
    TEXTURE_1D = 1,
    TEXTURE_2D = 2,
    TEXTURE_3D = 3,
    TEXTURE_CUBE = 4,
};

// 1D, 2D and 3D agree by number; a cube view equals no texture dimension.
constexpr bool operator==(RenderTextureDimension a, RenderTextureViewDimension b) {
    // For example, TEXTURE_2D against a TEXTURE_2D view gives 2 == 2, which is true; UNKNOWN on
    // both sides is also equal, since both are 0.
    return static_cast<uint32_t>(a) == static_cast<uint32_t>(b) && b != RenderTextureViewDimension::TEXTURE_CUBE;
}

enum class RenderTextureArrangement : uint32_t { UNKNOWN = 0, ROW_MAJOR = 1 };

enum class RenderHeapType : uint32_t { UNKNOWN = 0, DEFAULT = 1, UPLOAD = 2, READBACK = 3, GPU_UPLOAD = 4 };

// Stored in one byte. Here 0 is IDENTITY rather than UNKNOWN, so a zeroed swizzle is the identity.
enum class RenderSwizzle : uint8_t { IDENTITY = 0, ZERO = 1, ONE = 2, R = 3, G = 4, B = 5, A = 6 };

enum class RenderTextureLayout : uint32_t {
    UNKNOWN = 0,
    GENERAL = 1,
    SHADER_READ = 2,
    COLOR_WRITE = 3,
    DEPTH_WRITE = 4,
    DEPTH_READ = 5,
    COPY_SOURCE = 6,
    COPY_DEST = 7,
    RESOLVE_SOURCE = 8,
    RESOLVE_DEST = 9,
    PRESENT = 10,
};

enum class RenderTextureCopyType : uint32_t { UNKNOWN = 0, SUBRESOURCE = 1, PLACED_FOOTPRINT = 2 };

// Both backends resolve by averaging all samples whatever the mode.
enum class RenderResolveMode : uint32_t { UNKNOWN = 0, AVERAGE = 2 };

enum class RenderDeviceType : uint32_t { UNKNOWN = 0, INTEGRATED = 1, DISCRETE = 2, VIRTUAL = 3, CPU = 4 };

// PCI vendor ids.
enum class RenderDeviceVendor : uint32_t {
    UNKNOWN = 0,
    AMD = 0x1002,
    NVIDIA = 0x10DE,
    INTEL = 0x8086,
    APPLE = 0x106B,
};

// Value 1 is not listed; 0 still means unknown.
enum class RenderShaderFormat : uint32_t { UNKNOWN = 0, SPIRV = 2, METAL = 3 };

enum class RenderCommandListType : uint32_t { UNKNOWN = 0, DIRECT = 1, COMPUTE = 2, COPY = 3 };

// The sample count itself; masks of supported counts OR these values.
namespace RenderSampleCount {
// For example, a device supporting 1, 4 and 8 samples gives the mask 1 | 4 | 8 = 13.
enum Bits : uint32_t {
    COUNT_1 = 1,
    COUNT_2 = 2,
    COUNT_4 = 4,
    COUNT_8 = 8,
    COUNT_16 = 16,
    COUNT_32 = 32,
    COUNT_64 = 64,
};
} // namespace RenderSampleCount

enum class RenderPrimitiveTopology : uint32_t {
    UNKNOWN = 0,
    POINT_LIST = 1,
    LINE_LIST = 2,
    LINE_STRIP = 3,
    TRIANGLE_LIST = 4,
    TRIANGLE_STRIP = 5,
    TRIANGLE_FAN = 6,
};

enum class RenderCullMode : uint32_t { UNKNOWN = 0, NONE = 1, FRONT = 2, BACK = 3 };

enum class RenderFrontFace : uint32_t { UNKNOWN = 0, CLOCKWISE = 1, COUNTER_CLOCKWISE = 2 };

enum class RenderComparisonFunction : uint32_t {
    UNKNOWN = 0,
    NEVER = 1,
    LESS = 2,
    EQUAL = 3,
    LESS_EQUAL = 4,
    GREATER = 5,
    NOT_EQUAL = 6,
    GREATER_EQUAL = 7,
    ALWAYS = 8,
};

enum class RenderStencilOp : uint32_t {
    UNKNOWN = 0,
    KEEP = 1,
    ZERO = 2,
    REPLACE = 3,
    INCREMENT_AND_CLAMP = 4,
    DECREMENT_AND_CLAMP = 5,
    INVERT = 6,
    INCREMENT_AND_WRAP = 7,
    DECREMENT_AND_WRAP = 8,
};

enum class RenderBlend : uint32_t {
    UNKNOWN = 0,
    ZERO = 1,
    ONE = 2,
    SRC_COLOR = 3,
    INV_SRC_COLOR = 4,
    SRC_ALPHA = 5,
    INV_SRC_ALPHA = 6,
    DEST_ALPHA = 7,
    INV_DEST_ALPHA = 8,
    DEST_COLOR = 9,
    INV_DEST_COLOR = 10,
    SRC_ALPHA_SAT = 11,
    BLEND_FACTOR = 12,
    INV_BLEND_FACTOR = 13,
    SRC1_COLOR = 14,
    INV_SRC1_COLOR = 15,
    SRC1_ALPHA = 16,
    INV_SRC1_ALPHA = 17,
};

enum class RenderBlendOperation : uint32_t { UNKNOWN = 0, ADD = 1, SUBTRACT = 2, REV_SUBTRACT = 3, MIN = 4, MAX = 5 };

enum class RenderLogicOperation : uint32_t {
    UNKNOWN = 0,
    CLEAR = 1,
    SET = 2,
    COPY = 3,
    COPY_INVERTED = 4,
    NOOP = 5,
    INVERT = 6,
    AND = 7,
    NAND = 8,
    OR = 9,
    NOR = 10,
    XOR = 11,
    EQUIV = 12,
    AND_REVERSE = 13,
    AND_INVERTED = 14,
    OR_REVERSE = 15,
    OR_INVERTED = 16,
};

// 8-bit mask in the Vulkan bit order.
namespace RenderColorWriteEnable {
// ALL is RED | GREEN | BLUE | ALPHA, that is 0x1 + 0x2 + 0x4 + 0x8 = 0xF, which fits the uint8_t
// base.
enum Bits : uint8_t { RED = 0x1, GREEN = 0x2, BLUE = 0x4, ALPHA = 0x8, ALL = 0xF };
} // namespace RenderColorWriteEnable

enum class RenderInputSlotClassification : uint32_t { UNKNOWN = 0, PER_VERTEX_DATA = 1, PER_INSTANCE_DATA = 2 };

enum class RenderFilter : uint32_t { UNKNOWN = 0, NEAREST = 1, LINEAR = 2 };

enum class RenderMipmapMode : uint32_t { UNKNOWN = 0, NEAREST = 1, LINEAR = 2 };

enum class RenderTextureAddressMode : uint32_t {
    UNKNOWN = 0,
    WRAP = 1,
    MIRROR = 2,
    CLAMP = 3,
    BORDER = 4,
    MIRROR_ONCE = 5,
};

enum class RenderBorderColor : uint32_t { UNKNOWN = 0, TRANSPARENT_BLACK = 1, OPAQUE_BLACK = 2, OPAQUE_WHITE = 3 };

// Each range type has a like-named add method on RenderDescriptorSetBuilder, from
// addConstantBuffer to addAccelerationStructure.
enum class RenderDescriptorRangeType : uint32_t {
    UNKNOWN = 0,
    CONSTANT_BUFFER = 1,
    FORMATTED_BUFFER = 2,
    READ_WRITE_FORMATTED_BUFFER = 3,
    TEXTURE = 4,
    READ_WRITE_TEXTURE = 5,
    SAMPLER = 6,
    STRUCTURED_BUFFER = 7,
    READ_WRITE_STRUCTURED_BUFFER = 8,
    BYTE_ADDRESS_BUFFER = 9,
    READ_WRITE_BYTE_ADDRESS_BUFFER = 10,
    ACCELERATION_STRUCTURE = 11,
};

enum class RenderAccelerationStructureType : uint32_t { UNKNOWN = 0, TOP_LEVEL = 1, BOTTOM_LEVEL = 2 };

enum class RenderRaytracingPipelineLibrarySymbolType : uint32_t {
    UNKNOWN = 0,
    RAYGEN = 1,
    MISS = 2,
    CLOSEST_HIT = 3,
    ANY_HIT = 4,
    INTERSECTION = 5,
    CALLABLE = 6,
};

// Flag sets: 32-bit masks.

namespace RenderBufferFlag {
// Each flag is a single bit from 0x1 to 0x400, so every combination is a distinct mask; NONE is
// the empty mask.
enum Bits : uint32_t {
    NONE = 0x0,
    VERTEX = 0x1,
    INDEX = 0x2,
    STORAGE = 0x4,
    CONSTANT = 0x8,
    FORMATTED = 0x10,
    ACCELERATION_STRUCTURE = 0x20,
    ACCELERATION_STRUCTURE_INPUT = 0x40,
    ACCELERATION_STRUCTURE_SCRATCH = 0x80,
    SHADER_BINDING_TABLE = 0x100,
    UNORDERED_ACCESS = 0x200,
    ALWAYS_RESIDENT = 0x400,
};
} // namespace RenderBufferFlag

namespace RenderTextureFlag {
enum Bits : uint32_t {
    NONE = 0x0,
    RENDER_TARGET = 0x1,
    DEPTH_TARGET = 0x2,
    STORAGE = 0x4,
    UNORDERED_ACCESS = 0x8,
    CUBE = 0x10,
};
} // namespace RenderTextureFlag

namespace RenderBarrierStage {
// ALL is 0x7, the OR of GRAPHICS, COMPUTE and COPY.
enum Bits : uint32_t { NONE = 0x0, GRAPHICS = 0x1, COMPUTE = 0x2, COPY = 0x4, ALL = 0x7 };
} // namespace RenderBarrierStage

namespace RenderShaderStageFlag {
// Each value is one bit, so a mask such as VERTEX | PIXEL gives 0x5.
enum Bits : uint32_t {
    NONE = 0x0,
    VERTEX = 0x1,
    GEOMETRY = 0x2,
    PIXEL = 0x4,
    COMPUTE = 0x8,
    RAYGEN = 0x10,
    ANY_HIT = 0x20,
    CLOSEST_HIT = 0x40,
    MISS = 0x80,
    CALLABLE = 0x200,
};
} // namespace RenderShaderStageFlag

} // namespace sorvo
