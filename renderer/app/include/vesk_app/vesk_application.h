#pragma once
// The renderer's top-level object: the one place where the host's renderer
// context hands the renderer its window, the emulated memories and the
// register pointers, and the object that builds, owns and tears down every
// other renderer object. Built, set up and driven on the host's Gfx Thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "sorvo/render_interface.h"
#include "sorvo_vulkan/vulkan.h"
#include "vesk_app/vesk_application_window.h"
#include "vesk_app/vesk_configuration.h"
#include "vesk_app/vesk_frame_services.h"
#include "vesk_app/vesk_present_ring.h"
#include "vesk_app/vesk_shared_queue_resources.h"
#include "vesk_app/vesk_user_paths.h"
#include "vesk_app/vesk_workload_ring.h"
#include "vesk_base/vesk_timer.h"
#include "vesk_base/vesk_vi.h"
#include "vesk_dl/vesk_device_render_worker.h"
#include "vesk_dl/vesk_gbi.h"
#include "vesk_framebuffers/vesk_buffer_uploader.h"

namespace Vesk {

class Interpreter;
class ShaderLibrary;
class State;

struct ApplicationConfiguration {
    // Names the data folder.
    std::string appId = "vesk";
    // Used when the folder is not detected.
    std::filesystem::path appDataPath;
    // Replace appDataPath by the folder detected from appId.
    bool detectDataPath = true;
    // Read and write the user configuration file.
    bool useConfigurationFile = true;
    // Makes the Vulkan interface; tests hand in their own.
    std::function<std::unique_ptr<sorvo::RenderInterface>()> createVulkanInterface = sorvo::CreateVulkanInterface;
    // The microcode database display lists are recognised against; empty
    // takes the built-in one. Tests hand in tables of made-up microcode, which
    // must outlive the application.
    std::span<const GBISegment> microcodeTextSegments;
    std::span<const GBISegment> microcodeDataSegments;
};

// Also answers the front end's configuration questions from its own records,
// live, on the Gfx Thread.
class Application : public ApplicationWindow::Listener, public ConfigurationServices {
public:
    // What the host fills before construction; copied whole. The register
    // fields point at 32-bit registers the host owns; the renderer reads them
    // and writes the MI interrupt register.
    struct Core {
        // Both null: the application opens a window of its own.
        sorvo::RenderWindow window;
        // Reserved for the host; never read.
        uint8_t* hostBytes = nullptr;
        uint8_t* RDRAM = nullptr;
        uint8_t* DMEM = nullptr;
        uint8_t* IMEM = nullptr;
        uint32_t* MI_INTR_REG = nullptr;
        uint32_t* DPC_START_REG = nullptr;
        uint32_t* DPC_END_REG = nullptr;
        uint32_t* DPC_CURRENT_REG = nullptr;
        uint32_t* DPC_STATUS_REG = nullptr;
        uint32_t* DPC_CLOCK_REG = nullptr;
        uint32_t* DPC_BUFBUSY_REG = nullptr;
        uint32_t* DPC_PIPEBUSY_REG = nullptr;
        uint32_t* DPC_TMEM_REG = nullptr;
        uint32_t* VI_STATUS_REG = nullptr;
        uint32_t* VI_ORIGIN_REG = nullptr;
        uint32_t* VI_WIDTH_REG = nullptr;
        uint32_t* VI_INTR_REG = nullptr;
        uint32_t* VI_V_CURRENT_LINE_REG = nullptr;
        uint32_t* VI_TIMING_REG = nullptr;
        uint32_t* VI_V_SYNC_REG = nullptr;
        uint32_t* VI_H_SYNC_REG = nullptr;
        uint32_t* VI_LEAP_REG = nullptr;
        uint32_t* VI_H_START_REG = nullptr;
        uint32_t* VI_V_START_REG = nullptr;
        uint32_t* VI_V_BURST_REG = nullptr;
        uint32_t* VI_X_SCALE_REG = nullptr;
        uint32_t* VI_Y_SCALE_REG = nullptr;
        // Called after the frame state raised a bit in the MI interrupt register.
        void (*checkInterrupts)() = nullptr;
        // Usable bytes of RDRAM from its start: how much of the host's
        // reservation is committed. The renderer checks every guest read
        // against it.
        uint64_t RDRAMSize = 0;

