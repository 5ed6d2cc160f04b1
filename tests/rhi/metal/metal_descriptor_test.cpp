/*
 * Checks how Metal descriptor sets lay out and write their argument buffers, once for each
 * argument-buffer tier. The fixture's systemProfile override edits the default profile per
 * parameter before the device is made. makeSet builds a set from a list of ranges, and each test
 * then inspects the layout's argument descriptors, the set's entries, the raw slots read by
 * argumentSlot and the calls the argument encoder recorded. Together the tests cover binding gaps,
 * arrays, boundless tables, immutable samplers, clearing and indices past the end.
 */
#include <gtest/gtest.h>

#include "metal_descriptors.h"
#include "metal_device.h"
#include "metal_fixture.h"
#include "metal_resources.h"
#include "sorvo/render_builders.h"

namespace sorvo::test {
namespace {

// The test parameter; the name generator at the end of the file turns it into Tier1, Tier2 or
// Metal3.
enum class Tier { One, Two, Metal3 };

// The same descriptor sets on GPUs of each argument-buffer kind: tier 1 writes
// everything through the argument encoder, tier 2 writes textures and samplers
// as resource ids, Metal 3 buffers as addresses too. The stand-in's encoder
// lays arguments out as tier 2 does, so the slots read the same in each.
class MetalDescriptorTest : public MetalTest, public ::testing::WithParamInterface<Tier> {
public:
    // Starts from the default profile and only takes abilities away: Tier::One lowers the
    // argument-buffer tier, and every parameter except Metal3 removes the Metal 3 family, so
    // Tier::Two keeps the default tier.
    metal_standin::SystemProfile systemProfile() const override {
        metal_standin::SystemProfile profile;
        if (GetParam() == Tier::One) {
            profile.gpus[0].argumentBuffersTier = MTL::ArgumentBuffersTier1;
        }
        if (GetParam() != Tier::Metal3) {
            profile.gpus[0].families.erase(MTL::GPUFamilyMetal3);
        }
        return profile;
    }

    static std::unique_ptr<RenderDescriptorSet>
    makeSet(RenderDevice* device, std::initializer_list<RenderDescriptorRange> ranges, bool boundless = false) {
        // The vector must outlive createDescriptorSet, because desc only points into its storage.
        const std::vector<RenderDescriptorRange> list(ranges);
        RenderDescriptorSetDesc desc;
        desc.descriptorRanges = list.data();
        desc.descriptorRangesCount = uint32_t(list.size());
        desc.lastRangeIsBoundless = boundless;
        desc.boundlessRangeSize = boundless ? 100 : 0;
        return device->createDescriptorSet(desc);
    }

    static const MetalDescriptorSet* metalSet(const std::unique_ptr<RenderDescriptorSet>& set) {
        return static_cast<const MetalDescriptorSet*>(set.get());
    }

