#include "vesk_tools/vesk_inspector.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_vulkan.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "gizmos/gizmos.h"
#include "plots/plots.h"
#include "sorvo_vulkan/vulkan_native.h"

namespace Vesk {

namespace {

// ImGui keeps only a pointer to its ini file name, so the text lives as long
// as the process. Written on the main thread when an inspector is made.
std::string iniFileName;

// The version and layout check of the ImGui library the program links.
bool imguiVersionMatches() { return IMGUI_CHECKVERSION(); }

PFN_vkVoidFunction loadVulkanFunction(const char* name, void* userData) {
    const auto* native = static_cast<const sorvo::VulkanNativeDevice*>(userData);
    return native->getInstanceProcAddr(native->instance, name);
}

// Mouse events the SDL back end of this ImGui version reads from SDL's mouse
// state at the next frame rather than from the event (motion, button up) are
// still ImGui's to capture when it wants the mouse.
bool isMouseEvent(uint32_t type) { return type >= SDL_MOUSEMOTION && type <= SDL_MOUSEWHEEL; }

bool isKeyEvent(uint32_t type) { return type == SDL_KEYDOWN || type == SDL_KEYUP; }

} // namespace

VulkanContext::~VulkanContext() {
    if (descriptorPool != VK_NULL_HANDLE && destroyDescriptorPool != nullptr) {
        destroyDescriptorPool(device, descriptorPool, nullptr);
    }
    if (renderPass != VK_NULL_HANDLE) {
        sorvo::vulkanDestroyRenderPass(renderDevice, renderPass);
    }
}

void checkVulkanResult(VkResult result) {
    if (result != VK_SUCCESS) {
        fprintf(stderr, "ImGui Vulkan Backend failed with error code 0x%X.\n", unsigned(result));
    }
}

Inspector::Inspector(sorvo::RenderDevice* device, const sorvo::RenderSwapChain* swapChain,
                     UserConfiguration::GraphicsAPI graphicsAPI, SDL_Window* sdlWindow)
    : device(device), swapChain(swapChain), graphicsAPI(graphicsAPI), sdlWindow(sdlWindow) {
    imguiVersionMatches();
    imguiContext = ImGui::CreateContext();
    ImGui::SetCurrentContext(imguiContext);
    plotsContext = plots::CreateContext();
    plots::SetCurrentContext(plotsContext);
    gizmosContext = gizmos::CreateContext();
    ImGui::StyleColorsDark();
    // Built now so that a frame can start before any renderer back end has
    // uploaded the atlas.
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);

    if (sdlWindow != nullptr) {
        ImGui_ImplSDL2_InitForVulkan(sdlWindow);
    }
    if (graphicsAPI == UserConfiguration::GraphicsAPI::Vulkan) {
        setupVulkan();
    }
}

void Inspector::setupVulkan() {
    sorvo::VulkanNativeDevice native;
    sorvo::VulkanNativeSwapChain chain;
    if (!sorvo::vulkanNativeDevice(device, native) || !sorvo::vulkanNativeSwapChain(swapChain, chain)) {
        fprintf(stderr, "The developer overlay cannot draw: the device or swap chain is not a Vulkan one.\n");
        return;
    }
    // Instance-level entry points dispatch to the device's driver.
    ImGui_ImplVulkan_LoadFunctions(loadVulkanFunction, &native);

    auto context = std::make_unique<VulkanContext>();
    context->renderDevice = device;
    context->device = native.device;
    context->renderPass = sorvo::vulkanCreateRenderPass(device, &chain.colorFormat, 1, 1);
    if (context->renderPass == VK_NULL_HANDLE) {
        return;
    }
    auto createDescriptorPool = reinterpret_cast<PFN_vkCreateDescriptorPool>(
        native.getInstanceProcAddr(native.instance, "vkCreateDescriptorPool"));
    context->destroyDescriptorPool = reinterpret_cast<PFN_vkDestroyDescriptorPool>(
        native.getInstanceProcAddr(native.instance, "vkDestroyDescriptorPool"));
    constexpr uint32_t PoolSize = 8;
    const VkDescriptorPoolSize size = {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, PoolSize};
    VkDescriptorPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    poolInfo.maxSets = PoolSize;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &size;
    const VkResult poolResult = createDescriptorPool(native.device, &poolInfo, nullptr, &context->descriptorPool);
    if (poolResult != VK_SUCCESS) {
        checkVulkanResult(poolResult);
        return;
    }

    ImGui_ImplVulkan_InitInfo info = {};
    info.Instance = native.instance;
    info.PhysicalDevice = native.physicalDevice;
    info.Device = native.device;
    info.QueueFamily = chain.queueFamilyIndex;
    info.Queue = chain.queue;
    info.DescriptorPool = context->descriptorPool;
    info.MinImageCount = 2;
    info.ImageCount = 2;
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    info.CheckVkResultFn = checkVulkanResult;
    if (!ImGui_ImplVulkan_Init(&info, context->renderPass)) {
        return;
    }
    vulkanContext = std::move(context);
}