        // STATUS as is, ORIGIN to 24 bits, WIDTH to 12, INTR, V_CURRENT_LINE
        // and V_SYNC to 10, the others unmasked.
        VI decodeVI() const;
    };

    enum class SetupResult : int32_t {
        Success = 0,
        // The configured API is not available on this platform or not a known value.
        InvalidGraphicsAPI = 2,
        // No hardware interface was created.
        GraphicsAPIFailed = 3,
        // The interface created no device.
        GraphicsDeviceNotFound = 4,
    };

    enum class DeveloperShortcut : int32_t {
        // F1: create or destroy the inspector.
        Inspector = 0,
        // F2: consumed, nothing else.
        Reserved = 1,
        // F3: show the RDRAM copy of the image instead of the GPU framebuffer.
        PresentFromRDRAM = 2,
        // F4: the texture cache's developer flag.
        TextureCacheFlag = 3,
    };

    // The raster shader cache's and the texture cache's thread counts and the
    // replacement pool size for a machine.
    struct CacheSizes {
        uint32_t shaderThreadsFirst = 1;
        uint32_t shaderThreadsSecond = 1;
        uint32_t textureStreamThreads = 1;
        uint64_t replacementPoolBytes = 0;
    };
    static CacheSizes cacheSizes(uint32_t threadsAvailable, uint64_t dedicatedVideoMemory);
    // The swap chain asked for: three images with triple buffering, else two;
    // present waits (two frames in flight) only where the device has them.
    static sorvo::RenderSwapChainDesc swapChainDesc(const sorvo::RenderWindow& window,
                                                    const UserConfiguration& userConfig,
                                                    const sorvo::RenderDeviceCapabilities& capabilities);

    // No GPU work.
    Application(const Core& core, const ApplicationConfiguration& appConfig);
    // Releases what is still held, in the order of end().
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // vesk_application.cpp
    // Builds everything; meant to run once. Failures print one line on
    // standard error and leave what was created in place.
    SetupResult setup(uint32_t threadId);
    // Ordered tear-down.
    void end();
    // True when the folder exists or was created with its missing parents.
    static bool checkDirectoryCreated(const std::filesystem::path& path);
    // The user configuration file; false (and nothing done) without one.
    bool loadConfiguration();
    bool saveConfiguration();
    // Replaces the framebuffer, frame-matching and texture-cache services;
    // before setup only.
    void setFrameServices(std::unique_ptr<FrameServices> services);

    // vesk_application_operations.cpp (Gfx Thread unless said otherwise)
    void processDisplayLists(uint8_t* memory, uint32_t dlStartAddress, uint32_t dlEndAddress, bool isHLE);
    void updateScreen();
    void updateUserConfig(bool changedByUser);
    void updateEmulatorConfig();
    void updateEnhancementConfig();
    void updateMultisampling();
    void destroyShaderCache();
    void setFullScreen(bool enabled);
    bool usesWindowMessageFilter() override;
    // Main thread, inside SDL's event pump.
    bool sdlEventFilter(SDL_Event* event) override;
    void processDeveloperShortcut(DeveloperShortcut shortcut);

