/*
 * Tests the Vulkan backend's translation layer: enum and format mappings, and the plan builders
 * that turn renderer descriptions into Vulkan create-info structures. It also covers shader
 * binding table and instance packing and small arithmetic helpers, mostly as plain functions with
 * no device. The fixture tests then create descriptor sets, pipeline layouts, views, render passes
 * and barriers on a real device and inspect the Vulkan objects through static casts. Tests that
 * expect warnings capture stderr around the call, so a fallback is seen to print exactly what it
 * should.
 */
#include <algorithm>
#include <cstring>
#include <functional>

#include "sorvo/render_builders.h"
#include "vulkan_backend_fixture.h"
#include "vulkan_commands.h"
#include "vulkan_descriptors.h"
#include "vulkan_framebuffer.h"
#include "vulkan_pipelines.h"
#include "vulkan_raytracing.h"
#include "vulkan_resources.h"
#include "vulkan_swap_chain.h"

namespace sorvo::test {
namespace {

// This test does not use the fixture, because its TearDown expects an empty log. The inner scope
// destroys the buffer, device and interface before the log is read, and the files are removed by
// hand afterwards.
TEST(VulkanValidationHarness, ReportsMisuse) {
    enableValidation();
    {
        auto renderInterface = CreateVulkanInterface();
        ASSERT_NE(renderInterface, nullptr);
        auto device = renderInterface->createDevice("");
        ASSERT_NE(device, nullptr);
        // A buffer without any usage is invalid.
        auto buffer = device->createBuffer({64, RenderHeapType::UNKNOWN, RenderBufferFlag::NONE, false});
    }
    EXPECT_NE(validationMessages().find("VUID-VkBufferCreateInfo-usage"), std::string::npos);
    removeValidationFiles();
}

TEST(VulkanFormats, TableMatchesRowsAndLimits) {
    EXPECT_EQ(toVk(RenderFormat::UNKNOWN), VK_FORMAT_UNDEFINED);
    // 75 and 255 lie past the listed formats, as the loop below proves for 75, and map to
    // VK_FORMAT_UNDEFINED. Typeless formats pick a concrete Vulkan format, such as R16_TYPELESS
    // giving R16_SFLOAT.
    EXPECT_EQ(toVk(static_cast<RenderFormat>(75)), VK_FORMAT_UNDEFINED);
    EXPECT_EQ(toVk(static_cast<RenderFormat>(255)), VK_FORMAT_UNDEFINED);
    EXPECT_EQ(toVk(RenderFormat::D32_FLOAT_S8_UINT), VK_FORMAT_D32_SFLOAT_S8_UINT);
    EXPECT_EQ(toVk(RenderFormat::R32G32B32A32_TYPELESS), VK_FORMAT_R32G32B32A32_SFLOAT);
    EXPECT_EQ(toVk(RenderFormat::B8G8R8A8_UNORM), VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(toVk(RenderFormat::R16_TYPELESS), VK_FORMAT_R16_SFLOAT);
    EXPECT_EQ(toVk(RenderFormat::BC6H_TYPELESS), VK_FORMAT_BC6H_UFLOAT_BLOCK);
    EXPECT_EQ(toVk(RenderFormat::BC7_UNORM_SRGB), VK_FORMAT_BC7_SRGB_BLOCK);
    // Every listed format has a counterpart.
    for (uint32_t value = 1; value < RenderFormatCount; value++) {
        EXPECT_NE(toVk(static_cast<RenderFormat>(value)), VK_FORMAT_UNDEFINED) << value;
    }
}

// Unknown values take the documented default and say so, instead of reaching
// the driver as out-of-range enumerants.
TEST(VulkanMappings, UnknownValuesFallBackWithOneLine) {
    // Each row pairs a mapping call made with an unlisted value, the default it must return, and
    // the type name its warning must contain.
    struct Row {
        std::function<int()> map;
        int expected;
        const char* name;
    };
    const Row rows[] = {
        {[] { return int(toVk(static_cast<RenderBlend>(99))); }, VK_BLEND_FACTOR_ZERO, "RenderBlend"},
        {[] { return int(toVk(static_cast<RenderBlendOperation>(0))); }, VK_BLEND_OP_ADD, "RenderBlendOperation"},
        {[] { return int(toVk(static_cast<RenderComparisonFunction>(9))); }, VK_COMPARE_OP_NEVER,
         "RenderComparisonFunction"},
        {[] { return int(toVk(static_cast<RenderStencilOp>(0))); }, VK_STENCIL_OP_KEEP, "RenderStencilOp"},
        {[] { return int(toVk(static_cast<RenderTextureAddressMode>(0))); }, VK_SAMPLER_ADDRESS_MODE_REPEAT,
         "RenderTextureAddressMode"},
        {[] { return int(toVk(static_cast<RenderFilter>(3))); }, VK_FILTER_NEAREST, "RenderFilter"},
        {[] { return int(toVk(static_cast<RenderPrimitiveTopology>(7))); }, VK_PRIMITIVE_TOPOLOGY_POINT_LIST,
         "RenderPrimitiveTopology"},
        {[] { return int(toVk(static_cast<RenderDescriptorRangeType>(12))); }, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,
         "RenderDescriptorRangeType"},
        {[] { return int(toVk(static_cast<RenderTextureLayout>(11))); }, VK_IMAGE_LAYOUT_UNDEFINED,
         "RenderTextureLayout"},
        {[] { return int(toVk(static_cast<RenderBorderColor>(0))); }, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK,
         "RenderBorderColor"},
        {[] { return int(toVkIndexType(RenderFormat::R32_FLOAT)); }, VK_INDEX_TYPE_UINT16, "index RenderFormat"},
        {[] { return int(toVkSampleCount(3)); }, VK_SAMPLE_COUNT_1_BIT, "RenderSampleCount"},
    };
    // Capturing per row checks each warning on its own: it names the type and is exactly one
    // newline-terminated line.
    for (const Row& row : rows) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(row.map(), row.expected) << row.name;
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find(std::string("Unknown ") + row.name + " value"), std::string::npos) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    }

