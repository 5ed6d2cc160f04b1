/*
 * Tests how the Metal interface picks a GPU, turns what the GPU and the system report into the
 * device's description and capabilities, builds its internal clear and resolve objects, and
 * reports creations that fail. MadeDevice gives each case a session and system profile of its own,
 * captures stderr only around createDevice, and tears down the device, then the interface, then
 * the session. The fixture tests instead use MetalTest's shared device and arm
 * metal_standin::failNext so that the next call of a given name fails. Messages are compared as
 * exact stderr text, so changing the wording of any of them breaks these tests.
 */
#include <gtest/gtest.h>

#include <functional>

#include "metal_commands.h"
#include "metal_device.h"
#include "metal_fixture.h"
#include "metal_probes.h"
#include "metal_resources.h"
#include "sorvo/render_builders.h"

namespace sorvo::test {
namespace {

using metal_standin::GpuProfile;
using metal_standin::SystemProfile;

// Baseline for the non-Apple rows: every field is set here so each case overrides only what it
// tests; the mac 12 row shows what these values give (DISCRETE, 8192 max texture size, no unified
// memory, no timestamp queries).
GpuProfile macGpu(const char* name) {
    GpuProfile gpu;
    gpu.name = name;
    gpu.location = MTL::DeviceLocationSlot;
    gpu.registryID = 0x200000002ull;
    gpu.families = {MTL::GPUFamilyMac2};
    gpu.recommendedMaxWorkingSetSize = 0x20000000ull;
    gpu.unifiedMemory = false;
    gpu.argumentBuffersTier = MTL::ArgumentBuffersTier1;
    gpu.programmableSamplePositions = false;
    gpu.timestampCounters = false;
    gpu.vendorIdBytes = {0x02, 0x10, 0x00, 0x00};
    return gpu;
}

// A device made on a system of its own, for the cases that vary the system.
struct MadeDevice {
    StandinSession session;
    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    // Everything createDevice wrote to stderr; it stays empty when a device is chosen without
    // complaint.
    std::string printed;

