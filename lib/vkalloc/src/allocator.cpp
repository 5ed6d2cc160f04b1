/*
 * Gives each Vulkan buffer or image its own VkDeviceMemory object, using the memory type that
 * chooseMemoryType picks or the one a pool fixes. createBuffer and createImage create the
 * resource, read its memory requirements, call allocate, and bind the memory at the allocation's
 * offset, which nothing here moves from 0. A failure after the resource exists frees the memory
 * and destroys the resource, so the caller gets null handles. The caller owns each Allocation
 * until free, destroyBuffer or destroyImage. map and unmap count their calls around one mapping of
 * the whole memory object, under the allocation's mutex. Pools hold only their create info and a
 * count of live allocations, and Counters keeps the total across the allocator.
 */
#include "vkalloc/vkalloc.h"

#include <atomic>
#include <mutex>

namespace vkalloc {

// Holds a pool's create info and how many allocations name it. allocate and free change the count
// with relaxed atomics; nothing in this file reads it.
struct Pool {
    PoolCreateInfo info;
    // Resources currently placed in the pool.
    std::atomic<uint32_t> allocationCount{0};
};

// Describes one VkDeviceMemory object backing exactly one resource. offset is never assigned in
// this file, so binds and mapped pointers use 0.
struct Allocation {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    uint32_t memoryTypeIndex = 0;
    uint32_t flags = 0;
    Pool* pool = nullptr;

    // Guards mapCount and mapped; any thread may map.
    std::mutex mapMutex;
    // mapCount is the number of map calls not yet matched by unmap; mapped is non-null only while
    // it is above 0.
    uint32_t mapCount = 0;
    void* mapped = nullptr;
};

struct Allocator::Counters {
    // Live allocations, for leak checks.
    std::atomic<uint32_t> allocations{0};
};

// Every function pointer is checked here, before any is called, so the other methods call them
// without null checks. The memory properties are fetched once and cached; findMemoryTypeIndex and
// allocate read only this copy. On failure *allocator is left untouched.
VkResult Allocator::create(const AllocatorCreateInfo& createInfo, std::unique_ptr<Allocator>* allocator) {
    const Functions& fn = createInfo.functions;
    if (createInfo.device == VK_NULL_HANDLE || createInfo.physicalDevice == VK_NULL_HANDLE ||
        fn.getPhysicalDeviceMemoryProperties == nullptr || fn.allocateMemory == nullptr || fn.freeMemory == nullptr ||
        fn.mapMemory == nullptr || fn.unmapMemory == nullptr || fn.createBuffer == nullptr ||
        fn.destroyBuffer == nullptr || fn.getBufferMemoryRequirements == nullptr || fn.bindBufferMemory == nullptr ||
        fn.createImage == nullptr || fn.destroyImage == nullptr || fn.getImageMemoryRequirements == nullptr ||
        fn.bindImageMemory == nullptr) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }

    std::unique_ptr<Allocator> result(new Allocator());
    result->createInfo = createInfo;
    result->counters = std::make_unique<Counters>();
    fn.getPhysicalDeviceMemoryProperties(createInfo.physicalDevice, &result->properties);
    *allocator = std::move(result);
    return VK_SUCCESS;
}

Allocator::~Allocator() = default;

// Makes the same choice allocate makes when no pool is given; a pool's fixed type is not
// considered here.
VkResult Allocator::findMemoryTypeIndex(uint32_t memoryTypeBits, const AllocationCreateInfo& info,
                                        uint32_t* memoryTypeIndex) const {
    return chooseMemoryType(properties, memoryTypeBits, info, memoryTypeIndex);
}

VkResult Allocator::allocate(const VkMemoryRequirements& requirements, const AllocationCreateInfo& info,
                             const void* dedicatedNext, bool deviceAddress, Allocation** allocation) {
    uint32_t memoryTypeIndex = 0;
    // A pool's memory type overrides the flag-based choice. The resource must accept it: with
    // index 3, bit 0b1000 must be set in memoryTypeBits, or FEATURE_NOT_PRESENT is returned.
    if (info.pool != nullptr) {
        memoryTypeIndex = info.pool->info.memoryTypeIndex;
        if ((requirements.memoryTypeBits & (1u << memoryTypeIndex)) == 0) {
            return VK_ERROR_FEATURE_NOT_PRESENT;
        }
    } else {
        const VkResult found = chooseMemoryType(properties, requirements.memoryTypeBits, info, &memoryTypeIndex);
        if (found != VK_SUCCESS) {
            return found;
        }
    }

    // With deviceAddress the chain is allocateInfo, then flagsInfo, then dedicatedNext, so both
    // structures reach the driver. Otherwise flagsInfo is skipped and dedicatedNext hangs directly
    // off allocateInfo.
    VkMemoryAllocateFlagsInfo flagsInfo = {};
    flagsInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO;
    flagsInfo.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
    flagsInfo.pNext = dedicatedNext;

    VkMemoryAllocateInfo allocateInfo = {};
    allocateInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocateInfo.allocationSize = requirements.size;
    allocateInfo.memoryTypeIndex = memoryTypeIndex;
    allocateInfo.pNext = deviceAddress ? static_cast<const void*>(&flagsInfo) : dedicatedNext;

    // The unique_ptr deletes the Allocation if allocateMemory fails. No counter is touched before
    // success, so a failed call leaves both counts as they were.
    auto result = std::make_unique<Allocation>();
    const VkResult res =
        createInfo.functions.allocateMemory(createInfo.device, &allocateInfo, nullptr, &result->memory);
    if (res != VK_SUCCESS) {
        return res;
    }

    result->size = requirements.size;
    result->memoryTypeIndex = memoryTypeIndex;
    result->flags = info.flags;
    result->pool = info.pool;
    if (info.pool != nullptr) {
        info.pool->allocationCount.fetch_add(1, std::memory_order_relaxed);
    }
    counters->allocations.fetch_add(1, std::memory_order_relaxed);
    *allocation = result.release();
    return VK_SUCCESS;
}

