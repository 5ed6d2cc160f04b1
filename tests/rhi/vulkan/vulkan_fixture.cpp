#include "vulkan_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "vulkan_probes.h"

namespace sorvo::test {

namespace {

std::filesystem::path settingsPath() {
    return std::filesystem::temp_directory_path() / ("sorvo_layer_settings_" + std::to_string(getpid()) + ".txt");
}

std::filesystem::path logPath() {
    return std::filesystem::temp_directory_path() / ("sorvo_validation_" + std::to_string(getpid()) + ".log");
}

} // namespace

void enableValidation() {
    const std::filesystem::path directory = std::filesystem::temp_directory_path();
    const std::filesystem::path settings = settingsPath();
    {
        std::ofstream file(settings);
        file << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
             << "khronos_validation.report_flags = error,warn\n"
             << "khronos_validation.log_filename = " << logPath().string() << "\n";
    }
    std::filesystem::remove(logPath());
    setenv("VK_LAYER_SETTINGS_PATH", settings.c_str(), 1);
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
    // Mesa looks for a Wayland socket there and complains when it is unset.
    setenv("XDG_RUNTIME_DIR", directory.c_str(), 0);
}

std::string validationMessages() {
    std::ifstream file(logPath());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void removeValidationFiles() {
    std::error_code ignored;
    std::filesystem::remove(logPath(), ignored);
    std::filesystem::remove(settingsPath(), ignored);
}

void VulkanTest::SetUp() {
    enableValidation();
    renderInterface = CreateVulkanInterface();
    ASSERT_NE(renderInterface, nullptr);
    device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    list = queue->createCommandList();
    fence = device->createCommandFence();
    ASSERT_TRUE(queue->isValid());
    ASSERT_TRUE(list->isValid());
    ASSERT_TRUE(fence->isValid());
}

void VulkanTest::TearDown() {
    fence.reset();
    list.reset();
    queue.reset();
    if (device != nullptr) {
        // Every buffer and image made by the test is gone; only the device's
        // own stand-ins for null descriptors may remain.
        const uint32_t standIns = nullDescriptorsSupported(device.get()) ? 0 : 3;
        EXPECT_EQ(liveAllocations(device.get()), standIns);
    }
    device.reset();
    renderInterface.reset();
    const std::string messages = validationMessages();
    EXPECT_TRUE(messages.empty()) << "validation messages:\n" << messages;
    removeValidationFiles();
}

void VulkanTest::submitAndWait() {
    list->end();
    queue->executeCommandLists(list.get(), fence.get());
    queue->waitForCommandFence(fence.get());
}

std::unique_ptr<RenderBuffer> VulkanTest::makeBuffer(RenderHeapType heap, uint64_t size, uint32_t flags) {
    auto buffer = device->createBuffer({size, heap, flags, false});
    EXPECT_TRUE(buffer->isValid());
    return buffer;
}

std::unique_ptr<RenderBuffer> VulkanTest::makeFilledBuffer(const void* data, uint64_t size, uint32_t flags) {
    auto upload = makeBuffer(RenderHeapType::UPLOAD, size, RenderBufferFlag::NONE);
    void* mapped = upload->map();
    memcpy(mapped, data, size);
    upload->unmap();
    auto buffer = makeBuffer(RenderHeapType::DEFAULT, size, flags);
    list->begin();
    list->copyBufferRegion(buffer->at(0), upload->at(0), size);
    list->barriers(RenderBarrierStage::ALL, RenderBufferBarrier{buffer.get(), 1});
    submitAndWait();
    return buffer;
}

std::vector<uint8_t> VulkanTest::readBuffer(RenderBuffer* buffer, uint64_t size) {
    auto readback = makeBuffer(RenderHeapType::READBACK, size, RenderBufferFlag::NONE);
    list->begin();
    list->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{buffer, 1});
    list->copyBufferRegion(readback->at(0), buffer->at(0), size);
    list->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{readback.get(), 1});
    submitAndWait();
    std::vector<uint8_t> bytes(size);
    const void* mapped = readback->map();
    memcpy(bytes.data(), mapped, size);
    readback->unmap();
    return bytes;
}

void VulkanTest::uploadTexture(RenderTexture* texture, RenderFormat format, uint32_t width, uint32_t height,
                               const void* data, uint64_t size, RenderTextureLayout layout, uint32_t mipLevel) {
    auto upload = makeBuffer(RenderHeapType::UPLOAD, size, RenderBufferFlag::NONE);
    memcpy(upload->map(), data, size);
    upload->unmap();
    list->begin();
    list->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{texture, RenderTextureLayout::COPY_DEST});
    list->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture, mipLevel),
                            RenderTextureCopyLocation::PlacedFootprint(upload.get(), format, width, height, 1, width));
    list->barriers(RenderBarrierStage::ALL, RenderTextureBarrier{texture, layout});
    submitAndWait();
}

std::vector<uint8_t> VulkanTest::readTexture(RenderTexture* texture, RenderFormat format, uint32_t width,
                                             uint32_t height, uint32_t mipLevel) {
    const bool blocks = RenderFormatIsBlockCompressed(format);
    const uint64_t size = blocks ? uint64_t((width + 3) / 4) * ((height + 3) / 4) * RenderFormatSize(format)
                                 : uint64_t(width) * height * RenderFormatSize(format);
    auto readback = makeBuffer(RenderHeapType::READBACK, size, RenderBufferFlag::NONE);
    list->begin();
    list->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{texture, RenderTextureLayout::COPY_SOURCE});
    list->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), format, width, height, 1, width),
                            RenderTextureCopyLocation::Subresource(texture, mipLevel));
    list->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{readback.get(), 1});
    submitAndWait();
    std::vector<uint8_t> bytes(size);
    memcpy(bytes.data(), readback->map(), size);
    readback->unmap();
    return bytes;
}

} // namespace sorvo::test
