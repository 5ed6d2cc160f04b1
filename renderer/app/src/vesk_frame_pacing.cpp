/*
 * Decides how many game frames to present per display refresh, and at what interpolation weights,
 * on clocks counted in rate units; it also budgets time per frame. begin looks ahead by targetRate
 * and returns how many gameRate steps fit before that point. nextWeights then advances the present
 * clock once per presented frame. FrameBudget splits the period left after startElapsed across the
 * frames and advises on drops.
 */
#include <algorithm>

#include "vesk_app/vesk_frame_pacing.h"

namespace Vesk {

uint32_t FramePacing::begin(uint32_t newGameRate, uint32_t newTargetRate) {
    if (newGameRate != gameRate || newTargetRate != targetRate) {
        // Any rate change restarts both clocks so old positions are not measured in new units.
        displayClock = 0;
        presentClock = 0;
        gameRate = newGameRate;
        targetRate = newTargetRate;
    }
    nextDisplayClock = displayClock + targetRate;
    // With both clocks at 0, targetRate 60 and gameRate 30, frames is 60 / 30 = 2; a present clock
    // already past the next display clock gives 0.
    uint32_t frames = uint32_t((nextDisplayClock - std::min(presentClock, nextDisplayClock)) / gameRate);
    if (frames > 1 && lateFlag) {
        lateFlag = false;
        presentClock += gameRate;
        frames--;
    }
    return frames;
}

hlsl::float2 FramePacing::nextWeights() {
    auto weight = [this] {
        const double units = double(int64_t(presentClock - displayClock));
        return float(std::clamp(units / double(targetRate), 0.0, 1.0));
    };
    const float previous = weight();
    presentClock += gameRate;
    return {previous, weight()};
}

void FramePacing::reset(uint32_t newGameRate, uint32_t newTargetRate) {
    displayClock = 0;
    presentClock = 0;
    nextDisplayClock = 0;
    gameRate = newGameRate;
    targetRate = newTargetRate;
}

FrameBudget FrameBudget::make(uint32_t gameRate, int64_t startElapsed, uint32_t frames) {
    FrameBudget result;
    // For example, a rate of 60 gives 1000000 / 60 = 16666; a zero rate gives a zero period, and
    // dropFrame then never drops.
    result.period = gameRate != 0 ? 1000000 / int64_t(gameRate) : 0;
    result.budget = result.period - startElapsed;
    result.share = frames != 0 ? result.budget / int64_t(frames) : 0;
    return result;
}

bool FrameBudget::dropFrame(uint32_t j, int64_t elapsed, int64_t averageFrame) const {
    if (j == 0 || period == 0) {
        return false;
    }
    // Drops when frame j ran past j shares, or when one more average frame would overrun the
    // remaining budget; the first frame is never dropped.
    return elapsed > int64_t(j) * share || elapsed + averageFrame > budget;
}

} // namespace Vesk
