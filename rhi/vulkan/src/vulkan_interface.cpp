/*
 * Creates the Vulkan instance for the render interface and lists the physical devices it finds.
 * Required instance extensions are the static list plus whatever SDL reports for its video driver,
 * while optional extensions are enabled only where the loader offers them. Construction stops
 * early if the loader cannot be loaded, a required extension is missing or instance creation
 * fails. In those cases instance stays null and the shader format UNKNOWN, and
 * CreateVulkanInterface turns that into a null result. Devices are made later through
 * createDevice, which hands this interface to the device.
 */
#include "sorvo_vulkan/vulkan.h"
#include "vulkan_device.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace sorvo {

// On Linux the window's surface comes from SDL: the surface extensions SDL
// names for its video driver are required once SDL's video is up; without it
// the usual Linux surface extensions are taken when present, so that windows
// made later still get surfaces.
const std::vector<const char*>& vulkanRequiredInstanceExtensions() {
    // Only the generic surface extension is listed here; platform surface extensions come from SDL
    // or from the optional list at construction.
    static const std::vector<const char*> names = {VK_KHR_SURFACE_EXTENSION_NAME};
    return names;
}

// Each optional name is enabled only when the loader reports it and it is not already required, so
// no name is passed twice.
const std::vector<const char*>& vulkanOptionalInstanceExtensions() {
    // clang-format off
    static const std::vector<const char *> names = {
        VK_KHR_PORTABILITY_ENUMERATION_EXTENSION_NAME,
        "VK_KHR_xlib_surface",
        "VK_KHR_xcb_surface",
        "VK_KHR_wayland_surface",
    };
    // clang-format on
    return names;
}

namespace {

// The surface extensions SDL needs for its current video driver; empty when
// SDL's video is not initialised.
std::vector<std::string> sdlSurfaceExtensions() {
    // The names are copied into strings so they stay valid in the sets the constructor builds from
    // them.
    std::vector<std::string> names;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return names;
    }
    // This is SDL's two-call query: first the count, then the names. A failure at either step
    // gives an empty list.
    unsigned count = 0;
    if (!SDL_Vulkan_GetInstanceExtensions(nullptr, &count, nullptr)) {
        return names;
    }
    std::vector<const char*> raw(count);
    if (!SDL_Vulkan_GetInstanceExtensions(nullptr, &count, raw.data())) {
        return names;
    }
    for (unsigned i = 0; i < count; i++) {
        names.emplace_back(raw[i]);
    }
    return names;
}

} // namespace