// A null allocation is a no-op, so failure paths and destroyBuffer/destroyImage may pass null.
// Still-mapped memory is unmapped once, whatever mapCount is, before it is freed. Both counters
// then drop, mirroring allocate.
void Allocator::free(Allocation* allocation) {
    if (allocation == nullptr) {
        return;
    }
    if (allocation->mapCount > 0) {
        createInfo.functions.unmapMemory(createInfo.device, allocation->memory);
    }
    createInfo.functions.freeMemory(createInfo.device, allocation->memory, nullptr);
    if (allocation->pool != nullptr) {
        allocation->pool->allocationCount.fetch_sub(1, std::memory_order_relaxed);
    }
    counters->allocations.fetch_sub(1, std::memory_order_relaxed);
    delete allocation;
}

// resultInfo is optional; with null nothing is written.
static void fillInfo(const Allocation* allocation, AllocationInfo* info) {
    if (info != nullptr) {
        info->memoryType = allocation->memoryTypeIndex;
        info->deviceMemory = allocation->memory;
        info->offset = allocation->offset;
        info->size = allocation->size;
    }
}

// Both outputs are cleared first, so every early return leaves null handles. The reported
// alignment is raised to at least minAlignment: with a requirement of 16 and minAlignment 256, 256
// is passed on.
VkResult Allocator::createBuffer(const VkBufferCreateInfo& bufferInfo, const AllocationCreateInfo& allocationInfo,
                                 VkDeviceSize minAlignment, VkBuffer* buffer, Allocation** allocation,
                                 AllocationInfo* resultInfo) {
    const Functions& fn = createInfo.functions;
    *buffer = VK_NULL_HANDLE;
    *allocation = nullptr;
    VkResult res = fn.createBuffer(createInfo.device, &bufferInfo, nullptr, buffer);
    if (res != VK_SUCCESS) {
        *buffer = VK_NULL_HANDLE;
        return res;
    }

    VkMemoryRequirements requirements;
    fn.getBufferMemoryRequirements(createInfo.device, *buffer, &requirements);
    if (minAlignment > requirements.alignment) {
        requirements.alignment = minAlignment;
    }

    // The dedicated-allocation structure names this buffer. It is chained only with
    // DEDICATED_MEMORY, and it lives on the stack until allocate returns, which is after
    // allocateMemory has read it.
    VkMemoryDedicatedAllocateInfo dedicated = {};
    dedicated.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO;
    dedicated.buffer = *buffer;
    const bool isDedicated = (allocationInfo.flags & AllocationFlag::DEDICATED_MEMORY) != 0;
    // The device-address flag is requested only when the allocator enables bufferDeviceAddress and
    // this buffer's usage asks for shader device addresses.
    const bool deviceAddress =
        createInfo.bufferDeviceAddress && (bufferInfo.usage & VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT) != 0;
    res = allocate(requirements, allocationInfo, isDedicated ? &dedicated : nullptr, deviceAddress, allocation);
    if (res == VK_SUCCESS) {
        // Offsets inside a memory object always meet the requested alignment;
        // with one memory object per resource the offset is 0.
        res = fn.bindBufferMemory(createInfo.device, *buffer, (*allocation)->memory, (*allocation)->offset);
    }
    // res may come from allocate, when *allocation is still null and free does nothing, or from
    // the bind, when memory exists. The memory is freed before the buffer is destroyed.
    if (res != VK_SUCCESS) {
        free(*allocation);
        *allocation = nullptr;
        fn.destroyBuffer(createInfo.device, *buffer, nullptr);
        *buffer = VK_NULL_HANDLE;
        return res;
    }
    fillInfo(*allocation, resultInfo);
    return VK_SUCCESS;
}

