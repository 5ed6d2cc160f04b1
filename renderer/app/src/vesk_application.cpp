/*
 * Builds the renderer for a host and tears it down again. The constructor settles the thread count
 * and the data folder. setup() then loads or writes the configuration, makes the interpreter and
 * the state over RDRAM, the window, the graphics device, the buffer uploaders, the render workers
 * and the swap chain on the present worker's queue. It goes on to the shader library and frame
 * services, and last the workload and present rings, which share one SharedQueueResources. end()
 * releases everything in the reverse of that dependency order. Small static helpers decode the VI
 * registers, size the caches and describe the swap chain.
 */
#include "vesk_app/vesk_application.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "backup_file/backup_file.h"
#include "vesk_app/vesk_developer_tools.h"
#include "vesk_app/vesk_framebuffer_frame_services.h"
#include "vesk_app/vesk_render_hooks.h"
#include "vesk_dl/vesk_interpreter.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_framebuffers/vesk_render_target.h"
#include "vesk_programs/vesk_shader_library.h"

namespace Vesk {

namespace {

using Config = UserConfiguration;

// A floor of 512 MiB on the texture replacement pool, so devices that report little or no
// dedicated video memory still get a usable pool.
constexpr uint64_t MinimumReplacementPool = 0x20000000;

} // namespace

// Reads each VI register once and keeps only its low bits where the code masks them: origin 24
// bits, width 12 bits, and intr, vCurrentLine and vSync 10 bits. The other registers are copied
// whole.
VI Application::Core::decodeVI() const {
    VI vi;
    vi.status = *VI_STATUS_REG;
    vi.origin = *VI_ORIGIN_REG & 0xFFFFFF;
    vi.width = *VI_WIDTH_REG & 0xFFF;
    vi.intr = *VI_INTR_REG & 0x3FF;
    vi.vCurrentLine = *VI_V_CURRENT_LINE_REG & 0x3FF;
    vi.burst = *VI_TIMING_REG;
    vi.vSync = *VI_V_SYNC_REG & 0x3FF;
    vi.hSync = *VI_H_SYNC_REG;
    vi.leap = *VI_LEAP_REG;
    vi.hStart = *VI_H_START_REG;
    vi.vStart = *VI_V_START_REG;
    vi.vBurst = *VI_V_BURST_REG;
    vi.xScale = *VI_X_SCALE_REG;
    vi.yScale = *VI_Y_SCALE_REG;
    return vi;
}

// Clamps each count so that a single thread still gets one of each. With threads = 1 the result is
// 1, 1 and 1; with threads = 8 it is 4, 6 and 2. The pool is two thirds of dedicated memory but
// never below the floor: 6 GiB gives 4 GiB, and 0 gives 512 MiB.
Application::CacheSizes Application::cacheSizes(uint32_t threads, uint64_t dedicatedVideoMemory) {
    CacheSizes sizes;
    sizes.shaderThreadsFirst = std::max(2u, threads) / 2;
    sizes.shaderThreadsSecond = std::max(3u, threads) - 2;
    sizes.textureStreamThreads = std::max(4u, threads) / 4;
    sizes.replacementPoolBytes = std::max(MinimumReplacementPool, 2 * dedicatedVideoMemory / 3);
    return sizes;
}

// Uses three swap-chain textures only when displayBuffering is 1, and two for any other value. A
// frame latency of 2 is requested only when the device supports present wait; otherwise it is 0.
sorvo::RenderSwapChainDesc Application::swapChainDesc(const sorvo::RenderWindow& window,
                                                      const UserConfiguration& config,
                                                      const sorvo::RenderDeviceCapabilities& capabilities) {
    sorvo::RenderSwapChainDesc desc;
    desc.renderWindow = window;
    desc.format = sorvo::RenderFormat::B8G8R8A8_UNORM;
    desc.textureCount = config.displayBuffering == 1 ? 3 : 2;
    desc.presentWaitEnabled = capabilities.presentWait;
    desc.maxFrameLatency = capabilities.presentWait ? 2 : 0;
    return desc;
}

// Never fails. A data folder that cannot be created is only reported, and the configuration load
// and save then return false later.
Application::Application(const Core& core, const ApplicationConfiguration& config)
    : core(core), appConfig(config), frameServices(std::make_unique<FramebufferFrameServices>()) {
    if (GetDeveloperTools().initializeFileDialogs != nullptr) GetDeveloperTools().initializeFileDialogs();
    const uint32_t hardwareThreads = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown. Clamping to 1 keeps cacheSizes
    // and the thread counts above zero.
    threadsAvailable = hardwareThreads > 1 ? hardwareThreads : 1;
    if (appConfig.detectDataPath) {
        appConfig.appDataPath = UserPaths::detectDataPath(appConfig.appId);
    }
    userPaths.setupPaths(appConfig.appDataPath);
    if (!userPaths.isEmpty() && !checkDirectoryCreated(userPaths.dataPath)) {
        fprintf(stderr, "Unable to create the renderer's data folder %s.\n", userPaths.dataPath.c_str());
    }
}

// end() is guarded by its ended flag, so an explicit end() followed by destruction releases
// everything once.
Application::~Application() { end(); }

// setup() passes this object's pointer to the frame services and to both rings, so a replacement
// takes effect only when made before setup().
void Application::setFrameServices(std::unique_ptr<FrameServices> services) { frameServices = std::move(services); }

Application::SetupResult Application::setup(uint32_t threadId) {
    // A missing, unreadable or unparsable file, or a disabled configuration file, makes the load
    // return false. The in-memory configuration, validated after a partial read, is then written
    // out so the next start finds a file.
    if (!loadConfiguration()) {
        saveConfiguration();
    }

    // Without microcode text segments the interpreter is built with its defaults; otherwise it
    // gets both the text and the data segments.
    interpreter = appConfig.microcodeTextSegments.empty()
                      ? std::make_unique<Interpreter>()
                      : std::make_unique<Interpreter>(appConfig.microcodeTextSegments, appConfig.microcodeDataSegments);
    state = std::make_unique<State>(State::Core{core.RDRAM, core.RDRAMSize, core.MI_INTR_REG, core.checkInterrupts});
    interpreter->setup(state.get());

    appWindow = std::make_unique<ApplicationWindow>();
    // A window or view supplied by the host is embedded on the given thread; otherwise the
    // renderer opens its own window.
    if (core.window.window != nullptr || core.window.view != nullptr) {
        appWindow->setup(core.window, this, threadId);
    } else {
        appWindow->setup("Vesk", this);
    }
    appWindow->detectRefreshRate();

    chosenGraphicsAPI = Config::resolveGraphicsAPI(userConfig.graphicsAPI);
    // A device already present is kept as it is. Otherwise only the Vulkan path creates an
    // interface, and each other API returns its failure code before any device exists.
    if (device == nullptr) {
        switch (chosenGraphicsAPI) {
        case Config::GraphicsAPI::Vulkan: renderInterface = appConfig.createVulkanInterface(); break;
        case Config::GraphicsAPI::D3D12:
            fprintf(stderr, "D3D12 is not supported on this platform. Please select a different Graphics API.\n");
            return SetupResult::InvalidGraphicsAPI;
        case Config::GraphicsAPI::Metal:
            fprintf(stderr, "Metal is not supported on this platform. Please select a different Graphics API.\n");
            return SetupResult::InvalidGraphicsAPI;
        default:
            fprintf(stderr, "Unknown Graphics API specified in configuration.\n");
            return SetupResult::InvalidGraphicsAPI;
        }
        if (renderInterface == nullptr) {
            fprintf(stderr, "Unable to initialize graphics API.\n");
            return SetupResult::GraphicsAPIFailed;
        }
        device = renderInterface->createDevice("");
        if (device == nullptr) {
            fprintf(stderr, "Unable to find compatible graphics device.\n");
            return SetupResult::GraphicsDeviceNotFound;
        }
    }

    const sorvo::RenderDeviceDescription& description = device->getDescription();
    printf("Device Name: %s\n", description.name.c_str());
    printf("Device Vendor: 0x%X\n", description.vendor);
    printf("Driver Version: 0x%llx\n", static_cast<unsigned long long>(description.driverVersion));
    fflush(stdout);

    const sorvo::RenderDeviceCapabilities& capabilities = device->getCapabilities();
    // The device's HDR preference applies unless the user's internal color format forces High (HDR
    // on) or Standard (HDR off).
    bool usesHDR = capabilities.preferHDR;
    if (userConfig.internalColorFormat == Config::InternalColorFormat::High) usesHDR = true;
    if (userConfig.internalColorFormat == Config::InternalColorFormat::Standard) usesHDR = false;

    // The hook sees the interface and device once, here. end() calls the matching deinit hook only
    // when a device exists.
    if (RenderHookInit init = GetRenderHookInit()) {
        init(renderInterface.get(), device.get());
    }

    // The first three uploaders go to the frame services and the next three to the workload ring,
    // so the two never share an uploader.
    for (auto& uploader : bufferUploaders) {
        uploader = std::make_unique<ThreadedBufferUploader>(device.get());
    }
    using sorvo::RenderCommandListType;
    framebufferGraphicsWorker =
        std::make_unique<DeviceRenderWorker>(device.get(), "Framebuffer Graphics", RenderCommandListType::DIRECT);
    textureDirectWorker =
        std::make_unique<DeviceRenderWorker>(device.get(), "Texture Direct", RenderCommandListType::DIRECT);
    textureCopyWorker = std::make_unique<DeviceRenderWorker>(device.get(), "Texture Copy", RenderCommandListType::COPY);
    workloadGraphicsWorker =
        std::make_unique<DeviceRenderWorker>(device.get(), "Workload Graphics", RenderCommandListType::DIRECT);
    presentGraphicsWorker =
        std::make_unique<DeviceRenderWorker>(device.get(), "Present Graphics", RenderCommandListType::DIRECT);

    swapChain = presentGraphicsWorker->commandQueue()->createSwapChain(
        swapChainDesc(appWindow->getRenderWindow(), userConfig, capabilities));

    // The sample-count bits that both the color format and the depth format support are ANDed
    // together. If the user's count is not among them, antialiasing is turned off in memory. That
    // change reaches the rings through the configuration copy made below.
    const uint32_t supported = device->getSampleCountsSupported(RenderTarget::colorBufferFormat(usesHDR)) &
                               device->getSampleCountsSupported(RenderTarget::depthBufferFormat());
    if ((supported & userConfig.msaaSampleCount()) == 0) {
        userConfig.antialiasing = Config::Antialiasing::None;
    }
    // Computed after the possible downgrade, so the pattern matches the sample count the rings
    // will use.
    multisampling = frameServices->multisamplingPattern(userConfig.msaaSampleCount(), capabilities.sampleLocations);

    // The shaders are built for the HDR choice and the hardware-resolve setting.
    // updateMultisampling() later rebuilds only the multisampling shaders.
    shaderLibrary =
        std::make_unique<ShaderLibrary>(usesHDR, userConfig.hardwareResolve != Config::HardwareResolve::Disabled);
    shaderLibrary->setupCommonShaders(renderInterface.get(), device.get());
    shaderLibrary->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);