VulkanInterface::VulkanInterface() {
    // UNKNOWN marks a failed interface. It becomes SPIRV only after the instance and its function
    // pointers exist.
    capabilities.shaderFormat = RenderShaderFormat::UNKNOWN;

    // volk loads the Vulkan loader and its global entry points; no other Vulkan call can be made
    // before this.
    VkResult res = volkInitialize();
    if (res != VK_SUCCESS) {
        printVkFailure("volkInitialize", res);
        return;
    }

    appInfo.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    appInfo.pApplicationName = "sorvo";
    appInfo.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
    appInfo.pEngineName = "sorvo";
    appInfo.engineVersion = VK_MAKE_VERSION(1, 0, 0);
    appInfo.apiVersion = VK_API_VERSION_1_2;

    uint32_t available = 0;
    // Standard two-call enumeration of the loader's instance extensions.
    vkEnumerateInstanceExtensionProperties(nullptr, &available, nullptr);
    std::vector<VkExtensionProperties> extensions(available);
    vkEnumerateInstanceExtensionProperties(nullptr, &available, extensions.data());

    // missing starts as every required name, static and SDL alike, and loses each name the loader
    // reports. Whatever remains aborts creation.
    std::set<std::string> missing(vulkanRequiredInstanceExtensions().begin(), vulkanRequiredInstanceExtensions().end());
    std::vector<std::string> sdlNames = sdlSurfaceExtensions();
    missing.insert(sdlNames.begin(), sdlNames.end());
    // required is copied before any erasing, so it still holds the full set to enable.
    std::set<std::string> required = missing;
    const std::set<std::string> optional(vulkanOptionalInstanceExtensions().begin(),
                                         vulkanOptionalInstanceExtensions().end());
    std::set<std::string> enabledOptional;
    for (const VkExtensionProperties& extension : extensions) {
        missing.erase(extension.extensionName);
        if (optional.count(extension.extensionName) != 0 && required.count(extension.extensionName) == 0) {
            enabledOptional.insert(extension.extensionName);
        }
    }

    if (!missing.empty()) {
        for (const std::string& name : missing) {
            fprintf(stderr, "Missing required extension: %s.\n", name.c_str());
        }
        fprintf(stderr, "Unable to create instance. Required extensions are missing.\n");
        return;
    }

    std::vector<const char*> enabled;
    // These pointers refer to strings in required and enabledOptional, which remain in scope until
    // vkCreateInstance returns.
    for (const std::string& name : required) {
        enabled.push_back(name.c_str());
    }
    for (const std::string& name : enabledOptional) {
        enabled.push_back(name.c_str());
    }

    VkInstanceCreateInfo createInfo = {};
    createInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    createInfo.pApplicationInfo = &appInfo;
    createInfo.enabledExtensionCount = static_cast<uint32_t>(enabled.size());
    createInfo.ppEnabledExtensionNames = enabled.data();
    // Portability implementations are enumerated only where the loader offers
    // the extension (it exists for layered implementations such as macOS's);
    // setting the flag without it is invalid.
    if (enabledOptional.count(VK_KHR_PORTABILITY_ENUMERATION_EXTENSION_NAME) != 0) {
        createInfo.flags |= VK_INSTANCE_CREATE_ENUMERATE_PORTABILITY_BIT_KHR;
    }

    res = vkCreateInstance(&createInfo, nullptr, &instance);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateInstance", res);
        instance = VK_NULL_HANDLE;
        return;
    }

    // Loads the instance-level entry points; this must run before vkEnumeratePhysicalDevices or
    // any other instance call.
    volkLoadInstance(instance);
    capabilities.shaderFormat = RenderShaderFormat::SPIRV;

    uint32_t deviceCount = 0;
    vkEnumeratePhysicalDevices(instance, &deviceCount, nullptr);
    std::vector<VkPhysicalDevice> physicalDevices(deviceCount);
    vkEnumeratePhysicalDevices(instance, &deviceCount, physicalDevices.data());
    for (VkPhysicalDevice physicalDevice : physicalDevices) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(physicalDevice, &properties);
        if (properties.deviceType <= VK_PHYSICAL_DEVICE_TYPE_CPU) {
            deviceNames.emplace_back(properties.deviceName);
        }
    }
}

VulkanInterface::~VulkanInterface() {
    if (instance != VK_NULL_HANDLE) {
        vkDestroyInstance(instance, nullptr);
    }
}

// Returns null rather than a device whose setup failed, so callers only need to test the pointer.
std::unique_ptr<RenderDevice> VulkanInterface::createDevice(const std::string& preferredDeviceName) {
    auto device = std::make_unique<VulkanDevice>(this, preferredDeviceName);
    if (!device->isValid()) {
        return nullptr;
    }
    return device;
}

const std::vector<std::string>& VulkanInterface::getDeviceNames() const { return deviceNames; }

const RenderInterfaceCapabilities& VulkanInterface::getCapabilities() const { return capabilities; }

// A null instance means construction failed, so null is returned instead of an unusable interface.
std::unique_ptr<RenderInterface> CreateVulkanInterface() {
    auto renderInterface = std::make_unique<VulkanInterface>();
    if (renderInterface->instance == VK_NULL_HANDLE) {
        return nullptr;
    }
    return renderInterface;
}

} // namespace sorvo
