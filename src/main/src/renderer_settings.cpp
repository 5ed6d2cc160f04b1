/*
 * Translates the shell's graphics settings into Vesk's user configuration and maps Vesk values
 * back to the shell's enums. set_user_config carries resolution, HUD ratio, aspect ratio, MSAA,
 * refresh rate and color format across. resolution_scale later reads that configuration to tell
 * how far rendering is scaled. An unknown value in either map_ function ends the process.
 */
#include "pellnor/renderer_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "pellnor/display_list_switches.h"

namespace pellnor::renderer {

namespace {

using namespace tessavarine::renderer;
using User = Vesk::UserConfiguration;

// Other threads are running: the process ends without destructors.
[[noreturn]] void unhandled(const char* type) {
    std::fprintf(stderr, "Unhandled `%s` ?\n", type);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

// Picks the highest step with no gap, where bits 2, 4 and 8 stand for that many samples: 0b0110
// gives MSAA4X, and 0b1010 gives MSAA2X because bit 4 is missing, although bit 8 is set.
Antialiasing compute_max_supported_aa(uint32_t sample_count_bits) {
    if ((sample_count_bits & 2u) == 0) return Antialiasing::None;
    if ((sample_count_bits & 4u) == 0) return Antialiasing::MSAA2X;
    return (sample_count_bits & 8u) != 0 ? Antialiasing::MSAA8X : Antialiasing::MSAA4X;
}

SetupResult map_setup_result(Vesk::Application::SetupResult result) {
    const int32_t value = int32_t(result);
    // Only 0 to 4 are accepted, and they are cast straight across, so both SetupResult enums must
    // agree on those numbers.
    if (value < 0 || value > 4) unhandled("Vesk::Application::SetupResult");
    return SetupResult(value);
}

GraphicsApi map_graphics_api(User::GraphicsAPI api) {
    switch (api) {
    case User::GraphicsAPI::D3D12: return GraphicsApi::D3D12;
    case User::GraphicsAPI::Vulkan: return GraphicsApi::Vulkan;
    case User::GraphicsAPI::Metal: return GraphicsApi::Metal;
    case User::GraphicsAPI::Automatic: return GraphicsApi::Auto;
    }
    unhandled("Vesk::UserConfiguration::GraphicsAPI");
}

User::GraphicsAPI to_vesk(GraphicsApi api) {
    switch (api) {
    case GraphicsApi::D3D12: return User::GraphicsAPI::D3D12;
    case GraphicsApi::Vulkan: return User::GraphicsAPI::Vulkan;
    case GraphicsApi::Metal: return User::GraphicsAPI::Metal;
    // Any other value, Auto included, becomes Automatic.
    default: return User::GraphicsAPI::Automatic;
    }
}

// This cast and the next two rely on both enums using the same numbers.
User::AspectRatio to_vesk(AspectRatio ratio) { return User::AspectRatio(int32_t(ratio)); }

User::Antialiasing to_vesk(Antialiasing antialiasing) { return User::Antialiasing(int32_t(antialiasing)); }

User::RefreshRate to_vesk(RefreshRate rate) { return User::RefreshRate(int32_t(rate)); }

User::InternalColorFormat to_vesk(HighPrecisionFramebuffer format) {
    switch (format) {
    case HighPrecisionFramebuffer::On: return User::InternalColorFormat::High;
    case HighPrecisionFramebuffer::Off: return User::InternalColorFormat::Standard;
    default: return User::InternalColorFormat::Automatic;
    }
}

void set_user_config(User& user, const GraphicsConfig& config) {
    // A downsample option below 1 counts as 1; with ds_option 2, Original2x gives a resolution
    // multiplier of 4 and a downsample of 2.
    const int32_t downsample = std::max(config.ds_option, 1);
    switch (config.res_option) {
    case Resolution::Original:
        user.resolution = User::Resolution::Manual;
        user.resolutionMultiplier = downsample;
        user.downsampleMultiplier = downsample;
        break;
    case Resolution::Original2x:
        user.resolution = User::Resolution::Manual;
        user.resolutionMultiplier = 2.0 * downsample;
        user.downsampleMultiplier = downsample;
        break;
    // Other options scale with the window in whole steps, and resolutionMultiplier keeps its
    // previous value.
    default:
        user.resolution = User::Resolution::WindowIntegerScale;
        user.downsampleMultiplier = 1;
        break;
    }
    switch (config.hr_option) {
    case HUDRatioMode::Clamp16x9:
        user.extAspectRatio = User::AspectRatio::Manual;
        user.extAspectTarget = 16.0 / 9.0;
        break;
    case HUDRatioMode::Full: user.extAspectRatio = User::AspectRatio::Expand; break;
    default: user.extAspectRatio = User::AspectRatio::Original; break;
    }
    user.aspectRatio = to_vesk(config.ar_option);
    user.antialiasing = to_vesk(config.msaa_option);
    // The QUELLMAR_NO_INTERP switch forces the original refresh rate, whatever the user chose.
    user.refreshRate = switch_set("QUELLMAR_NO_INTERP") ? User::RefreshRate::Original : to_vesk(config.rr_option);
    user.refreshRateTarget = config.rr_manual_value;
    user.internalColorFormat = to_vesk(config.hpfb_option);
    user.displayBuffering = 1; // three swap-chain images
}

void set_application_user_config(Vesk::Application* app, const GraphicsConfig& config) {
    set_user_config(app->userConfig, config);
}

float resolution_scale(const User& user, uint32_t swap_chain_height) {
    switch (user.resolution) {
    case User::Resolution::Manual: return float(user.resolutionMultiplier);
    case User::Resolution::WindowIntegerScale:
        // One step per 240 lines, rounded up: 720 gives 3 and 721 gives 4, while a height of 0
        // reads as 1.
        return swap_chain_height == 0 ? 1.0f : float((swap_chain_height + 239) / 240);
    default: return 1.0f;
    }
}

} // namespace pellnor::renderer