    // vesk_application_state.cpp: the switches the frame state reads.
    bool developerMode() const override { return userConfig.developerMode; }
    bool copyWithGPU() const override { return emulatorConfig.framebuffer.copyWithGPU; }
    bool fixRectLR() const override { return enhancementConfig.rect.fixRectLR; }
    bool forceBranch() const override { return enhancementConfig.f3dex.forceBranch; }
    bool fixBilerpMismatch() const override { return enhancementConfig.s2dex.fixBilerpMismatch; }
    bool framebufferFastPath() const override { return enhancementConfig.s2dex.framebufferFastPath; }
    bool renderToRAM() const override { return emulatorConfig.framebuffer.renderToRAM; }
    bool reinterpretFixULS() const override { return enhancementConfig.framebuffer.reinterpretFixULS; }
    int32_t presentationMode() const override { return enhancementConfig.presentation.mode; }
    bool scaleLOD() const override { return enhancementConfig.textures.scaleLOD; }
    bool threePointFiltering() const override { return userConfig.threePointFiltering; }
    int32_t upscale2D() const override { return int32_t(userConfig.upscale2D); }
    bool postBlendNoise() const override { return emulatorConfig.dither.postBlendNoise; }
    bool postBlendNoiseNegative() const override { return emulatorConfig.dither.postBlendNoiseNegative; }

    Core core;
    UserConfiguration userConfig;
    EmulatorConfiguration emulatorConfig;
    EnhancementConfiguration enhancementConfig;
    ApplicationConfiguration appConfig;
    // The API in use; written by setup.
    UserConfiguration::GraphicsAPI chosenGraphicsAPI = UserConfiguration::GraphicsAPI::Automatic;
    // Set when F1 creates the inspector; cleared by the frame state's inspector pass.
    bool inspectorJustOpened = false;
    // Set by the inspector when the user configuration changed; cleared once
    // the workload thread took it and it was saved (Gfx Thread).
    bool configurationSaveRequested = false;
    UserPaths userPaths;
    std::unique_ptr<Interpreter> interpreter;
    std::unique_ptr<State> state;
    std::unique_ptr<ApplicationWindow> appWindow;
    std::unique_ptr<sorvo::RenderDevice> device;
    std::unique_ptr<sorvo::RenderSwapChain> swapChain;
    std::unique_ptr<DeviceRenderWorker> framebufferGraphicsWorker;
    // The first three serve the frame state, the last three the workload thread.
    std::array<std::unique_ptr<ThreadedBufferUploader>, 6> bufferUploaders;
    std::unique_ptr<DeviceRenderWorker> textureDirectWorker;
    std::unique_ptr<DeviceRenderWorker> textureCopyWorker;
    std::unique_ptr<DeviceRenderWorker> workloadGraphicsWorker;
    std::unique_ptr<DeviceRenderWorker> presentGraphicsWorker;
    // Framebuffers, render targets, game frames, the raster shader cache and
    // the texture cache.
    std::unique_ptr<FrameServices> frameServices;
    std::unique_ptr<ShaderLibrary> shaderLibrary;
    std::unique_ptr<WorkloadRing> workloadQueue;
    std::unique_ptr<PresentRing> presentQueue;
    std::unique_ptr<SharedQueueResources> sharedQueueResources;
    std::unique_ptr<sorvo::RenderInterface> renderInterface;
    // The hardware thread count, at least 1.
    uint32_t threadsAvailable = 1;
    // Logged by the Gfx thread (display lists, screen updates); their histories
    // are copied by the developer overlay.
    ProfilingTimer displayListsProfiler{120};
    ProfilingTimer screenUpdateProfiler{120};
    sorvo::RenderMultisampling multisampling;

private:
    // vesk_application_state.cpp: hands the frame state its services.
    void setupState();
    // Whether the layers that draw display lists are there (see FrameServices).
    bool canInterpret() const;

    // Written on the Gfx Thread whenever the user configuration is handed
    // over; read by the event filter on the main thread.
    std::atomic<bool> developerModeFlag{false};
    // The texture cache's developer flag (F4); flipped on the main thread,
    // read by the frame renderer.
    std::atomic<bool> textureCacheDeveloperFlag{false};
    bool ended = false;
    bool cannotInterpretReported = false;
};

} // namespace Vesk
