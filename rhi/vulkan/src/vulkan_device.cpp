#include "vulkan_device.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "vulkan_commands.h"
#include "vulkan_descriptors.h"
#include "vulkan_framebuffer.h"
#include "vulkan_pipelines.h"
#include "vulkan_resources.h"

namespace sorvo {

// Built once on first call; the pointers are string literals, so the returned list stays valid for
// the whole process.
const std::vector<const char*>& vulkanRequiredDeviceExtensions() {
    static const std::vector<const char*> names = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    return names;
}

// Each name here is enabled whenever the device reports it; the portability-subset name is spelled
// out because its macro lives in the beta headers.
const std::vector<const char*>& vulkanOptionalDeviceExtensions() {
    // clang-format off
    static const std::vector<const char *> names = {
        VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME,
        VK_EXT_SCALAR_BLOCK_LAYOUT_EXTENSION_NAME,
        VK_EXT_ROBUSTNESS_2_EXTENSION_NAME,
        VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME,
        VK_KHR_SAMPLER_MIRROR_CLAMP_TO_EDGE_EXTENSION_NAME,
        VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME,
        VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME,
        VK_KHR_PIPELINE_LIBRARY_EXTENSION_NAME,
        VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME,
        VK_EXT_SAMPLE_LOCATIONS_EXTENSION_NAME,
        VK_EXT_LOAD_STORE_OP_NONE_EXTENSION_NAME,
        VK_KHR_PRESENT_ID_EXTENSION_NAME,
        VK_KHR_PRESENT_WAIT_EXTENSION_NAME,
        VK_GOOGLE_DISPLAY_TIMING_EXTENSION_NAME,
        "VK_KHR_portability_subset",
    };
    // clang-format on
    return names;
}

namespace {

// Ranks candidates: discrete 4, integrated 3, virtual 2, CPU 1, anything else 0. Because the
// constructor needs a strictly higher score than the starting 0, a type scoring 0 is only picked
// by a name match.
int scoreDeviceType(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
    default: return 0;
    }
}

// Chain of feature records queried together with the core features.
struct FeatureChain {
    // Heads the chain; the other records are linked after it only when the device reports their
    // extensions.
    VkPhysicalDeviceFeatures2 features2 = {};
    VkPhysicalDeviceDescriptorIndexingFeatures descriptorIndexing = {};
    VkPhysicalDeviceScalarBlockLayoutFeatures scalarBlockLayout = {};
    VkPhysicalDevicePresentIdFeaturesKHR presentId = {};
    VkPhysicalDevicePresentWaitFeaturesKHR presentWait = {};
    VkPhysicalDeviceRobustness2FeaturesEXT robustness2 = {};
    VkPhysicalDeviceBufferDeviceAddressFeatures bufferDeviceAddress = {};
    VkPhysicalDeviceRayTracingPipelineFeaturesKHR rayTracingPipeline = {};
    VkPhysicalDeviceAccelerationStructureFeaturesKHR accelerationStructure = {};
    // Room for the portability-subset record, whose type lives in the beta
    // headers; only its header is touched here.
    uint8_t portabilityStorage[256] = {};
};

// Only fills the slot tail points at; the caller then moves tail to the new record's pNext, and
// the record's own pNext is left as it was.
void link(void** tail, void* record) { *tail = record; }

} // namespace

