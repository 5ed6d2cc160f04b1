/*
 * Builds Metal graphics and compute pipelines from render descriptions and inspects the settings
 * they were created with. MetalPipelineTest adds a vertex shader, a fragment shader and an empty
 * pipeline layout to the Metal fixture, makes them in SetUp and releases them in TearDown before
 * the device goes. Each graphics test starts from baseDesc(), changes some fields, and creates the
 * pipeline through made(), which keeps it alive for the rest of the test. The last test records
 * the calls a layout makes on a render encoder when it binds descriptor sets.
 */
#include <gtest/gtest.h>

#include "metal_descriptors.h"
#include "metal_device.h"
#include "metal_fixture.h"
#include "metal_pipelines.h"
#include "metal_resources.h"
#include "sorvo/render_builders.h"

namespace sorvo::test {
namespace {

class MetalPipelineTest : public MetalTest {
public:
    void SetUp() override {
        MetalTest::SetUp();
        vertexShader = makeShader(MTL::FunctionTypeVertex);
        pixelShader = makeShader(MTL::FunctionTypeFragment);
        RenderPipelineLayoutBuilder builder;
        builder.begin();
        builder.end();
        // An empty layout with no sets or push constants, shared by every pipeline in these tests.
        layout = device->createPipelineLayout(builder.getPipelineLayoutDesc());
    }

    void TearDown() override {
        // Pipelines go first, then the layout and shaders they point at, all before
        // MetalTest::TearDown resets the device.
        pipelines.clear();
        layout.reset();
        pixelShader.reset();
        vertexShader.reset();
        MetalTest::TearDown();
    }

    // Smallest description the tests build on: both shaders, the shared layout and one RGBA8
    // target; each test overrides fields on its own copy.
    RenderGraphicsPipelineDesc baseDesc() const {
        RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = layout.get();
        desc.vertexShader = vertexShader.get();
        desc.pixelShader = pixelShader.get();
        desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
        desc.renderTargetCount = 1;
        return desc;
    }

    // The pipeline stays in pipelines until TearDown, so the returned reference remains usable for
    // the whole test; the cast assumes the Metal device's pipeline type.
    const MetalRenderStateBlock& made(const RenderGraphicsPipelineDesc& desc) {
        pipelines.push_back(device->createGraphicsPipeline(desc));
        EXPECT_TRUE(pipelines.back()->isValid());
        return static_cast<MetalGraphicsPipeline*>(pipelines.back().get())->state;
    }