// A null buffer is skipped; the allocation is still freed.
void Allocator::destroyBuffer(VkBuffer buffer, Allocation* allocation) {
    if (buffer != VK_NULL_HANDLE) {
        createInfo.functions.destroyBuffer(createInfo.device, buffer, nullptr);
    }
    free(allocation);
}

// Follows createBuffer, except that there is no minimum alignment and the device-address flag is
// never requested.
VkResult Allocator::createImage(const VkImageCreateInfo& imageInfo, const AllocationCreateInfo& allocationInfo,
                                VkImage* image, Allocation** allocation, AllocationInfo* resultInfo) {
    const Functions& fn = createInfo.functions;
    *image = VK_NULL_HANDLE;
    *allocation = nullptr;
    VkResult res = fn.createImage(createInfo.device, &imageInfo, nullptr, image);
    if (res != VK_SUCCESS) {
        *image = VK_NULL_HANDLE;
        return res;
    }

    VkMemoryRequirements requirements;
    fn.getImageMemoryRequirements(createInfo.device, *image, &requirements);
    VkMemoryDedicatedAllocateInfo dedicated = {};
    dedicated.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO;
    dedicated.image = *image;
    const bool isDedicated = (allocationInfo.flags & AllocationFlag::DEDICATED_MEMORY) != 0;
    res = allocate(requirements, allocationInfo, isDedicated ? &dedicated : nullptr, false, allocation);
    if (res == VK_SUCCESS) {
        res = fn.bindImageMemory(createInfo.device, *image, (*allocation)->memory, (*allocation)->offset);
    }
    if (res != VK_SUCCESS) {
        free(*allocation);
        *allocation = nullptr;
        fn.destroyImage(createInfo.device, *image, nullptr);
        *image = VK_NULL_HANDLE;
        return res;
    }
    fillInfo(*allocation, resultInfo);
    return VK_SUCCESS;
}

void Allocator::destroyImage(VkImage image, Allocation* allocation) {
    if (image != VK_NULL_HANDLE) {
        createInfo.functions.destroyImage(createInfo.device, image, nullptr);
    }
    free(allocation);
}

// The first map maps the whole memory object and later calls reuse that pointer: map, map, unmap
// leaves the memory mapped, and a second unmap unmaps it. A failed first map leaves mapCount at 0.
VkResult Allocator::map(Allocation* allocation, void** data) {
    std::lock_guard lock(allocation->mapMutex);
    if (allocation->mapCount == 0) {
        const VkResult res = createInfo.functions.mapMemory(createInfo.device, allocation->memory, 0, VK_WHOLE_SIZE, 0,
                                                            &allocation->mapped);
        if (res != VK_SUCCESS) {
            *data = nullptr;
            return res;
        }
    }
    allocation->mapCount++;
    *data = static_cast<uint8_t*>(allocation->mapped) + allocation->offset;
    return VK_SUCCESS;
}

void Allocator::unmap(Allocation* allocation) {
    std::lock_guard lock(allocation->mapMutex);
    // An unmap with no matching map is ignored rather than letting the count wrap.
    if (allocation->mapCount == 0) {
        return;
    }
    if (--allocation->mapCount == 0) {
        createInfo.functions.unmapMemory(createInfo.device, allocation->memory);
        allocation->mapped = nullptr;
    }
}

// Rejects a type index at or beyond memoryTypeCount, which also keeps the shift in allocate below
// 32. A maxBlockCount of 0 means no maximum: min 4 with max 2 fails, min 4 with max 0 passes.
VkResult Allocator::createPool(const PoolCreateInfo& poolInfo, Pool** pool) {
    if (poolInfo.memoryTypeIndex >= properties.memoryTypeCount ||
        (poolInfo.maxBlockCount != 0 && poolInfo.minBlockCount > poolInfo.maxBlockCount)) {
        *pool = nullptr;
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    auto result = std::make_unique<Pool>();
    result->info = poolInfo;
    *pool = result.release();
    return VK_SUCCESS;
}

void Allocator::destroyPool(Pool* pool) { delete pool; }

uint32_t Allocator::mapCount(const Allocation* allocation) {
    // The const_cast is needed because locking changes the mutex, even for a read.
    std::lock_guard lock(const_cast<Allocation*>(allocation)->mapMutex);
    return allocation->mapCount;
}

uint32_t Allocator::allocationFlags(const Allocation* allocation) { return allocation->flags; }

const Pool* Allocator::allocationPool(const Allocation* allocation) { return allocation->pool; }

// The load is relaxed, so the count is a snapshot and may already be stale when concurrent
// allocations are running.
uint32_t Allocator::liveAllocations() const { return counters->allocations.load(std::memory_order_relaxed); }

} // namespace vkalloc