    // The session is begun first so that the interface and the device are made on this system's
    // profile; stderr is captured only around createDevice, so printed holds just what choosing
    // and building the device printed.
    MadeDevice(const SystemProfile& system, const std::string& preferred = "") {
        session.begin(system);
        renderInterface = CreateMetalInterface();
        testing::internal::CaptureStderr();
        device = renderInterface->createDevice(preferred);
        printed = testing::internal::GetCapturedStderr();
    }
    // Tears down in the reverse order of construction, ending the session last, so nothing made on
    // the system outlives it.
    ~MadeDevice() {
        device.reset();
        renderInterface.reset();
        session.end();
    }
    // Meaningful only while device is non-null, since it casts the Metal device without a check.
    MetalDevice* metal() const { return static_cast<MetalDevice*>(device.get()); }
};

TEST(MetalDeviceChoice, PreferredNameElseTheDefaultGpu) {
    SystemProfile system;
    // GPU 0 is a default profile renamed First; GPU 1 comes from macGpu.
    system.gpus = {GpuProfile(), macGpu("Second")};
    system.gpus[0].name = "First";
    struct Case {
        int defaultGpu;
        const char* preferred;
        const char* chosen;
    };
    // An exact preferred name wins; an empty or unknown name falls back to the default; with no
    // default (-1) a matching name still picks its GPU; matching is case-sensitive, so "first"
    // falls back to default GPU 1, named Second.
    const Case cases[] = {
        {0, "Second", "Second"}, {0, "", "First"},       {0, "No Such GPU", "First"},
        {1, "", "Second"},       {-1, "First", "First"}, {1, "first", "Second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred);
        system.defaultGpu = c.defaultGpu;
        MadeDevice made(system, c.preferred);
        // Device names list every GPU in system order, whichever one was chosen.
        EXPECT_EQ(made.renderInterface->getDeviceNames(), (std::vector<std::string>{"First", "Second"}));
        EXPECT_EQ(made.renderInterface->getCapabilities().shaderFormat, RenderShaderFormat::METAL);
        ASSERT_NE(made.device, nullptr);
        EXPECT_EQ(made.device->getDescription().name, c.chosen);
        // Printing made.printed on failure shows any message that appears unexpectedly.
        EXPECT_TRUE(made.printed.empty()) << made.printed;
    }
}

TEST(MetalDeviceChoice, NoGpuGivesNoDevice) {
    SystemProfile system;
    system.gpus.clear();
    system.defaultGpu = -1;
    {
        MadeDevice made(system, "Anything");
        EXPECT_TRUE(made.renderInterface->getDeviceNames().empty());
        EXPECT_EQ(made.device, nullptr);
        EXPECT_EQ(made.printed, "Unable to find a Metal device.\n");
    }
    // GPUs, but none by that name and no default.
    system.gpus = {GpuProfile()};
    // Unlike the {-1, "First"} case above, the name matches no GPU, and with no default
    // createDevice returns null.
    MadeDevice noDefault(system, "Other");
    EXPECT_EQ(noDefault.device, nullptr);
}

// What a GPU reports turns into the capability and description tables; a
// question the GPU does not answer counts as a no and is never asked.
TEST(MetalDeviceCapabilities, FollowTheGpuAndTheSystem) {
    struct Case {
        const char* name;
        GpuProfile gpu;
        long osMajorVersion;
        RenderDeviceType type;
        uint32_t vendor;
        uint64_t maxTextureSize;
        bool sampleLocations, bufferDeviceAddress, displayTiming, preferHDR, uma, timestampQueries;
        bool residencySet, tier2, metal3;
        uint32_t sampleCounts;
    };
    // The default profile plus the Apple8 family; its row expects every optional feature to be on.
    GpuProfile apple;
    apple.families.insert(MTL::GPUFamilyApple8);
    GpuProfile mac12 = macGpu("Mac 12");
    GpuProfile mac11 = macGpu("Mac 11");
    mac11.location = MTL::DeviceLocationExternal;
    // Differs from macGpu's value, so the check on dedicatedVideoMemory shows it copies each GPU's
    // own working-set size.
    mac11.recommendedMaxWorkingSetSize = 0x20000001ull;
    mac11.vendorIdDepth = 2;
    mac11.vendorIdBytes = {0xDE, 0x10, 0x00, 0x00};
    // Tier 2 on a Mac-family GPU sets argumentBuffersTier2 but not metal3, as its row expects.
    mac11.argumentBuffersTier = MTL::ArgumentBuffersTier2;
    GpuProfile silent = macGpu("Silent");
    silent.location = MTL::DeviceLocationUnspecified;
    // With these selectors unanswered, the family, sample-position, sample-count and counter
    // checks all read as unsupported, which gives this row a sample mask of 0 and no timestamp
    // queries.
    silent.unansweredSelectors = {"supportsFamily:", "areProgrammableSamplePositionsSupported",
                                  "supportsTextureSampleCount:", "supportsCounterSampling:"};
    // Too short to hold an id: never read past its end.
    silent.vendorIdBytes = {0x02, 0x10};
    // Columns follow Case: type, vendor, maxTextureSize, then sampleLocations,
    // bufferDeviceAddress, displayTiming, preferHDR, uma, timestampQueries, residencySet, tier2
    // and metal3, then the sample-count mask; displayTiming is off only in the row with OS version
    // 11.
    const Case cases[] = {
        {"apple", apple, 15, RenderDeviceType::INTEGRATED, 0x106B, 16384, true, true, true, true, true, true, true,
         true, true, 0xF},
        {"mac 12", mac12, 12, RenderDeviceType::DISCRETE, 0x1002, 8192, false, false, true, false, false, false, false,
         false, false, 0xF},
        {"mac 11", mac11, 11, RenderDeviceType::DISCRETE, 0x10DE, 8192, false, false, false, true, false, false, false,
         true, false, 0xF},
        {"silent", silent, 15, RenderDeviceType::UNKNOWN, 0, 8192, false, false, true, false, false, false, false,
         false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemProfile system;
        system.gpus = {c.gpu};
        // The OS major version belongs to the system, not to the GPU, and is set per row.
        system.osMajorVersion = c.osMajorVersion;
        MadeDevice made(system);
        ASSERT_NE(made.device, nullptr);
        const RenderDeviceDescription& description = made.device->getDescription();
        const RenderDeviceCapabilities& caps = made.device->getCapabilities();
        EXPECT_EQ(description.type, c.type);
        EXPECT_EQ(description.vendor, c.vendor);
        // driverVersion is 1 in every row, whatever the GPU reports.
        EXPECT_EQ(description.driverVersion, 1u);
        EXPECT_EQ(description.dedicatedVideoMemory, c.gpu.recommendedMaxWorkingSetSize);
        EXPECT_EQ(caps.maxTextureSize, c.maxTextureSize);
        EXPECT_EQ(caps.sampleLocations, c.sampleLocations);
        EXPECT_EQ(caps.bufferDeviceAddress, c.bufferDeviceAddress);
        EXPECT_EQ(caps.displayTiming, c.displayTiming);
        EXPECT_EQ(caps.preferHDR, c.preferHDR);
        EXPECT_EQ(caps.uma, c.uma);
        // umaCoherent always mirrors uma.
        EXPECT_EQ(caps.umaCoherent, c.uma);
        EXPECT_EQ(caps.timestampQueries, c.timestampQueries);
        // Only the apple row gets a residency set.
        EXPECT_EQ(made.metal()->residencySet != nullptr, c.residencySet);
        EXPECT_EQ(made.metal()->argumentBuffersTier2, c.tier2);
        EXPECT_EQ(made.metal()->metal3, c.metal3);
        // These capabilities do not vary with the GPU: the first list is on in every row and the
        // second is off in every row.
        for (bool always : {caps.resolveModes, caps.scalarBlockLayout, caps.presentWait, caps.descriptorIndexing,
                            caps.samplerMirrorClampToEdge, caps.independentBlend}) {
            EXPECT_TRUE(always);
        }
        for (bool never : {caps.geometryShader, caps.raytracing, caps.raytracingStateUpdate, caps.depthBounds,
                           caps.dynamicVertexStride}) {
            EXPECT_FALSE(never);
        }
        // The same mask whatever the format.
        for (RenderFormat format : {RenderFormat::R8G8B8A8_UNORM, RenderFormat::D32_FLOAT, RenderFormat::BC7_UNORM}) {
            // The mask is 0xF for each GPU that answers and 0 for the silent one, whose
            // supportsTextureSampleCount: goes unanswered.
            EXPECT_EQ(made.device->getSampleCountsSupported(format), c.sampleCounts);
        }
    }
}

TEST(MetalDeviceConstruction, BuildsTheClearAndResolveMachinery) {
    MadeDevice made{SystemProfile()};
    ASSERT_NE(made.device, nullptr);
    MetalDevice* device = made.metal();
    // The clear functions are compiled from source when the device is built; the next test shows
    // clearColorFunction left null when that library fails.
    ASSERT_NE(device->clearVertexFunction, nullptr);
    EXPECT_EQ(device->clearVertexFunction->functionType(), MTL::FunctionTypeVertex);
    EXPECT_EQ(device->clearColorFunction->functionType(), MTL::FunctionTypeFragment);
    EXPECT_EQ(device->clearDepthFunction->functionType(), MTL::FunctionTypeFragment);
    ASSERT_NE(device->resolveComputePipelineState, nullptr);
    // The resolve pipeline keeps its function, named msaaResolve.
    EXPECT_STREQ(device->resolveComputePipelineState->function->name()->utf8String(), "msaaResolve");
    EXPECT_NE(device->blitPassDescriptor, nullptr);
    EXPECT_NE(device->timestampCounterSet, nullptr);
    ASSERT_NE(device->nullVertexBuffer, nullptr);
    EXPECT_TRUE(device->nullVertexBuffer->isValid());

    // Clears of depth only write depth; of stencil only replace the stencil;
    // of both do both; colour clears on a depth target touch neither.
    const MTL::DepthStencilSettings& depth = device->depthClearState->settings;
    EXPECT_TRUE(depth.depthWriteEnabled);
    EXPECT_EQ(depth.depthCompareFunction, MTL::CompareFunctionAlways);
    EXPECT_FALSE(depth.frontFaceStencilSet);
    const MTL::DepthStencilSettings& stencil = device->stencilClearState->settings;
    EXPECT_FALSE(stencil.depthWriteEnabled);
    EXPECT_EQ(stencil.frontFaceStencil.depthStencilPassOperation, MTL::StencilOperationReplace);
    EXPECT_EQ(stencil.backFaceStencil.stencilCompareFunction, MTL::CompareFunctionAlways);
    // Stencil clears write every stencil bit on both faces.
    EXPECT_EQ(stencil.backFaceStencil.writeMask, 0xFFFFFFFFu);
    const MTL::DepthStencilSettings& both = device->depthStencilClearState->settings;
    EXPECT_TRUE(both.depthWriteEnabled);
    EXPECT_TRUE(both.frontFaceStencilSet && both.backFaceStencilSet);
    EXPECT_FALSE(device->colorClearDepthState->settings.depthWriteEnabled);
}

TEST(MetalDeviceConstruction, AClearLibraryThatFailsIsReportedAndTheDeviceStays) {
    SystemProfile system;
    StandinSession session;
    session.begin(system);
    // failNext fails only the next call of that name; it is armed before the interface exists so
    // that it hits the clear library compiled during device creation.
    metal_standin::failNext("newLibraryWithSource");
    auto renderInterface = CreateMetalInterface();
    testing::internal::CaptureStderr();
    auto device = renderInterface->createDevice("");
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(device, nullptr);
    // The library error is printed once and the device is still returned, without the clear
    // functions.
    EXPECT_EQ(printed, "Error: program_source: error: the source declares no function\n");
    EXPECT_EQ(static_cast<MetalDevice*>(device.get())->clearColorFunction, nullptr);
    // The resolve pipeline is still built when the clear library fails.
    EXPECT_NE(static_cast<MetalDevice*>(device.get())->resolveComputePipelineState, nullptr);
    // Torn down by hand in the same order as MadeDevice.
    device.reset();
    renderInterface.reset();
    session.end();
}

using MetalDeviceTest = MetalTest;

// Every create operation that can fail prints one line naming the call and
// returns an object that says it is unusable.
TEST_F(MetalDeviceTest, FailedCreationsPrintOneLineAndAreInvalid) {
    // The objects the cases need are made before any failure is armed, so only the call under test
    // can fail.
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    // Flagged FORMATTED for the newTextureFromBuffer case, which makes an R32_FLOAT view of this
    // buffer.
    auto buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(64, RenderBufferFlag::FORMATTED));
    auto kernel = makeShader(MTL::FunctionTypeKernel);
    auto vertex = makeShader(MTL::FunctionTypeVertex);
    RenderPipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin();
    layoutBuilder.end();
    auto layout = device->createPipelineLayout(layoutBuilder.getPipelineLayoutDesc());
    RenderComputePipelineDesc computeDesc;
    computeDesc.pipelineLayout = layout.get();
    computeDesc.computeShader = kernel.get();
    RenderGraphicsPipelineDesc graphicsDesc;
    graphicsDesc.pipelineLayout = layout.get();
    graphicsDesc.vertexShader = vertex.get();
    RenderDescriptorSetBuilder setBuilder;
    setBuilder.begin();
    setBuilder.addTexture(0);
    setBuilder.end();
    // Bytes that are not a Metal library, used at the end to make a shader with no library.
    const char junk[] = "not a library";

    struct Case {
        const char* failing;
        const char* printed;
        std::function<bool()> createValid;
    };
    // Each case names the call to fail, the exact line expected and the creation that reaches it;
    // newFunction and newComputePipelineState both go through createComputePipeline,
    // newRenderPipelineState and newDepthStencilState both through createGraphicsPipeline, and the
    // newLibraryWithData case expects a line that names newLibraryWithSource.
    const Case cases[] = {
        {"newBuffer", "MTLDevice newBufferWithLength:options: failed.\n",
         [&] { return device->createBuffer(RenderBufferDesc::UploadBuffer(16))->isValid(); }},
        {"newTexture", "MTLDevice newTextureWithDescriptor: failed.\n",
         [&] {
             return device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8_UNORM))->isValid();
         }},
        {"newTextureView", "MTLTexture newTextureViewWithPixelFormat:textureType:levels:slices:swizzle: failed.\n",
         [&] {
             RenderTextureViewDesc viewDesc;
             viewDesc.format = RenderFormat::R8G8B8A8_UNORM;
             viewDesc.dimension = RenderTextureViewDimension::TEXTURE_2D;
             return texture->createTextureView(viewDesc)->isValid();
         }},
        {"newTextureFromBuffer", "MTLBuffer newTextureWithDescriptor:offset:bytesPerRow: failed.\n",
         [&] { return buffer->createBufferFormattedView(RenderFormat::R32_FLOAT)->isValid(); }},
        {"newSamplerState", "MTLDevice newSamplerStateWithDescriptor: failed.\n",
         [&] { return device->createSampler(RenderSamplerDesc())->isValid(); }},
        {"newCommandQueue", "MTLDevice newCommandQueue failed.\n",
         [&] { return device->createCommandQueue(RenderCommandListType::DIRECT)->isValid(); }},
        {"newEvent", "MTLDevice newEvent failed.\n", [&] { return device->createCommandSemaphore()->isValid(); }},
        {"newFence", "MTLDevice newFence failed.\n", [&] { return queue->createCommandList()->isValid(); }},
        {"newArgumentEncoder", "MTLDevice newArgumentEncoderWithArguments: failed.\n",
         [&] { return device->createDescriptorSet(setBuilder.getDescriptorSetDesc())->isValid(); }},
        {"newComputePipelineState",
         "MTLDevice newComputePipelineStateWithDescriptor: failed with error Compute function is not a kernel "
         "function.\n",
         [&] { return device->createComputePipeline(computeDesc)->isValid(); }},
        {"newFunction", "MTLLibrary newFunction: failed with error: Function main could not be specialized..\n",
         [&] { return device->createComputePipeline(computeDesc)->isValid(); }},
        {"newRenderPipelineState",
         "MTLDevice newRenderPipelineState: failed with error Render pipeline state could not be made.\n",
         [&] { return device->createGraphicsPipeline(graphicsDesc)->isValid(); }},
        {"newDepthStencilState", "MTLDevice newDepthStencilStateWithDescriptor: failed.\n",
         [&] { return device->createGraphicsPipeline(graphicsDesc)->isValid(); }},
        {"newLibraryWithData", "MTLDevice newLibraryWithSource: failed with error Invalid library file.\n",
         [&] { return makeShader(MTL::FunctionTypeKernel)->isValid(); }},
    };
    // For each case: arm one failure, expect an invalid object and exactly that line, then repeat
    // the same creation and expect success with no output, which shows the failure covers a single
    // call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        metal_standin::failNext(c.failing);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.createValid());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
        // The next one is made.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(c.createValid());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }

    // A shader without a library makes pipelines that fail with one line.
    testing::internal::CaptureStderr();
    // The shader object is still returned even though its bytes hold no library.
    auto broken = device->createShader(junk, sizeof(junk), "main", RenderShaderFormat::METAL);
    // Whatever shader creation prints is discarded here, so only the pipeline's line is compared.
    testing::internal::GetCapturedStderr();
    computeDesc.computeShader = broken.get();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(device->createComputePipeline(computeDesc)->isValid());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "MTLLibrary newFunction: failed with error: the shader has no library.\n");
}

TEST_F(MetalDeviceTest, RayTracingPoolsAndCaptures) {
    // Ray-tracing pipelines are not made: the call returns null.
    EXPECT_EQ(device->createRaytracingPipeline(RenderRaytracingPipelineDesc(), nullptr), nullptr);
    RenderAccelerationStructureDesc structureDesc;
    structureDesc.type = RenderAccelerationStructureType::BOTTOM_LEVEL;
    auto structure = device->createAccelerationStructure(structureDesc);
    // The structure keeps the type it was asked for.
    EXPECT_EQ(static_cast<MetalAccelerationStructure*>(structure.get())->type,
              RenderAccelerationStructureType::BOTTOM_LEVEL);

    testing::internal::CaptureStderr();
    // Making a pool prints a one-line notice; its buffers and textures are ordinary device
    // resources that record which pool made them.
    auto pool = device->createPool(RenderPoolDesc());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "RenderPool in Metal is not implemented currently. Resources are created directly on device.\n");
    auto pooled = pool->createBuffer(RenderBufferDesc::UploadBuffer(32));
    EXPECT_EQ(static_cast<MetalBuffer*>(pooled.get())->pool, pool.get());
    auto pooledTexture = pool->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8_UNORM));
    EXPECT_EQ(static_cast<MetalTexture*>(pooledTexture.get())->pool, pool.get());

    MTL::CaptureManager* manager = MTL::CaptureManager::sharedCaptureManager();
    // Capture runs through the shared capture manager and targets the fixture's GPU, and
    // endCapture turns capturing off again.
    EXPECT_TRUE(device->beginCapture());
    EXPECT_TRUE(manager->isCapturing());
    EXPECT_EQ(manager->capturedObject(), gpu());
    EXPECT_TRUE(device->endCapture());
    EXPECT_FALSE(manager->isCapturing());
}

} // namespace
} // namespace sorvo::test