    // The calls the set's argument encoder received.
    static std::vector<std::string> encoderCalls(const std::unique_ptr<RenderDescriptorSet>& set) {
        // Reads the recorder attached to the set's argument encoder; on Metal 3 no write goes
        // through the encoder, so the list stays empty.
        return metalSet(set)->argumentEncoder->recorder().callNames();
    }
};

// Fills RenderDescriptorRange in its own field order (type, count, binding, samplers), so the
// binding comes after the count there, unlike in this helper's parameters.
RenderDescriptorRange range(RenderDescriptorRangeType type, uint32_t binding, uint32_t count = 1,
                            const RenderSampler** samplers = nullptr) {
    return RenderDescriptorRange{type, count, binding, samplers};
}

TEST_P(MetalDescriptorTest, ArgumentIndicesFollowBindingsAndDescriptorIndicesFollowTheDescription) {
    auto buffer = device->createBuffer(RenderBufferDesc::UploadBuffer(64));
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    auto set = makeSet(device.get(), {range(RenderDescriptorRangeType::CONSTANT_BUFFER, 2),
                                      range(RenderDescriptorRangeType::TEXTURE, 0)});
    ASSERT_TRUE(set->isValid());
    // Argument buffers are sized in whole multiples of 256 bytes.
    EXPECT_EQ(metalSet(set)->argumentBuffer->length() % 256, 0u);
    // Descriptor index 0 is the first range in the description, even though its Metal argument
    // index is binding 2.
    set->setBuffer(0, buffer.get());
    set->setTexture(1, texture.get(), RenderTextureLayout::SHADER_READ);
    const auto* mtlBuffer = static_cast<MetalBuffer*>(buffer.get())->mtl;
    const auto* mtlTexture = static_cast<MetalTexture*>(texture.get())->mtl;
    // argumentSlot reads the raw value stored at an argument index: a buffer's GPU address and a
    // texture's resource id, on every tier, because all tiers share one layout.
    EXPECT_EQ(argumentSlot(set.get(), 2), mtlBuffer->gpuAddress());
    EXPECT_EQ(argumentSlot(set.get(), 0), mtlTexture->gpuResourceID()._impl);
    // Index 1 lies between the bindings: an unused pointer slot.
    const MetalDescriptorSetLayout& layout = *metalSet(set)->setLayout;
    // Three arguments sorted by binding: the texture at 0, a pointer filler at 1 and the constant
    // buffer at 2, so argumentList[0] is the texture.
    ASSERT_EQ(layout.argumentList.size(), 3u);
    EXPECT_EQ(layout.argumentList[1]->dataType(), MTL::DataTypePointer);
    EXPECT_EQ(layout.argumentList[1]->index(), 1u);
    EXPECT_EQ(layout.argumentList[0]->textureType(), MTL::TextureType2D);
    // entries follow description order, not binding order: entry 0 is the constant buffer and
    // entry 1 holds the Metal texture.
    EXPECT_EQ(metalSet(set)->entries[0].descriptorType, RenderDescriptorRangeType::CONSTANT_BUFFER);
    EXPECT_EQ(metalSet(set)->entries[1].resource, mtlTexture);

    // Tier 1 binds the argument buffer and encodes both resources; tier 2 still encodes the buffer
    // but stores the texture id directly; Metal 3 stores both directly and never touches the
    // encoder.
    switch (GetParam()) {
    case Tier::One:
        EXPECT_EQ(encoderCalls(set), (std::vector<std::string>{"setArgumentBuffer", "setBuffer", "setTexture"}));
        break;
    case Tier::Two: EXPECT_EQ(encoderCalls(set), (std::vector<std::string>{"setArgumentBuffer", "setBuffer"})); break;
    case Tier::Metal3: EXPECT_TRUE(encoderCalls(set).empty()); break;
    }
}

TEST_P(MetalDescriptorTest, FillersArraysAndBoundlessTables) {
    // Ranges at bindings 0 and 3 leave pointer fillers at 1 and 2.
    auto gapped = makeSet(device.get(), {range(RenderDescriptorRangeType::SAMPLER, 0),
                                         range(RenderDescriptorRangeType::STRUCTURED_BUFFER, 3)});
    // Collects (type, index) pairs so that the whole layout, fillers included, is compared in one
    // assertion.
    std::vector<std::pair<MTL::DataType, NS::UInteger>> arguments;
    for (const MTL::ArgumentDescriptor* argument : metalSet(gapped)->setLayout->argumentList) {
        arguments.emplace_back(argument->dataType(), argument->index());
    }
    EXPECT_EQ(arguments, (std::vector<std::pair<MTL::DataType, NS::UInteger>>{{MTL::DataTypeSampler, 0},
                                                                              {MTL::DataTypePointer, 1},
                                                                              {MTL::DataTypePointer, 2},
                                                                              {MTL::DataTypePointer, 3}}));

    // An array of four at binding 1 takes indices 1 to 4; the range after it
    // at 6 gets one filler (5), none over the array.
    auto arrays = makeSet(device.get(), {range(RenderDescriptorRangeType::READ_WRITE_TEXTURE, 1, 4),
                                         range(RenderDescriptorRangeType::FORMATTED_BUFFER, 6)});
    const auto& list = metalSet(arrays)->setLayout->argumentList;
    // Four arguments: a filler at 0 below the first binding, the array at 1, the filler at 5 and
    // the formatted buffer at 6.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1]->arrayLength(), 4u);
    EXPECT_EQ(list[2]->index(), 5u);
    // A formatted buffer is declared as a texture of type TextureBuffer, not as a pointer.
    EXPECT_EQ(list[3]->textureType(), MTL::TextureTypeTextureBuffer);
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    // Descriptors 0 to 3 are the array's elements, starting at argument index 1, so descriptor 2
    // lands in slot 1 + 2 = 3.
    arrays->setTexture(2, texture.get(), RenderTextureLayout::GENERAL);
    EXPECT_EQ(argumentSlot(arrays.get(), 3), static_cast<MetalTexture*>(texture.get())->mtl->gpuResourceID()._impl);

    // A boundless last range is as long as the largest texture table the GPU
    // allows, whatever size was asked for; descriptor 5 is element 5.
    auto table = makeSet(device.get(), {range(RenderDescriptorRangeType::TEXTURE, 0, 8192)}, true);
    ASSERT_TRUE(table->isValid());
    const auto& tableList = metalSet(table)->setLayout->argumentList;
    ASSERT_EQ(tableList.size(), 1u);
    EXPECT_EQ(tableList[0]->arrayLength(), device->getCapabilities().maxTextureSize);
    table->setTexture(5, texture.get(), RenderTextureLayout::SHADER_READ);
    // Only the last field of the target, the texture, is set, so the check expects that texture
    // and nothing in the other fields.
    EXPECT_TRUE(descriptorRefersTo(table.get(), 5, DescriptorTarget{nullptr, 0, nullptr, texture.get()}));
    EXPECT_EQ(argumentSlot(table.get(), 5), static_cast<MetalTexture*>(texture.get())->mtl->gpuResourceID()._impl);
}

TEST_P(MetalDescriptorTest, ImmutableSamplersAreWrittenAtConstruction) {
    auto first = device->createSampler(RenderSamplerDesc());
    auto second = device->createSampler(RenderSamplerDesc());
    const RenderSampler* samplers[2] = {first.get(), second.get()};
    auto set = makeSet(device.get(), {range(RenderDescriptorRangeType::TEXTURE, 0),
                                      range(RenderDescriptorRangeType::SAMPLER, 4, 2, samplers)});
    // The two immutable samplers at binding 4 fill slots 4 and 5 when the set is made, with no
    // setter call, each holding its sampler state's resource id.
    EXPECT_EQ(argumentSlot(set.get(), 4), static_cast<MetalSampler*>(first.get())->state->gpuResourceID()._impl);
    EXPECT_EQ(argumentSlot(set.get(), 5), static_cast<MetalSampler*>(second.get())->state->gpuResourceID()._impl);
    // Samplers are never held by the set.
    EXPECT_EQ(metalSet(set)->entries[1].resource, nullptr);
    // getDescriptorType is keyed by argument index: the set has three descriptors, yet index 4
    // (the sampler binding) answers SAMPLER, and index 9, past every range, answers UNKNOWN.
    EXPECT_EQ(metalSet(set)->getDescriptorType(4), RenderDescriptorRangeType::SAMPLER);
    EXPECT_EQ(metalSet(set)->getDescriptorType(9), RenderDescriptorRangeType::UNKNOWN);
}

TEST_P(MetalDescriptorTest, ClearingReleasesButLeavesTheArgument) {
    auto buffer = device->createBuffer(RenderBufferDesc::UploadBuffer(256, RenderBufferFlag::FORMATTED));
    auto formatted = buffer->createBufferFormattedView(RenderFormat::R32_UINT);
    auto set = makeSet(device.get(), {range(RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 0),
                                      range(RenderDescriptorRangeType::FORMATTED_BUFFER, 1)});
    MTL::Buffer* mtl = static_cast<MetalBuffer*>(buffer.get())->mtl;
    // Baseline retain count, so the check counts only the retains the set adds.
    const NS::UInteger references = mtl->retainCount();
    const RenderBufferStructuredView structured{16, 3};
    set->setBuffer(0, buffer.get(), 0, &structured);
    set->setBuffer(1, buffer.get(), 0, nullptr, formatted.get());
    // The structured view {16, 3} gives the expected offset 16 × 3 = 48 bytes into the buffer.
    EXPECT_TRUE(descriptorRefersTo(set.get(), 0, {buffer.get(), 48}));
    DescriptorTarget view;
    view.formattedView = formatted.get();
    EXPECT_TRUE(descriptorRefersTo(set.get(), 1, view));
    // The two writes add a single retain between them; clearing descriptor 0 below brings the
    // count back to the baseline, so that retain belongs to the structured descriptor.
    EXPECT_EQ(mtl->retainCount(), references + 1);

    set->setBuffer(0, nullptr);
    EXPECT_EQ(mtl->retainCount(), references);
    EXPECT_TRUE(descriptorRefersTo(set.get(), 0, {}));
    // Clearing drops the reference but not the argument bytes: the slot still holds the buffer
    // address plus 48.
    EXPECT_EQ(argumentSlot(set.get(), 0), mtl->gpuAddress() + 48);
    set->setAccelerationStructure(0, nullptr);

    // An index past the set is refused with a line, and nothing is written.
    testing::internal::CaptureStderr();
    // The set holds two descriptors, so index 2 is the first index out of range.
    set->setBuffer(2, buffer.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Descriptor index 2 is outside the set's 2 descriptors.\n");
}

// The name generator gives each instantiation a readable suffix instead of the parameter's
// position.
INSTANTIATE_TEST_SUITE_P(Tiers, MetalDescriptorTest, ::testing::Values(Tier::One, Tier::Two, Tier::Metal3),
                         [](const ::testing::TestParamInfo<Tier>& info) {
                             return info.param == Tier::One ? "Tier1" : info.param == Tier::Two ? "Tier2" : "Metal3";
                         });

} // namespace
} // namespace sorvo::test
