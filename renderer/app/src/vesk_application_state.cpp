/*
 * Hands the application's subsystems to the display-list state and checks that the frame services
 * that state needs exist. setupState gathers pointers to the window, interpreter, device, swap
 * chain, queues, uploaders, frame services and profilers into one State::External record. It
 * passes that record to the state's setup and then has the state's rdp call setGBI. canInterpret
 * reports whether all five frame-service accessors return non-null.
 */
#include "vesk_app/vesk_application.h"
#include "vesk_app/vesk_developer_tools.h"
#include "vesk_dl/vesk_rdp.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_programs/vesk_shader_library.h"

namespace Vesk {

void Application::setupState() {
    State::External external;
    external.app = this;
    external.appWindow = appWindow.get();
    external.interpreter = interpreter.get();
    external.device = device.get();
    external.swapChain = swapChain.get();
    external.framebufferGraphicsWorker = framebufferGraphicsWorker.get();
    external.shaderLibrary = shaderLibrary.get();
    // The three buffer uploaders are bound by position: index 0 carries draw data, 1 transforms
    // and 2 tiles.
    external.drawDataUploader = bufferUploaders[0].get();
    external.transformsUploader = bufferUploaders[1].get();
    external.tilesUploader = bufferUploaders[2].get();
    external.workloadQueue = workloadQueue.get();
    external.presentQueue = presentQueue.get();
    external.sharedQueueResources = sharedQueueResources.get();
    external.rasterShaderCache = frameServices->rasterShaderCache();
    external.textureCache = frameServices->textureCache();
    external.textureManager = frameServices->textureManager();
    external.framebufferManager = frameServices->framebufferManager();
    external.frameRenderer = frameServices->frameRenderer();
    external.developerTools = GetDeveloperTools().frameStateTools;
    external.configuration = this;
    external.rspProfilingTimer = &displayListsProfiler;
    external.rdpProfilingTimer = &screenUpdateProfiler;
    external.graphicsAPI = uint32_t(chosenGraphicsAPI);
    // The record is filled completely before setup receives it, and setGBI is called only after
    // setup.
    state->setup(external);
    state->rdp->setGBI();
}

// True only when every frame-service pointer that setupState copies into the record is non-null.
bool Application::canInterpret() const {
    return frameServices->framebufferManager() != nullptr && frameServices->frameRenderer() != nullptr &&
           frameServices->textureCache() != nullptr && frameServices->textureManager() != nullptr &&
           frameServices->rasterShaderCache() != nullptr;
}

} // namespace Vesk
