/*
 * Picks a Vulkan memory type by turning an allocation's flags into required, preferred and
 * unwanted property bits, then scoring each type that memoryTypeBits allows. A type must have
 * every required bit. Its cost is one per preferred bit it lacks plus one per unwanted bit it has,
 * and a missing coherent bit adds 16. The lowest cost wins, and ties go to the lowest index.
 */
#include "vkalloc/vkalloc.h"

#include <bit>
#include <limits>

namespace vkalloc {

namespace {

struct Wanted {
    VkMemoryPropertyFlags required = 0;
    VkMemoryPropertyFlags preferred = 0;
    VkMemoryPropertyFlags unwanted = 0;
};

// Host access makes host-visible memory required and coherent memory preferred, and random access
// also prefers cached memory. AUTO without host access prefers device-local memory and avoids
// host-visible memory.
Wanted wantedProperties(const AllocationCreateInfo& info) {
    Wanted wanted{info.requiredFlags, info.preferredFlags, 0};
    const bool hostAccess =
        (info.flags & (AllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE | AllocationFlag::HOST_ACCESS_RANDOM)) != 0;
    if (hostAccess) {
        wanted.required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        wanted.preferred |= VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        if (info.flags & AllocationFlag::HOST_ACCESS_RANDOM) {
            wanted.preferred |= VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
        }
    } else if (info.usage == MemoryUsage::AUTO) {
        wanted.preferred |= VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        wanted.unwanted |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    }
    // Memory only the driver can use for special purposes is never picked
    // unless asked for.
    wanted.unwanted |= VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT | VK_MEMORY_PROPERTY_PROTECTED_BIT;
    // A bit the caller requires is never also unwanted, so requiring lazily allocated memory still
    // lets such a type be chosen.
    wanted.unwanted &= ~wanted.required;
    return wanted;
}

} // namespace

VkResult chooseMemoryType(const VkPhysicalDeviceMemoryProperties& properties, uint32_t memoryTypeBits,
                          const AllocationCreateInfo& info, uint32_t* memoryTypeIndex) {
    const Wanted wanted = wantedProperties(info);
    int bestCost = std::numeric_limits<int>::max();
    // The i < 32 bound keeps 1u << i inside the 32-bit mask.
    for (uint32_t i = 0; i < properties.memoryTypeCount && i < 32; i++) {
        if ((memoryTypeBits & (1u << i)) == 0) {
            continue;
        }
        const VkMemoryPropertyFlags flags = properties.memoryTypes[i].propertyFlags;
        if ((flags & wanted.required) != wanted.required) {
            continue;
        }
        // A missing coherent bit outweighs everything else: mapped writes would
        // need flushes that callers never make.
        int cost = std::popcount(wanted.preferred & ~flags) + std::popcount(wanted.unwanted & flags);
        if ((wanted.preferred & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) &&
            !(flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)) {
            cost += 16;
        }
        // With preferred DEVICE_LOCAL and unwanted HOST_VISIBLE, a device-local-only type costs 0
        // and a device-local, host-visible type costs 1. The strict comparison keeps the earlier
        // index on ties.
        if (cost < bestCost) {
            bestCost = cost;
            *memoryTypeIndex = i;
        }
    }
    // When no type passes, FEATURE_NOT_PRESENT is returned and *memoryTypeIndex is left unwritten.
    return bestCost == std::numeric_limits<int>::max() ? VK_ERROR_FEATURE_NOT_PRESENT : VK_SUCCESS;
}

} // namespace vkalloc