    const CacheSizes sizes = cacheSizes(threadsAvailable, description.dedicatedVideoMemory);
    FrameServices::Setup services;
    services.renderInterface = renderInterface.get();
    services.device = device.get();
    services.shaderLibrary = shaderLibrary.get();
    services.multisampling = multisampling;
    services.usesHDR = usesHDR;
    services.textureDirectWorker = textureDirectWorker.get();
    services.textureCopyWorker = textureCopyWorker.get();
    services.shaderThreadsFirst = sizes.shaderThreadsFirst;
    services.shaderThreadsSecond = sizes.shaderThreadsSecond;
    services.textureStreamThreads = sizes.textureStreamThreads;
    services.replacementPoolBytes = sizes.replacementPoolBytes;
    services.textureDeveloperFlag = &textureCacheDeveloperFlag;
    services.framebufferGraphicsWorker = framebufferGraphicsWorker.get();
    for (uint32_t i = 0; i < 3; i++) services.stateUploaders[i] = bufferUploaders[i].get();
    services.configuration = this;
    services.rdram = {core.RDRAM, core.RDRAMSize};
    services.workloadGraphicsWorker = workloadGraphicsWorker.get();
    frameServices->setup(services);

    workloadQueue = std::make_unique<WorkloadRing>();
    presentQueue = std::make_unique<PresentRing>();
    sharedQueueResources = std::make_unique<SharedQueueResources>();
    SharedQueueResources& shared = *sharedQueueResources;
    {
        // userConfigSaveable starts false, and the workload thread sets it once it has taken this
        // copy. swapChainSizeChanged is raised only when the stored size differs, so an unchanged
        // size triggers no resize work.
        std::lock_guard lock(shared.configurationMutex);
        shared.userConfig = userConfig;
        shared.newUserConfig = true;
        shared.userConfigChangedByUser = false;
        shared.userConfigSaveable = false;
        shared.emulatorConfig = emulatorConfig;
        shared.enhancementConfig = enhancementConfig;
        if (shared.swapChainWidth != swapChain->getWidth() || shared.swapChainHeight != swapChain->getHeight()) {
            shared.swapChainSizeChanged = true;
        }
        shared.swapChainWidth = swapChain->getWidth();
        shared.swapChainHeight = swapChain->getHeight();
        shared.displayRefreshRate = appWindow->getRefreshRate();
    }
    // A lock-free mirror of developer mode that the SDL event filter and the window message filter
    // read.
    developerModeFlag.store(userConfig.developerMode);

