/*
 * Builds and owns the framebuffer layer's shared pieces: one raster shader cache, the texture
 * cache and its manager, the frame state renderer with its framebuffer manager, and the queue's
 * framebuffers. The frame state renderer and the queue draw with the same shader and texture
 * caches. A multisampling change is pushed to each of them.
 */
#include "vesk_framebuffers/vesk_framebuffer_layer.h"

#include "vesk_programs/vesk_shader_library.h"

namespace Vesk {

FramebufferLayer::FramebufferLayer(const Setup& setup)
    : setup(setup), rasterShaderCache(setup.shaderThreads, setup.ubershaderThreads) {
    sorvo::RenderDevice* device = setup.stateWorker->device();
    // The shader cache is set up for the device's shader format before anything that uses it is
    // built.
    rasterShaderCache.setup(device, setup.renderInterface->getCapabilities().shaderFormat, setup.library,
                            setup.multisampling);
    const ShaderLibrary& library = *setup.library;
    const TextureDecodePipeline decode{library.textureDecode.pipeline.get(), library.textureDecode.pipelineLayout.get()};
    textureCache = std::make_unique<TextureCache>(setup.textureDirectWorker, setup.textureCopyWorker,
                                                  setup.textureStreamThreads, decode);
    textureCache->setReplacementPoolMaxSize(setup.replacementPoolBytes);
    textureManager = std::make_unique<TextureManager>(textureCache.get());

    FrameStateRenderer::Setup state;
    state.worker = setup.stateWorker;
    state.library = setup.library;
    state.rasterShaderCache = &rasterShaderCache;
    state.textureCache = textureCache.get();
    state.configuration = setup.configuration;
    // The three uploaders keep their order; the frame state renderer uses 0 and 1 for a workload's
    // first batch and 2 for tiles.
    for (uint32_t i = 0; i < 3; i++) state.uploaders[i] = setup.stateUploaders[i];
    state.rdram = setup.rdram;
    state.multisampling = setup.multisampling;
    // The manager's operations draw into the frame state's own targets.
    stateRenderer = std::make_unique<FrameStateRenderer>(state);
    // The manager is made after the renderer because it takes the renderer's targets, and it is
    // then handed back with setManager.
    stateManager = std::make_unique<FramebufferManager>(setup.library, &stateRenderer->targets, textureCache.get());
    stateRenderer->setManager(stateManager.get());
    queue = std::make_unique<QueueFramebuffers>(setup.workloadWorker, setup.library, &rasterShaderCache,
                                                textureCache.get(), setup.multisampling);
}

// Framebuffers and renderers hold textures of the cache and pipelines of the
// shader cache: they go first, the texture manager before its cache.
FramebufferLayer::~FramebufferLayer() {
    queue.reset();
    stateManager.reset();
    stateRenderer.reset();
    textureManager.reset();
    textureCache.reset();
}

void FramebufferLayer::updateMultisampling(const sorvo::RenderMultisampling& multisampling) {
    // The stored setup keeps the new value for later calls.
    setup.multisampling = multisampling;
    rasterShaderCache.setup(setup.stateWorker->device(), setup.renderInterface->getCapabilities().shaderFormat,
                            setup.library, multisampling);
    stateRenderer->setMultisampling(multisampling);
    // Tile copies made for the old multisampling are dropped.
    stateManager->destroyAllTileCopies();
    queue->setMultisampling(multisampling);
}

} // namespace Vesk
