/*
 * Runs buffer scenarios against every backend through the conformance fixture: uploads with region
 * and whole copies, nested maps on host heaps, committed and pooled allocation, a compute dispatch
 * that writes a buffer, and a descriptor set built from RenderDescriptorSetBase. Read-back
 * contents are compared only where the backend executes work. Recorded work, descriptor contents
 * and map counts go through the backend's hooks, which pass quietly where a backend cannot show
 * them. The dispatch scenario is a free function so that runDispatchWritesBufferScenario can run
 * it in another mode.
 */
#include <cstring>
#include <numeric>

#include "conformance_fixture.h"
#include "sorvo/render_builders.h"

namespace sorvo::test {
namespace {

TEST_P(BufferConformance, UploadCopyAndReadback) {
    std::vector<uint32_t> values(1024);
    // 1024 distinct words from 0x1000 upward, 4096 bytes in all, so any misplaced or zeroed word
    // shows up in the comparisons.
    std::iota(values.begin(), values.end(), 0x1000u);
    auto buffer = makeFilledBuffer(values.data(), values.size() * 4, RenderBufferFlag::STORAGE);
    // Filling the buffer records a single 4096-byte copy.
    expectRecordedWork({"copy buffer 4096"});

    // A region copy moves part of it to an offset in a second buffer.
    auto second = makeBuffer(RenderHeapType::DEFAULT, 4096, RenderBufferFlag::STORAGE);
    list->begin();
    // Source bytes 512 to 1535, values 128 to 383, land at byte 256 of the second buffer; the next
    // copy fills its first 256 bytes with values 0 to 63.
    list->copyBufferRegion(second->at(256), buffer->at(512), 1024);
    list->copyBufferRegion(second->at(0), buffer->at(0), 256);
    submitAndWait();
    expectRecordedWork({"copy buffer 1024", "copy buffer 256"});
    // 1280 bytes, 256 plus 1024, cover both copied ranges.
    const std::vector<uint8_t> readRegion = readBuffer(second.get(), 1280);
    if (backend().executesWork()) {
        EXPECT_EQ(memcmp(readRegion.data(), values.data(), 256), 0);
        EXPECT_EQ(memcmp(readRegion.data() + 256, reinterpret_cast<const uint8_t*>(values.data()) + 512, 1024), 0);
    }

    // A whole-buffer copy.
    auto third = makeBuffer(RenderHeapType::DEFAULT, 4096, RenderBufferFlag::NONE);
    list->begin();
    list->copyBuffer(third.get(), buffer.get());
    submitAndWait();
    const std::vector<uint8_t> readAll = readBuffer(third.get(), 4096);
    if (backend().executesWork()) {
        EXPECT_EQ(memcmp(readAll.data(), values.data(), 4096), 0);
    }
    expectRecordedWork({"copy buffer 4096"});
}

TEST_P(BufferConformance, MapsNestAndEveryHostHeapMaps) {
    for (RenderHeapType heap : {RenderHeapType::UPLOAD, RenderHeapType::READBACK, RenderHeapType::GPU_UPLOAD}) {
        auto buffer = makeBuffer(heap, 64, RenderBufferFlag::NONE);
        void* first = buffer->map();
        RenderRange range{8, 16};
        void* second = buffer->map(3, &range);
        ASSERT_NE(first, nullptr);
        // A second map of the same buffer, even with a subresource and a range, returns the first
        // map's pointer.
        EXPECT_EQ(first, second);
        // value_or with the expected count lets backends that keep no map count pass. Where a
        // count is kept, the maps nest: 2, then 1, then 0 as each unmap closes one.
        EXPECT_EQ(backend().openMaps(buffer.get()).value_or(2), 2u);
        buffer->unmap();
        EXPECT_EQ(backend().openMaps(buffer.get()).value_or(1), 1u);
        buffer->unmap(1, &range);
        EXPECT_EQ(backend().openMaps(buffer.get()).value_or(0), 0u);
    }
}

TEST_P(BufferConformance, CommittedAndPooledBuffersAllocate) {
    RenderBufferDesc desc = RenderBufferDesc::UploadBuffer(256);
    desc.committed = true;
    auto committed = device->createBuffer(desc);
    ASSERT_TRUE(committed->isValid());
    EXPECT_NE(committed->map(), nullptr);
    committed->unmap();

    RenderPoolDesc poolDesc;
    poolDesc.heapType = RenderHeapType::READBACK;
    // Whatever creating the pool prints to stderr is captured and dropped, so it stays out of the
    // test output.
    testing::internal::CaptureStderr();
    auto pool = device->createPool(poolDesc);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(pool->isValid());
    auto pooled = pool->createBuffer(RenderBufferDesc::ReadbackBuffer(128));
    ASSERT_TRUE(pooled->isValid());
    EXPECT_NE(pooled->map(), nullptr);
    pooled->unmap();
    // A READBACK pool also accepts a small texture.
    auto pooledTexture = pool->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    EXPECT_TRUE(pooledTexture->isValid());
}

// A compute shader writes a buffer from push constants and a specialization
// constant; the buffer is then read back. Cleared, the entry no longer reaches
// the buffer: a second dispatch with other constants leaves it as it was.
void dispatchWritesBufferThenClearedEntryDoesNot(ConformanceTest& test) {
    RenderDevice* device = test.device.get();
    RenderCommandList* list = test.list.get();
    // 1000 elements is not a multiple of the 64-wide group, so the dispatch rounds up to (1000 +
    // 63) / 64 = 16 groups, the "dispatch 16,1,1" expected below.
    constexpr uint32_t count = 1000;
    auto output = test.makeBuffer(RenderHeapType::DEFAULT, count * 4,
                                  RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS);

    RenderDescriptorSetBuilder setBuilder;
    setBuilder.begin();
    const uint32_t outputIndex = setBuilder.addReadWriteStructuredBuffer(0);
    setBuilder.end();
    RenderPipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin();
    // Twelve bytes: the three uint32 parameters passed to each dispatch.
    layoutBuilder.addPushConstant(12, RenderShaderStageFlag::COMPUTE);
    layoutBuilder.addDescriptorSet(setBuilder);
    layoutBuilder.end();
    auto layout = device->createPipelineLayout(layoutBuilder.getPipelineLayoutDesc());
    ASSERT_TRUE(layout->isValid());
    auto set = device->createDescriptorSet(setBuilder.getDescriptorSetDesc());
    ASSERT_TRUE(set->isValid());
    set->setBuffer(outputIndex, output.get());
    test.expectDescriptor(set.get(), outputIndex, {output.get()});

    auto shader = test.makeShader(TestProgram::FillCompute);
    // Specialization constant 0 is set to 7, which is added to every element the shader writes.
    const RenderSpecConstant extra{0, 7};
    RenderComputePipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = layout.get();
    pipelineDesc.computeShader = shader.get();
    pipelineDesc.specConstants = &extra;
    pipelineDesc.specConstantsCount = 1;
    pipelineDesc.threadGroupSizeX = 64;
    pipelineDesc.threadGroupSizeY = 1;
    pipelineDesc.threadGroupSizeZ = 1;
    auto pipeline = device->createComputePipeline(pipelineDesc);
    ASSERT_TRUE(pipeline->isValid());
    // The pipeline's one entry point, "main", is program 0.
    EXPECT_EQ(pipeline->getProgram("main").programIndex, 0u);

    auto dispatch = [&](const uint32_t(&parameters)[3]) {
        // Drops work recorded earlier, such as the buffer's creation, so the expectation below
        // sees only this dispatch.
        test.forgetRecordedWork();
        list->begin();
        list->barriers(RenderBarrierStage::COMPUTE, RenderBufferBarrier{output.get(), 2});
        list->setPipeline(pipeline.get());
        list->setComputePipelineLayout(layout.get());
        list->setComputePushConstants(0, parameters);
        list->setComputeDescriptorSet(set.get(), 0);
        list->dispatch((count + 63) / 64, 1, 1);
        test.submitAndWait();
        test.expectRecordedWork({"dispatch 16,1,1"});
        const std::vector<uint8_t> bytes = test.readBuffer(output.get(), count * 4);
        const auto* values = reinterpret_cast<const uint32_t*>(bytes.data());
        // The loop stops at once on backends that do not run work, and a failing ASSERT ends only
        // this lambda call. Element i should be i*3 + 100 + 7; for example, element 2 is 113.
        for (uint32_t i = 0; test.backend().executesWork() && i < count; i++) {
            ASSERT_EQ(values[i], i * 3 + 100 + 7) << i;
        }
    };
    const uint32_t parameters[3] = {3, 100, count};
    dispatch(parameters);
    set->setBuffer(outputIndex, nullptr);
    test.expectDescriptor(set.get(), outputIndex, {});
    const uint32_t others[3] = {5, 1, count};
    // The lambda's expected values ignore its parameters, so this call with 5 and 1 passes only if
    // the cleared entry left the first results in place.
    dispatch(others);
}

TEST_P(BufferConformance, ComputeDispatchWritesBuffer) { dispatchWritesBufferThenClearedEntryDoesNot(*this); }

// The renderer's fixed sets derive from RenderDescriptorSetBase.
struct OutputSet : RenderDescriptorSetBase {
    uint32_t outputIndex = 0;
    uint32_t samplerIndex = 0;