    WorkloadRing::External workloadExternal;
    workloadExternal.device = device.get();
    workloadExternal.workloadGraphicsWorker = workloadGraphicsWorker.get();
    // Uploaders 3 to 5 belong to the workload ring. The second of them also serves game-frame
    // matching, and the third serves GPU tiles.
    for (uint32_t i = 0; i < 3; i++) workloadExternal.bufferUploaders[i] = bufferUploaders[3 + i].get();
    workloadExternal.presentQueue = presentQueue.get();
    workloadExternal.sharedResources = &shared;
    workloadExternal.frameServices = frameServices.get();
    workloadExternal.shaderLibrary = shaderLibrary.get();
    workloadExternal.graphicsAPI = chosenGraphicsAPI;
    // The workload ring starts its threads here. The present ring is set up afterwards with a
    // pointer to it, because the present ring waits on workload ids.
    workloadQueue->setup(workloadExternal);

    PresentRing::External presentExternal;
    presentExternal.window = appWindow.get();
    presentExternal.device = device.get();
    presentExternal.swapChain = swapChain.get();
    presentExternal.presentGraphicsWorker = presentGraphicsWorker.get();
    presentExternal.workloadQueue = workloadQueue.get();
    presentExternal.sharedResources = &shared;
    presentExternal.frameServices = frameServices.get();
    presentExternal.shaderLibrary = shaderLibrary.get();
    presentExternal.graphicsAPI = chosenGraphicsAPI;
    presentQueue->setup(presentExternal);

