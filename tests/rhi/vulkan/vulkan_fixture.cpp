/*
 * Sets up Vulkan validation for the tests through environment variables and a settings file per
 * process, then reads the layer's log back as the pass condition. enableValidation must run before
 * an interface is created. The fixture's TearDown destroys the device and interface before
 * validationMessages reads the log, so messages raised during destruction count too.
 * removeValidationFiles then deletes both files.
 */
#include "vulkan_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "vulkan_probes.h"

namespace sorvo::test {

namespace {

// The process ID in the name keeps test processes that run at the same time from sharing files;
// the log path below follows the same rule.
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
    // Without this, a log left by an earlier process with the same ID would be read as this run's
    // messages.
    std::filesystem::remove(logPath());
    // The last argument 1 makes these values replace any already set in the environment, unlike
    // XDG_RUNTIME_DIR below.
    setenv("VK_LAYER_SETTINGS_PATH", settings.c_str(), 1);
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
    // Mesa looks for a Wayland socket there and complains when it is unset.
    setenv("XDG_RUNTIME_DIR", directory.c_str(), 0);
}

// If the log file does not exist, nothing is read and the result is an empty string.
std::string validationMessages() {
    std::ifstream file(logPath());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void removeValidationFiles() {
    // Passing an error code keeps a missing file from throwing.
    std::error_code ignored;
    std::filesystem::remove(logPath(), ignored);
    std::filesystem::remove(settingsPath(), ignored);
}

void VulkanTest::SetUp() {
    enableValidation();
    ASSERT_TRUE(openDevice(CreateVulkanInterface()));
}

void VulkanTest::TearDown() {
    // The queue goes first, so the allocation count below sees only what should outlive the test's
    // objects.
    closeQueue();
    if (device != nullptr) {
        // Every buffer and image made by the test is gone; only the device's
        // own stand-ins for null descriptors may remain.
        const uint32_t standIns = nullDescriptorsSupported(device.get()) ? 0 : 3;
        EXPECT_EQ(liveAllocations(device.get()), standIns);
    }
    // The device goes before the interface that created it, and both go before the log is read.
    device.reset();
    renderInterface.reset();
    const std::string messages = validationMessages();
    EXPECT_TRUE(messages.empty()) << "validation messages:\n" << messages;
    removeValidationFiles();
}

} // namespace sorvo::test