    std::unique_ptr<RenderShader> vertexShader;
    std::unique_ptr<RenderShader> pixelShader;
    std::unique_ptr<RenderPipelineLayout> layout;
    std::vector<std::unique_ptr<RenderPipeline>> pipelines;
};

TEST_F(MetalPipelineTest, VertexInputBlendAndTopology) {
    // Slot fields are slot number, stride and classification, giving vertex buffers 0, 2 and 3
    // with strides 24, 16 and 0.
    const RenderInputSlot slots[3] = {{0, 24, RenderInputSlotClassification::PER_VERTEX_DATA},
                                      {2, 16, RenderInputSlotClassification::PER_INSTANCE_DATA},
                                      {3, 0, RenderInputSlotClassification::PER_VERTEX_DATA}};
    // Element fields, as the checks below read them: semantic, semantic index, attribute location,
    // format, slot and offset; COLOR is location 4 in slot 2 at byte 12.
    const RenderInputElement elements[3] = {{"POSITION", 0, 0, RenderFormat::R32G32B32_FLOAT, 0, 0},
                                            {"COLOR", 0, 4, RenderFormat::R8G8B8A8_UNORM, 2, 12},
                                            {"TEXCOORD", 1, 5, RenderFormat::R32G32_FLOAT, 3, 0}};
    RenderGraphicsPipelineDesc desc = baseDesc();
    desc.inputSlots = slots;
    desc.inputSlotsCount = 3;
    desc.inputElements = elements;
    desc.inputElementsCount = 3;
    // Four samples and alpha-to-coverage pass straight through, while a triangle fan has no Metal
    // counterpart.
    desc.multisampling.sampleCount = 4;
    desc.alphaToCoverageEnabled = true;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_FAN;
    desc.renderTargetCount = 2;
    desc.renderTargetFormat[1] = RenderFormat::R16G16B16A16_UNORM;
    desc.renderTargetBlend[0].blendEnabled = true;
    desc.renderTargetBlend[0].srcBlend = RenderBlend::SRC_ALPHA;
    desc.renderTargetBlend[0].dstBlend = RenderBlend::INV_SRC_ALPHA;
    desc.renderTargetBlend[0].blendOp = RenderBlendOperation::REV_SUBTRACT;
    desc.renderTargetBlend[0].srcBlendAlpha = RenderBlend::SRC1_ALPHA;
    // The raw cast alpha destination factor and alpha operation are expected to fall back to Zero
    // and Add.
    desc.renderTargetBlend[0].dstBlendAlpha = static_cast<RenderBlend>(40);
    desc.renderTargetBlend[0].blendOpAlpha = static_cast<RenderBlendOperation>(40);
    // Target 1 writes only red; target 0 keeps the default mask, which is checked as
    // ColorWriteMaskAll.
    desc.renderTargetBlend[1].renderTargetWriteMask = RenderColorWriteEnable::RED;
    const MetalRenderStateBlock& state = made(desc);
    const MTL::RenderPipelineSettings& settings = state.renderPipelineState->settings;

    // Metal vertex buffers start at index 12, so slot n lands in layouts[n + 12]: slot 0 at 12,
    // slot 2 at 14, slot 3 at 15.
    EXPECT_EQ(settings.layouts[12].stride, 24u);
    EXPECT_EQ(settings.layouts[12].stepFunction, MTL::VertexStepFunctionPerVertex);
    // Per-instance data advances once per instance, so its step rate is 1.
    EXPECT_EQ(settings.layouts[14].stepFunction, MTL::VertexStepFunctionPerInstance);
    EXPECT_EQ(settings.layouts[14].stepRate, 1u);
    // Stride 0: one element read by every vertex and instance.
    EXPECT_EQ(settings.layouts[15].stride, 1u);
    // Alongside the stored stride of 1, the step function is constant and its rate is 0.
    EXPECT_EQ(settings.layouts[15].stepFunction, MTL::VertexStepFunctionConstant);
    EXPECT_EQ(settings.layouts[15].stepRate, 0u);
    // Attributes are indexed by location, not by element order, and their buffer index adds the
    // same 12: COLOR in slot 2 uses buffer 14, TEXCOORD in slot 3 uses buffer 15.
    EXPECT_EQ(settings.attributes[0].format, MTL::VertexFormatFloat3);
    EXPECT_EQ(settings.attributes[4].format, MTL::VertexFormatUChar4Normalized);
    EXPECT_EQ(settings.attributes[4].offset, 12u);
    EXPECT_EQ(settings.attributes[4].bufferIndex, 14u);
    EXPECT_EQ(settings.attributes[5].bufferIndex, 15u);

    EXPECT_EQ(settings.rasterSampleCount, 4u);
    EXPECT_TRUE(settings.alphaToCoverageEnabled);
    // Metal has no fans: points.
    EXPECT_EQ(settings.inputPrimitiveTopology, MTL::PrimitiveTopologyClassPoint);
    // The primitive type used for draws is kept in the state block and follows the same fallback.
    EXPECT_EQ(state.primitiveType, MTL::PrimitiveTypePoint);

    const MTL::ColorAttachmentSettings& blend = settings.colorAttachments[0];
    EXPECT_TRUE(blend.blendingEnabled);
    EXPECT_EQ(blend.sourceRGBBlendFactor, MTL::BlendFactorSourceAlpha);
    EXPECT_EQ(blend.destinationRGBBlendFactor, MTL::BlendFactorOneMinusSourceAlpha);
    EXPECT_EQ(blend.rgbBlendOperation, MTL::BlendOperationReverseSubtract);
    EXPECT_EQ(blend.sourceAlphaBlendFactor, MTL::BlendFactorSource1Alpha);
    EXPECT_EQ(blend.destinationAlphaBlendFactor, MTL::BlendFactorZero);
    EXPECT_EQ(blend.alphaBlendOperation, MTL::BlendOperationAdd);
    EXPECT_EQ(blend.writeMask, MTL::ColorWriteMaskAll);
    EXPECT_EQ(blend.pixelFormat, MTL::PixelFormatRGBA8Unorm);
    EXPECT_EQ(settings.colorAttachments[1].writeMask, MTL::ColorWriteMaskRed);
    EXPECT_EQ(settings.colorAttachments[1].pixelFormat, MTL::PixelFormatRGBA16Unorm);
    // Only renderTargetCount targets get formats, so the third attachment stays invalid.
    EXPECT_EQ(settings.colorAttachments[2].pixelFormat, MTL::PixelFormatInvalid);
    EXPECT_EQ(settings.vertexFunction->functionType(), MTL::FunctionTypeVertex);
}

// Vertex input past the 19 vertex-buffer slots (buffer indices 12 to 30) or
// the 31 attributes cannot be described to Metal: the pipeline is refused
// with one line on standard error. The last slot and the last location are
// described.
TEST_F(MetalPipelineTest, VertexInputPastTheSlotsIsRefused) {
    // One refused or described input per case, made from a single slot and a single element.
    struct Case {
        // Empty: described.
        const char* message;
        RenderInputSlot slot;
        RenderInputElement element;
    };
    // Slot 18 and location 30 are the last accepted; the next two cases go past the slots, once
    // through the slot description and once through an element's slot, and the last goes past the
    // locations.
    const Case cases[] = {
        {"",
         {18, 8, RenderInputSlotClassification::PER_VERTEX_DATA},
         {"POSITION", 0, 30, RenderFormat::R32G32_FLOAT, 18, 0}},
        {"vertex input slot 19 is past the 19 vertex-buffer slots",
         {19, 8, RenderInputSlotClassification::PER_VERTEX_DATA},
         {"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0}},
        {"vertex input slot 19 is past the 19 vertex-buffer slots",
         {0, 8, RenderInputSlotClassification::PER_VERTEX_DATA},
         {"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 19, 0}},
        {"vertex attribute location 31 is past the 31 attributes",
         {0, 8, RenderInputSlotClassification::PER_VERTEX_DATA},
         {"POSITION", 0, 31, RenderFormat::R32G32_FLOAT, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.message != '\0' ? c.message : "described");
        RenderGraphicsPipelineDesc desc = baseDesc();
        desc.inputSlots = &c.slot;
        desc.inputSlotsCount = 1;
        desc.inputElements = &c.element;
        desc.inputElementsCount = 1;
        // The refusal is only visible as printed text, so standard error is captured around
        // creation.
        testing::internal::CaptureStderr();
        auto pipeline = device->createGraphicsPipeline(desc);
        const std::string printed = testing::internal::GetCapturedStderr();
        if (*c.message == '\0') {
            EXPECT_EQ(printed, "");
            ASSERT_TRUE(pipeline->isValid());
            const MTL::RenderPipelineSettings& settings =
                static_cast<MetalGraphicsPipeline*>(pipeline.get())->state.renderPipelineState->settings;
            // Location 30 reads slot 18, which is buffer 18 + 12 = 30, the last buffer index.
            EXPECT_EQ(settings.attributes[30].bufferIndex, 30u);
            EXPECT_EQ(settings.layouts[30].stride, 8u);
            continue;
        }
        // A refused pipeline prints exactly one line made of the fixed prefix, the case's message
        // and a full stop, and it reports itself invalid.
        EXPECT_EQ(printed, std::string("MTLDevice newRenderPipelineState: failed with error ") + c.message + ".\n");
        EXPECT_FALSE(pipeline->isValid());
    }
}

TEST_F(MetalPipelineTest, DepthStencilAndRasterizerState) {
    // One depth target setup per case, with the expected compare function, depth write flag and
    // stencil attachment format.
    struct Case {
        const char* name;
        RenderFormat depthFormat;
        bool depthEnabled, depthWrite, stencil;
        MTL::CompareFunction compare;
        bool writes;
        MTL::PixelFormat stencilFormat;
    };
    // The stencil case turns depth writes off and expects writes off, and only the combined
    // depth-stencil format gets a stencil attachment format.
    const Case cases[] = {
        // No depth target: Metal's defaults, whatever the description says.
        {"no target", RenderFormat::UNKNOWN, true, true, true, MTL::CompareFunctionAlways, false,
         MTL::PixelFormatInvalid},
        {"test and write", RenderFormat::D32_FLOAT, true, true, false, MTL::CompareFunctionGreaterEqual, true,
         MTL::PixelFormatInvalid},
        // Writes without the test: compare always.
        {"write only", RenderFormat::D32_FLOAT, false, true, false, MTL::CompareFunctionAlways, true,
         MTL::PixelFormatInvalid},
        {"stencil", RenderFormat::D32_FLOAT_S8_UINT, true, false, true, MTL::CompareFunctionGreaterEqual, false,
         MTL::PixelFormatDepth32Float_Stencil8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderGraphicsPipelineDesc desc = baseDesc();
        desc.depthTargetFormat = c.depthFormat;
        desc.depthEnabled = c.depthEnabled;
        desc.depthWriteEnabled = c.depthWrite;
        // Depth compare, stencil reference, masks and faces are the same in every case; only the
        // target, the enables and the expectations vary.
        desc.depthFunction = RenderComparisonFunction::GREATER_EQUAL;
        desc.stencilEnabled = c.stencil;
        desc.stencilReference = 9;
        desc.stencilReadMask = 0x0F;
        desc.stencilWriteMask = 0xF0;
        desc.stencilFrontFace = {RenderStencilOp::REPLACE, RenderStencilOp::INVERT, RenderStencilOp::ZERO,
                                 RenderComparisonFunction::EQUAL};
        // The back face's raw cast depth-fail operation and compare function are expected to fall
        // back to Keep and Never; its stencil-fail operation isn't checked.
        desc.stencilBackFace = {RenderStencilOp::INCREMENT_AND_WRAP, RenderStencilOp::KEEP,
                                static_cast<RenderStencilOp>(30), static_cast<RenderComparisonFunction>(30)};
        const MetalRenderStateBlock& state = made(desc);
        const MTL::DepthStencilSettings& depthStencil = state.depthStencilState->settings;
        EXPECT_EQ(depthStencil.depthCompareFunction, c.compare);
        EXPECT_EQ(depthStencil.depthWriteEnabled, c.writes);
        // The depth attachment format is toMTL of the target, which is invalid when there is no
        // target.
        EXPECT_EQ(state.renderPipelineState->settings.depthAttachmentPixelFormat, toMTL(c.depthFormat));
        EXPECT_EQ(state.renderPipelineState->settings.stencilAttachmentPixelFormat, c.stencilFormat);
        // Stencil operations are set only when stencil is enabled and a depth target exists, so
        // the no-target case has none, yet the stencil reference is still 9 whenever stencil is
        // enabled.
        const bool stencilState = c.stencil && c.depthFormat != RenderFormat::UNKNOWN;
        EXPECT_EQ(depthStencil.frontFaceStencilSet, stencilState);
        EXPECT_EQ(state.stencilReference, c.stencil ? 9u : 0u);
        if (stencilState) {
            EXPECT_EQ(depthStencil.frontFaceStencil.depthStencilPassOperation, MTL::StencilOperationReplace);
            EXPECT_EQ(depthStencil.frontFaceStencil.stencilFailureOperation, MTL::StencilOperationInvert);
            EXPECT_EQ(depthStencil.frontFaceStencil.depthFailureOperation, MTL::StencilOperationZero);
            EXPECT_EQ(depthStencil.frontFaceStencil.stencilCompareFunction, MTL::CompareFunctionEqual);
            EXPECT_EQ(depthStencil.backFaceStencil.depthStencilPassOperation, MTL::StencilOperationIncrementWrap);
            EXPECT_EQ(depthStencil.backFaceStencil.depthFailureOperation, MTL::StencilOperationKeep);
            EXPECT_EQ(depthStencil.backFaceStencil.stencilCompareFunction, MTL::CompareFunctionNever);
            // The back face carries the description's single read mask and single write mask.
            EXPECT_EQ(depthStencil.backFaceStencil.readMask, 0x0Fu);
            EXPECT_EQ(depthStencil.backFaceStencil.writeMask, 0xF0u);
        }
    }

    RenderGraphicsPipelineDesc desc = baseDesc();
    desc.cullMode = RenderCullMode::BACK;
    desc.frontFace = RenderFrontFace::COUNTER_CLOCKWISE;
    // With depth clipping off, the state asks for clamping.
    desc.depthClipEnabled = false;
    const MetalRenderStateBlock& culled = made(desc);
    EXPECT_EQ(culled.cullMode, MTL::CullModeBack);
    EXPECT_EQ(culled.winding, MTL::WindingCounterClockwise);
    EXPECT_EQ(culled.depthClipMode, MTL::DepthClipModeClamp);
    // A raw cast cull mode and front face are expected to fall back to no culling and clockwise
    // winding.
    desc.cullMode = static_cast<RenderCullMode>(9);
    desc.frontFace = static_cast<RenderFrontFace>(9);
    desc.depthClipEnabled = true;
    // culled stays valid after this second made(), because each pipeline is held in pipelines.
    const MetalRenderStateBlock& defaults = made(desc);
    EXPECT_EQ(defaults.cullMode, MTL::CullModeNone);
    EXPECT_EQ(defaults.winding, MTL::WindingClockwise);
    EXPECT_EQ(defaults.depthClipMode, MTL::DepthClipModeClip);
}

TEST_F(MetalPipelineTest, DepthBiasIsStaticDynamicOrNone) {
    // The description's bias, clamp, slope and dynamic flag, then the three values expected in the
    // state block.
    struct Case {
        const char* name;
        int32_t bias;
        float clamp, slope;
        bool dynamic;
        float expectedBias, expectedClamp, expectedSlope;
    };
    // The static case copies all three values, and the slope-only case keeps its clamp of 0.25
    // even though its bias is 0.
    const Case cases[] = {
        {"static", 4, 0.5f, 2.0f, false, 4.0f, 0.5f, 2.0f},
        {"slope only", 0, 0.25f, 1.5f, false, 0.0f, 0.25f, 1.5f},
        // The command list's values apply, never the static ones.
        {"dynamic", 4, 0.5f, 2.0f, true, 0.0f, 0.0f, 0.0f},
        // A clamp without a bias is no bias.
        {"clamp only", 0, 1.0f, 0.0f, false, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderGraphicsPipelineDesc desc = baseDesc();
        desc.depthBias = c.bias;
        desc.depthBiasClamp = c.clamp;
        desc.slopeScaledDepthBias = c.slope;
        desc.dynamicDepthBiasEnabled = c.dynamic;
        const MetalRenderStateBlock& state = made(desc);
        // The dynamic flag is copied to the state block either way.
        EXPECT_EQ(state.dynamicDepthBiasEnabled, c.dynamic);
        EXPECT_EQ(state.depthBias, c.expectedBias);
        EXPECT_EQ(state.depthBiasClamp, c.expectedClamp);
        EXPECT_EQ(state.slopeScaledDepthBias, c.expectedSlope);
    }
}

TEST_F(MetalPipelineTest, ComputePipelinesKeepTheirThreadGroupSize) {
    auto kernel = makeShader(MTL::FunctionTypeKernel, "fill");
    // Spec constant 2 with value 5 is expected among the kernel function's constants, read back as
    // the second member of the pair at key 2.
    const RenderSpecConstant constant{2, 5};
    RenderComputePipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.computeShader = kernel.get();
    desc.specConstants = &constant;
    desc.specConstantsCount = 1;
    // The group size of 8 by 4 by 2 is copied field for field into the state block.
    desc.threadGroupSizeX = 8;
    desc.threadGroupSizeY = 4;
    desc.threadGroupSizeZ = 2;
    auto pipeline = device->createComputePipeline(desc);
    ASSERT_TRUE(pipeline->isValid());
    const MetalComputeStateBlock& state = static_cast<MetalComputePipeline*>(pipeline.get())->state;
    EXPECT_EQ(state.threadGroupSizeX, 8u);
    EXPECT_EQ(state.threadGroupSizeY, 4u);
    EXPECT_EQ(state.threadGroupSizeZ, 2u);
    // The compute state is labelled with the shader's function name.
    EXPECT_EQ(state.state->label, "fill");
    EXPECT_EQ(state.state->function->constants.at(2).second, 5u);
    // The pipeline's single program, found by the kernel's name, has index 0.
    EXPECT_EQ(pipeline->getProgram("fill").programIndex, 0u);
    // Only the call is exercised; nothing is checked after it.
    pipeline->setName("ignored");
}

// Sets are bound at their set numbers below the layout's set count only, for
// the fragment stage and then the vertex stage.
TEST_F(MetalPipelineTest, LayoutsBindTheirSetsOnly) {
    // One set layout with a single texture at binding 0, used for both sets of the layout and for
    // each descriptor set made below.
    RenderDescriptorSetBuilder setBuilder;
    setBuilder.begin();
    setBuilder.addTexture(0);
    setBuilder.end();
    RenderPipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin();
    // A 20-byte push constant range for the vertex stage.
    layoutBuilder.addPushConstant(20, RenderShaderStageFlag::VERTEX);
    layoutBuilder.addDescriptorSet(setBuilder);
    layoutBuilder.addDescriptorSet(setBuilder);
    layoutBuilder.end();
    auto twoSets = device->createPipelineLayout(layoutBuilder.getPipelineLayoutDesc());
    const auto* metalLayout = static_cast<MetalPipelineLayout*>(twoSets.get());
    EXPECT_EQ(metalLayout->setLayoutCount, 2u);
    ASSERT_EQ(metalLayout->pushConstantRanges.size(), 1u);
    EXPECT_EQ(metalLayout->pushConstantRanges[0].size, 20u);

    auto first = device->createDescriptorSet(setBuilder.getDescriptorSetDesc());
    auto third = device->createDescriptorSet(setBuilder.getDescriptorSetDesc());
    // Three sets with the middle one null; the layout has only two set numbers, so set 2 lies past
    // it.
    MetalDescriptorSet* sets[3] = {static_cast<MetalDescriptorSet*>(first.get()), nullptr,
                                   static_cast<MetalDescriptorSet*>(third.get())};
    // A render target texture gives the render pass an attachment, so that an encoder can be made.
    auto texture = device->createTexture(
        RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET));

    MTL::CommandQueue* mtlQueue = gpu()->newCommandQueue();
    MTL::CommandBuffer* commandBuffer = mtlQueue->commandBufferWithUnretainedReferences();
    MTL::RenderPassDescriptor* pass = MTL::RenderPassDescriptor::renderPassDescriptor();
    pass->colorAttachments()->object(0)->setTexture(static_cast<MetalTexture*>(texture.get())->mtl);
    MTL::RenderCommandEncoder* encoder = commandBuffer->renderCommandEncoder(pass);
    std::unordered_set<MetalDescriptorSet*> resident;
    // With 2 in this position, which equals the layout's set count, no call is recorded.
    metalLayout->bindDescriptorSets(encoder, sets, 3, false, 2, resident, false);
    EXPECT_TRUE(encoder->recorder().calls().empty());
    // From 0: set 0 is bound, the null set 1 is skipped and set 2 is past the count, which leaves
    // two calls.
    metalLayout->bindDescriptorSets(encoder, sets, 3, false, 0, resident, false);
    const std::vector<metal_standin::Call> calls = encoder->recorder().calls();
    ASSERT_EQ(calls.size(), 2u);
    // A bound set binds its argument buffer to the fragment stage first, then to the vertex stage.
    EXPECT_EQ(calls[0].name, "setFragmentBuffer");
    EXPECT_EQ(calls[1].name, "setVertexBuffer");
    EXPECT_EQ(calls[1].objects[0], sets[0]->argumentBuffer);
    // Both integer arguments of the vertex bind are 0 for set 0.
    EXPECT_EQ(calls[1].values, (std::vector<int64_t>{0, 0}));
    // Without a residency set, the bound set is collected in resident.
    EXPECT_EQ(resident, std::unordered_set<MetalDescriptorSet*>{sets[0]});
    // With a residency set, nothing is collected for declaring.
    resident.clear();
    metalLayout->bindDescriptorSets(encoder, sets, 3, false, 0, resident, true);
    EXPECT_TRUE(resident.empty());
    // The encoder is ended and committed, and the queue made directly on the GPU is released,
    // since the fixture requires every object the test made to be released by the end.
    encoder->endEncoding();
    commandBuffer->commit();
    mtlQueue->release();
}

} // namespace
} // namespace sorvo::test