    // Listed values map silently.
    testing::internal::CaptureStderr();
    EXPECT_EQ(toVk(RenderBlend::INV_SRC1_ALPHA), VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA);
    EXPECT_EQ(toVk(RenderTextureLayout::RESOLVE_SOURCE), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    EXPECT_EQ(toVk(RenderTextureLayout::UNKNOWN), VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(toVk(RenderTextureAddressMode::MIRROR_ONCE), VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE);
    EXPECT_EQ(toVk(RenderFrontFace::UNKNOWN), VK_FRONT_FACE_CLOCKWISE);
    EXPECT_EQ(toVk(RenderFrontFace::COUNTER_CLOCKWISE), VK_FRONT_FACE_COUNTER_CLOCKWISE);
    EXPECT_EQ(toVk(RenderSwizzle::IDENTITY), VK_COMPONENT_SWIZZLE_IDENTITY);
    EXPECT_EQ(toVk(static_cast<RenderSwizzle>(9)), VK_COMPONENT_SWIZZLE_IDENTITY);
    EXPECT_EQ(toVk(RenderSwizzle::R), VK_COMPONENT_SWIZZLE_R);
    EXPECT_EQ(toVkShaderStages(RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL),
              VkShaderStageFlags(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT));
    EXPECT_EQ(toVkShaderStages(0x100), 0u);
    EXPECT_TRUE(testing::internal::GetCapturedStderr().empty());
}

TEST(VulkanBufferPlan, UsageAndAllocationFollowFlagsAndHeap) {
    // DEFAULT heap memory prefers device-local, and besides the requested usages it gets both
    // transfer directions, so copies can fill it and read it back.
    VulkanBufferPlan plan = planVulkanBuffer(
        {64, RenderHeapType::DEFAULT, RenderBufferFlag::VERTEX | RenderBufferFlag::STORAGE, false}, false);
    EXPECT_EQ(plan.usage, VkBufferUsageFlags(VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                                             VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT));
    EXPECT_EQ(plan.allocation.preferredFlags, VkMemoryPropertyFlags(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));

    // With the second argument true, a constant buffer also gets shader device address usage. The
    // fourth descriptor field set to true adds DEDICATED_MEMORY to the upload heap's
    // sequential-write access.
    plan = planVulkanBuffer({64, RenderHeapType::UPLOAD, RenderBufferFlag::CONSTANT, true}, true);
    EXPECT_TRUE(plan.usage & VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT);
    EXPECT_EQ(plan.allocation.flags,
              vkalloc::AllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE | vkalloc::AllocationFlag::DEDICATED_MEMORY);
    // A vertex buffer gets no device address, even with the same second argument.
    plan = planVulkanBuffer({64, RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX, false}, true);
    EXPECT_FALSE(plan.usage & VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT);

    // READBACK adds only transfer destination, FORMATTED storage adds both texel-buffer usages,
    // and host access is random rather than sequential.
    plan = planVulkanBuffer(
        {64, RenderHeapType::READBACK, RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED, false}, false);
    EXPECT_EQ(plan.usage,
              VkBufferUsageFlags(VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT |
                                 VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT));
    EXPECT_EQ(plan.allocation.flags, uint32_t(vkalloc::AllocationFlag::HOST_ACCESS_RANDOM));

    // GPU_UPLOAD requires, not merely prefers, memory that is both device-local and host-visible.
    plan = planVulkanBuffer({64, RenderHeapType::GPU_UPLOAD, RenderBufferFlag::NONE, false}, false);
    EXPECT_EQ(plan.allocation.requiredFlags,
              VkMemoryPropertyFlags(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT));

    // Pools follow the same heap rules: GPU_UPLOAD pools carry no host-access flag and UNKNOWN
    // pools prefer no memory property.
    EXPECT_EQ(planVulkanPool(RenderHeapType::READBACK).flags, uint32_t(vkalloc::AllocationFlag::HOST_ACCESS_RANDOM));
    EXPECT_EQ(planVulkanPool(RenderHeapType::GPU_UPLOAD).flags, 0u);
    EXPECT_EQ(planVulkanPool(RenderHeapType::UNKNOWN).preferredFlags, 0u);
}

TEST(VulkanImagePlan, FlagsAndViewTypes) {
    RenderTextureDesc cube = RenderTextureDesc::Texture2D(16, 16, 1, RenderFormat::R8G8B8A8_UNORM,
                                                          RenderTextureFlag::CUBE | RenderTextureFlag::STORAGE);
    cube.arraySize = 6;
    VkImageCreateInfo info = planVulkanImage(cube);
    EXPECT_TRUE(info.flags & VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT);
    EXPECT_TRUE(info.usage & VK_IMAGE_USAGE_STORAGE_BIT);
    // The cube-compatible texture's own view is a 2D array of 6 layers. Only a view requested as
    // TEXTURE_CUBE is a cube, and 12 layers, two cubes, make a cube array.
    EXPECT_EQ(vulkanTextureViewType(cube.dimension, 6), VK_IMAGE_VIEW_TYPE_2D_ARRAY);
    EXPECT_EQ(vulkanTextureViewType(cube.dimension, 1), VK_IMAGE_VIEW_TYPE_2D);
    EXPECT_EQ(vulkanViewType(RenderTextureViewDimension::TEXTURE_CUBE, 6), VK_IMAGE_VIEW_TYPE_CUBE);
    EXPECT_EQ(vulkanViewType(RenderTextureViewDimension::TEXTURE_CUBE, 12), VK_IMAGE_VIEW_TYPE_CUBE_ARRAY);

    RenderTextureDesc depth =
        RenderTextureDesc::Texture2D(16, 16, 1, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET);
    depth.multisampling.sampleLocationsEnabled = true;
    // Enabling sample locations sets the depth-compatibility flag only for a depth format; the
    // colour target leaves it clear.
    EXPECT_TRUE(planVulkanImage(depth).flags & VK_IMAGE_CREATE_SAMPLE_LOCATIONS_COMPATIBLE_DEPTH_BIT_EXT);
    RenderTextureDesc color =
        RenderTextureDesc::Texture2D(16, 16, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    color.multisampling.sampleLocationsEnabled = true;
    EXPECT_FALSE(planVulkanImage(color).flags & VK_IMAGE_CREATE_SAMPLE_LOCATIONS_COMPATIBLE_DEPTH_BIT_EXT);
    color.textureArrangement = RenderTextureArrangement::ROW_MAJOR;
    // ROW_MAJOR arrangement selects linear tiling.
    EXPECT_EQ(planVulkanImage(color).tiling, VK_IMAGE_TILING_LINEAR);
}

TEST(VulkanSamplerPlan, FieldsMapOneToOne) {
    RenderSamplerDesc desc;
    desc.minFilter = RenderFilter::NEAREST;
    desc.addressW = RenderTextureAddressMode::BORDER;
    desc.comparisonFunc = RenderComparisonFunction::GREATER_EQUAL;
    desc.comparisonEnabled = true;
    desc.maxAnisotropy = 8;
    desc.borderColor = RenderBorderColor::OPAQUE_WHITE;
    // Fields not set here keep their defaults, so magFilter comes out linear; the others carry
    // over one to one.
    const VkSamplerCreateInfo info = planVulkanSampler(desc);
    EXPECT_EQ(info.minFilter, VK_FILTER_NEAREST);
    EXPECT_EQ(info.magFilter, VK_FILTER_LINEAR);
    EXPECT_EQ(info.addressModeW, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER);
    EXPECT_EQ(info.compareOp, VK_COMPARE_OP_GREATER_OR_EQUAL);
    EXPECT_TRUE(info.compareEnable);
    EXPECT_FLOAT_EQ(info.maxAnisotropy, 8.0f);
    EXPECT_EQ(info.borderColor, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE);
    EXPECT_FALSE(info.unnormalizedCoordinates);
}

TEST(VulkanGraphicsPlan, FixedFunctionState) {
    // The two ends that sample-location grid positions are mapped onto, checked in the third
    // block.
    const float range[2] = {0.0f, 0.9375f};
    RenderGraphicsPipelineDesc desc;
    desc.renderTargetCount = 2;
    desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    desc.renderTargetFormat[1] = RenderFormat::R32_FLOAT;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_STRIP;
    {
        // Two targets give two blend attachments and two formats, and the strip topology turns
        // primitive restart on.
        const VulkanGraphicsPlan plan(desc, range);
        // One viewport and one scissor, whatever the number of targets.
        EXPECT_EQ(plan.viewport.viewportCount, 1u);
        EXPECT_EQ(plan.viewport.scissorCount, 1u);
        EXPECT_EQ(plan.blendAttachments.size(), 2u);
        EXPECT_EQ(plan.colorFormats.size(), 2u);
        EXPECT_EQ(plan.depthFormat, VK_FORMAT_UNDEFINED);
        EXPECT_TRUE(plan.inputAssembly.primitiveRestartEnable);
        EXPECT_FALSE(plan.rasterization.depthBiasEnable);
        EXPECT_EQ(plan.dynamicStates.size(), 2u);
    }

    // No colour targets, a depth format, a list topology that turns restart off, and a static bias
    // of 3 that becomes the constant factor.
    desc.renderTargetCount = 0;
    desc.depthTargetFormat = RenderFormat::D32_FLOAT;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.depthBias = 3;
    // Front face value 0 maps to clockwise.
    desc.frontFace = static_cast<RenderFrontFace>(0);
    {
        const VulkanGraphicsPlan plan(desc, range);
        EXPECT_EQ(plan.viewport.viewportCount, 1u);
        EXPECT_FALSE(plan.inputAssembly.primitiveRestartEnable);
        EXPECT_TRUE(plan.rasterization.depthBiasEnable);
        EXPECT_FLOAT_EQ(plan.rasterization.depthBiasConstantFactor, 3.0f);
        EXPECT_EQ(plan.rasterization.frontFace, VK_FRONT_FACE_CLOCKWISE);
        EXPECT_EQ(plan.depthFormat, VK_FORMAT_D32_SFLOAT);
    }

    // Making depth bias dynamic adds a third dynamic state, and the baked constant factor drops to
    // 0, since the value is supplied when commands are recorded.
    desc.dynamicDepthBiasEnabled = true;
    desc.multisampling.sampleCount = 4;
    desc.multisampling.sampleLocationsEnabled = true;
    // Grid position -8 lands on the range's lower end 0 and 7 on its upper end 0.9375. Four
    // samples give four locations, though only the first is set.
    desc.multisampling.sampleLocations[0] = {-8, 7};
    {
        const VulkanGraphicsPlan plan(desc, range);
        ASSERT_EQ(plan.dynamicStates.size(), 3u);
        EXPECT_EQ(plan.dynamicStates[2], VK_DYNAMIC_STATE_DEPTH_BIAS);
        EXPECT_FLOAT_EQ(plan.rasterization.depthBiasConstantFactor, 0.0f);
        ASSERT_EQ(plan.sampleLocations.size(), 4u);
        EXPECT_FLOAT_EQ(plan.sampleLocations[0].x, 0.0f);
        EXPECT_FLOAT_EQ(plan.sampleLocations[0].y, 0.9375f);
        // The sample-locations state is chained from inside the plan, so the plan must outlive any
        // use of its multisample structure.
        EXPECT_EQ(plan.multisample.pNext, &plan.sampleLocationsState);
    }

    // Three constants pack to 12 bytes, 4 each, the third at offset 8 keeping its own ID 9; with
    // no constants get() is null.
    const RenderSpecConstant constants[3] = {{5, 10}, {6, 11}, {9, 12}};
    const VulkanSpecialization specialization(constants, 3);
    ASSERT_NE(specialization.get(), nullptr);
    EXPECT_EQ(specialization.get()->dataSize, 12u);
    EXPECT_EQ(specialization.entries[2].offset, 8u);
    EXPECT_EQ(specialization.entries[2].constantID, 9u);
    EXPECT_EQ(VulkanSpecialization(nullptr, 0).get(), nullptr);
}

TEST(VulkanRaytracingPlan, StagesGroupsAndProgramNames) {
    const RenderRaytracingPipelineLibrarySymbol symbols[3] = {
        {"rayGenMain", RenderRaytracingPipelineLibrarySymbolType::RAYGEN, "RayGen", nullptr, 0},
        {"miss", RenderRaytracingPipelineLibrarySymbolType::MISS, nullptr, nullptr, 0},
        {"closest", RenderRaytracingPipelineLibrarySymbolType::CLOSEST_HIT, nullptr, nullptr, 0},
    };
    RenderRaytracingPipelineLibrary library;
    library.symbols = symbols;
    library.symbolsCount = 3;
    RenderRaytracingPipelineHitGroup hitGroup;
    hitGroup.hitGroupName = "HitGroup";
    hitGroup.closestHitName = "closest";
    RenderRaytracingPipelineDesc desc;
    desc.libraries = &library;
    desc.librariesCount = 1;
    desc.hitGroups = &hitGroup;
    desc.hitGroupsCount = 1;

    // The raygen symbol exports as RayGen, so the name map holds that name and not rayGenMain,
    // while its stage keeps rayGenMain as the entry point. A symbol without an export name is
    // found by its own name.
    const VulkanRaytracingPlan plan(desc);
    ASSERT_EQ(plan.stages.size(), 3u);
    ASSERT_EQ(plan.groups.size(), 3u);
    EXPECT_STREQ(plan.stages[0].pName, "rayGenMain");
    EXPECT_EQ(plan.nameProgramMap.at("RayGen").programIndex, 0u);
    EXPECT_EQ(plan.nameProgramMap.at("miss").programIndex, 1u);
    // The hit group follows the two general groups as group 2, its closest-hit stage is stage 2,
    // and the unset any-hit and intersection stages read VK_SHADER_UNUSED_KHR.
    EXPECT_EQ(plan.nameProgramMap.at("HitGroup").programIndex, 2u);
    EXPECT_EQ(plan.nameProgramMap.count("rayGenMain"), 0u);
    EXPECT_EQ(plan.groups[2].type, VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR);
    EXPECT_EQ(plan.groups[2].closestHitShader, 2u);
    EXPECT_EQ(plan.groups[2].anyHitShader, VK_SHADER_UNUSED_KHR);
    EXPECT_EQ(plan.groups[2].intersectionShader, VK_SHADER_UNUSED_KHR);
}

TEST(VulkanShaderBindingTable, LaysOutGroupsAndCopiesHandles) {
    const VulkanShaderGroupSizes sizes = {32, 32, 64};
    std::vector<uint8_t> handles(32 * 4);
    // Handle n is filled with the byte n + 1, so any byte in the table tells whose handle was
    // copied there.
    for (size_t i = 0; i < handles.size(); i++) {
        handles[i] = uint8_t(i / 32 + 1);
    }
    // Program numbers index the handle array: the misses use handles 1 and 3, the hit group handle
    // 2.
    const RenderPipelineProgram rayGen[1] = {{0}};
    const RenderPipelineProgram miss[2] = {{1}, {3}};
    const RenderPipelineProgram hits[1] = {{2}};
    RenderShaderBindingGroups groups;
    groups.rayGen = {rayGen, 1};
    groups.miss = {miss, 2};
    groups.hitGroup = {hits, 1};
    RenderShaderBindingTableInfo table;
    layoutShaderBindingTable(table, groups, sizes, handles);
    // Each record takes 64 bytes: raygen at 0, two misses from 64 over 128 bytes, and the hit
    // group at 192, for 256 in all. Handle 3's byte 4 lands at 128, and bytes past a 32-byte
    // handle, such as 40, stay zero.
    EXPECT_EQ(table.groups.rayGen.offset, 0u);
    EXPECT_EQ(table.groups.miss.offset, 64u);
    EXPECT_EQ(table.groups.miss.size, 128u);
    EXPECT_EQ(table.groups.hitGroup.offset, 192u);
    EXPECT_EQ(table.groups.hitGroup.stride, 64u);
    EXPECT_EQ(table.groups.callable.size, 0u);
    EXPECT_EQ(table.groups.callable.stride, 0u);
    ASSERT_EQ(table.tableBufferData.size(), 256u);
    EXPECT_EQ(table.tableBufferData[0], 1);
    EXPECT_EQ(table.tableBufferData[64], 2);
    EXPECT_EQ(table.tableBufferData[128], 4);
    EXPECT_EQ(table.tableBufferData[192], 3);
    EXPECT_EQ(table.tableBufferData[40], 0);

    // An empty ray-generation group: the next group starts at 0.
    groups.rayGen = {};
    layoutShaderBindingTable(table, groups, sizes, handles);
    EXPECT_EQ(table.groups.rayGen.stride, 0u);
    EXPECT_EQ(table.groups.miss.offset, 0u);
}

TEST(VulkanAccelerationStructures, InstancePackingAndPrimitiveCounts) {
    RenderTopLevelASInstance instance;
    instance.instanceID = 0x12345678;
    instance.instanceMask = 0x1FF;
    instance.instanceContributionToHitGroupIndex = 0xABCDEF01;
    instance.cullDisable = true;
    instance.transform[0][0] = 1.0f;
    instance.transform[2][3] = 5.0f;
    const VkAccelerationStructureInstanceKHR record = packVulkanInstance(instance, 0x1000);
    static_assert(sizeof(record) == 64);
    // The Vulkan instance record keeps only the low 24 bits of the ID and record offset and the
    // low 8 bits of the mask, so 0x12345678 becomes 0x345678, 0x1FF becomes 0xFF and 0xABCDEF01
    // becomes 0xCDEF01.
    EXPECT_EQ(record.instanceCustomIndex, 0x345678u);
    EXPECT_EQ(record.mask, 0xFFu);
    EXPECT_EQ(record.instanceShaderBindingTableRecordOffset, 0xCDEF01u);
    EXPECT_EQ(record.flags, uint32_t(VK_GEOMETRY_INSTANCE_TRIANGLE_FACING_CULL_DISABLE_BIT_KHR));
    EXPECT_EQ(record.accelerationStructureReference, 0x1000u);
    EXPECT_FLOAT_EQ(record.transform.matrix[2][3], 5.0f);

    RenderBottomLevelASMesh mesh;
    // Without an index buffer the count comes from vertices, 7 / 3 giving 2 triangles. Once the
    // index reference is non-null it comes from indices, 12 / 3 giving 4.
    mesh.vertexCount = 7;
    EXPECT_EQ(vulkanMeshPrimitiveCount(mesh), 2u);
    int dummy = 0;
    mesh.indexBuffer.ref = reinterpret_cast<const RenderBuffer*>(&dummy);
    mesh.indexCount = 12;
    EXPECT_EQ(vulkanMeshPrimitiveCount(mesh), 4u);
    // alignUp rounds up to the next multiple: 1000 becomes 4 × 256 = 1024 and 4097 becomes 17 ×
    // 256 = 4352.
    EXPECT_EQ(alignUp(1000, 256), 1024u);
    EXPECT_EQ(alignUp(4097, 256), 4352u);
}

TEST(VulkanQueries, TicksBecomeNanoseconds) {
    EXPECT_EQ(vulkanTicksToNanoseconds(24, 1.0f), 24u);
    // 24 ticks at 41.666668 nanoseconds each give 999, not 1000, so the result is not rounded up.
    EXPECT_EQ(vulkanTicksToNanoseconds(24, 41.666668f), 999u);
    // The product is taken at 128 bits, so large tick counts do not wrap.
    EXPECT_EQ(vulkanTicksToNanoseconds(1ull << 60, 8.0f), 1ull << 63);
}

TEST(VulkanSwapChainChoices, ImageCountAndExtent) {
    // The arguments read as wanted count, minimum and maximum. A wish below the minimum rises to
    // 2, one above the maximum falls to 3, and when the maximum 1 is under the minimum 3, the
    // minimum wins.
    EXPECT_EQ(vulkanSwapChainImageCount(3, 2, 0), 3u); // 0: no upper limit
    EXPECT_EQ(vulkanSwapChainImageCount(3, 2, 3), 3u);
    EXPECT_EQ(vulkanSwapChainImageCount(1, 2, 3), 2u);
    EXPECT_EQ(vulkanSwapChainImageCount(8, 2, 3), 3u);
    EXPECT_EQ(vulkanSwapChainImageCount(2, 3, 1), 3u);
    VkSurfaceCapabilitiesKHR capabilities = {};
    capabilities.minImageExtent = {200, 200};
    capabilities.maxImageExtent = {4096, 4096};
    // Each side is clamped on its own: width 100 rises to 200, and height 5000 falls to 4096.
    const VkExtent2D extent = vulkanSwapChainExtent(100, 5000, capabilities);
    EXPECT_EQ(extent.width, 200u);
    EXPECT_EQ(extent.height, 4096u);
}

using VulkanDescriptorTest = VulkanBackendTest;

TEST_F(VulkanDescriptorTest, FlatIndicesMapToBindingsAndElements) {
    RenderDescriptorSetBuilder builder;
    builder.begin();
    builder.addConstantBuffer(0);
    builder.addTexture(1, 3);
    builder.addSampler(2);
    builder.end();
    auto set = device->createDescriptorSet(builder.getDescriptorSetDesc());
    auto* vs = static_cast<VulkanDescriptorSet*>(set.get());
    ASSERT_TRUE(vs->isValid());
    // Flat indices 0 to 4 cover the constant buffer, three textures and the sampler. Each entry
    // gives its binding and that binding's first flat index, so flat index 3 is element 3 - 1 = 2
    // of binding 1.
    EXPECT_EQ(vs->setLayout->descriptorIndexBases, (std::vector<uint32_t>{0, 1, 1, 1, 4}));
    EXPECT_EQ(vs->setLayout->descriptorBindingIndices, (std::vector<uint32_t>{0, 1, 1, 1, 2}));

    // Writes past the set's descriptors are refused with a line.
    testing::internal::CaptureStderr();
    // Index 5 is one past the last of the five descriptors.
    set->setSampler(5, nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("outside"), std::string::npos);
}

TEST_F(VulkanDescriptorTest, PoolSizesShareTypesAndBoundlessRangesAreBoundedHere) {
    RenderDescriptorSetBuilder builder;
    builder.begin();
    builder.addStructuredBuffer(0);
    builder.addByteAddressBuffer(1, 2);
    builder.addTexture(2, 2);
    builder.addTexture(3, 1024);
    builder.end(true, 0);
    const std::map<VkDescriptorType, uint32_t> boundless =
        vulkanDescriptorPoolSizes(builder.getDescriptorSetDesc(), true);
    // The structured buffer and the two byte-address buffers share one storage-buffer entry of 1 +
    // 2 = 3. With boundless sizing the last texture range counts as one, 2 + 1 = 3 images;
    // bounded, it counts in full, 2 + 1024 = 1026.
    EXPECT_EQ(boundless.at(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER), 3u);
    EXPECT_EQ(boundless.at(VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE), 3u);
    const std::map<VkDescriptorType, uint32_t> bounded =
        vulkanDescriptorPoolSizes(builder.getDescriptorSetDesc(), false);
    EXPECT_EQ(bounded.at(VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE), 1026u);

    // The software driver has no descriptor indexing, so the set is bounded:
    // the whole declared range is allocated and no indexing flags are used.
    auto set = device->createDescriptorSet(builder.getDescriptorSetDesc());
    auto* vs = static_cast<VulkanDescriptorSet*>(set.get());
    ASSERT_TRUE(vs->isValid());
    EXPECT_FALSE(vs->setLayout->boundless);
    EXPECT_EQ(vs->boundlessSize, 1024u);
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(1, 1, 1, RenderFormat::R8G8B8A8_UNORM));
    // Flat index 1005 lies inside the 1024-texture range, which starts at flat index 5 after three
    // buffers and two textures.
    set->setTexture(5 + 1000, texture.get(), RenderTextureLayout::SHADER_READ);
}

TEST_F(VulkanDescriptorTest, PipelineLayoutStagesAndSets) {
    RenderDescriptorSetBuilder setBuilder;
    setBuilder.begin();
    setBuilder.addConstantBuffer(0);
    setBuilder.end();
    RenderPipelineLayoutBuilder builder;
    builder.begin();
    builder.addPushConstant(16, RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL);
    builder.addDescriptorSet(setBuilder);
    builder.addDescriptorSet(setBuilder);
    builder.end();
    auto layout = device->createPipelineLayout(builder.getPipelineLayoutDesc());
    ASSERT_TRUE(layout->isValid());
    auto* vl = static_cast<VulkanPipelineLayout*>(layout.get());
    // The one push-constant range keeps both stages, as vertex and fragment bits, and the same set
    // description added twice gives two set layouts.
    ASSERT_EQ(vl->pushConstantRanges.size(), 1u);
    EXPECT_EQ(vl->pushConstantRanges[0].stageFlags,
              VkShaderStageFlags(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT));
    EXPECT_EQ(vl->descriptorSetLayouts.size(), 2u);
}

TEST_F(VulkanDescriptorTest, TextureViewsClampLevelsAndLayers) {
    RenderTextureDesc desc = RenderTextureDesc::Texture2D(32, 32, 5, RenderFormat::R8G8B8A8_UNORM);
    auto texture = device->createTexture(desc);
    RenderTextureViewDesc viewDesc;
    viewDesc.format = RenderFormat::R8G8B8A8_UNORM;
    viewDesc.dimension = RenderTextureViewDimension::TEXTURE_2D;
    viewDesc.mipSlice = 2;
    auto view = texture->createTextureView(viewDesc);
    ASSERT_TRUE(view->isValid());
    // Starting at mip 2 of 5, the view takes the remaining 5 - 2 = 3 levels, and the single layer
    // of the texture.
    EXPECT_EQ(static_cast<VulkanTextureView*>(view.get())->levelCount, 3u);
    EXPECT_EQ(static_cast<VulkanTextureView*>(view.get())->layerCount, 1u);

    RenderTextureDesc cubeDesc =
        RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::CUBE);
    cubeDesc.arraySize = 12;
    auto cubes = device->createTexture(cubeDesc);
    ASSERT_TRUE(cubes->isValid());
    RenderTextureViewDesc cubeView;
    cubeView.format = RenderFormat::R8G8B8A8_UNORM;
    cubeView.dimension = RenderTextureViewDimension::TEXTURE_CUBE;
    // Twelve layers make two cubes, so a TEXTURE_CUBE view over the whole texture must still be
    // valid.
    auto cubeArray = cubes->createTextureView(cubeView);
    EXPECT_TRUE(cubeArray->isValid());
}

TEST_F(VulkanDescriptorTest, RenderPassesMatchAttachments) {
    const VkFormat formats[2] = {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM};
    // Every mix of colour and depth attachments, including none at all, must give a render pass;
    // each is destroyed at once, since no pipeline owns it.
    for (auto [count, depth] : {std::pair{1u, VK_FORMAT_UNDEFINED}, std::pair{2u, VK_FORMAT_D32_SFLOAT},
                                std::pair{0u, VK_FORMAT_D32_SFLOAT}, std::pair{0u, VK_FORMAT_UNDEFINED}}) {
        VkRenderPass pass =
            VulkanGraphicsPipeline::createRenderPass(vulkanDevice(), formats, count, depth, VK_SAMPLE_COUNT_1_BIT);
        EXPECT_NE(pass, VK_NULL_HANDLE);
        vkDestroyRenderPass(vulkanDevice()->vk, pass, nullptr);
    }
}

TEST_F(VulkanDescriptorTest, BarriersRememberLayoutsAndStages) {
    auto texture = device->createTexture(
        RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));
    auto* vt = static_cast<VulkanTexture*>(texture.get());
    // A new texture's layout reads UNKNOWN until a barrier moves it; each texture barrier records
    // the new layout and the stage it was issued for.
    EXPECT_EQ(vt->textureLayout, RenderTextureLayout::UNKNOWN);
    list->begin();
    list->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{texture.get(), RenderTextureLayout::COPY_DEST});
    EXPECT_EQ(vt->textureLayout, RenderTextureLayout::COPY_DEST);
    EXPECT_EQ(vt->barrierStages, uint32_t(RenderBarrierStage::COPY));
    // A barrier with no buffers or textures touches no texture, so the recorded stage stays COPY.
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, nullptr, 0);
    EXPECT_EQ(vt->barrierStages, uint32_t(RenderBarrierStage::COPY));
    list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{texture.get(), RenderTextureLayout::SHADER_READ});
    EXPECT_EQ(vt->barrierStages, uint32_t(RenderBarrierStage::GRAPHICS));
    submitAndWait();

    // COPY stages include host as well as transfer, and GRAPHICS with the second argument true
    // adds the geometry shader stage.
    EXPECT_EQ(vulkanBarrierStages(RenderBarrierStage::COPY, false, false),
              VkPipelineStageFlags(VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT));
    EXPECT_TRUE(vulkanBarrierStages(RenderBarrierStage::GRAPHICS, true, false) & VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT);
    std::vector<VkClearRect> rects;
    // With no rectangles, one clear rect covers the whole 10 by 20 area. Given rectangles read as
    // left, top, right and bottom, so {5, 6, 9, 9} becomes offset 5 and width 9 - 5 = 4.
    clearCommonRectVector(10, 20, nullptr, 0, rects);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].rect.extent.height, 20u);
    const RenderRect two[2] = {{1, 2, 3, 4}, {5, 6, 9, 9}};
    clearCommonRectVector(10, 20, two, 2, rects);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[1].rect.offset.x, 5);
    EXPECT_EQ(rects[1].rect.extent.width, 4u);
}

// Ray tracing is absent on the software driver: the device paths refuse with
// a line instead of calling entry points that were never loaded.
TEST_F(VulkanDescriptorTest, RaytracingDevicePathsNeedTheCapability) {
    ASSERT_FALSE(device->getCapabilities().raytracing);
    RenderBottomLevelASBuildInfo info;
    RenderBottomLevelASMesh mesh;
    mesh.vertexCount = 3;
    testing::internal::CaptureStderr();
    device->setBottomLevelASBuildInfo(info, &mesh, 1, true, false);
    RenderRaytracingPipelineDesc desc;
    auto pipeline = device->createRaytracingPipeline(desc, nullptr);
    const std::string printed = testing::internal::GetCapturedStderr();
    // Both calls print a line about ray tracing. The build info keeps a mesh count of 0, and the
    // returned pipeline is invalid.
    EXPECT_NE(printed.find("ray tracing"), std::string::npos);
    EXPECT_EQ(info.meshCount, 0u);
    EXPECT_FALSE(pipeline->isValid());
}

} // namespace
} // namespace sorvo::test