    // Fills the base's builder with a storage buffer at binding 0 and a sampler at binding 1
    // before create makes the set. The returned indices are the ones setBuffer and setSampler
    // take.
    explicit OutputSet(RenderDevice* device) {
        builder.begin();
        outputIndex = builder.addReadWriteStructuredBuffer(0);
        samplerIndex = builder.addSampler(1);
        builder.end();
        create(device);
    }
};

TEST_P(BufferConformance, DescriptorSetBaseMakesItsSet) {
    OutputSet set(device.get());
    ASSERT_NE(set.get(), nullptr);
    EXPECT_TRUE(set.get()->isValid());
    EXPECT_EQ(set.samplerIndex, 1u);
    auto buffer = makeBuffer(RenderHeapType::DEFAULT, 64, RenderBufferFlag::STORAGE);
    auto sampler = device->createSampler(RenderSamplerDesc());
    set.get()->setBuffer(set.outputIndex, buffer.get());
    set.get()->setSampler(set.samplerIndex, sampler.get());
    DescriptorTarget samplerTarget;
    samplerTarget.sampler = sampler.get();
    expectDescriptor(set.get(), set.samplerIndex, samplerTarget);
    expectDescriptor(set.get(), set.outputIndex, {buffer.get()});
    set.get()->setSampler(set.samplerIndex, nullptr);
    // With no device, create leaves the set null.
    OutputSet withoutDevice(nullptr);
    EXPECT_EQ(withoutDevice.get(), nullptr);
}

} // namespace

// The dispatch scenario, for backends that repeat it in a mode of their own.
void runDispatchWritesBufferScenario(ConformanceTest& test) { dispatchWritesBufferThenClearedEntryDoesNot(test); }

} // namespace sorvo::test
