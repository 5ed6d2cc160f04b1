#pragma once
// Everything below the renderer application that holds the game's images,
// built once the device, the workers and the shader library exist: the raster
// shader cache, the texture cache and manager, the frame state's framebuffer
// manager with its own frame renderer, and the workload queue's framebuffers.

#include <cstdint>
#include <memory>

#include "sorvo/render_interface.h"
#include "vesk_dl/vesk_device_render_worker.h"
#include "vesk_dl/vesk_framebuffer_services.h"
#include "vesk_dl/vesk_services.h"
#include "vesk_framebuffers/vesk_frame_state_renderer.h"
#include "vesk_framebuffers/vesk_framebuffer_manager.h"
#include "vesk_framebuffers/vesk_queue_framebuffers.h"
#include "vesk_programs/vesk_raster_shader_cache.h"
#include "vesk_textures/vesk_texture_cache.h"
#include "vesk_textures/vesk_texture_manager.h"

namespace Vesk {

class ShaderLibrary;

class FramebufferLayer {
public:
    struct Setup {
        sorvo::RenderInterface* renderInterface = nullptr;
        const ShaderLibrary* library = nullptr;
        sorvo::RenderMultisampling multisampling;
        DeviceRenderWorker* textureDirectWorker = nullptr;
        DeviceRenderWorker* textureCopyWorker = nullptr;
        uint32_t shaderThreads = 1;
        uint32_t ubershaderThreads = 1;
        uint32_t textureStreamThreads = 1;
        uint64_t replacementPoolBytes = 0;
        // The frame state's worker ("Framebuffer Graphics") and three
        // uploaders, its configuration and RDRAM.
        RenderWorker* stateWorker = nullptr;
        BufferUploader* stateUploaders[3] = {};
        const ConfigurationServices* configuration = nullptr;
        RDRAMView rdram;
        // The workload thread's worker ("Workload Graphics").
        RenderWorker* workloadWorker = nullptr;
    };

    explicit FramebufferLayer(const Setup& setup);
    ~FramebufferLayer();
    FramebufferLayer(const FramebufferLayer&) = delete;
    FramebufferLayer& operator=(const FramebufferLayer&) = delete;

    // Every frame renderer and target made again for the pattern, the shader
    // cache's ubershader too; the queues are idle.
    void updateMultisampling(const sorvo::RenderMultisampling& multisampling);

    Setup setup;
    RasterShaderCache rasterShaderCache;
    std::unique_ptr<TextureCache> textureCache;
    std::unique_ptr<TextureManager> textureManager;
    // The frame state's (Gfx Thread).
    std::unique_ptr<FramebufferManager> stateManager;
    std::unique_ptr<FrameStateRenderer> stateRenderer;
    // The workload queue's (workload and present threads).
    std::unique_ptr<QueueFramebuffers> queue;
};

} // namespace Vesk
