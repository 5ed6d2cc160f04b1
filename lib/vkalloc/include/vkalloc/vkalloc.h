#pragma once

// A small Vulkan memory allocator: buffers and images with their memory, memory
// type search by usage and host access, dedicated allocations, pools that tie
// resources to one memory type, and counted mapping. Each resource gets one
// device memory object of its own for now; allocations carry an offset so that
// sub-allocation from larger blocks can come later without changing callers.

#include <cstdint>
#include <memory>

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>

namespace vkalloc {

// Entry points the allocator calls; the caller loads them (for example
// through volk) so that this library links no Vulkan loader of its own.
struct Functions {
    PFN_vkGetPhysicalDeviceMemoryProperties getPhysicalDeviceMemoryProperties = nullptr;
    PFN_vkAllocateMemory allocateMemory = nullptr;
    PFN_vkFreeMemory freeMemory = nullptr;
    PFN_vkMapMemory mapMemory = nullptr;
    PFN_vkUnmapMemory unmapMemory = nullptr;
    PFN_vkCreateBuffer createBuffer = nullptr;
    PFN_vkDestroyBuffer destroyBuffer = nullptr;
    PFN_vkGetBufferMemoryRequirements getBufferMemoryRequirements = nullptr;
    PFN_vkBindBufferMemory bindBufferMemory = nullptr;
    PFN_vkCreateImage createImage = nullptr;
    PFN_vkDestroyImage destroyImage = nullptr;
    PFN_vkGetImageMemoryRequirements getImageMemoryRequirements = nullptr;
    PFN_vkBindImageMemory bindImageMemory = nullptr;
};

enum class MemoryUsage : uint32_t {
    // Only the required and preferred properties choose the memory type.
    UNKNOWN = 0,
    // GPU-only memory is preferred unless host access is asked for.
    AUTO = 1,
};

namespace AllocationFlag {
enum Bits : uint32_t {
    NONE = 0x0,
    DEDICATED_MEMORY = 0x1,
    // The CPU writes the memory front to back (staging, constants).
    HOST_ACCESS_SEQUENTIAL_WRITE = 0x2,
    // The CPU reads the memory in any order (readback).
    HOST_ACCESS_RANDOM = 0x4,
};
} // namespace AllocationFlag

struct Pool;
struct Allocation;

struct AllocationCreateInfo {
    uint32_t flags = AllocationFlag::NONE;
    MemoryUsage usage = MemoryUsage::UNKNOWN;
    VkMemoryPropertyFlags requiredFlags = 0;
    VkMemoryPropertyFlags preferredFlags = 0;
    // Resources of a pool take the pool's memory type.
    Pool* pool = nullptr;
};

struct AllocationInfo {
    uint32_t memoryType = 0;
    VkDeviceMemory deviceMemory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
};

namespace PoolFlag {
enum Bits : uint32_t { NONE = 0x0, LINEAR_ALGORITHM = 0x1 };
} // namespace PoolFlag

struct PoolCreateInfo {
    uint32_t memoryTypeIndex = 0;
    uint32_t flags = PoolFlag::NONE;
    // 0 takes the allocator's default.
    VkDeviceSize blockSize = 0;
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0;
};

struct AllocatorCreateInfo {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    Functions functions;
    // Memory of buffers with shader-device-address usage is allocated with the
    // device-address flag.
    bool bufferDeviceAddress = false;
};

// Picks the memory type among memoryTypeBits for the request: required
// properties must all be present; among those, the type missing the fewest
// preferred properties (and carrying the fewest unwanted ones) wins, the lower
// index on ties. Host access requires host-visible memory and prefers coherent
// memory, since mapping never flushes. Returns VK_ERROR_FEATURE_NOT_PRESENT
// when no type qualifies.
VkResult chooseMemoryType(const VkPhysicalDeviceMemoryProperties& properties, uint32_t memoryTypeBits,
                          const AllocationCreateInfo& info, uint32_t* memoryTypeIndex);

// Thread-safe: allocations share no mutable state; each allocation guards its
// own map count.
class Allocator {
public:
    static VkResult create(const AllocatorCreateInfo& createInfo, std::unique_ptr<Allocator>* allocator);
    ~Allocator();
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;

    const VkPhysicalDeviceMemoryProperties& memoryProperties() const { return properties; }

    VkResult findMemoryTypeIndex(uint32_t memoryTypeBits, const AllocationCreateInfo& info,
                                 uint32_t* memoryTypeIndex) const;

    // minAlignment: the smallest alignment of the resource's offset in its
    // memory, on top of what the driver asks for (shader binding tables).
    VkResult createBuffer(const VkBufferCreateInfo& bufferInfo, const AllocationCreateInfo& allocationInfo,
                          VkDeviceSize minAlignment, VkBuffer* buffer, Allocation** allocation,
                          AllocationInfo* resultInfo);
    void destroyBuffer(VkBuffer buffer, Allocation* allocation);

    VkResult createImage(const VkImageCreateInfo& imageInfo, const AllocationCreateInfo& allocationInfo, VkImage* image,
                         Allocation** allocation, AllocationInfo* resultInfo);
    void destroyImage(VkImage image, Allocation* allocation);

    // Maps nest: the memory is mapped on the first call and unmapped when the
    // last map is undone. The pointer already includes the allocation's offset.
    VkResult map(Allocation* allocation, void** data);
    void unmap(Allocation* allocation);

    VkResult createPool(const PoolCreateInfo& createInfo, Pool** pool);
    // Every resource of the pool must be gone first.
    void destroyPool(Pool* pool);

    // Introspection for callers that report memory use and for tests.
    static uint32_t mapCount(const Allocation* allocation);
    static uint32_t allocationFlags(const Allocation* allocation);
    static const Pool* allocationPool(const Allocation* allocation);
    uint32_t liveAllocations() const;

private:
    Allocator() = default;
    VkResult allocate(const VkMemoryRequirements& requirements, const AllocationCreateInfo& info,
                      const void* dedicatedNext, bool deviceAddress, Allocation** allocation);
    void free(Allocation* allocation);

    AllocatorCreateInfo createInfo;
    VkPhysicalDeviceMemoryProperties properties = {};
    struct Counters;
    std::unique_ptr<Counters> counters;
};

} // namespace vkalloc
