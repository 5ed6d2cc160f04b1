/*
 * Checks chooseMemoryType against a fixed five-type table and a single-type table. Each row gives
 * allocation info, a mask of allowed type indexes, and the expected result and index. The index is
 * preset to 99, so the failing row also shows that a failure leaves the output untouched.
 */
#include <gtest/gtest.h>

#include "vkalloc/vkalloc.h"

namespace {

using namespace vkalloc;

// Short aliases for the property flags keep each case row on one line.
constexpr VkMemoryPropertyFlags DL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags HV = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags HC = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags CA = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

// The memory types of a typical discrete GPU: device-local, host-visible
// coherent, host-visible cached (not coherent), host-visible cached coherent,
// and a device-local host-visible window.
VkPhysicalDeviceMemoryProperties discreteGpu() {
    VkPhysicalDeviceMemoryProperties properties = {};
    // The order matters because ties go to the lowest index. In the "no preference" row, mask 0x1C
    // allows types 2, 3 and 4, and 2 is expected.
    const VkMemoryPropertyFlags types[] = {DL, HV | HC, HV | CA, HV | HC | CA, DL | HV | HC};
    properties.memoryTypeCount = 5;
    for (uint32_t i = 0; i < 5; i++) {
        properties.memoryTypes[i].propertyFlags = types[i];
    }
    return properties;
}

// A table row. typeBits has bit i set when memory type i is allowed. expected is the index the
// call must leave in its output, or 99 when it must leave it unchanged.
struct Case {
    const char* name;
    AllocationCreateInfo info;
    uint32_t typeBits;
    VkResult result;
    uint32_t expected;
};

TEST(ChooseMemoryType, PicksByRequiredPreferredAndHostAccess) {
    const VkPhysicalDeviceMemoryProperties properties = discreteGpu();
    // clang-format off
    const Case cases[] = {
        {"auto gpu-only prefers pure device-local", {0, MemoryUsage::AUTO, 0, 0, nullptr}, 0x1F, VK_SUCCESS, 0},
        {"preferred device-local", {0, MemoryUsage::UNKNOWN, 0, DL, nullptr}, 0x1F, VK_SUCCESS, 0},
        {"sequential write takes coherent host memory",
         {AllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE, MemoryUsage::AUTO, 0, 0, nullptr}, 0x1F, VK_SUCCESS, 1},
        {"random access prefers cached coherent",
         {AllocationFlag::HOST_ACCESS_RANDOM, MemoryUsage::AUTO, 0, 0, nullptr}, 0x1F, VK_SUCCESS, 3},
        {"random access never takes non-coherent memory when coherent exists",
         {AllocationFlag::HOST_ACCESS_RANDOM, MemoryUsage::AUTO, 0, 0, nullptr}, 0x06, VK_SUCCESS, 1},
        {"host access without usage still needs host-visible memory",
         {AllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE, MemoryUsage::UNKNOWN, 0, DL, nullptr}, 0x1F, VK_SUCCESS, 4},
        {"required device-local and host-visible",
         {AllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE, MemoryUsage::AUTO, DL | HV, 0, nullptr}, 0x1F, VK_SUCCESS,
         4},
        {"type bits restrict the choice", {0, MemoryUsage::AUTO, 0, 0, nullptr}, 0x02, VK_SUCCESS, 1},
        {"nothing qualifies", {0, MemoryUsage::UNKNOWN, DL | HV, 0, nullptr}, 0x0F, VK_ERROR_FEATURE_NOT_PRESENT, 99},
        {"no preference takes the lowest index", {0, MemoryUsage::UNKNOWN, 0, 0, nullptr}, 0x1C, VK_SUCCESS, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        // 99 is outside the five types, so a row expecting 99 proves that nothing was written.
        uint32_t index = 99;
        EXPECT_EQ(chooseMemoryType(properties, c.typeBits, c.info, &index), c.result) << c.name;
        EXPECT_EQ(index, c.expected) << c.name;
    }
}

// One type carrying every flag must serve each host-access request. Mask 1 allows only index 0,
// and a device-local preference must not make the call fail.
TEST(ChooseMemoryType, LavapipeStyleSingleTypeServesEveryRequest) {
    VkPhysicalDeviceMemoryProperties properties = {};
    properties.memoryTypeCount = 1;
    properties.memoryTypes[0].propertyFlags = DL | HV | HC | CA;
    for (uint32_t flags :
         {0u, uint32_t(AllocationFlag::HOST_ACCESS_RANDOM), uint32_t(AllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE)}) {
        uint32_t index = 99;
        EXPECT_EQ(chooseMemoryType(properties, 1, {flags, MemoryUsage::AUTO, 0, DL, nullptr}, &index), VK_SUCCESS);
        EXPECT_EQ(index, 0u);
    }
}

} // namespace
