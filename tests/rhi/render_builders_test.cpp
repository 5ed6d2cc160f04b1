/*
 * Checks the descriptor-set and pipeline-layout builders. begin() opens a fresh description, each
 * add call appends one range and returns the index of its first descriptor, and end() closes it,
 * optionally marking the last range boundless. The layout builder takes finished set builders and
 * push constants. Its description must stay readable after those set builders and the caller's
 * sampler arrays are gone, which shows that both builders copy what they are given.
 */
#include <gtest/gtest.h>

#include "sorvo/render_builders.h"

namespace {

using namespace sorvo;

TEST(RenderDescriptorSetBuilder, NumbersDescriptorsOverRangesInOrder) {
    RenderDescriptorSetBuilder builder;
    builder.begin();
    // Returned indices advance by each range's count: 0, then 1, then 2 for a texture range of 4.
    // The structured buffer after it therefore starts at 2 + 4 = 6.
    EXPECT_EQ(builder.addConstantBuffer(0), 0u);
    EXPECT_EQ(builder.addSampler(1), 1u);
    EXPECT_EQ(builder.addTexture(2, 4), 2u);
    EXPECT_EQ(builder.addStructuredBuffer(3), 6u);
    builder.end();

    const RenderDescriptorSetDesc& desc = builder.getDescriptorSetDesc();
    ASSERT_EQ(desc.descriptorRangesCount, 4u);
    EXPECT_EQ(desc.descriptorRanges[2].type, RenderDescriptorRangeType::TEXTURE);
    EXPECT_EQ(desc.descriptorRanges[2].count, 4u);
    EXPECT_EQ(desc.descriptorRanges[2].binding, 2u);
    // end() with no arguments leaves the last range bounded, and the builder is closed afterwards.
    EXPECT_FALSE(desc.lastRangeIsBoundless);
    EXPECT_FALSE(builder.isOpen());
}

TEST(RenderDescriptorSetBuilder, EveryAdderMakesItsRangeType) {
    RenderDescriptorSetBuilder builder;
    builder.begin();
    builder.addConstantBuffer(0);
    builder.addFormattedBuffer(1);
    builder.addReadWriteFormattedBuffer(2);
    builder.addTexture(3);
    builder.addReadWriteTexture(4);
    builder.addSampler(5);
    builder.addStructuredBuffer(6);
    builder.addReadWriteStructuredBuffer(7);
    builder.addByteAddressBuffer(8);
    builder.addReadWriteByteAddressBuffer(9);
    builder.addAccelerationStructure(10);
    builder.end();

    const RenderDescriptorSetDesc& desc = builder.getDescriptorSetDesc();
    ASSERT_EQ(desc.descriptorRangesCount, 11u);
    // The eleven adders, called in this order, produce range types whose numeric values run from 1
    // to 11, each bound at the slot it was given.
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        EXPECT_EQ(static_cast<uint32_t>(desc.descriptorRanges[i].type), i + 1);
        EXPECT_EQ(desc.descriptorRanges[i].binding, i);
    }
}

TEST(RenderDescriptorSetBuilder, BeginEmptiesAndEndSetsBoundlessFields) {
    RenderDescriptorSetBuilder builder;
    builder.begin();
    builder.addTexture(0, 8);
    builder.end();

    // A second begin() drops the earlier texture range of 8 and restarts numbering at 0. The
    // 1024-texture range therefore starts at 2, right after a range of 2.
    builder.begin();
    EXPECT_TRUE(builder.isOpen());
    EXPECT_EQ(builder.addTexture(0, 2), 0u);
    EXPECT_EQ(builder.addTexture(1, 1024), 2u);
    builder.end(true, 300);
    const RenderDescriptorSetDesc& desc = builder.getDescriptorSetDesc();
    // Only the two ranges from the second round remain, and end(true, 300) marked the last one
    // boundless with size 300.
    EXPECT_EQ(desc.descriptorRangesCount, 2u);
    EXPECT_TRUE(desc.lastRangeIsBoundless);
    EXPECT_EQ(desc.boundlessRangeSize, 300u);
}

// A minimal sampler that overrides only isValid; the tests compare nothing but its address.
struct FakeSampler : RenderSampler {
    bool isValid() const override { return true; }
};

