// What the host drives a set-up application with for the rest of the process:
// display-list tasks, VI updates, configuration changes, full screen, and the
// developer shortcuts with the SDL event filter that delivers them.

#include <SDL2/SDL.h>

#include <cstdio>

#include "vesk_app/vesk_application.h"
#include "vesk_app/vesk_developer_tools.h"
#include "vesk_dl/vesk_display_list.h"
#include "vesk_dl/vesk_interpreter.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_programs/vesk_shader_library.h"

namespace Vesk {

namespace {

// The SDL key-down event type as an unsigned value, compared against event->type in the filter.
constexpr uint32_t KeyDown = SDL_KEYDOWN;

} // namespace

// Decides whether a display-list task is drawn. When the framebuffer layers are missing or the
// developer tools pause drawing, only the interrupts the game waits for are raised. An HLE task
// interprets the whole list from its start and then raises the SP interrupt. An RDP task runs from
// start to end and raises no interrupt here.
void Application::processDisplayLists(uint8_t* memory, uint32_t dlStartAddress, uint32_t dlEndAddress, bool isHLE) {
    DeveloperToolsServices* tools = GetDeveloperTools().frameStateTools;
    if (!canInterpret()) {
        // The game waits for the task's interrupts whether or not it is drawn.
        if (!cannotInterpretReported) {
            fprintf(stderr, "Display lists are not drawn: the renderer's framebuffer layers are missing.\n");
            cannotInterpretReported = true;
        }
        state->dpInterrupt();
        if (isHLE) state->spInterrupt();
    } else if (tools != nullptr && tools->paused()) {
        state->dpInterrupt();
        if (isHLE) state->spInterrupt();
    } else if (isHLE) {
        displayListsProfiler.logAndRestart();
        interpreter->processDisplayLists(dlStartAddress, reinterpret_cast<DisplayList*>(memory + dlStartAddress));
        state->spInterrupt();
    } else {
        // An end address of 0 passes a null end to the interpreter.
        auto* end = dlEndAddress != 0 ? reinterpret_cast<DisplayList*>(memory + dlEndAddress) : nullptr;
        interpreter->processRDPLists(dlStartAddress, reinterpret_cast<DisplayList*>(memory + dlStartAddress), end);
    }

    // A change made in the inspector is saved once the workload thread took it.
    if (configurationSaveRequested) {
        bool saveable = false;
        {
            std::lock_guard lock(sharedQueueResources->configurationMutex);
            saveable = sharedQueueResources->userConfigSaveable;
        }
        // Until the workload thread marks the configuration saveable, the request stays pending
        // and is checked again on the next task.
        if (saveable) {
            saveConfiguration();
            configurationSaveRequested = false;
        }
    }
}

void Application::updateScreen() {
    // Checked on every screen update, so the event filter is installed once the SDL window can
    // take it.
    appWindow->sdlCheckFilterInstallation();
    screenUpdateProfiler.logAndRestart();
    if (canInterpret()) {
        // The VI registers are decoded only when interpreting, since otherwise there is no state
        // to update.
        state->updateScreen(core.decodeVI(), false);
    }
}

// Also clears userConfigSaveable, so a pending save waits until the workload thread has taken this
// newer copy.
void Application::updateUserConfig(bool changedByUser) {
    SharedQueueResources& shared = *sharedQueueResources;
    {
        std::lock_guard lock(shared.configurationMutex);
        shared.userConfig = userConfig;
        shared.newUserConfig = true;
        shared.userConfigChangedByUser = changedByUser;
        shared.userConfigSaveable = false;
    }
    developerModeFlag.store(userConfig.developerMode);
}

void Application::updateEmulatorConfig() {
    std::lock_guard lock(sharedQueueResources->configurationMutex);
    sharedQueueResources->emulatorConfig = emulatorConfig;
}

void Application::updateEnhancementConfig() {
    std::lock_guard lock(sharedQueueResources->configurationMutex);
    sharedQueueResources->enhancementConfig = enhancementConfig;
}

// Waits until the last recorded workload and presentation are done and both threads sit between
// items. Only then are the shaders destroyed, so no thread records with them.
void Application::destroyShaderCache() {
    workloadQueue->waitForWorkloadId(state->workloadCounter);
    presentQueue->waitForPresentId(state->presentCounter);
    workloadQueue->waitForIdle();
    presentQueue->waitForIdle();
    frameServices->destroyShaderCache();
}

void Application::updateMultisampling() {
    // Without programmable sample locations the pattern cannot change, so nothing is rebuilt.
    if (!device->getCapabilities().sampleLocations) {
        return;
    }
    destroyShaderCache();
    multisampling =
        frameServices->multisamplingPattern(userConfig.msaaSampleCount(), device->getCapabilities().sampleLocations);
    shaderLibrary->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);
    SharedQueueResources& shared = *sharedQueueResources;
    {
        // Marks both frame-progress entries finished and wakes every waiter, so a thread waiting
        // on a frame is not left blocked across the rebuild.
        std::lock_guard lock(shared.progressMutex);
        shared.frameProgress[0].finished = true;
        shared.frameProgress[1].finished = true;
    }
    shared.progressCondition.notify_all();
    frameServices->updateMultisampling(multisampling);
    if (canInterpret()) {
        state->updateMultisampling();
        // Blocks until the pipelines queued for the new pattern are created.
        frameServices->rasterShaderCache()->waitForPipelineCreation();
    }
}