    // Runs last, once both rings and the frame services exist.
    setupState();
    return SetupResult::Success;
}

// Safe to call more than once. The state goes first, then both rings stop before either is
// destroyed. Everything made on the device is released before the device, and the render interface
// is released last.
void Application::end() {
    if (ended) {
        return;
    }
    ended = true;
    state.reset();
    // Each ring's thread waits on the other's ids: both stop before either goes.
    if (workloadQueue != nullptr) workloadQueue->stop();
    if (presentQueue != nullptr) presentQueue->stop();
    workloadQueue.reset();
    presentQueue.reset();
    if (device != nullptr) {
        // The deinit hook runs only when a device exists, mirroring the init hook, and before the
        // objects it was given are released.
        if (RenderHookDeinit deinit = GetRenderHookDeinit()) deinit();
    }
    for (auto& uploader : bufferUploaders) uploader.reset();
    sharedQueueResources.reset();
    frameServices.reset();
    framebufferGraphicsWorker.reset();
    textureDirectWorker.reset();
    textureCopyWorker.reset();
    swapChain.reset();
    workloadGraphicsWorker.reset();
    presentGraphicsWorker.reset();
    shaderLibrary.reset();
    device.reset();
    renderInterface.reset();
    if (GetDeveloperTools().finishFileDialogs != nullptr) GetDeveloperTools().finishFileDialogs();
}

// The error_code overloads report failure through the return value instead of throwing. The result
// is true when the path already is a directory or was just created.
bool Application::checkDirectoryCreated(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return true;
    }
    return std::filesystem::create_directories(path, error);
}

bool Application::loadConfiguration() {
    if (!appConfig.useConfigurationFile || userPaths.isEmpty()) {
        return false;
    }
    // The backup reader is used so the backup copy can be read when the main file is not whole.
    std::ifstream stream = backup_file::open_input_file_with_backup(userPaths.configurationPath, std::ios::in);
    if (!stream.is_open()) {
        return false;
    }
    const bool read = ConfigurationJSON::read(userConfig, stream);
    // Runs even when the read failed, so any partly read values are brought into range before use.
    userConfig.validate();
    return read;
}

// Through the backup writer: the previous file stays whole until the new one
// is complete, and is kept as the backup.
bool Application::saveConfiguration() {
    // Returns false without touching the file when the configuration file is disabled, no paths
    // are set, or the folder cannot be made. Serializing fully into memory first means a JSON
    // write failure leaves the file as it was.
    if (!appConfig.useConfigurationFile || userPaths.isEmpty() || !checkDirectoryCreated(userPaths.dataPath)) {
        return false;
    }
    std::ostringstream text;
    if (!ConfigurationJSON::write(userConfig, text)) {
        return false;
    }
    const std::string bytes = text.str();
    return backup_file::write_file_with_backup(userPaths.configurationPath,
                                               {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

} // namespace Vesk