TEST(RenderDescriptorSetBuilder, CopiesImmutableSamplerArrays) {
    FakeSampler a, b;
    RenderDescriptorSetBuilder builder;
    builder.begin();
    // clang-format off
    {
        const RenderSampler *samplers[2] = {&a, &b};
        EXPECT_EQ(builder.addImmutableSampler(0, samplers, 2), 0u);
        // The caller's array is cleared after adding, yet the desc still points at a and b, so the
        // builder keeps its own copy.
        samplers[0] = nullptr;
        samplers[1] = nullptr;
    }
    // clang-format on
    EXPECT_EQ(builder.addImmutableSampler(1, &b), 2u);
    builder.end();

    const RenderDescriptorSetDesc& desc = builder.getDescriptorSetDesc();
    ASSERT_NE(desc.descriptorRanges[0].immutableSampler, nullptr);
    // Range 0 keeps both samplers in order, and range 1, added with a single pointer, holds b.
    EXPECT_EQ(desc.descriptorRanges[0].immutableSampler[0], &a);
    EXPECT_EQ(desc.descriptorRanges[0].immutableSampler[1], &b);
    EXPECT_EQ(desc.descriptorRanges[1].immutableSampler[0], &b);
    EXPECT_EQ(desc.descriptorRanges[0].type, RenderDescriptorRangeType::SAMPLER);
}

TEST(RenderPipelineLayoutBuilder, CopiesSetsRangesAndSamplersIntoItself) {
    FakeSampler sampler;
    RenderPipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin();
    layoutBuilder.addPushConstant(64, RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL);
    {
        // The set builders go away before the layout description is read.
        RenderDescriptorSetBuilder first;
        first.begin();
        first.addConstantBuffer(0);
        first.addImmutableSampler(1, &sampler);
        first.end();
        EXPECT_EQ(layoutBuilder.addDescriptorSet(first), 0u);

        for (int i = 0; i < 5; i++) {
            RenderDescriptorSetBuilder more;
            more.begin();
            more.addTexture(0, 3);
            more.end(true, 12);
            // Each added set gets the next index, so the five extra sets are numbered 1 to 5.
            EXPECT_EQ(layoutBuilder.addDescriptorSet(more), uint32_t(i + 1));
        }
    }
    layoutBuilder.end();

    const RenderPipelineLayoutDesc& desc = layoutBuilder.getPipelineLayoutDesc();
    // The single push constant range lands at set 0, binding 0, offset 0 with its 64 bytes, and
    // the vertex and pixel flags together read back as 0x5.
    ASSERT_EQ(desc.pushConstantRangesCount, 1u);
    EXPECT_EQ(desc.pushConstantRanges[0].binding, 0u);
    EXPECT_EQ(desc.pushConstantRanges[0].set, 0u);
    EXPECT_EQ(desc.pushConstantRanges[0].offset, 0u);
    EXPECT_EQ(desc.pushConstantRanges[0].size, 64u);
    EXPECT_EQ(desc.pushConstantRanges[0].stageFlags, 0x5u);
    // All six sets, including the first set's sampler pointer, are still readable after their
    // builders were destroyed, so the layout holds copies of ranges and sampler arrays. No root
    // descriptors were added.
    ASSERT_EQ(desc.descriptorSetDescsCount, 6u);
    ASSERT_EQ(desc.descriptorSetDescs[0].descriptorRangesCount, 2u);
    EXPECT_EQ(desc.descriptorSetDescs[0].descriptorRanges[1].immutableSampler[0], &sampler);
    for (uint32_t i = 1; i < 6; i++) {
        ASSERT_EQ(desc.descriptorSetDescs[i].descriptorRangesCount, 1u);
        EXPECT_EQ(desc.descriptorSetDescs[i].descriptorRanges[0].count, 3u);
        EXPECT_TRUE(desc.descriptorSetDescs[i].lastRangeIsBoundless);
        EXPECT_EQ(desc.descriptorSetDescs[i].boundlessRangeSize, 12u);
    }
    EXPECT_EQ(desc.rootDescriptorDescsCount, 0u);
}

} // namespace