void Application::setFullScreen(bool enabled) { appWindow->setFullScreen(enabled); }

// The window message filter is used only while developer mode is on.
bool Application::usesWindowMessageFilter() { return developerModeFlag.load(); }

bool Application::sdlEventFilter(SDL_Event* event) {
    const DeveloperTools& tools = GetDeveloperTools();
    const bool dialogOpen = tools.fileDialogOpen != nullptr && tools.fileDialogOpen();
    // The inspector gets events first, under its mutex, but only in developer mode, once set-up
    // has built the queue and state, and while no file dialog is open. An event it handles goes no
    // further.
    if (developerModeFlag.load() && presentQueue != nullptr && state != nullptr && !dialogOpen) {
        std::lock_guard lock(presentQueue->inspectorMutex);
        if (presentQueue->inspector != nullptr && presentQueue->inspector->handleSdlEvent(event)) {
            return true;
        }
    }
    if (event->type != KeyDown) {
        return false;
    }
    switch (event->key.keysym.scancode) {
    case SDL_SCANCODE_F1: processDeveloperShortcut(DeveloperShortcut::Inspector); return true;
    // F2 is consumed with no action.
    case SDL_SCANCODE_F2: return true;
    case SDL_SCANCODE_F3: processDeveloperShortcut(DeveloperShortcut::PresentFromRDRAM); return true;
    case SDL_SCANCODE_F4: processDeveloperShortcut(DeveloperShortcut::TextureCacheFlag); return true;
    default: return false;
    }
}

void Application::processDeveloperShortcut(DeveloperShortcut shortcut) {
    // The shortcuts act on what set-up builds.
    if (presentQueue == nullptr) {
        return;
    }
    switch (shortcut) {
    case DeveloperShortcut::Inspector: {
        if (!developerModeFlag.load()) {
            printf("Inspector is not available: developer mode is not enabled in the configuration.\n");
            return;
        }
        // The mutex is held while creating the inspector, so the event filter never sees a
        // half-set pointer.
        std::unique_lock lock(presentQueue->inspectorMutex);
        if (presentQueue->inspector != nullptr) {
            lock.unlock();
            // Destroyed here, once the present thread's list that draws it has run.
            presentQueue->takeInspector();
            return;
        }
        const DeveloperTools& tools = GetDeveloperTools();
        if (tools.createInspector == nullptr) {
            printf("Inspector is not available: the developer tools are not part of this program.\n");
            return;
        }
        presentQueue->inspector =
            tools.createInspector(device.get(), swapChain.get(), chosenGraphicsAPI, appWindow->getSdlWindow());
        if (!userPaths.isEmpty()) presentQueue->inspector->setIniPath(userPaths.imguiPath);
        // Records that the inspector was opened by this shortcut.
        inspectorJustOpened = true;
        return;
    }
    case DeveloperShortcut::PresentFromRDRAM:
        // Flips the present thread's switch, which it reads on its own thread.
        presentQueue->presentFromRDRAMSwitch.store(!presentQueue->presentFromRDRAMSwitch.load());
        return;
    case DeveloperShortcut::TextureCacheFlag:
        textureCacheDeveloperFlag.store(!textureCacheDeveloperFlag.load());
        return;
    default: return;
    }
}

} // namespace Vesk
