#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "application_fixture.h"

namespace Vesk::test {
namespace {

// The front end running as fast as it can against both rings: every workload
// waits for the previous present, every present for its workload, and the
// producer only ever waits on full rings. Nothing may deadlock, every id is
// reached, and the rings come to rest between workloads.
TEST_F(ApplicationTest, TenThousandWorkloadsAndPresentsPassThroughTheRings) {
    // A small window keeps each drawn present cheap.
    SDL_SetWindowSize(window, 16, 16);
    SDL_PumpEvents();
    makeApplication();
    ASSERT_EQ(setupApplication(), Application::SetupResult::Success);
    VI blank;
    constexpr uint64_t Count = 10000;
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t id = 1; id <= Count; id++) {
        queueWorkload(id, id - 1, 0, 30);
        queuePresent(id, id, blank);
    }
    app->workloadQueue->waitForWorkloadId(Count);
    app->presentQueue->waitForPresentId(Count);
    app->workloadQueue->waitForIdle();
    app->presentQueue->waitForIdle();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("%llu workloads and presents in %.2f s; %llu presents drawn\n", static_cast<unsigned long long>(Count),
           seconds, static_cast<unsigned long long>(app->presentQueue->swapChainPresents.load()));
    // The present thread skips stale presents, but never the last one.
    EXPECT_GE(app->presentQueue->swapChainPresents.load(), 1u);
    EXPECT_LE(app->presentQueue->swapChainPresents.load(), Count);
}

} // namespace
} // namespace Vesk::test