// Example: families 0 = G|C|T with 16 queues, 1 = C|T with 8, 2 = T with 2. Pass 0 can only take
// 0; pass 1 prefers 1 (two bits over three); pass 2 prefers 2 (one bit), giving direct 0, compute
// 1, copy 2. A pass with no match keeps index 0, so an empty list yields 0 for all three.
VulkanQueueFamilyChoice chooseQueueFamilies(const std::vector<VkQueueFamilyProperties>& families) {
    std::vector<bool> used(families.size(), false);
    const VkQueueFlags passFlags[3] = {
        VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT,
        VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT,
        VK_QUEUE_TRANSFER_BIT,
    };
    uint32_t chosen[3] = {};
    for (int pass = 0; pass < 3; pass++) {
        uint32_t bestIndex = 0;
        int bestBits = 32;
        uint32_t bestQueues = 0;
        bool bestUsed = false;
        for (uint32_t i = 0; i < families.size(); i++) {
            const VkQueueFlags flags = families[i].queueFlags;
            if ((flags & passFlags[pass]) != passFlags[pass]) {
                continue;
            }
            // Counts every flag bit, sparse binding and protected included, so a family with extra
            // abilities counts as less specialised.
            const int bits = std::popcount(static_cast<uint32_t>(flags));
            // Used only breaks ties, it never excludes: if nothing more specialised matches, a
            // family taken by an earlier pass is chosen again, so two or three roles can share one
            // family.
            const bool better = bits < bestBits ||
                                (bits == bestBits && (families[i].queueCount > bestQueues || (bestUsed && !used[i])));
            if (better) {
                bestIndex = i;
                bestBits = bits;
                bestQueues = families[i].queueCount;
                bestUsed = used[i];
            }
        }
        chosen[pass] = bestIndex;
        // Guards the empty-list case, where bestIndex 0 is not a valid slot of used.
        if (bestIndex < used.size()) {
            used[bestIndex] = true;
        }
    }
    return {chosen[0], chosen[1], chosen[2]};
}

