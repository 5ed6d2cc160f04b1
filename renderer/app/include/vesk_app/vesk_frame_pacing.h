#pragma once
// The arithmetic that turns game frames into display frames on the workload
// thread: per-workload render settings from the VI image, the window and the
// user configuration, and the clocks that place interpolated frames between two
// game frames at the target rate.

#include <cstdint>

#include "hlsl/vector.h"
#include "vesk_app/vesk_configuration.h"

namespace Vesk {

// vesk_workload_configuration.cpp
// The render settings of one workload.
struct WorkloadConfiguration {
    hlsl::float2 resolutionScale = {1.0f, 1.0f};
    int32_t downsampleMultiplier = 1;
    float nativeAspect = 1.0f;
    float targetAspect = 1.0f;
    float aspectRatioScale = 1.0f;
    // How far extended-command games widen towards the target aspect, 0 to 1.
    float extAspectPercentage = 1.0f;
    // Display frames per second to draw; 0 presents at the game's own rate.
    uint32_t targetRate = 0;
    bool postBlendNoise = false;
    bool postBlendNoiseNegative = false;
};

// What the configuration update reads from the shared resources.
struct WorkloadConfigurationInputs {
    // Width and height of the framebuffer the VI shows; 0 when none is shown.
    hlsl::uint2 viFbSize = {0, 0};
    uint32_t swapChainWidth = 0;
    uint32_t swapChainHeight = 0;
    // 0 when unknown.
    uint32_t displayRefreshRate = 0;
    const UserConfiguration* userConfig = nullptr;
    const EmulatorConfiguration* emulatorConfig = nullptr;
};

WorkloadConfiguration computeWorkloadConfiguration(const WorkloadConfigurationInputs& inputs);

// vesk_frame_pacing.cpp
// Two clocks in units where one game frame lasts `targetRate` units and one
// display frame `gameRate` units: the display clock marks the end of the game
// frames drawn so far, the present clock the end of the display frames. Kept by
// the workload thread across workloads.
class FramePacing {
public:
    // Starts interpolating one workload: returns the number of display frames
    // (G) it ends with. Clocks restart from zero when either rate changed. When
    // the previous workload ended late (a target was still being shown) and
    // more than one frame is due, one frame is dropped at once.
    uint32_t begin(uint32_t gameRate, uint32_t targetRate);
    // Weights of the next display frame: (previous, current), each clamped to
    // [0, 1]; advances the present clock by one display frame.
    hlsl::float2 nextWeights();
    // Skips one display frame without drawing it.
    void dropFrame() { presentClock += gameRate; }
    // Skips `frames` display frames at once (a newer workload is waiting).
    void skipFrames(uint32_t frames) { presentClock += uint64_t(gameRate) * frames; }
    // Ends the workload: the display clock moves to the end of its game frame.
    void end() { displayClock = nextDisplayClock; }
    // A workload drawn as one frame: both clocks restart from zero.
    void reset(uint32_t gameRate, uint32_t targetRate);
    // The previous set's interpolated targets were still being shown.
    void markLate() { lateFlag = true; }

    uint64_t displayClockValue() const { return displayClock; }
    uint64_t presentClockValue() const { return presentClock; }

private:
    uint64_t displayClock = 0;
    uint64_t presentClock = 0;
    uint64_t nextDisplayClock = 0;
    uint32_t gameRate = 0;
    uint32_t targetRate = 0;
    bool lateFlag = false;
};

// Whether display frame j (j > 0) of a workload is dropped to keep up: when the
// time since the first frame began exceeds j shares of the budget, or when the
// average frame so far would overrun it. All times in microseconds; `period`
// is one game frame, 0 when the game rate is unknown (nothing is dropped).
struct FrameBudget {
    int64_t period = 0;
    int64_t budget = 0;
    int64_t share = 0;

    // The budget left once the first frame starts, `startElapsed` after the
    // workload was taken; frames shares it evenly.
    static FrameBudget make(uint32_t gameRate, int64_t startElapsed, uint32_t frames);
    bool dropFrame(uint32_t j, int64_t elapsed, int64_t averageFrame) const;
};

} // namespace Vesk
