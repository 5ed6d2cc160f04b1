#pragma once
// The developer overlay host: the ImGui, plot and gizmo contexts, ImGui's SDL2
// platform back end on the application window and its Vulkan back end on the
// renderer's device, and the four things the renderer does with the overlay:
// start a GUI frame, end it, record the finished frame into a command list,
// and feed it an SDL event.
//
// Threads: the main thread constructs, destroys and feeds events; the Gfx
// Thread builds frames between newFrame and endFrame; the present thread calls
// draw. Every caller holds the present queue's inspector mutex; frameMutex
// additionally keeps draw from reading a frame that is being built. In the
// renderer's lock order (vesk_app/vesk_shared_queue_resources.h) frameMutex
// comes after the inspector mutex and before the present queue's
// inspectorListMutex: between newFrame and endFrame the Gfx Thread takes no
// lock of the queue threads.

#include <filesystem>
#include <memory>
#include <mutex>

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan_core.h>

#include "vesk_app/vesk_developer_tools.h"

struct ImGuiContext;

namespace gizmos {
struct Context;
}
namespace plots {
struct Context;
}

namespace Vesk {

class RenderWorker;

// The overlay's own Vulkan objects.
struct VulkanContext {
    VulkanContext() = default;
    VulkanContext(const VulkanContext&) = delete;
    VulkanContext& operator=(const VulkanContext&) = delete;
    // Destroys the render pass and the descriptor pool when they were made.
    ~VulkanContext();

    sorvo::RenderDevice* renderDevice = nullptr;
    VkDevice device = VK_NULL_HANDLE;
    // Compatible with the swap chain's framebuffers: one colour attachment of
    // its format, one sample.
    VkRenderPass renderPass = VK_NULL_HANDLE;
    // The back end of this ImGui version takes its descriptor sets from a pool
    // its user makes: room for 8 combined image samplers.
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    PFN_vkDestroyDescriptorPool destroyDescriptorPool = nullptr;
    // The font atlas goes to the GPU in the first command list the overlay
    // draws into (set by the present thread).
    bool fontsUploaded = false;
};

class Inspector : public DeveloperInspector {
public:
    Inspector(sorvo::RenderDevice* device, const sorvo::RenderSwapChain* swapChain,
              UserConfiguration::GraphicsAPI graphicsAPI, SDL_Window* sdlWindow);
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;
    ~Inspector() override;

    void setIniPath(const std::filesystem::path& path) override;
    // The screen size in points when there is no window to ask (Gfx Thread,
    // before newFrame); a window's own size wins.
    void setDisplaySize(uint32_t width, uint32_t height);
    // `worker` is accepted for the renderer's calling convention and unused.
    void newFrame(RenderWorker* worker);
    void endFrame();
    // Records the last finished GUI frame into the list, whose framebuffer is
    // the image being presented; nothing before the first finished frame.
    void draw(sorvo::RenderCommandList* commandList) override;
    // True when the GUI consumed the event and the application must not act on it.
    bool handleSdlEvent(SDL_Event* event) override;

    sorvo::RenderDevice* device = nullptr;
    const sorvo::RenderSwapChain* swapChain = nullptr;
    UserConfiguration::GraphicsAPI graphicsAPI = UserConfiguration::GraphicsAPI::Vulkan;
    SDL_Window* sdlWindow = nullptr;
    // Null unless the overlay draws through Vulkan and its set-up succeeded.
    std::unique_ptr<VulkanContext> vulkanContext;
    // Held from newFrame to endFrame and during draw.
    std::mutex frameMutex;

private:
    void setupVulkan();

    ImGuiContext* imguiContext = nullptr;
    // Gfx Thread.
    uint32_t displayWidth = 0;
    uint32_t displayHeight = 0;
    plots::Context* plotsContext = nullptr;
    gizmos::Context* gizmosContext = nullptr;
};

// The result callback of the Vulkan back end: prints
// "ImGui Vulkan Backend failed with error code 0x%X.\n" for a failure.
void checkVulkanResult(VkResult result);

} // namespace Vesk