// Every early return leaves vk null, so isValid reports the failure.
VulkanDevice::VulkanDevice(VulkanInterface* renderInterface, const std::string& preferredDeviceName)
    : renderInterface(renderInterface) {
    const VkInstance instance = renderInterface->instance;

    // 1. Device choice.
    uint32_t deviceCount = 0;
    // The usual two-call pattern: first the count, then the filled array.
    vkEnumeratePhysicalDevices(instance, &deviceCount, nullptr);
    std::vector<VkPhysicalDevice> physicalDevices(deviceCount);
    vkEnumeratePhysicalDevices(instance, &deviceCount, physicalDevices.data());
    if (physicalDevices.empty()) {
        fprintf(stderr, "Unable to find devices that support Vulkan.\n");
        return;
    }
    int bestScore = 0;
    for (VkPhysicalDevice candidate : physicalDevices) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(candidate, &properties);
        // Values above CPU are not known device types and are skipped.
        if (properties.deviceType > VK_PHYSICAL_DEVICE_TYPE_CPU) {
            continue;
        }
        const int score = scoreDeviceType(properties.deviceType);
        const bool nameMatches = preferredDeviceName == properties.deviceName;
        // A name match always takes the device and ends the search; otherwise only a strictly
        // higher score replaces the pick, so with two discrete GPUs the first enumerated stays,
        // while an integrated GPU followed by a discrete one ends on the discrete.
        if (nameMatches || score > bestScore) {
            physicalDevice = candidate;
            description.name = properties.deviceName;
            // Vulkan values 1 to 4 are cast straight onto RenderDeviceType; 0 (other) becomes
            // UNKNOWN.
            description.type = (properties.deviceType >= 1 && properties.deviceType <= 4)
                                   ? static_cast<RenderDeviceType>(properties.deviceType)
                                   : RenderDeviceType::UNKNOWN;
            description.vendor = properties.vendorID;
            description.driverVersion = properties.driverVersion;
            bestScore = score;
        }
        if (nameMatches) {
            break;
        }
    }
    // Reached when every candidate was skipped or scored 0 with no name match.
    if (physicalDevice == VK_NULL_HANDLE) {
        fprintf(stderr, "Unable to find a device with the required features.\n");
        return;
    }

    // 2. Extensions.
    uint32_t extensionCount = 0;
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> extensions(extensionCount);
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, extensions.data());
    // Starts as the full required list; each name the device reports is erased, so whatever is
    // left is missing. The sets also merge duplicate reports.
    std::set<std::string> missing(vulkanRequiredDeviceExtensions().begin(), vulkanRequiredDeviceExtensions().end());
    const std::set<std::string> optional(vulkanOptionalDeviceExtensions().begin(),
                                         vulkanOptionalDeviceExtensions().end());
    std::set<std::string> enabledOptional;
    for (const VkExtensionProperties& extension : extensions) {
        missing.erase(extension.extensionName);
        if (optional.count(extension.extensionName) != 0) {
            enabledOptional.insert(extension.extensionName);
        }
    }
    if (!missing.empty()) {
        for (const std::string& name : missing) {
            fprintf(stderr, "Missing required extension: %s.\n", name.c_str());
        }
        fprintf(stderr, "Unable to create device. Required extensions are missing.\n");
        return;
    }
    // Kept for the limits that maxTextureSize and getSampleCountsSupported read.
    vkGetPhysicalDeviceProperties(physicalDevice, &physicalDeviceProperties);
    // True only for optional extensions the device reported.
    auto enabled = [&](const char* name) { return enabledOptional.count(name) != 0; };

    // 3. Feature query: every record is queried when its extensions are there;
    // the ones whose key features are supported are passed on whole.
    FeatureChain chain;
    chain.features2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    chain.descriptorIndexing.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES;
    chain.scalarBlockLayout.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SCALAR_BLOCK_LAYOUT_FEATURES;
    chain.presentId.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR;
    chain.presentWait.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR;
    chain.robustness2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT;
    chain.bufferDeviceAddress.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES;
    chain.rayTracingPipeline.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR;
    chain.accelerationStructure.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR;
    // VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PORTABILITY_SUBSET_FEATURES_KHR
    constexpr VkStructureType PortabilitySubsetFeatures = static_cast<VkStructureType>(1000163000);
    // Only sType is written, through the base-structure view; the rest of the storage stays zero
    // from its initialiser.
    reinterpret_cast<VkBaseOutStructure*>(chain.portabilityStorage)->sType = PortabilitySubsetFeatures;

    const bool hasDescriptorIndexing = enabled(VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME);
    const bool hasScalarBlockLayout = enabled(VK_EXT_SCALAR_BLOCK_LAYOUT_EXTENSION_NAME);
    // Both halves of each pair must be present, since the two records are linked together.
    const bool hasPresentWait =
        enabled(VK_KHR_PRESENT_ID_EXTENSION_NAME) && enabled(VK_KHR_PRESENT_WAIT_EXTENSION_NAME);
    const bool hasRobustness2 = enabled(VK_EXT_ROBUSTNESS_2_EXTENSION_NAME);
    const bool hasBufferDeviceAddress = enabled(VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME);
    const bool hasPortabilitySubset = enabled("VK_KHR_portability_subset");
    const bool hasRaytracing =
        enabled(VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME) && enabled(VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME);

    // tail always points at the empty pNext slot at the end of the chain; each present record is
    // linked there and tail moves to its pNext, so the last record ends the chain with its zeroed
    // pNext.
    void** tail = &chain.features2.pNext;
    if (hasDescriptorIndexing) {
        link(tail, &chain.descriptorIndexing);
        tail = &chain.descriptorIndexing.pNext;
    }
    if (hasScalarBlockLayout) {
        link(tail, &chain.scalarBlockLayout);
        tail = &chain.scalarBlockLayout.pNext;
    }
    if (hasPresentWait) {
        link(tail, &chain.presentId);
        chain.presentId.pNext = &chain.presentWait;
        tail = &chain.presentWait.pNext;
    }
    if (hasRobustness2) {
        link(tail, &chain.robustness2);
        tail = &chain.robustness2.pNext;
    }
    if (hasBufferDeviceAddress) {
        link(tail, &chain.bufferDeviceAddress);
        tail = &chain.bufferDeviceAddress.pNext;
    }
    if (hasPortabilitySubset) {
        auto* record = reinterpret_cast<VkBaseOutStructure*>(chain.portabilityStorage);
        link(tail, record);
        tail = reinterpret_cast<void**>(&record->pNext);
    }
    if (hasRaytracing) {
        link(tail, &chain.rayTracingPipeline);
        chain.rayTracingPipeline.pNext = &chain.accelerationStructure;
        tail = &chain.accelerationStructure.pNext;
    }
    // Fills each linked record with what the device supports.
    vkGetPhysicalDeviceFeatures2(physicalDevice, &chain.features2);

    // A record is passed on only when its key features are all supported, and then whole, with
    // every bit the query set, so all supported features in it get enabled.
    const bool passDescriptorIndexing = hasDescriptorIndexing &&
                                        chain.descriptorIndexing.descriptorBindingPartiallyBound &&
                                        chain.descriptorIndexing.descriptorBindingVariableDescriptorCount &&
                                        chain.descriptorIndexing.runtimeDescriptorArray;
    const bool passScalarBlockLayout = hasScalarBlockLayout && chain.scalarBlockLayout.scalarBlockLayout;
    const bool passPresentWait = hasPresentWait && chain.presentId.presentId && chain.presentWait.presentWait;
    const bool passRobustness2 = hasRobustness2 && chain.robustness2.nullDescriptor;
    const bool passBufferDeviceAddress = hasBufferDeviceAddress && chain.bufferDeviceAddress.bufferDeviceAddress;
    const bool passRaytracing = hasRaytracing && chain.rayTracingPipeline.rayTracingPipeline &&
                                chain.accelerationStructure.accelerationStructure;

    // Rebuild the chain with only the records passed on.
    VkPhysicalDeviceFeatures2 createFeatures = chain.features2;
    // The copy carries every supported core feature; pNext is cleared so no link from the query
    // chain survives.
    createFeatures.pNext = nullptr;
    tail = &createFeatures.pNext;
    if (passDescriptorIndexing) {
        // Each pNext is cleared before relinking because it still points at the next record of the
        // query chain, which may not have passed.
        chain.descriptorIndexing.pNext = nullptr;
        link(tail, &chain.descriptorIndexing);
        tail = &chain.descriptorIndexing.pNext;
    }
    if (passScalarBlockLayout) {
        chain.scalarBlockLayout.pNext = nullptr;
        link(tail, &chain.scalarBlockLayout);
        tail = &chain.scalarBlockLayout.pNext;
    }
    if (passPresentWait) {
        chain.presentWait.pNext = nullptr;
        chain.presentId.pNext = &chain.presentWait;
        link(tail, &chain.presentId);
        tail = &chain.presentWait.pNext;
    }
    if (passRobustness2) {
        chain.robustness2.pNext = nullptr;
        link(tail, &chain.robustness2);
        tail = &chain.robustness2.pNext;
    }
    if (passBufferDeviceAddress) {
        chain.bufferDeviceAddress.pNext = nullptr;
        link(tail, &chain.bufferDeviceAddress);
        tail = &chain.bufferDeviceAddress.pNext;
    }
    // Passed on whenever the extension is present, with no feature check.
    if (hasPortabilitySubset) {
        auto* record = reinterpret_cast<VkBaseOutStructure*>(chain.portabilityStorage);
        record->pNext = nullptr;
        link(tail, record);
        tail = reinterpret_cast<void**>(&record->pNext);
    }
    if (passRaytracing) {
        chain.accelerationStructure.pNext = nullptr;
        chain.rayTracingPipeline.pNext = &chain.accelerationStructure;
        link(tail, &chain.rayTracingPipeline);
        tail = &chain.accelerationStructure.pNext;
    }

    // 4. Extra properties.
    if (hasRaytracing || enabled(VK_EXT_SAMPLE_LOCATIONS_EXTENSION_NAME)) {
        // Only the records for present extensions are linked; an absent one stays zero, which
        // later reads as unsupported (for example zero sample-location counts).
        VkPhysicalDeviceProperties2 properties2 = {};
        properties2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
        void** propertiesTail = &properties2.pNext;
        if (hasRaytracing) {
            rtPipelineProperties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR;
            link(propertiesTail, &rtPipelineProperties);
            propertiesTail = &rtPipelineProperties.pNext;
        }
        if (enabled(VK_EXT_SAMPLE_LOCATIONS_EXTENSION_NAME)) {
            sampleLocationProperties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SAMPLE_LOCATIONS_PROPERTIES_EXT;
            link(propertiesTail, &sampleLocationProperties);
        }
        vkGetPhysicalDeviceProperties2(physicalDevice, &properties2);
        // Unlinks the stored records so neither keeps a pointer into this query's chain.
        rtPipelineProperties.pNext = nullptr;
        sampleLocationProperties.pNext = nullptr;
    }

    // 5.
    nullDescriptorSupported = passRobustness2;

    // 6. Queue families.
    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> familyProperties(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, familyProperties.data());
    const VulkanQueueFamilyChoice choice = chooseQueueFamilies(familyProperties);
    // Slots hold direct, compute and copy in that order.
    queueFamilyIndices[0] = choice.direct;
    queueFamilyIndices[1] = choice.compute;
    queueFamilyIndices[2] = choice.copy;

    // 7. Queues: up to four per used family.
    queueFamilies.resize(familyCount);
    std::vector<VkDeviceQueueCreateInfo> queueInfos;
    static const float priorities[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Loops over families rather than roles, so a family shared by several roles gets one create
    // info; Vulkan requires each family index to appear only once.
    for (uint32_t i = 0; i < familyCount; i++) {
        if (i != choice.direct && i != choice.compute && i != choice.copy) {
            continue;
        }
        VkDeviceQueueCreateInfo queueInfo = {};
        queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queueInfo.queueFamilyIndex = i;
        // Capped at 4 to match the priorities array: a family of 16 gets 4 queues, a family of 1
        // gets 1.
        queueInfo.queueCount = std::min(familyProperties[i].queueCount, 4u);
        queueInfo.pQueuePriorities = priorities;
        queueInfos.push_back(queueInfo);
        queueFamilies[i].queues.resize(queueInfo.queueCount);
    }

    // 8. Device creation.
    std::vector<const char*> enabledExtensions(vulkanRequiredDeviceExtensions().begin(),
                                               vulkanRequiredDeviceExtensions().end());
    // These c_str pointers point into enabledOptional, which lives until after vkCreateDevice.
    // Every optional extension found is enabled, even one whose feature record did not pass.
    for (const std::string& name : enabledOptional) {
        enabledExtensions.push_back(name.c_str());
    }
    VkDeviceCreateInfo createInfo = {};
    createInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    // Features go through the chain, so pEnabledFeatures stays null, as Vulkan requires when a
    // Features2 record is chained.
    createInfo.pNext = &createFeatures;
    createInfo.queueCreateInfoCount = static_cast<uint32_t>(queueInfos.size());
    createInfo.pQueueCreateInfos = queueInfos.data();
    createInfo.enabledExtensionCount = static_cast<uint32_t>(enabledExtensions.size());
    createInfo.ppEnabledExtensionNames = enabledExtensions.data();
    VkResult res = vkCreateDevice(physicalDevice, &createInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateDevice", res);
        vk = VK_NULL_HANDLE;
        return;
    }
    // Must come before vkGetDeviceQueue and before the allocator table below reads the
    // device-level function pointers.
    volkLoadDevice(vk);
    for (uint32_t i = 0; i < familyCount; i++) {
        for (uint32_t q = 0; q < queueFamilies[i].queues.size(); q++) {
            // Only chosen families were given queues in step 7; the others have none and are
            // skipped.
            vkGetDeviceQueue(vk, i, q, &queueFamilies[i].queues[q].vk);
        }
    }

    // 9. Allocator.
    vkalloc::AllocatorCreateInfo allocatorInfo;
    allocatorInfo.physicalDevice = physicalDevice;
    allocatorInfo.device = vk;
    allocatorInfo.bufferDeviceAddress = passBufferDeviceAddress;
    // Filled from the pointers volk has just loaded.
    vkalloc::Functions& fn = allocatorInfo.functions;
    fn.getPhysicalDeviceMemoryProperties = vkGetPhysicalDeviceMemoryProperties;
    fn.allocateMemory = vkAllocateMemory;
    fn.freeMemory = vkFreeMemory;
    fn.mapMemory = vkMapMemory;
    fn.unmapMemory = vkUnmapMemory;
    fn.createBuffer = vkCreateBuffer;
    fn.destroyBuffer = vkDestroyBuffer;
    fn.getBufferMemoryRequirements = vkGetBufferMemoryRequirements;
    fn.bindBufferMemory = vkBindBufferMemory;
    fn.createImage = vkCreateImage;
    fn.destroyImage = vkDestroyImage;
    fn.getImageMemoryRequirements = vkGetImageMemoryRequirements;
    fn.bindImageMemory = vkBindImageMemory;
    res = vkalloc::Allocator::create(allocatorInfo, &allocator);
    if (res != VK_SUCCESS) {
        printVkFailure("vmaCreateAllocator", res);
        // Destroys the device too, so vk ends null and isValid reports the failure.
        release();
        return;
    }

    // 10. Memory facts.
    const VkPhysicalDeviceMemoryProperties& memory = allocator->memoryProperties();
    bool sharedMemoryType = false;
    // True if any memory type is both device-local and host-visible.
    for (uint32_t i = 0; i < memory.memoryTypeCount; i++) {
        const VkMemoryPropertyFlags flags = memory.memoryTypes[i].propertyFlags;
        if ((flags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) && (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT)) {
            sharedMemoryType = true;
        }
    }
    uint64_t largestDeviceLocal = 0;
    // Keeps the largest device-local heap: heaps of 256 MiB and 8 GiB give 8 GiB.
    for (uint32_t i = 0; i < memory.memoryHeapCount; i++) {
        if (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) {
            largestDeviceLocal = std::max<uint64_t>(largestDeviceLocal, memory.memoryHeaps[i].size);
        }
    }

    // 11. Capabilities and description.
    capabilities.geometryShader = chain.features2.features.geometryShader;
    capabilities.raytracing = passRaytracing;
    capabilities.raytracingStateUpdate = false;
    capabilities.sampleLocations = sampleLocationProperties.sampleLocationSampleCounts != 0;
    capabilities.resolveModes = true;
    capabilities.depthBounds = false;
    capabilities.descriptorIndexing = passDescriptorIndexing;
    capabilities.scalarBlockLayout = passScalarBlockLayout;
    capabilities.bufferDeviceAddress = passBufferDeviceAddress;
    capabilities.samplerMirrorClampToEdge = enabled(VK_KHR_SAMPLER_MIRROR_CLAMP_TO_EDGE_EXTENSION_NAME);
    capabilities.presentWait = passPresentWait;
    capabilities.displayTiming = enabled(VK_GOOGLE_DISPLAY_TIMING_EXTENSION_NAME);
    capabilities.maxTextureSize = physicalDeviceProperties.limits.maxImageDimension2D;
    // Example: an 8 GiB heap gives true; exactly 512 MiB gives false.
    capabilities.preferHDR = preferHDRForMemory(largestDeviceLocal);
    capabilities.dynamicVertexStride = false;
    capabilities.independentBlend = true;
    // Needs both an integrated device and a memory type that is device-local and host-visible; a
    // discrete GPU with such a type is still not UMA.
    capabilities.uma = description.type == RenderDeviceType::INTEGRATED && sharedMemoryType;
    capabilities.umaCoherent = capabilities.uma;
    capabilities.timestampQueries = true;
    description.dedicatedVideoMemory = largestDeviceLocal;
    loadStoreOpNoneSupported = enabled(VK_EXT_LOAD_STORE_OP_NONE_EXTENSION_NAME);

    // 12. Stand-ins for empty bindings where null descriptors are missing.
    if (!createNullSampler() || (!nullDescriptorSupported && !createNullResources())) {
        release();
    }
}

