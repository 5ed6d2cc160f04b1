/*
 * Turns the user's aspect, resolution and refresh-rate choices, the game's video-interface
 * framebuffer size and the swap chain size into one WorkloadConfiguration. Native aspect and
 * height come from the framebuffer size, or fall back to 4:3 and 240 lines when its height is 0.
 * The target aspect follows from them, and the extended-aspect share, horizontal scale and
 * resolution multiplier follow from the target. Refresh rate and dither noise are copied or
 * clamped last. Only the inputs are read, so it can run again on every workload.
 */
#include <algorithm>
#include <cmath>

#include "vesk_app/vesk_frame_pacing.h"

namespace Vesk {

namespace {

using Config = UserConfiguration;

constexpr float DefaultNativeAspect = 4.0f / 3.0f;
constexpr float DefaultNativeHeight = 240.0f;
// Images shorter than this are still scaled as if they had this many lines.
constexpr float MinimumNativeHeight = 60.0f;

} // namespace

WorkloadConfiguration computeWorkloadConfiguration(const WorkloadConfigurationInputs& inputs) {
    const Config& user = *inputs.userConfig;
    WorkloadConfiguration result;

    float nativeHeight = DefaultNativeHeight;
    result.nativeAspect = DefaultNativeAspect;
    if (inputs.viFbSize.y != 0) {
        result.nativeAspect = float(inputs.viFbSize.x) / float(inputs.viFbSize.y);
        nativeHeight = std::max(float(inputs.viFbSize.y), MinimumNativeHeight);
    }

    const bool swapChainKnown = inputs.swapChainWidth != 0 && inputs.swapChainHeight != 0;
    switch (user.aspectRatio) {
    case Config::AspectRatio::Manual: result.targetAspect = float(user.aspectTarget); break;
    case Config::AspectRatio::Expand: {
        // Expand takes the window's aspect only when it is at least as wide as native: with native
        // 4:3, a 16:9 window gives 1.778, while a 5:4 window or an unknown swap chain keeps 1.333.
        const float windowAspect = swapChainKnown ? float(inputs.swapChainWidth) / float(inputs.swapChainHeight) : 0.0f;
        result.targetAspect =
            swapChainKnown && windowAspect >= result.nativeAspect ? windowAspect : result.nativeAspect;
        break;
    }
    default: result.targetAspect = result.nativeAspect; break;
    }

    result.extAspectPercentage = 0.0f;
    if (user.extAspectRatio == Config::AspectRatio::Expand) {
        result.extAspectPercentage = 1.0f;
    } else if (user.extAspectRatio == Config::AspectRatio::Manual && swapChainKnown) {
        // The share of the widening, from native to target, that the extended target reaches. With
        // native 1.333, target 2.333 and extended target 1.833: reach 0.5, span 1.0, share 0.5. A
        // target equal to native gives span 0 and share 0, and an extended target past the target
        // is capped at 1.
        const float reach = float(user.extAspectTarget) - result.nativeAspect;
        const float span = result.targetAspect - result.nativeAspect;
        result.extAspectPercentage = reach > 0.0f && span > 0.0f ? std::min(reach / span, 1.0f) : 0.0f;
    }

    float multiplier = 1.0f;
    if (user.resolution == Config::Resolution::Manual) {
        // The host may write an unvalidated multiplier; later stages divide by it.
        multiplier = std::isnan(user.resolutionMultiplier)
                         ? float(Config().resolutionMultiplier)
                         : float(std::max(user.resolutionMultiplier, Config::MinimumResolutionMultiplier));
    } else if (user.resolution == Config::Resolution::WindowIntegerScale && inputs.swapChainHeight != 0) {
        // Rounds up to whole multiples of the native height: a 1080-line window over 240 lines
        // gives 4.5, so 5. The 60-line floor keeps tiny framebuffers from producing huge
        // multipliers.
        multiplier = std::max(std::ceil(float(inputs.swapChainHeight) / nativeHeight), 1.0f);
    }

    // The horizontal scale also carries the widening: a 16:9 target over 4:3 is 1.333, so a
    // multiplier of 2 gives {2.667, 2}.
    result.aspectRatioScale = result.targetAspect / result.nativeAspect;
    result.resolutionScale = {multiplier * result.aspectRatioScale, multiplier};
    // Image sizes are divided by it.
    result.downsampleMultiplier = std::max(user.downsampleMultiplier, 1);

    switch (user.refreshRate) {
    case Config::RefreshRate::Display: result.targetRate = inputs.displayRefreshRate; break;
    case Config::RefreshRate::Manual:
        // Negative targets become 0. When the display rate is known the target is capped by it, so
        // 120 on a 60 Hz display gives 60.
        result.targetRate = uint32_t(std::max(user.refreshRateTarget, 0));
        if (inputs.displayRefreshRate != 0) result.targetRate = std::min(result.targetRate, inputs.displayRefreshRate);
        break;
    // 0 means no target rate, and the workload thread then skips game-frame matching and
    // interpolation.
    default: result.targetRate = 0; break;
    }
    result.postBlendNoise = inputs.emulatorConfig->dither.postBlendNoise;
    result.postBlendNoiseNegative = inputs.emulatorConfig->dither.postBlendNoiseNegative;
    return result;
}

} // namespace Vesk
