/*
 * Connects the program's renderer interface to a Vesk application. It builds the Core record of
 * memory and register pointers, constructs and configures the application, and sends display-list
 * tasks through a DisplayListSubmission whose callbacks reach the application via
 * ApplicationDisplayLists. Order matters: render hooks and developer tools are set before the
 * application exists, user settings are applied before setup, and capabilities, display lists and
 * submission are created only after setup succeeds. When setup fails, app is reset, so valid()
 * turns false; the other methods use app and submission without checking them.
 */
#include "pellnor/vesk_context.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "morvex_abi/rdram.h"
#include "morvexui/ui_render_hooks.h"
#include "pellnor/display_list_submission.h"
#include "pellnor/display_list_switches.h"
#include "pellnor/renderer_capabilities.h"
#include "pellnor/renderer_settings.h"
#include "pellnor/ui_dispatch.h"
#include "tessavarine/events.h"
#include "vesk_app/vesk_application.h"
#include "vesk_app/vesk_render_hooks.h"
#include "vesk_dl/vesk_interpreter.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_framebuffers/vesk_render_target.h"
#include "vesk_programs/vesk_shader_library.h"
#include "vesk_textures/vesk_texture_cache.h"
#include "vesk_tools/vesk_developer_tools_install.h"

namespace pellnor::renderer {

namespace {

using namespace tessavarine::renderer;

// The RSP's memories and the MI and DP registers handed to the renderer, which
// writes them on the Gfx Thread; nothing else in the program reads them.
uint8_t DMEM[4096];
uint8_t IMEM[4096];
uint32_t MI_INTR_REG = 0;
uint32_t DPC_START_REG = 0;
uint32_t DPC_END_REG = 0;
uint32_t DPC_CURRENT_REG = 0;
uint32_t DPC_STATUS_REG = 0;
uint32_t DPC_CLOCK_REG = 0;
uint32_t DPC_BUFBUSY_REG = 0;
uint32_t DPC_PIPEBUSY_REG = 0;
uint32_t DPC_TMEM_REG = 0;
// The core record's host block: never filled.
uint8_t host_bytes[64] = {};

// Every pointer except RDRAM and the VI block points at this file's statics, so every application
// built here shares one set of RSP memories and MI/DP registers.
Vesk::Application::Core make_core(uint8_t* rdram, WindowHandle window_handle) {
    Vesk::Application::Core core;
    core.window.window = window_handle.window;
    core.window.view = window_handle.layer;
    core.hostBytes = host_bytes;
    core.RDRAM = rdram;
    core.DMEM = DMEM;
    core.IMEM = IMEM;
    core.MI_INTR_REG = &MI_INTR_REG;
    core.DPC_START_REG = &DPC_START_REG;
    core.DPC_END_REG = &DPC_END_REG;
    core.DPC_CURRENT_REG = &DPC_CURRENT_REG;
    core.DPC_STATUS_REG = &DPC_STATUS_REG;
    core.DPC_CLOCK_REG = &DPC_CLOCK_REG;
    core.DPC_BUFBUSY_REG = &DPC_BUFBUSY_REG;
    core.DPC_PIPEBUSY_REG = &DPC_PIPEBUSY_REG;
    core.DPC_TMEM_REG = &DPC_TMEM_REG;
    // The runtime's copy of the registers shown by the last screen update,
    // fourteen consecutive words in hardware order.
    ViRegisters* vi = get_vi_regs();
    core.VI_STATUS_REG = &vi->status;
    core.VI_ORIGIN_REG = &vi->origin;
    core.VI_WIDTH_REG = &vi->width;
    core.VI_INTR_REG = &vi->v_intr;
    core.VI_V_CURRENT_LINE_REG = &vi->v_current;
    core.VI_TIMING_REG = &vi->burst;
    core.VI_V_SYNC_REG = &vi->v_sync;
    core.VI_H_SYNC_REG = &vi->h_sync;
    core.VI_LEAP_REG = &vi->leap;
    core.VI_H_START_REG = &vi->h_start;
    core.VI_V_START_REG = &vi->v_start;
    core.VI_V_BURST_REG = &vi->v_burst;
    core.VI_X_SCALE_REG = &vi->x_scale;
    core.VI_Y_SCALE_REG = &vi->y_scale;
    core.checkInterrupts = dummy_check_interrupts;
    // The size reported is the committed part of RDRAM, taken from the runtime.
    core.RDRAMSize = morvex::rdram_committed_size;
    return core;
}

} // namespace

// Display-list submission's calls, made on the application.
class ApplicationDisplayLists final : public DisplayListRenderer {
public:
    // Holds a reference, so the application must outlive this object.
    ApplicationDisplayLists(Vesk::Application& app, uint8_t* rdram) : app(app), rdram(rdram) {}
    void reset_rsp() override { app.state->rsp->reset(); }
    void load_ucode(uint32_t text, uint32_t data) override { app.interpreter->loadUCodeGBI(text, data, true); }
    // The list address is passed on together with the RDRAM this object was given.
    void process_display_lists(uint32_t list) override { app.processDisplayLists(rdram, list, 0, true); }

private:
    Vesk::Application& app;
    uint8_t* rdram;
};

void dummy_check_interrupts() {}

VeskContext::VeskContext(uint8_t* rdram, WindowHandle window_handle, bool developer_mode,
                         const VeskContextOptions& options)
    : rdram(rdram) {
    // The renderer's set-up calls the UI's init hook.
    const morvexui::UiRenderHooks hooks = morvexui::get_render_hooks();
    Vesk::SetRenderHooks(hooks.init, hooks.draw, hooks.deinit);
    // The application asks for the developer tools when it is built; their
    // file dialogs run on the main thread.
    const bool developer = developer_mode || switch_set("QUELLMAR_DEVELOPER");
    if (developer) {
        // Each tool task is forwarded to the UI thread's queue, not run on the caller's thread.
        Vesk::installDeveloperTools([](std::function<void()> task) { dispatch_on_ui_thread(std::move(task)); });
    }

    Vesk::ApplicationConfiguration app_config;
    app_config.appId = "vesk";
    // With no data path given and detection on, the application picks its own; no configuration
    // file is used because settings come from get_graphics_config below.
    app_config.appDataPath.clear();
    app_config.detectDataPath = true;
    app_config.useConfigurationFile = false;
    app_config.microcodeTextSegments = options.microcode_text;
    app_config.microcodeDataSegments = options.microcode_data;
    app = std::make_unique<Vesk::Application>(make_core(rdram, window_handle), app_config);

    const GraphicsConfig config = get_graphics_config();
    // The assignments after this call are made afterwards, so they hold whatever the graphics
    // config contained.
    set_application_user_config(app.get(), config);
    app->userConfig.developerMode = developer;
    app->enhancementConfig.f3dex.forceBranch = true;
    app->emulatorConfig.dither.postBlendNoiseNegative = true;
    // Render-to-RAM stays at its configured value unless this switch is set.
    if (switch_set("QUELLMAR_NO_RENDER_TO_RAM")) app->emulatorConfig.framebuffer.renderToRAM = false;
    app->enhancementConfig.textures.scaleLOD = true;
    app->userConfig.graphicsAPI = to_vesk(config.api_option);

    // setSdlWindow and chosen_api below run even when setup fails, so the API that was attempted
    // can still be reported.
    setup_result = map_setup_result(app->setup(0));
    auto* sdl_window = static_cast<SDL_Window*>(window_handle.window);
    if (app->userConfig.developerMode && sdl_window != nullptr && app->appWindow != nullptr) {
        // The developer tools install their event filter through it.
        app->appWindow->setSdlWindow(sdl_window);
    }
    chosen_api = map_graphics_api(app->chosenGraphicsAPI);
    if (setup_result != SetupResult::Success) {
        // display_lists and submission stay null, so send_dl must not be reached after a failed
        // setup.
        app.reset();
        return;
    }
    app->setFullScreen(config.wm_option == WindowMode::Fullscreen);
    // Needs the device that setup created.
    record_capabilities();
    display_lists = std::make_unique<ApplicationDisplayLists>(*app, rdram);
    submission = std::make_unique<DisplayListSubmission>(rdram, *display_lists, options.dump_folder);
}

VeskContext::~VeskContext() = default;

// max_msaa is recorded only when the device supports sample locations; otherwise it keeps its
// default.
void VeskContext::record_capabilities() {
    const sorvo::RenderDeviceCapabilities& capabilities = app->device->getCapabilities();
    DeviceCapabilities recorded;
    if (capabilities.sampleLocations) {
        const uint32_t colour = app->device->getSampleCountsSupported(Vesk::RenderTarget::colorBufferFormat(false));
        const uint32_t depth = app->device->getSampleCountsSupported(Vesk::RenderTarget::depthBufferFormat());
        // Only sample counts that both formats support count: colour 0b1111 and depth 0b0111 leave
        // 0b0111.
        recorded.max_msaa = int(compute_max_supported_aa(colour & depth));
    }
    recorded.sample_positions = capabilities.sampleLocations;
    // High precision requires a shader library that uses HDR; no library counts as false.
    recorded.high_precision_fb = app->shaderLibrary != nullptr && app->shaderLibrary->usesHDR;
    record_device_capabilities(recorded);
}

bool VeskContext::valid() { return app != nullptr; }

// Returns false and touches nothing when none of the compared fields differ.
bool VeskContext::update_config(const GraphicsConfig& old_config, const GraphicsConfig& new_config) {
    const bool same = old_config.developer_mode == new_config.developer_mode &&
                      old_config.res_option == new_config.res_option &&
                      old_config.wm_option == new_config.wm_option && old_config.hr_option == new_config.hr_option &&
                      old_config.api_option == new_config.api_option &&
                      old_config.ar_option == new_config.ar_option &&
                      old_config.msaa_option == new_config.msaa_option &&
                      old_config.rr_option == new_config.rr_option &&
                      old_config.hpfb_option == new_config.hpfb_option &&
                      old_config.rr_manual_value == new_config.rr_manual_value &&
                      old_config.ds_option == new_config.ds_option;
    if (same) return false;
    // Fullscreen is toggled only when the window mode changed, and multisampling is rebuilt only
    // when MSAA changed; every other difference goes through updateUserConfig alone.
    if (old_config.wm_option != new_config.wm_option) {
        app->setFullScreen(new_config.wm_option == WindowMode::Fullscreen);
    }
    set_application_user_config(app.get(), new_config);
    app->updateUserConfig(true);
    if (old_config.msaa_option != new_config.msaa_option) app->updateMultisampling();
    return true;
}

void VeskContext::enable_instant_present() {
    app->enhancementConfig.presentation.mode = 0;
    app->updateEnhancementConfig();
}

void VeskContext::send_dl(const OSTask* task) {
    // The task is announced before pending texture-pack changes are applied, and only then
    // submitted, so the new packs are in place before the task is drawn.
    submission->announce(*task);
    check_texture_pack_actions();
    submission->submit(*task);
}

void VeskContext::update_screen() { app->updateScreen(); }

void VeskContext::shutdown() {
    // _Exit runs no atexit handlers or destructors and flushes no streams, so both streams are
    // flushed by hand first.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

uint32_t VeskContext::get_display_framerate() const {
    // The rate is shared with other threads, so it is read under the configuration lock.
    std::lock_guard lock(app->sharedQueueResources->configurationMutex);
    return app->sharedQueueResources->displayRefreshRate;
}

float VeskContext::get_resolution_scale() const {
    uint32_t height = 0;
    {
        std::lock_guard lock(app->sharedQueueResources->configurationMutex);
        // Only the height is copied under the lock; the scale is computed after the lock is
        // released.
        height = app->sharedQueueResources->swapChainHeight;
    }
    return resolution_scale(app->userConfig, height);
}

void VeskContext::check_texture_pack_actions() {
    const auto packs = drain_texture_pack_actions(texture_packs, ModOrderQueries::mod_system());
    // No value means no change is pending; an empty list means every pack was removed.
    if (!packs.has_value()) return;
    // The framebuffer layer's texture cache, when the renderer has one.
    auto* cache = dynamic_cast<Vesk::TextureCache*>(app->frameServices->textureCache());
    if (cache == nullptr) return;
    if (packs->empty()) {
        cache->clearReplacementDirectories();
        return;
    }
    std::vector<Vesk::ReplacementDirectory> directories;
    // Directories keep the order in which the drain returned them.
    for (const std::filesystem::path& path : *packs) directories.emplace_back(path);
    cache->loadReplacementDirectories(directories);
}

std::unique_ptr<RendererContext> create_render_context(uint8_t* rdram, WindowHandle window_handle,
                                                       bool developer_mode) {
    // Options take their defaults here: no extra microcode segments and no dump folder.
    return std::make_unique<VeskContext>(rdram, window_handle, developer_mode);
}

} // namespace pellnor::renderer