Inspector::~Inspector() {
    ImGui::SetCurrentContext(imguiContext);
    if (vulkanContext != nullptr) {
        ImGui_ImplVulkan_Shutdown();
        vulkanContext.reset();
    }
    if (sdlWindow != nullptr) {
        ImGui_ImplSDL2_Shutdown();
    }
    gizmos::DestroyContext(gizmosContext);
    plots::DestroyContext(plotsContext);
    ImGui::DestroyContext(imguiContext);
}

void Inspector::setIniPath(const std::filesystem::path& path) {
    iniFileName = path.string();
    ImGui::SetCurrentContext(imguiContext);
    ImGui::GetIO().IniFilename = iniFileName.c_str();
}

void Inspector::setDisplaySize(uint32_t width, uint32_t height) {
    displayWidth = width;
    displayHeight = height;
}

void Inspector::newFrame(RenderWorker*) {
    frameMutex.lock();
    ImGui::SetCurrentContext(imguiContext);
    plots::SetCurrentContext(plotsContext);
    ImGuiIO& io = ImGui::GetIO();
    if (sdlWindow != nullptr) {
        ImGui_ImplSDL2_NewFrame();
    } else {
        // Without a window nothing else gives ImGui the size of the screen;
        // ImGui needs one to lay windows out.
        io.DisplaySize = ImVec2(float(std::max(displayWidth, 1u)), float(std::max(displayHeight, 1u)));
    }
    if (vulkanContext != nullptr) {
        ImGui_ImplVulkan_NewFrame();
    }
    ImGui::NewFrame();
    gizmos::SetCurrentContext(gizmosContext);
    gizmos::NewFrame();
}

void Inspector::endFrame() {
    ImGui::Render();
    gizmos::EndFrame();
    frameMutex.unlock();
}

void Inspector::draw(sorvo::RenderCommandList* commandList) {
    std::lock_guard lock(frameMutex);
    ImGui::SetCurrentContext(imguiContext);
    ImDrawData* drawData = ImGui::GetDrawData();
    if (drawData == nullptr || vulkanContext == nullptr) {
        return;
    }
    if (!vulkanContext->fontsUploaded) {
        // The copy into the atlas image must run outside a render pass.
        VkCommandBuffer upload = sorvo::vulkanOutsideRenderPassCommands(commandList);
        if (upload == VK_NULL_HANDLE) {
            return;
        }
        ImGui_ImplVulkan_CreateFontsTexture(upload);
        vulkanContext->fontsUploaded = true;
    }
    VkCommandBuffer commands = sorvo::vulkanRenderPassCommands(commandList);
    if (commands != VK_NULL_HANDLE) {
        ImGui_ImplVulkan_RenderDrawData(drawData, commands);
    }
}

bool Inspector::handleSdlEvent(SDL_Event* event) {
    // Without a window the GUI takes no input.
    if (sdlWindow == nullptr) {
        return false;
    }
    ImGui::SetCurrentContext(imguiContext);
    const bool processed = ImGui_ImplSDL2_ProcessEvent(event);
    const ImGuiIO& io = ImGui::GetIO();
    if (isMouseEvent(event->type)) {
        return io.WantCaptureMouse;
    }
    return processed && isKeyEvent(event->type) && io.WantCaptureKeyboard;
}

} // namespace Vesk