VulkanDevice::~VulkanDevice() { release(); }

// Objects built on the device and allocator go first, the device last. vk is nulled, so a second
// call, such as the destructor's after a failed constructor, does not destroy the device twice.
void VulkanDevice::release() {
    releaseNullResources();
    nullBuffer.reset();
    allocator.reset();
    if (vk != VK_NULL_HANDLE) {
        vkDestroyDevice(vk, nullptr);
        vk = VK_NULL_HANDLE;
    }
}

// Like each factory below, it constructs the Vulkan object with a pointer to this device and
// returns it without a validity check.
std::unique_ptr<RenderDescriptorSet> VulkanDevice::createDescriptorSet(const RenderDescriptorSetDesc& desc) {
    return std::make_unique<VulkanDescriptorSet>(this, desc);
}

std::unique_ptr<RenderShader> VulkanDevice::createShader(const void* data, uint64_t size, const char* entryPointName,
                                                         RenderShaderFormat format) {
    return std::make_unique<VulkanShader>(this, data, size, entryPointName, format);
}

std::unique_ptr<RenderSampler> VulkanDevice::createSampler(const RenderSamplerDesc& desc) {
    return std::make_unique<VulkanSampler>(this, desc);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createComputePipeline(const RenderComputePipelineDesc& desc) {
    return std::make_unique<VulkanComputePipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) {
    return std::make_unique<VulkanGraphicsPipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                                       const RenderPipeline* previousPipeline) {
    return std::make_unique<VulkanRaytracingPipeline>(this, desc, previousPipeline);
}

std::unique_ptr<RenderCommandQueue> VulkanDevice::createCommandQueue(RenderCommandListType type) {
    return std::make_unique<VulkanCommandQueue>(this, type);
}

std::unique_ptr<RenderBuffer> VulkanDevice::createBuffer(const RenderBufferDesc& desc) {
    return std::make_unique<VulkanBuffer>(this, nullptr, desc);
}

std::unique_ptr<RenderTexture> VulkanDevice::createTexture(const RenderTextureDesc& desc) {
    return std::make_unique<VulkanTexture>(this, nullptr, desc);
}

std::unique_ptr<RenderAccelerationStructure>
VulkanDevice::createAccelerationStructure(const RenderAccelerationStructureDesc& desc) {
    return std::make_unique<VulkanAccelerationStructure>(this, desc);
}

std::unique_ptr<RenderPool> VulkanDevice::createPool(const RenderPoolDesc& desc) {
    return std::make_unique<VulkanPool>(this, desc);
}

std::unique_ptr<RenderPipelineLayout> VulkanDevice::createPipelineLayout(const RenderPipelineLayoutDesc& desc) {
    return std::make_unique<VulkanPipelineLayout>(this, desc);
}

std::unique_ptr<RenderCommandFence> VulkanDevice::createCommandFence() {
    return std::make_unique<VulkanCommandFence>(this);
}

std::unique_ptr<RenderCommandSemaphore> VulkanDevice::createCommandSemaphore() {
    return std::make_unique<VulkanCommandSemaphore>(this);
}

std::unique_ptr<RenderFramebuffer> VulkanDevice::createFramebuffer(const RenderFramebufferDesc& desc) {
    return std::make_unique<VulkanFramebuffer>(this, desc);
}

std::unique_ptr<RenderQueryPool> VulkanDevice::createQueryPool(uint32_t queryCount) {
    return std::make_unique<VulkanQueryPool>(this, queryCount);
}

const RenderDeviceCapabilities& VulkanDevice::getCapabilities() const { return capabilities; }

const RenderDeviceDescription& VulkanDevice::getDescription() const { return description; }

// Returns the Vulkan bit mask of sample counts, from the depth limit for depth formats and the
// colour limit otherwise.
uint32_t VulkanDevice::getSampleCountsSupported(RenderFormat format) const {
    const VkPhysicalDeviceLimits& limits = physicalDeviceProperties.limits;
    return RenderFormatIsDepth(format) ? limits.framebufferDepthSampleCounts : limits.framebufferColorSampleCounts;
}

// This backend has no capture support; both calls report false.
bool VulkanDevice::beginCapture() { return false; }

bool VulkanDevice::endCapture() { return false; }

} // namespace sorvo
